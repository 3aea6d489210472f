// Staging whole files over the real Git service: a change-list row, the
// chosen rows, everything at once, the report of a batch, and the refusals
// (a conflict, a bare repository).

#include <gtest/gtest.h>

#include <algorithm>

#include "locales/catalog_gen.h"
#include "testing/test_helpers.h"
#include "views/session/part_fixture.h"
#include "views/workbench/changes_pane.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

using testing::CountOf;

namespace L = locales;

// Each test fills its own repo_, opens it through prepare() and then acts on app_. Git work is
// queued in host_.tasks and takes effect when host_.Drain() runs it, so a test can count the
// queued tasks first and compare the index with cached() afterwards.
class StageFilesTest : public GitPartTest<WorkbenchPart, registerWorkbench> {
 protected:
  // Opens the repository with s.txt staged, u.txt changed, n.txt untracked
  // and, when asked, c.txt in conflict after a merge.
  void prepare(bool conflict = false) {
    repo_.CommitFile("s.txt", "s\n", "s");
    repo_.CommitFile("u.txt", "u\n", "u");
    // Both branches change the same line of c.txt, which git can't merge by itself. This has to
    // come before s.txt is staged below: git refuses to start a merge while the index differs from
    // HEAD, and c.txt would then never reach the conflicted state.
    if (conflict) {
      repo_.CommitFile("c.txt", "base\n", "base");
      repo_.Git({"checkout", "-q", "-b", "other"});
      repo_.CommitFile("c.txt", "theirs\n", "theirs");
      repo_.Git({"checkout", "-q", "main"});
      repo_.CommitFile("c.txt", "ours\n", "ours");
      // A merge that stops on a conflict exits non-zero, and that stop is the wanted result.
      EXPECT_NE(testing::RunGit(repo_.Root(), {"merge", "-q", "other"}).ExitStatus, 0);
    }
    repo_.Write("s.txt", "s2\n");
    repo_.Git({"add", "--", "s.txt"});
    repo_.Write("u.txt", "u2\n");
    repo_.Write("n.txt", "n\n");
    open(repo_.Root());
  }

  // Finds a row by its key, a group digit and the path: "0:" for staged, "1:" for unstaged or
  // untracked, "2:" for a conflict. Look it up again after a Drain, since staging moves files
  // between groups. A missing key is reported here because stageRow(-1) does nothing and would
  // hide the mistake.
  int rowOf(std::string_view key) {
    for (size_t i = 0; i < app_->gitRows.size(); ++i) {
      if (app_->gitRows[i].key() == key) return static_cast<int>(i);
    }
    ADD_FAILURE() << "no row " << key;
    return -1;
  }

  // The staged paths, as git lists them.
  std::string cached() {
    // The AM filter keeps added and modified entries, so a path still in conflict (status U) is
    // left out. After prepare() the result is "s.txt\n" with or without the conflict.
    return repo_.Git({"diff", "--cached", "--name-only", "--diff-filter=AM"});
  }

  testing::TempRepo repo_;
};

TEST_F(StageFilesTest, AFileRowStagesOrUnstagesItsWholeFile) {
  prepare();
  // The row menu's first entry, as the change list offers it.
  const std::vector<MenuItem> menu = changeRowMenu(*app_, rowOf("1:u.txt"));
  ASSERT_EQ(menu[0].label, L::WorkbenchStage());
  ASSERT_TRUE(menu[0].enabled);
  menu[0].run();
  app_->stageRow(rowOf("1:n.txt"));
  // Both requests wait as tasks of their own; the second is not dropped because the first is still
  // pending.
  EXPECT_EQ(CountOf(host_.tasks, "git.stage"), 2);
  host_.Drain();
  EXPECT_EQ(cached(), "n.txt\ns.txt\nu.txt\n");

  // The Staged group's row unstages; the list's Space takes the selected row.
  app_->gitSelected = rowOf("0:s.txt");
  // With no rows chosen, the key acts on gitSelected, and the row's group decides the direction.
  // s.txt leaves the index but keeps its change on disk.
  changesKeyStage(*app_);
  host_.Drain();
  EXPECT_EQ(cached(), "n.txt\nu.txt\n");

  // Header rows and indexes off the list do nothing.
  const size_t tasks = host_.tasks.size();
  const auto header = std::find_if(app_->gitRows.begin(), app_->gitRows.end(),
                                   [](const workbenchRow& r) { return !r.file(); });
  ASSERT_NE(header, app_->gitRows.end());
  // A real row that is no file, then the values just outside both ends of the list: -1 and size().
  for (int index : {static_cast<int>(header - app_->gitRows.begin()), -1,
                    static_cast<int>(app_->gitRows.size())}) {
    app_->stageRow(index);
  }
  EXPECT_EQ(host_.tasks.size(), tasks);
  EXPECT_TRUE(app_->errorMsg().empty());
}

