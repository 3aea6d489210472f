// The status refresh engine as a state machine: coalescing, stale results,
// the completion table by code, retries and the statistics pass, over a real
// repository and the real Git service.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/path.h"
#include "locales/catalog_gen.h"
#include "testing/test_helpers.h"
#include "views/session/part_fixture.h"
#include "views/workbench/status_engine_fixture.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

using testing::CountOf;

class StatusEngineTest : public StatusEngineTestOn<GitPartTest<WorkbenchPart, registerWorkbench>> {
};

TEST_F(StatusEngineTest, RequestsDuringAReadBecomeOneMoreRead) {
  open(repo_.Root());
  const auto before = CountOf(host_.tasks, "git.status");
  for (int i = 0; i < 10; ++i) app_->refreshGit();  // the first one's completion waits
  EXPECT_EQ(CountOf(host_.tasks, "git.status"), before + 1);
  host_.Drain();
  EXPECT_EQ(CountOf(host_.tasks, "git.status"), before + 2) << "one follow-up read";
  host_.Drain();
  EXPECT_EQ(CountOf(host_.tasks, "git.status"), before + 2);
  EXPECT_EQ(app_->gitStatusInflight.load(), 0u);

  // Nothing while an open runs: the open's end asks for the status itself.
  app_->gitOpening = true;
  app_->refreshGit();
  EXPECT_EQ(CountOf(host_.tasks, "git.status"), before + 2);
}

TEST_F(StatusEngineTest, AFailureByCodeWaitsBannersAndRetries) {
  struct Case {
    std::string code;
    bool waiting;  // with an empty snapshot
    std::string banner;
    bool retries;
  } cases[] = {
      {"git", true, "git", true},
      {"git_locked", true, "git_locked", true},
      {"git_auth", false, "git_auth", false},
      {"git_not_repo", false, "git_not_repo", false},
      {"io", false, "git", true},
  };
  open(repo_.Root());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    app_->gitStatus = model::Worktree{};
    app_->gitStatusWait = true;
    app_->gitStatusRetryN = 0;
    app_->gitStatusRetryAt = {};
    app_->clearError();
    failWith(c.code);
    EXPECT_EQ(app_->gitStatusWait, c.waiting);
    EXPECT_TRUE(app_->gitStatusStale);
    EXPECT_EQ(app_->errorCode(), c.banner);
    if (c.banner == "git") {
      EXPECT_EQ(app_->errorMsg(), locales::WorkbenchStatusStale());
    }
    EXPECT_EQ(!app_->gitStatusRetryAt.IsZero(), c.retries);
  }
  // A cancelled read changes nothing.
  app_->gitStatusStale = false;
  app_->clearError();
  failWith("cancelled");
  EXPECT_FALSE(app_->gitStatusStale);
  EXPECT_TRUE(app_->errorMsg().empty());
}

TEST_F(StatusEngineTest, ThreeRetriesAtMostAndOneSuccessResetsThem) {
  open(repo_.Root());
  for (int i = 1; i <= 4; ++i) {
    app_->gitStatusRetryAt = {};
    failWith("git");
    EXPECT_EQ(app_->gitStatusRetryN, std::min(i, 3));
    EXPECT_EQ(!app_->gitStatusRetryAt.IsZero(), i <= 3) << "failure " << i;
  }
  // A due retry starts a read; the success clears the stale banner.
  app_->gitStatusRetryN = 1;
  app_->gitStatusRetryAt = base::Time::Now().Add(std::chrono::seconds(-1));
  const auto before = CountOf(host_.tasks, "git.status");
  EXPECT_FALSE(app_->maybeRetryGitStatus());
  EXPECT_EQ(CountOf(host_.tasks, "git.status"), before + 1);
  host_.Drain();
  EXPECT_FALSE(app_->gitStatusStale);
  EXPECT_EQ(app_->gitStatusRetryN, 0);
  EXPECT_TRUE(app_->errorMsg().empty());

  // One not yet due asks for a redraw when it is.
  app_->gitStatusRetryAt = base::Time::Now().Add(std::chrono::milliseconds(600));
  auto after = app_->maybeRetryGitStatus();
  ASSERT_TRUE(after);
  EXPECT_GT(after->count(), 0);
  EXPECT_LE(after->count(), 600);
}

TEST_F(StatusEngineTest, ASuccessKeepsABannerThatMustStay) {
  open(repo_.Root());
  app_->reportError(apperr::New("git_rejected", "git.push", "rejected"));
  app_->refreshGit();
  host_.Drain();
  EXPECT_EQ(app_->errorCode(), "git_rejected");
}

