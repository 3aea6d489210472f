// The commit actions over the real Git service: undo of the last commit with
// its message restored, cherry-picks and reverts of one and of several in
// the order they need, the revert of a merge against each parent, a squash
// and its refusal, and the detached checkout with its dirty-tree refusal.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/history/commit_actions_repo_fixture.h"
#include "views/history/confirms.h"
#include "views/history/history_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class CommitActionsRepoTest
    : public CommitActionsRepoTestOn<GitPartTest<HistoryPart, registerHistory>> {};

// A failing undo always shows as the undo failure, whatever the cause.
TEST_F(CommitActionsRepoTest, AFailedUndoIsAnUndoFailure) {
  repo_.CommitFile("a.txt", "a\n", "add a");
  open(repo_.Root());
  repo_.Write(".git/refs/heads/main.lock", "");
  app_->requestUndoCommitHead();
  accept();
  EXPECT_EQ(app_->errorCode(), "git_undo");
  EXPECT_EQ(subjects(1), "add a");
}

// Three commits of a topic chosen out of order are applied oldest first.
TEST_F(CommitActionsRepoTest, CherryPicksOneAndManyOldestFirst) {
  repo_.Git({"switch", "-q", "-c", "topic"});
  const std::string t1 = repo_.CommitFile("t.txt", "1\n", "t1");
  const std::string t2 = repo_.CommitFile("t.txt", "1\n2\n", "t2");
  const std::string t3 = repo_.CommitFile("t.txt", "1\n2\n3\n", "t3");
  const std::string u = repo_.CommitFile("u.txt", "u\n", "u");
  repo_.Git({"switch", "-q", "main"});
  open(repo_.Root());
  app_->chooseHistoryBranch("topic");
  host_.Drain();
  select({t3, t1, t2});
  runMenu(t1, L::WorkbenchCherryPickSelected("3"));
  EXPECT_EQ(app_->errorMsg(), "");
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchCherryPickDone());
  EXPECT_EQ(subjects(4), "t3\nt2\nt1\nbase");
  EXPECT_TRUE(app_->gitCommitSelection.empty());

  select({});
  runMenu(u, L::WorkbenchCherryPick());
  EXPECT_EQ(subjects(1), "u");
}

// Reverts undo several commits newest first, as stacked changes of one
// file need; one revert undoes one commit.
TEST_F(CommitActionsRepoTest, RevertsOneAndManyNewestFirst) {
  const std::string c1 = repo_.CommitFile("f.txt", "1\n", "c1");
  const std::string c2 = repo_.CommitFile("f.txt", "1\n2\n", "c2");
  const std::string c3 = repo_.CommitFile("f.txt", "1\n2\n3\n", "c3");
  open(repo_.Root());
  runMenu(c3, L::WorkbenchRevertCommit());
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchRevertDone());
  EXPECT_EQ(repo_.Read("f.txt"), "1\n2\n");

  select({c1, c2});
  runMenu(c1, L::WorkbenchRevertSelected("2"));
  EXPECT_EQ(app_->errorMsg(), "");
  EXPECT_FALSE(std::filesystem::exists(repo_.Path("f.txt")));
  EXPECT_EQ(subjects(2), "Revert \"c1\"\nRevert \"c2\"");
}

// A merge offers one revert per parent; reverting against the first parent
// takes the merged side's work away.
TEST_F(CommitActionsRepoTest, RevertsAMergeAgainstTheChosenParent) {
  repo_.Git({"switch", "-q", "-c", "side"});
  const std::string side = repo_.CommitFile("side.txt", "s\n", "side work");
  repo_.Git({"switch", "-q", "main"});
  const std::string mainTip = repo_.CommitFile("main.txt", "m\n", "main work");
  repo_.Git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
  const std::string merge = repo_.Head();
  open(repo_.Root());
  const int row = app_->historyRowOf(merge);
  ASSERT_EQ(row, 0);
  std::vector<MenuItem> entries;
  app_->revertMenu(entries, merge, app_->gitHistory[0].parents());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].label, L::WorkbenchRevertMergeParent("2", side.substr(0, 12)));
  runMenu(merge, L::WorkbenchRevertMergeParent("1", mainTip.substr(0, 12)));
  EXPECT_EQ(app_->errorMsg(), "");
  EXPECT_FALSE(std::filesystem::exists(repo_.Path("side.txt")));
  EXPECT_TRUE(std::filesystem::exists(repo_.Path("main.txt")));
}

// Three contiguous commits become one; two with a row between them are
// refused by the service and nothing changes.
TEST_F(CommitActionsRepoTest, SquashesContiguousCommitsAndRefusesAGap) {
  const std::string s1 = repo_.CommitFile("a.txt", "1\n", "s1");
  const std::string s2 = repo_.CommitFile("b.txt", "2\n", "s2");
  const std::string s3 = repo_.CommitFile("c.txt", "3\n", "s3");
  open(repo_.Root());
  select({s3, s1});
  EXPECT_FALSE(app_->selectedContiguousHashes());
  runMenu(s1, L::WorkbenchSquashSelected("2"));
  accept();
  EXPECT_EQ(app_->errorCode(), "validation");  // the refusal stays in view
  EXPECT_EQ(repo_.Head(), s3);

  select({s1, s2, s3});
  runMenu(s2, L::WorkbenchSquashSelected("3"));
  const auto* many = app_->confirming<history::ConfirmSquashCommits>();
  ASSERT_TRUE(many);
  EXPECT_EQ(many->names, (std::vector<std::string>{s1, s2, s3}));
  accept();
  EXPECT_EQ(app_->errorMsg(), "");
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchSquashCommitsDone("3"));
  EXPECT_EQ(git({"rev-list", "--count", "HEAD"}), "2");
  EXPECT_EQ(git({"rev-parse", "HEAD~1"}), base_);
  EXPECT_EQ(git({"ls-tree", "--name-only", "HEAD"}), "a.txt\nb.txt\nbase.txt\nc.txt");
}

// The detached checkout goes to the first 12 characters of the hash; local
// changes it would overwrite refuse it with the dirty-tree banner.
TEST_F(CommitActionsRepoTest, ChecksOutDetachedAndRefusesOverDirtyChanges) {
  repo_.CommitFile("base.txt", "changed\n", "change base");
  open(repo_.Root());
  runMenu(base_, L::WorkbenchCheckoutDetach());
  const auto* detach = app_->confirming<history::ConfirmCheckoutDetach>();
  ASSERT_TRUE(detach);
  EXPECT_EQ(detach->commit, base_.substr(0, 12));
  accept();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchCheckoutDetachDone(base_.substr(0, 12)));
  EXPECT_EQ(repo_.Head(), base_);
  EXPECT_EQ(testing::RunGit(repo_.Root(), {"symbolic-ref", "-q", "HEAD"}).Stdout, "");

  repo_.Git({"switch", "-q", "main"});
  repo_.Write("base.txt", "dirty\n");
  app_->refreshGit();
  host_.Drain();
  app_->requestCheckoutDetach(base_);
  accept();
  EXPECT_EQ(app_->errorCode(), "git_dirty");
  EXPECT_TRUE(app_->errorBanner().BranchDirtyBlock);
  EXPECT_EQ(repo_.Read("base.txt"), "dirty\n");
}

}  // namespace
}  // namespace larkspire::views
