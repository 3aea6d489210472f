// The clone dialog filled in and while Git runs, the new-repository dialog,
// and the Remotes dialog over a real repository with three remotes, alone
// and under its rename dialog.

#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"

namespace larkspire::views {
namespace {

// Renders each dialog from a table entry with two callbacks: arrange drives the app into the
// state, and shown then checks that the dialog's open flag is set. Without that check, a dialog
// that stayed closed would still give a picture, only of the wrong thing. Each entry gets a new
// repository with one commit and three remotes. Adding a remote merely records its address, so
// none of them has to exist.
bool makeRepo(const QString& work) {
  if (git(QFileInfo(work).path(), {"init", "-q", "-b", "main", work}).isNull()) return false;
  if (!commit(work, "README.md", "Start the parser")) return false;
  git(work, {"remote", "add", "origin", "https://forge.example/larkspire/parser.git"});
  git(work, {"remote", "add", "mirror", "git@mirror.example:larkspire/parser.git"});
  git(work, {"remote", "add", "backup", "/srv/backup/parser.git"});
  return true;
}

// arrange is also given the host, so that it can drain between steps that depend on a result.
struct CloneShot {
  const char* name;
  std::function<void(App&, FakeHost&)> arrange;
  std::function<bool(const App&)> shown;
};

// Sets the fields directly and starts no clone. The idle and the busy entry share it, so they
// differ only in the busy flag.
void fillClone(App& a) {
  a.cloneOpen = true;
  a.cloneURL = "https://forge.example/larkspire/parser.git";
  a.cloneDir = "/home/me/src/parser";
  a.cloneBranch = "release/2.4";
  a.cloneShallow = true;
  a.cloneSingleBranch = true;
}

}  // namespace

int renderClone(const QString& folder, const char* theme, const char* language) {
  const CloneShot shots[] = {
      {"clone-idle", [](App& a, FakeHost&) { fillClone(a); },
       [](const App& a) { return a.cloneOpen; }},
      {"clone-busy",
       [](App& a, FakeHost&) {
         fillClone(a);
         // The picture of a clone in flight: the framework's busy flag.
         FrameworkFixture::putCloneBusy(a, true);
       },
       [](const App& a) { return a.cloneOpen; }},
      {"clone-create",
       [](App& a, FakeHost&) {
         // Comes first because it fills in the parent folder, which would overwrite a value set
         // earlier.
         a.NewRepository();
         // The shown repository's parent is a temporary folder: a steady one.
         a.initRepoParent = "/home/me/src";
         a.initRepoName = "parser-tools";
       },
       [](const App& a) { return a.initRepoOpen; }},
      {"remotes",
       [](App& a, FakeHost& host) {
         a.openRemotes();
         // The remotes have to be loaded before a row can be selected.
         drain(host);
         a.selectRemote(1);
       },
       [](const App& a) { return a.remotesOpen; }},
      {"remotes-rename",
       [](App& a, FakeHost& host) {
         a.openRemotes();
         drain(host);
         a.setRemoteSearch("parser");
         // "parser" is in all three addresses but in none of the names. Row 1 is "mirror" both in
         // the order added and sorted by name, which the new name "mirror-eu" relies on.
         a.selectRemote(1);
         a.openRemoteRename();
         a.remoteRenameTo = "mirror-eu";
       },
       [](const App& a) { return a.remoteRenameOpen; }},
  };
  int failures = 0;
  for (const CloneShot& shot : shots) {
    QTemporaryDir dir;
    const QString work = dir.path() + "/parser";
    if (!dir.isValid() || !makeRepo(work)) {
      std::fprintf(stderr, "%s: could not make the repository\n", shot.name);
      ++failures;
      continue;
    }
    FakeHost host;
    auto app = newRepoApp(host, theme, work.toStdString());
    shot.arrange(*app, host);
    // Drops a message that arrange may have raised, so that it does not cover part of the picture.
    app->clearToast();
    if (!shot.shown(*app)) {
      std::fprintf(stderr, "%s: the dialog did not open\n", shot.name);
      ++failures;
      continue;
    }
    if (!saveWindowShot(*app, host, {1300, 820}, folder, shot.name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