TEST_F(StageFilesTest, AConflictAmongTheRowsStagesNothing) {
  prepare(true);
  const std::string before = cached();
  const size_t tasks = host_.tasks.size();

  app_->stageRow(rowOf("2:c.txt"));
  EXPECT_EQ(app_->errorCode(), "git_conflict");
  EXPECT_EQ(app_->errorMsg(), L::ErrorsGitConflict());

  // Cleared so that the next check sees the second refusal's own report, not the first one's.
  app_->clearError();
  // Three of the four rows could be handled alone. The one conflict holds back all of them, so
  // s.txt isn't unstaged either.
  const std::set<std::string> chosen = {"0:s.txt", "1:u.txt", "2:c.txt", "1:n.txt"};
  app_->setGitChosen(chosen);
  app_->stageSelected();
  EXPECT_EQ(app_->errorCode(), "git_conflict");
  EXPECT_EQ(app_->gitChosen, chosen) << "kept for another try";
  EXPECT_EQ(host_.tasks.size(), tasks);
  host_.Drain();
  EXPECT_EQ(cached(), before);
}

TEST_F(StageFilesTest, ChosenRowsUnstageFirstThenStageInOneTask) {
  prepare();
  app_->setGitChosen({"0:s.txt", "1:u.txt", "1:n.txt"});
  changesKeyStage(*app_);
  // The choice mixes both directions, yet it is queued as a single task that makes two passes.
  EXPECT_EQ(CountOf(host_.tasks, "git.stage-chosen"), 1);
  host_.Drain();
  EXPECT_EQ(cached(), "n.txt\nu.txt\n");
  EXPECT_TRUE(app_->gitChosen.empty());
  // One path unstaged and two staged give 3 successes, none failed and none skipped.
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchBatchResult("3", "0", "0")) << "both passes counted";
  EXPECT_EQ(app_->toastType(), "success");
  ASSERT_TRUE(app_->gitBatchOutcome());
  EXPECT_EQ(app_->gitBatchOutcome()->Action, "unstage") << "the first pass names it";
  // The unstage pass comes first with s.txt. Then n.txt precedes u.txt, although u.txt was named
  // first above: the choice is a set ordered by key.
  EXPECT_EQ(app_->gitBatchOutcome()->Succeeded,
            (std::vector<std::string>{"s.txt", "n.txt", "u.txt"}));
}

TEST_F(StageFilesTest, StageAllAndUnstageAllRunOneBatchAtATime) {
  prepare();
  runGroupBatch(*app_, "stage-all");  // the Unstaged group's button
  // The batch is marked as running when it is queued, before any git work is done, which is what
  // turns away the two calls below.
  EXPECT_EQ(app_->batchOp(), "stage-all");
  app_->stageAllChanges();    // pressed again while the first runs
  app_->unstageAllChanges();  // any batch blocks the others
  EXPECT_EQ(CountOf(host_.tasks, "git.stage-all"), 1);
  EXPECT_EQ(CountOf(host_.tasks, "git.unstage-all"), 0);
  host_.Drain();
  EXPECT_TRUE(app_->batchOp().empty());
  EXPECT_EQ(cached(), "n.txt\ns.txt\nu.txt\n");
  // The count is 2 and not 3 because s.txt was already staged.
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchBatchResult("2", "0", "0"));

  app_->clearToast();
  const size_t tasks = host_.tasks.size();
  app_->stageAllChanges();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchNothingToStage());
  // An empty batch ends in a toast without queuing a task.
  EXPECT_EQ(host_.tasks.size(), tasks);

  app_->unstageAllChanges();
  app_->unstageAllChanges();
  EXPECT_EQ(CountOf(host_.tasks, "git.unstage-all"), 1);
  host_.Drain();
  EXPECT_EQ(cached(), "");
  app_->unstageAllChanges();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchNothingToUnstage());
}