TEST_F(StatusEngineTest, TheSelectionFollowsItsFileAcrossRefreshes) {
  repo_.Write("a.txt", "a2\n");
  repo_.Git({"add", "a.txt"});
  repo_.Write("a.txt", "a3\n");  // staged and unstaged
  repo_.Write("b.txt", "b2\n");
  open(repo_.Root());
  app_->showWorkbenchTab(WorkbenchTab::Changes);
  ASSERT_GE(app_->gitSelected, 0);
  app_->selectGitRow(
      static_cast<int>(std::find_if(app_->gitRows.begin(), app_->gitRows.end(),
                                    [](const workbenchRow& r) { return r.Path == "b.txt"; }) -
                       app_->gitRows.begin()));
  EXPECT_EQ(app_->gitSelectedPath(), "b.txt");
  app_->refreshGit();
  host_.Drain();
  EXPECT_EQ(app_->gitSelectedPath(), "b.txt");

  // Gone: the first file row (a.txt, its staged row first).
  repo_.Git({"checkout", "--", "b.txt"});
  app_->refreshGit();
  host_.Drain();
  EXPECT_EQ(app_->gitSelectedPath(), "a.txt");
  EXPECT_TRUE(app_->gitDiffStaged);

  // A file on both sides stays on the side it was shown: after staging part
  // of it, the unstaged rest is still the one shown.
  for (bool staged : {false, true}) {
    const auto row = std::find_if(
        app_->gitRows.begin(), app_->gitRows.end(),
        [staged](const workbenchRow& r) { return r.Path == "a.txt" && r.Staged == staged; });
    ASSERT_NE(row, app_->gitRows.end());
    app_->selectGitRow(static_cast<int>(row - app_->gitRows.begin()));
    app_->refreshGit();
    host_.Drain();
    EXPECT_EQ(app_->gitSelectedPath(), "a.txt");
    EXPECT_EQ(app_->gitDiffStaged, staged);
  }

  // Nothing left: no selection, no diff.
  repo_.Git({"reset", "-q", "--hard"});
  app_->gitDiff.Path = "a.txt";
  app_->refreshGit();
  host_.Drain();
  EXPECT_EQ(app_->gitSelected, -1);
  EXPECT_TRUE(app_->gitSelectedPath().empty());
  EXPECT_TRUE(app_->gitDiff.Path.empty());
}

TEST_F(StatusEngineTest, TheStatisticsPassFillsCountsOnlyForTheSnapshotShown) {
  repo_.Write("a.txt", "a\nmore\nlines\n");
  app_->selectWorkbenchTab(WorkbenchTab::Changes);  // the Changes tab's rows show the counts
  open(repo_.Root());
  ASSERT_TRUE(app_->gitStatus);
  ASSERT_EQ(app_->gitStatus->Changes.size(), 1u);
  EXPECT_EQ(app_->gitStatus->Changes[0].Additions, 2);

  // A pass of an older snapshot is dropped.
  app_->scheduleChangeStats();
  app_->gitStatus->ScannedAt = base::Time::Now().Add(std::chrono::hours(1));
  app_->gitStatus->Changes[0].Additions = 0;
  host_.Drain();
  EXPECT_EQ(app_->gitStatus->Changes[0].Additions, 0);
}

// The rows are built with the read, off the main thread, and taken only while
// the list's settings still fit them: a search typed, or the tree turned on,
// while a read or its statistics pass runs shapes the rows that come back.
TEST_F(StatusEngineTest, RowsBuiltWithTheReadFollowSettingsChangedMeanwhile) {
  repo_.Write("a.txt", "a2\n");
  repo_.Write("dir/c.txt", "c\n");
  open(repo_.Root());
  app_->showWorkbenchTab(WorkbenchTab::Changes);
  auto files = [&] {
    std::vector<std::string> out;
    for (const workbenchRow& r : app_->gitRows) {
      if (r.file()) out.push_back(r.Path);
    }
    return out;
  };
  auto ownRows = [&] {
    return buildChangeRows(app_->gitStatus->Changes, app_->gitRowSettings().options());
  };
  // Runs completions up to the read's own: the rows seen are the ones it
  // handed over, before its statistics pass lands.
  auto finishRead = [&] {
    while (app_->gitStatusReadDone != app_->gitStatusReads && host_.RunOne()) {
    }
  };
  ASSERT_EQ(files(), (std::vector<std::string>{"a.txt", "dir/c.txt"}));

  repo_.Write("b.txt", "b2\n");
  app_->refreshGit();  // built with no search
  app_->setGitSearch("b.txt");
  finishRead();
  EXPECT_EQ(files(), (std::vector<std::string>{"b.txt"}));
  EXPECT_EQ(app_->gitRows, ownRows());
  host_.Drain();
  EXPECT_EQ(app_->gitRows, ownRows());

  app_->setGitSearch("");
  host_.Drain();
  app_->refreshGit();  // built flat
  app_->setGitTreeMode(true);
  finishRead();
  EXPECT_EQ(app_->gitRows, ownRows());
  EXPECT_TRUE(std::any_of(app_->gitRows.begin(), app_->gitRows.end(),
                          [](const workbenchRow& r) { return r.Dir; }));
  host_.Drain();

  // Nothing changed meanwhile: the rows handed over are the list's own.
  app_->refreshGit();
  finishRead();
  EXPECT_EQ(app_->gitRows, ownRows());
  EXPECT_EQ(files().size(), 3u);
}

}  // namespace
}  // namespace larkspire::views
