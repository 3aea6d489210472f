// Conflict memory during a merge (memory on, one path left, two recorded,
// the recorded diff; and memory off) and the history rewrites dialog with a
// selected reword and its range diff, including a subject with control
// characters and invalid bytes, and the journal with no records.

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

using RewriteShot = FixtureShot;

// Fills the app's fields by hand for four pictures of the conflict memory and history rewrites
// dialogs; no git command is run here. Each picture is a name paired with a function that changes
// the app, and renderFixtureShots takes the list and returns the result. The memory-off picture
// starts from the memory-on state and removes parts of it, so a change to memoryOn shows in both.
void memoryOn(App& a) {
  a.rerereOpen = true;
  a.rerereStatus.Enabled = true;
  a.rerereStatus.AutoUpdate = false;
  a.rerereStatus.HasConflict = true;
  a.rerereStatus.Remaining = {"src/views/app.cpp"};
  a.rerereStatus.Recorded = {"src/views/app.cpp", "docs/guide/ui pattern.md"};
  a.rerereDiff =
      "--- a/src/views/app.cpp\n+++ b/src/views/app.cpp\n@@@ -1,3 -1,3 +1,3 @@@\n"
      "- registerSync(*app);\n -registerPush(*app);\n++registerRerere(*app);\n";
}

// Both bases are the same, as for a rewrite that stays on its starting commit. The time is counted
// back from now, so the age does not depend on the day the picture is made.
model::Rewrite record(int64_t id, const char* kind, const char* oldTip, const char* newTip,
                      std::chrono::minutes ago) {
  model::Rewrite r;
  r.ID = id;
  r.Kind = kind;
  r.OldBase = "4b1d0c9e2f7a61c3d8e5f0a9b2c4d6e8f1a3b5c7";
  r.OldTip = oldTip;
  r.NewBase = r.OldBase;
  r.NewTip = newTip;
  r.CreatedAt = base::Time::Now().Add(-ago);
  return r;
}

// A side without the commit gets index 0 and an empty hash.
model::RangeDiffEntry entry(const char* status, int64_t o, int64_t n, const char* oldHash,
                            const char* newHash, std::string subject) {
  model::RangeDiffEntry e;
  e.Status = status;
  e.OldIndex = o;
  e.NewIndex = n;
  e.OldHash = oldHash;
  e.NewHash = newHash;
  e.Subject = std::move(subject);
  return e;
}

void rewrites(App& a) {
  using std::chrono::minutes;
  a.rewritesOpen = true;
  // Newest first and chained: each record's old tip is the new tip of the record below it. The
  // ages run from 3 minutes to 80 hours, which is three days and eight hours.
  a.rewrites = {
      record(9, "reword", "a81c3f07d2e94b6c5a1e", "c07e5d21b9f84a3e6d02", minutes(3)),
      record(8, "amend", "5e92b0c4a7d13f8e2c61", "a81c3f07d2e94b6c5a1e", minutes(50)),
      record(7, "squash", "e3f1a9c2b8d04756e1f3", "5e92b0c4a7d13f8e2c61", minutes(60 * 26)),
      record(6, "fixup-all", "0d4c8b2a6e1f93c7b5a0", "e3f1a9c2b8d04756e1f3", minutes(60 * 80)),
  };
  a.rewriteSelected = 0;
  // Must be the ID of the selected row, here row 0 with ID 9; the ranges below are the first 12
  // digits of that record's base and tips.
  a.rewriteDetailID = 9;
  a.rewriteDetail.OldRange = "4b1d0c9e2f7a..a81c3f07d2e9";
  a.rewriteDetail.NewRange = "4b1d0c9e2f7a..c07e5d21b9f8";
  a.rewriteDetail.Raw = "1:  1f2e3d4 = 1:  1f2e3d4 Read the journal\n";
  // The marks are those of git range-diff: = unchanged, ! changed, < only in the old range, > only
  // in the new. The fourth subject carries colour escapes and two bytes that are never valid
  // UTF-8.
  a.rewriteDetail.Entries = {
      entry("=", 1, 1, "1f2e3d4", "1f2e3d4", "Read the rewrite journal"),
      entry("!", 2, 2, "8a7b6c5", "9d0e1f2", "Show the range diff of a rewrite"),
      entry("<", 3, 0, "3c4d5e6", "", "Drop the old fixup"),
      entry(">", 0, 3, "", "7e8f9a0", "Keep the subject \x1b[31mplain\x1b[0m \xff\xfe"),
      entry("=", 4, 4, "b1c2d3e", "b1c2d3e", "文档：历史改写的比较"),
  };
  // Entry 1 is the changed commit, marked with "!".
  a.rewriteEntrySelected = 1;
}

}  // namespace

int renderRewrites(const QString& folder, const char* theme, const char* language) {
  const std::vector<RewriteShot> shots = {
      {"rerere", memoryOn},
      {"rerere-off",
       [](App& a) {
         memoryOn(a);
         // The conflict and its remaining path stay; only the recorded paths and their diff go.
         a.rerereStatus.Enabled = false;
         a.rerereStatus.Recorded.clear();
         a.rerereDiff.clear();
       }},
      {"rewrites", rewrites},
      {"rewrites-empty", [](App& a) { a.rewritesOpen = true; }},
  };
  return renderFixtureShots(shots, QSize(1300, 860), folder, theme, language);
}

}  // namespace larkspire::views
