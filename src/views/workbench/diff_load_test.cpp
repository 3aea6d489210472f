// Loading the selected file's diff over the real Git service: only the latest
// load applies, a failure keeps the old diff under the reload banner, a stale
// staging request reloads, and collapsing hunks rebuilds the rows.

#include <gtest/gtest.h>

#include <algorithm>

#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "testing/test_helpers.h"
#include "views/session/part_fixture.h"
#include "views/workbench/diff_load_fixture.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

// The feature's part on the session alone.
using Record = OnePart<WorkbenchPart>;

using testing::CountOf;

// Each test starts on an open repository with a.txt and b.txt already changed. Loads started by
// the part wait in the host until Drain runs them, which lets a test start several before the
// first one finishes.
class DiffLoadTest : public DiffLoadTestOn<GitPartTest<WorkbenchPart, registerWorkbench>> {};

TEST_F(DiffLoadTest, OnlyTheLatestLoadApplies) {
  app_->selectPath("a.txt");
  app_->loadGitDiff();
  app_->selectPath("b.txt");
  app_->loadGitDiff();
  EXPECT_TRUE(app_->gitDiffLoading);
  host_.Drain();
  EXPECT_FALSE(app_->gitDiffLoading);
  EXPECT_EQ(app_->gitDiff.Path, "b.txt");
  ASSERT_EQ(app_->gitDiff.Hunks.size(), 2u);
  EXPECT_EQ(app_->gitDiffRows().size(),
            2 + app_->gitDiff.Hunks[0].Lines.size() + app_->gitDiff.Hunks[1].Lines.size());

  // Overtaken loads change nothing at all, success or failure: of three
  // loads only the last one builds rows.
  const uint64_t revision = app_->gitDiffRowsRevision;
  app_->loadGitDiff();  // b.txt again, which would succeed
  const std::string shown = app_->gitRepo->ID;
  // The ID is put back before the next load starts, so only the middle of the three loads goes to
  // a path that does not exist.
  app_->gitRepo->ID = "/no/such/repository";
  app_->loadGitDiff();  // which would fail
  app_->gitRepo->ID = shown;
  app_->selectPath("a.txt");
  app_->loadGitDiff();
  EXPECT_TRUE(app_->gitDiffLoading);
  host_.Drain();
  EXPECT_FALSE(app_->gitDiffLoading);
  EXPECT_FALSE(app_->gitDiffFailed);
  EXPECT_TRUE(app_->errorMsg().empty());
  EXPECT_EQ(app_->gitDiff.Path, "a.txt");
  // One step for three loads: neither the overtaken success nor the overtaken failure rebuilt the
  // rows.
  EXPECT_EQ(app_->gitDiffRowsRevision, revision + 1);
}

TEST_F(DiffLoadTest, AFailureKeepsTheDiffUnderTheBannerOfItsCode) {
  // General failures share the reload text and the code "git", whatever code they came with. Those
  // the user has to deal with, such as a lock or a sign-in, keep their own code and text.
  struct Case {
    std::string code;
    bool reloadText;  // else the error's own text
  } cases[] = {
      {"git", true},       {"io", true},          {"git_not_repo", true}, {"cancelled", true},
      {"git_auth", false}, {"git_locked", false}, {"git_missing", false},
  };
  show("b.txt");
  // Collapse first, then choose: collapsing a hunk empties the chosen rows, so the other order
  // would leave nothing to check.
  app_->toggleHunkCollapsed(0);
  app_->gitDiffChosen = {1};
  // A copy, so the later comparison is with the rows as they were before the failures.
  const auto rows = app_->gitDiffRows();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    app_->clearError();
    app_->gitDiffFailed = false;
    // finish() calls the final step without a load having started, so the flag is raised by hand
    // to see it fall.
    app_->gitDiffLoading = true;
    const base::Err err = apperr::New(c.code, "git.diff", "failed");
    finish(err);
    EXPECT_FALSE(app_->gitDiffLoading);
    EXPECT_TRUE(app_->gitDiffFailed);
    EXPECT_EQ(app_->errorCode(), c.reloadText ? "git" : c.code);
    EXPECT_EQ(app_->errorMsg(), c.reloadText ? locales::WorkbenchDiffReload() : errorText(err));
    EXPECT_EQ(app_->gitDiff.Path, "b.txt");
    EXPECT_EQ(app_->gitDiffRows(), rows);
    EXPECT_EQ(app_->gitDiffChosen, std::set<int>{1});
    EXPECT_TRUE(app_->gitCollapsedHunks.at(0));
  }
}