TEST_F(StageFilesTest, ABareRepositoryRefusesEveryStagingAction) {
  prepare();
  // The ordinary repository shows that the check lets staging through, so the refusals below come
  // from the bare one.
  EXPECT_FALSE(app_->rejectIfBare());

  testing::TempRepo bare(true);
  open(bare.Root());
  ASSERT_TRUE(app_->gitRepo && app_->gitRepo->Bare);
  // Pointers to members let one loop hold three entry points to the same contract: the git_bare
  // error and no new task.
  for (auto action : {&WorkbenchPart::stageSelected, &WorkbenchPart::stageChosenChanges,
                      &WorkbenchPart::stageDiffSelection}) {
    app_->clearError();
    const size_t tasks = host_.tasks.size();
    (app_.get()->*action)();
    EXPECT_EQ(app_->errorCode(), "git_bare");
    EXPECT_EQ(app_->errorMsg(), L::ErrorsGitBare());
    EXPECT_EQ(host_.tasks.size(), tasks);
  }
}

// Builds a result with a fixed repository and action. The reason maps and Locked keep their
// defaults; a test that needs them sets them afterwards.
model::BatchOutcome outcome(std::vector<std::string> done, std::vector<std::string> failed,
                            std::vector<std::string> skipped) {
  model::BatchOutcome o;
  o.RepoID = "/r";
  o.Action = "stage";
  o.Succeeded = std::move(done);
  o.Failed = std::move(failed);
  o.Skipped = std::move(skipped);
  return o;
}

TEST(ReportBatchTest, AToastForAnyPathAndTheBannerForAFailure) {
  struct Case {
    const char* name;
    model::BatchOutcome outcome;
    std::string toast;  // empty: none
    std::string type;
    bool banner;
  };
  const Case cases[] = {
      {"nothing touched", outcome({}, {}, {}), "", "", false},
      {"all skipped", outcome({}, {}, {"a"}), L::WorkbenchBatchResult("0", "0", "1"), "success",
       false},
      {"done and skipped", outcome({"a", "b"}, {}, {"c"}), L::WorkbenchBatchResult("2", "0", "1"),
       "success", false},
      {"a failure", outcome({"a"}, {"b"}, {}), L::WorkbenchBatchResult("1", "1", "0"), "error",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host and part for each case, so no toast or banner carries over from the one before.
    FakeHost host;
    auto app = newOnePart(&host, registerWorkbench);
    app->reportBatch(c.outcome);
    EXPECT_EQ(app->toastMsg(), c.toast);
    EXPECT_EQ(app->gitBatchOutcome().has_value(), !c.toast.empty());
    EXPECT_EQ(app->errorBanner().GitBatchBanner, c.banner);
    // The banner repeats the toast's text but carries no error code, as the next line checks.
    EXPECT_EQ(app->errorMsg(), c.banner ? c.toast : "");
    EXPECT_TRUE(app->errorCode().empty());
    if (c.toast.empty()) continue;
    EXPECT_EQ(app->toastType(), c.type);
    EXPECT_EQ(app->toastActionLabel(), L::WorkbenchBatchDetails());
    ASSERT_TRUE(app->toastAction());
    app->toastAction()();
    EXPECT_TRUE(app->gitBatchOpen());
  }
}

TEST(MergeBatchTest, FoldsPassesInOrder) {
  model::BatchOutcome acc;
  model::BatchOutcome first = outcome({"a"}, {"b"}, {"c"});
  first.Action = "unstage";
  first.FailureReasons = {{"b", "first"}};
  first.SkipReasons = {{"c", "nothing"}};
  model::BatchOutcome second = outcome({"d"}, {"b"}, {});
  second.RepoID = "/other";
  second.FailureReasons = {{"b", "second"}};
  second.Locked = true;

  // Folding into an empty outcome takes over the first pass's repository and action; the second
  // pass changes neither.
  mergeBatch(acc, first);
  mergeBatch(acc, second);
  EXPECT_EQ(acc.RepoID, "/r");
  EXPECT_EQ(acc.Action, "unstage") << "the first pass names the action";
  EXPECT_TRUE(acc.Locked);
  EXPECT_EQ(acc.Succeeded, (std::vector<std::string>{"a", "d"}));
  // b failed in both passes, so it is listed twice, while the reason map has one entry for each
  // path and keeps the later text.
  EXPECT_EQ(acc.Failed, (std::vector<std::string>{"b", "b"}));
  EXPECT_EQ(acc.Skipped, std::vector<std::string>{"c"});
  EXPECT_EQ(acc.FailureReasons, (std::map<std::string, std::string>{{"b", "second"}}));
  EXPECT_EQ(acc.SkipReasons, (std::map<std::string, std::string>{{"c", "nothing"}}));
}

}  // namespace
}  // namespace larkspire::views
