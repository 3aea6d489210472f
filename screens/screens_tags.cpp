// The Tags dialog with a verified signature and the selected annotated tag's
// card (a name with markup and a control character among the rows), the
// dialog with a start point and no tags, and the rename dialog.

#include <QApplication>
#include <chrono>
#include <functional>

#include "base/time.h"
#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

using TagShot = FixtureShot;

model::Tag tag(const char* name, bool annotated, int daysAgo, const char* message = "") {
  model::Tag t;
  t.Name = name;
  t.Annotated = annotated;
  t.Target = "a81c3f07d2e94b6c5a1e0d4c8b2a6e1f93c7b5a0";
  t.Object = t.Target;
  t.Message = message;
  t.Tagger = annotated ? "Mei Lin <mei@example.com>" : "";
  // Counted back from a fixed instant, not the clock, so the stored time is the same on each run:
  // one day ago gives 1765000000 - 86400 = 1764913600.
  t.Time = base::Time::FromUnix(1765000000 - int64_t(daysAgo) * 86400, 0);
  return t;
}

// Sets the finished state by hand, with no signature checked by Git. Two other shots start from it
// and override fields, so a change here shows in three pictures.
void verified(App& a) {
  a.tagsOpen = true;
  a.gitTags = {
      tag("v2.4.0", true, 1, "Release 2.4: tags dialog, remote links and release notes"),
      tag("v2.4.0-rc.2", true, 6, "Second release candidate"),
      tag("v2.3.1", false, 20),
      tag("<b>nightly</b>\x1b[31m", false, 21),
      tag("v2.3.0", true, 40, "Release 2.3"),
      tag("v2.2.0", true, 90, "Release 2.2"),
      tag("发布-2.1", false, 120),
  };
  // An index into the rows, here v2.4.0, the tag the verification below names; gitTagSelection
  // holds names instead and covers rows 2 and 4.
  a.gitTagSelected = 0;
  a.gitTagSelection = {"v2.3.1", "v2.3.0"};
  model::Remote origin;
  origin.Name = "origin";
  origin.FetchURL = "https://github.com/larkspire/larkspire.git";
  // Copied from origin, so both remotes share one address and differ by name only.
  model::Remote fork = origin;
  fork.Name = "fork";
  a.gitRemotes = {origin, fork};
  a.gitTagRemote = "origin";
  a.tagVerifyName = "v2.4.0";
  a.tagVerify.Signed = a.tagVerify.Good = true;
  // Git's own status letter for a good signature; B, used in the filtered shot, is the one for a
  // bad signature.
  a.tagVerify.Status = "G";
  a.tagVerify.Output =
      "Good \"git\" signature for mei@example.com with ED25519 key "
      "SHA256:Qm2c8wS4o1fJ8lq0s9Zr3XHk7yWbP6dVtN1eA5uLxGc\n";
}

}  // namespace

int renderTags(const QString& folder, const char* theme, const char* language) {
  const std::vector<TagShot> shots = {
      {"tags", verified},
      {"tags-filtered",
       [](App& a) {
         verified(a);
         // No tag name or message set by verified contains this text, so the search has nothing to
         // match.
         a.gitTagSearch = "zzz";
         a.gitTagSelected = -1;
         a.tagVerify.Status = "B";
         a.tagVerifyBusy = true;
       }},
      {"tags-empty",
       [](App& a) {
         // Does not start from verified: the app is new and has no services, so its tag list stays
         // empty.
         a.tagsOpen = true;
         a.gitTagTarget = "c07e5d21b9f84a3e6d02aa9911";
         a.gitTagName = "v0.1.0";
         a.gitTagSign = true;
       }},
      {"tags-rename",
       [](App& a) {
         verified(a);
         a.tagRenameOpen = true;
         a.tagRenameFrom = "v2.4.0";
         a.tagRenameTo = "v2.4.0-final";
       }},
  };
  return renderFixtureShots(shots, QSize(1300, 900), folder, theme, language);
}

}  // namespace larkspire::views