TEST_F(DiffLoadTest, ASuccessClearsOnlyBannersThatDoNotOutliveIt) {
  // The code alone does not decide. The reload banner and the stale status banner both carry
  // "git", yet a successful load clears the first and leaves the second.
  struct Case {
    std::string name;
    std::function<void(Record&)> raise;
    bool cleared;
  } cases[] = {
      {"the reload banner of a failed load",
       [](Record& a) { a.finishGitDiff({}, std::unexpected(apperr::New("git", "git.diff", "x"))); },
       true},
      {"an ordinary failure of another operation",
       [](Record& a) { a.reportError(apperr::New("io", "files.read", "x")); }, true},
      {"a rejected push",
       [](Record& a) { a.reportError(apperr::New("git_rejected", "push", "x")); }, false},
      {"the stale status banner",
       [](Record& a) { a.ShowError(locales::WorkbenchStatusStale(), "git"); }, false},
      {"a locked repository",
       [](Record& a) { a.reportError(apperr::New("git_locked", "op", "x")); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app_->clearError();
    app_->gitDiffFailed = false;
    c.raise(*app_);
    const std::string banner = app_->errorMsg();
    ASSERT_FALSE(banner.empty());
    // A real load that succeeds; whatever banner is left afterwards is the one that outlives it.
    show("b.txt");
    EXPECT_FALSE(app_->gitDiffFailed);
    EXPECT_EQ(app_->errorMsg(), c.cleared ? std::string() : banner);
  }
}

TEST_F(DiffLoadTest, AStaleDiffIsReportedAndLoadedAfreshTruncatedAgain) {
  show("b.txt");
  app_->gitDiffLoadAll = true;
  const auto loads = CountOf(host_.tasks, "git.diff");
  // Other codes and a null error are not handled: the result is false, and neither the banner, the
  // load-all flag nor the number of loads changes.
  EXPECT_FALSE(app_->handleStaleDiff(apperr::New("git_locked", "git.stage", "x")));
  EXPECT_FALSE(app_->handleStaleDiff(nullptr));
  EXPECT_TRUE(app_->gitDiffLoadAll);
  EXPECT_TRUE(app_->errorMsg().empty());
  EXPECT_EQ(CountOf(host_.tasks, "git.diff"), loads);

  // Only "git_stale" is taken over. The reload is queued before the call returns, so its task is
  // counted and the loading flag is up before Drain. Clearing gitDiffLoadAll makes that load a
  // truncated one again.
  EXPECT_TRUE(app_->handleStaleDiff(apperr::New("git_stale", "git.stage", "changed")));
  EXPECT_EQ(app_->errorCode(), "git_stale");
  EXPECT_FALSE(app_->gitDiffLoadAll);
  EXPECT_TRUE(app_->gitDiffLoading);
  EXPECT_EQ(CountOf(host_.tasks, "git.diff"), loads + 1);
  host_.Drain();
  EXPECT_FALSE(app_->gitDiffLoading);
}

TEST_F(DiffLoadTest, CollapsingRebuildsTheRowsAndAReloadExpandsAgain) {
  show("b.txt");
  const size_t all = app_->gitDiffRows().size();
  // The second hunk's header row and its lines. With five lines in each hunk, for example, all is
  // 12 and second is 6: collapsing leaves 7 rows, and a cursor on row 11 moves to row 6, the
  // remaining header.
  const size_t second = 1 + app_->gitDiff.Hunks[1].Lines.size();
  const uint64_t revision = app_->gitDiffRowsRevision;
  app_->gitDiffSelected = static_cast<int>(all) - 1;
  app_->gitDiffChosen = {1, 2};
  app_->toggleHunkCollapsed(1);
  EXPECT_EQ(app_->gitDiffRows().size(), all - second + 1);
  EXPECT_EQ(app_->gitDiffSelected, static_cast<int>(all - second)) << "clamped to the last row";
  EXPECT_TRUE(app_->gitDiffChosen.empty());
  EXPECT_EQ(app_->gitCollapsedHunksRevision, 1u);
  EXPECT_GT(app_->gitDiffRowsRevision, revision);

  app_->gitDiffSelected = 1;
  app_->gitDiffChosen = {1};
  // Hunk 1 is still collapsed, so only rows 0 and 1 remain. The cursor on row 1 is the last valid
  // one and stays, while the choice is emptied again, since its row numbers no longer name the
  // same lines.
  app_->toggleHunkCollapsed(0);
  EXPECT_EQ(app_->gitDiffRows().size(), 2u) << "two header rows";
  EXPECT_EQ(app_->gitDiffSelected, 1) << "inside the rows: kept";
  EXPECT_TRUE(app_->gitDiffChosen.empty());
  app_->toggleHunkCollapsed(7);  // no such hunk
  // Still 2 after two real toggles: an index without a hunk does not count as a change.
  EXPECT_EQ(app_->gitCollapsedHunksRevision, 2u);

  app_->loadGitDiff();
  host_.Drain();
  EXPECT_EQ(app_->gitDiffRows().size(), all);
  EXPECT_TRUE(app_->gitCollapsedHunks.empty());
  EXPECT_EQ(app_->gitCollapsedHunksRevision, 2u) << "a load does not move the collapse revision";
  EXPECT_EQ(app_->gitDiffSelected, 1) << "a load keeps the cursor";
}

TEST_F(DiffLoadTest, IgnoringWhitespaceIsSavedAndReloads) {
  show("a.txt");
  ASSERT_EQ(app_->gitDiff.Hunks.size(), 1u);
  const auto loads = CountOf(host_.tasks, "git.diff");
  // The setting is stored and the load queued within the call itself, so both can be checked
  // before Drain. The loaded diff changes only once the load has run.
  app_->toggleGitDiffIgnoreWS();
  EXPECT_TRUE(app_->services().Settings->Snapshot().Git.DiffIgnoreWhitespace);
  EXPECT_EQ(CountOf(host_.tasks, "git.diff"), loads + 1);
  host_.Drain();
  EXPECT_TRUE(app_->gitDiff.Hunks.empty()) << "only whitespace changed";

  // Wrap and layout redraw only.
  app_->toggleGitDiffWrap();
  // Neither switch changes what Git would answer, so the number of loads stays put. Both must
  // reach the saved settings and the part's own fields.
  app_->setGitDiffSplit(true);
  EXPECT_EQ(CountOf(host_.tasks, "git.diff"), loads + 1);
  const config::Settings saved = app_->services().Settings->Snapshot();
  EXPECT_TRUE(saved.Git.DiffWrap && saved.Git.DiffSplit);
  EXPECT_TRUE(app_->gitDiffWrap && app_->gitDiffSplit);
}

}  // namespace
}  // namespace larkspire::views
