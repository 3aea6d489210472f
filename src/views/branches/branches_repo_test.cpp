// The Branches tab over real repositories with two local bare remotes (one
// named with a "/") and a linked worktree: create and switch, the dirty
// refusal, upstreams, the three merges, the read-only previews, rebase and
// the five deletes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "testing/tree_state.h"
#include "views/branches/branches_memory.h"
#include "views/branches/requests.h"
#include "views/framework/git_app_fixture.h"
#include "views/remotes/requests.h"
#include "views/worktrees/requests.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class BranchesRepoTest : public GitAppTest {
 protected:
  void SetUp() override { repo_.CommitFile("a.txt", "one\ntwo\nthree\n", "first"); }

  std::string git(std::initializer_list<std::string_view> args) const {
    return std::string(base::TrimSpace(repo_.Git(args)));
  }
  std::string headBranch() const { return git({"rev-parse", "--abbrev-ref", "HEAD"}); }
  bool hasRef(const std::string& ref) const {
    return testing::RunGit(repo_.Root(), {"rev-parse", "--verify", "-q", ref}).Stdout.size() > 0;
  }
  static bool bareHas(const testing::TempRepo& bare, const std::string& branch) {
    return testing::RunGit(bare.Root(), {"rev-parse", "--verify", "-q", "refs/heads/" + branch})
               .Stdout.size() > 0;
  }
  // Every ref and the tree state: what a read-only operation must leave.
  std::string refs() const {
    return repo_.Git({"for-each-ref", "--format=%(refname) %(objectname)"});
  }

  // A branch from main with one commit changing file.
  void sideBranch(const std::string& name, const std::string& file, const std::string& content) {
    repo_.Git({"switch", "-q", "-c", name, "main"});
    repo_.CommitFile(file, content, name + " work");
    repo_.Git({"switch", "-q", "main"});
  }

  // Two bare remotes, "origin" and "team/one", both holding main.
  void addRemotes() {
    repo_.Git({"remote", "add", "origin", origin_.Root()});
    repo_.Git({"remote", "add", "team/one", team_.Root()});
    repo_.Git({"push", "-q", "origin", "main"});
    repo_.Git({"push", "-q", "team/one", "main"});
  }

  void accept(const std::string& kind) {
    ASSERT_TRUE(app_->confirmOpen);
    ASSERT_EQ(app_->confirmKind, kind);
    app_->confirmAccept();
    host_.Drain();
  }

  testing::TempRepo repo_;
  testing::TempRepo origin_{true};
  testing::TempRepo team_{true};
};

TEST_F(BranchesRepoTest, LoadSelectsTheCurrentBranchAndItsRecentCommits) {
  sideBranch("feature", "f.txt", "f\n");
  repo_.CommitFile("b.txt", "b\n", "second");
  open(repo_.Root());
  app_->askOnShownRepo(branches::Reload{});
  host_.Drain();
  ASSERT_NE(app_->selectedBranch(), nullptr);
  EXPECT_EQ(app_->selectedBranch()->Name, "main");
  app_->ensureBranchDetail();  // as the detail pane does when it shows
  host_.Drain();
  ASSERT_EQ(app_->gitBranchCommits.size(), 2u);
  EXPECT_EQ(app_->gitBranchCommits[0].Subject, "second");
  EXPECT_EQ(app_->gitBranchTotal, 2);
  EXPECT_FALSE(app_->gitBranchLoading);
  // Selecting quickly: only the last selection's commits stay.
  const int featureRow = 2;  // header, main, feature
  ASSERT_EQ(app_->gitBranchRows[featureRow].Branch.Name, "feature");
  app_->selectBranchRow(1);
  app_->selectBranchRow(featureRow);
  host_.Drain();
  ASSERT_FALSE(app_->gitBranchCommits.empty());
  EXPECT_EQ(app_->gitBranchCommits[0].Subject, "feature work");
}

TEST_F(BranchesRepoTest, CreateSwitchesAndBadNamesChangeNothing) {
  open(repo_.Root());
  app_->openCreateBranchFrom("");
  app_->gitNewBranch = "  topic ";
  app_->createNewBranch();
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_EQ(headBranch(), "topic");
  EXPECT_EQ(app_->toastMsg, L::WorkbenchBranchCreated("topic"));
  EXPECT_FALSE(app_->branchCreateOpen);
  EXPECT_TRUE(app_->gitNewBranch.empty());

  for (const std::string bad : {"-x", "a..b", "has space", "x\nfeed"}) {
    const std::string before = refs();
    app_->clearError();
    app_->openCreateBranchFrom("");
    app_->gitNewBranch = bad;
    app_->createNewBranch();
    host_.Drain();
    EXPECT_FALSE(app_->errorMsg.empty()) << bad;
    EXPECT_TRUE(app_->branchCreateOpen) << bad;  // the dialog keeps its text
    EXPECT_EQ(app_->gitNewBranch, bad);
    EXPECT_EQ(refs(), before) << bad;
    EXPECT_EQ(headBranch(), "topic");
  }
}

TEST_F(BranchesRepoTest, SwitchRefusedForLocalChangesSetsTheDirtyBlockOnlyForTheShownRepo) {
  sideBranch("other", "a.txt", "changed on other\n");
  repo_.Write("a.txt", "local edit\n");
  open(repo_.Root());

  app_->switchBranch("other");
  host_.Drain();
  EXPECT_EQ(app_->errorCode, "git_dirty");
  EXPECT_TRUE(app_->branchDirtyBlock);
  EXPECT_EQ(headBranch(), "main");
  EXPECT_EQ(repo_.Read("a.txt"), "local edit\n");

  // A later success clears the banner and its actions.
  sideBranch("clean", "c.txt", "c\n");
  repo_.Git({"stash", "-q"});
  app_->switchBranch("clean");
  host_.Drain();
  EXPECT_EQ(headBranch(), "clean");
  EXPECT_TRUE(app_->errorMsg.empty());
  EXPECT_FALSE(app_->branchDirtyBlock);

  // The same refusal arriving after another repository is shown: no dirty block there.
  repo_.Git({"switch", "-q", "main"});
  repo_.Write("a.txt", "local edit\n");
  app_->switchBranch("other");
  app_->gitRepo->ID = "/elsewhere";
  host_.Drain();
  EXPECT_FALSE(app_->branchDirtyBlock);
  EXPECT_EQ(headBranch(), "main");
}

TEST_F(BranchesRepoTest, UpstreamSetAndUnsetWithARemoteNamedWithASlash) {
  addRemotes();
  open(repo_.Root());
  app_->askOnShownRepo(remotes::Reload{});
  host_.Drain();
  ASSERT_EQ(app_->gitRemotes.size(), 2u);
  EXPECT_EQ(app_->splitUpstream("team/one/main"), (upstreamSplit{"team/one", "main"}));

  app_->setUpstreamTo("team/one/main");
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_EQ(git({"rev-parse", "--abbrev-ref", "main@{upstream}"}), "team/one/main");
  EXPECT_EQ(app_->toastMsg, L::WorkbenchUpstreamSet("main", "team/one/main"));

  app_->unsetUpstream();
  host_.Drain();
  EXPECT_EQ(app_->toastMsg, L::WorkbenchUpstreamUnset("main"));
  EXPECT_NE(testing::RunGit(repo_.Root(), {"rev-parse", "main@{upstream}"}).ExitStatus, 0);

  // A result arriving after another repository is shown says nothing.
  app_->toastMsg.clear();
  app_->setUpstreamTo("origin/main");
  app_->gitRepo->ID = "/elsewhere";
  host_.Drain();
  EXPECT_TRUE(app_->toastMsg.empty());
  EXPECT_TRUE(app_->errorMsg.empty());
}

TEST_F(BranchesRepoTest, ThreeMerges) {
  sideBranch("ff", "ff.txt", "ff\n");
  sideBranch("squash", "sq.txt", "sq\n");
  sideBranch("noff", "nf.txt", "nf\n");
  open(repo_.Root());

  const std::string ffTip = git({"rev-parse", "ff"});
  app_->mergeBranch("ff");
  host_.Drain();
  EXPECT_EQ(git({"rev-parse", "HEAD"}), ffTip);  // fast-forward allowed
  EXPECT_EQ(app_->toastMsg, L::WorkbenchMerged("ff"));

  app_->mergeBranchOptions("squash", false, true);
  host_.Drain();
  EXPECT_EQ(git({"rev-parse", "HEAD"}), ffTip);  // no commit made
  EXPECT_EQ(git({"diff", "--cached", "--name-only"}), "sq.txt");
  EXPECT_EQ(app_->toastMsg, L::WorkbenchSquashMerged("squash"));
  repo_.Git({"commit", "-q", "-m", "squashed"});

  app_->mergeBranchOptions("noff", true, false);
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_EQ(git({"rev-list", "--parents", "-n", "1", "HEAD"}).size(), 3 * 40 + 2u);
  EXPECT_EQ(app_->toastMsg, L::WorkbenchMerged("noff"));
}

TEST_F(BranchesRepoTest, ConflictingMergeReportsAndLeavesTheOperation) {
  sideBranch("clash", "a.txt", "theirs\n");
  repo_.CommitFile("a.txt", "ours\n", "ours");
  open(repo_.Root());
  app_->mergeBranch("clash");
  host_.Drain();
  EXPECT_EQ(app_->errorCode, "git_conflict");
  EXPECT_TRUE(hasRef("MERGE_HEAD"));
}

TEST_F(BranchesRepoTest, PreviewsWriteNothing) {
  sideBranch("clean", "c.txt", "c\n");
  sideBranch("clash", "a.txt", "theirs\n");
  repo_.CommitFile("a.txt", "ours\n", "ours");
  repo_.Write("wip.txt", "untracked\n");
  open(repo_.Root());
  const testing::TreeState before = testing::TreeStateOf(repo_);
  const std::string refsBefore = refs();

  app_->previewMerge("clean");
  EXPECT_TRUE(app_->mergePreviewBusy);
  EXPECT_EQ(app_->mergePreview.Source, "clean");
  EXPECT_EQ(app_->mergePreview.Target, "main");
  host_.Drain();
  EXPECT_TRUE(app_->mergePreviewOpen);
  EXPECT_FALSE(app_->mergePreviewBusy);
  EXPECT_TRUE(app_->mergePreview.Clean);
  EXPECT_EQ(app_->mergePreview.Ahead, 1);
  EXPECT_EQ(app_->mergePreview.Behind, 1);

  app_->previewMerge("clash");
  host_.Drain();
  EXPECT_FALSE(app_->mergePreview.Clean);
  EXPECT_EQ(app_->mergePreview.Conflicts, (std::vector<std::string>{"a.txt"}));
  EXPECT_EQ(testing::TreeStateOf(repo_), before);
  EXPECT_EQ(refs(), refsBefore);

  // A second preview supersedes the first; Cancel drops even a failure.
  app_->previewMerge("clean");
  app_->previewMerge("clash");
  host_.Drain();
  EXPECT_EQ(app_->mergePreview.Source, "clash");
  app_->previewMerge("no-such-branch");
  app_->cancelMergePreview();
  host_.Drain();
  EXPECT_FALSE(app_->mergePreviewOpen);
  EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;

  // A failed preview closes the dialog and reports.
  app_->previewMerge("no-such-branch");
  host_.Drain();
  EXPECT_FALSE(app_->mergePreviewOpen);
  EXPECT_FALSE(app_->errorMsg.empty());

  // The preview's Merge runs a plain merge of its source, conflicts or not.
  app_->previewMerge("clean");
  host_.Drain();
  app_->mergeFromPreview();
  host_.Drain();
  EXPECT_FALSE(app_->mergePreviewOpen);
  EXPECT_EQ(app_->toastMsg, L::WorkbenchMerged("clean"));
  EXPECT_EQ(repo_.Read("c.txt"), "c\n");
}

// A switch of repository: a branch list still loading goes to the memory of
// the repository it was asked for and comes back with it, the other one
// never shows it; an open merge preview closes, so its Merge cannot run in
// the repository shown next.
TEST_F(BranchesRepoTest, ALoadLandingAfterASwitchWaitsInItsRepositorysMemory) {
  sideBranch("feature", "f.txt", "f\n");
  testing::TempRepo other;
  other.CommitFile("o.txt", "o\n", "other");
  open(repo_.Root());
  const std::string id = app_->gitRepo->ID;
  app_->selectWorkbenchTab(3);
  app_->previewMerge("feature");
  app_->reloadBranches();
  open(other.Root());
  EXPECT_FALSE(app_->mergePreviewOpen);
  EXPECT_TRUE(app_->mergePreview.Source.empty());
  host_.Drain();
  EXPECT_FALSE(app_->mergePreviewOpen);
  for (const model::Branch& b : app_->gitBranches) EXPECT_NE(b.Name, "feature");
  const BranchesMemory* filed = nullptr;
  for (const auto& [key, m] : app_->repoMemory) {
    if (m.Repo.ID == id) filed = app_->repoMemory.slot<BranchesMemory>().find(m);
  }
  ASSERT_NE(filed, nullptr);
  ASSERT_EQ(filed->Branches.size(), 2u);
  ASSERT_GE(filed->Selected, 0);
  EXPECT_EQ(filed->Branches[filed->Selected].Name, "main");

  open(repo_.Root());
  host_.Drain();
  ASSERT_NE(app_->selectedBranch(), nullptr);
  EXPECT_EQ(app_->selectedBranch()->Name, "main");
  ASSERT_EQ(app_->gitBranchRows.size(), 3u) << "header, main, feature";
  EXPECT_EQ(app_->gitBranchRows[app_->gitBranchRowSelected].Branch.Name, "main");
}

// The recent commits of a branch selected just before a switch never land,
// even when their load ends before anything of the repository shown next.
TEST_F(BranchesRepoTest, RecentCommitsOfTheRepositoryLeftNeverLand) {
  sideBranch("feature", "f.txt", "f\n");
  testing::TempRepo other;
  other.CommitFile("o.txt", "o\n", "other");
  open(repo_.Root());
  app_->askOnShownRepo(branches::Reload{});
  host_.Drain();
  ASSERT_EQ(app_->gitBranchRows[2].Branch.Name, "feature");
  app_->selectBranchRow(2);
  ASSERT_TRUE(app_->gitBranchLoading);
  app_->openRepo(other.Root());
  ASSERT_TRUE(host_.RunOne());  // the feature's commits end first
  EXPECT_TRUE(app_->gitBranchCommits.empty());
  EXPECT_FALSE(app_->gitBranchLoading);
  host_.Drain();
  for (const model::CommitInfo& c : app_->gitBranchCommits) EXPECT_NE(c.Subject, "feature work");
}

TEST_F(BranchesRepoTest, RebaseOntoAnotherBranch) {
  repo_.Git({"switch", "-q", "-c", "topic"});
  repo_.CommitFile("t.txt", "t\n", "topic work");
  repo_.Git({"switch", "-q", "main"});
  const std::string mainTip = repo_.CommitFile("m.txt", "m\n", "main work");
  repo_.Git({"switch", "-q", "topic"});
  open(repo_.Root());
  app_->rebaseOnto("main");
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_EQ(git({"merge-base", "HEAD", "main"}), mainTip);
  EXPECT_EQ(app_->toastMsg, L::WorkbenchRebased("main"));
}

TEST_F(BranchesRepoTest, RenameKeepsTheDialogOnFailure) {
  sideBranch("old", "o.txt", "o\n");
  sideBranch("taken", "t.txt", "t\n");
  open(repo_.Root());
  app_->openRenameBranch("old");
  app_->branchRenameTo = "taken";
  app_->renameBranch();
  host_.Drain();
  EXPECT_FALSE(app_->errorMsg.empty());
  EXPECT_TRUE(app_->branchRenameOpen);
  EXPECT_EQ(app_->branchRenameTo, "taken");
  app_->branchRenameTo = "new-name";
  app_->renameBranch();
  host_.Drain();
  EXPECT_FALSE(app_->branchRenameOpen);
  EXPECT_TRUE(hasRef("refs/heads/new-name"));
  EXPECT_FALSE(hasRef("refs/heads/old"));
  EXPECT_EQ(app_->toastMsg, L::WorkbenchBranchRenamed("new-name"));
}

TEST_F(BranchesRepoTest, LocalDeletesHonourWorktreesAndUnmergedWork) {
  repo_.Git({"branch", "merged"});
  repo_.Git({"branch", "merged2"});
  sideBranch("unmerged", "u.txt", "u\n");
  repo_.Git({"branch", "held"});
  testing::TempDir wtDir;
  const std::string wtPath = wtDir.Path() + "/held-wt";
  repo_.Git({"worktree", "add", "-q", wtPath, "held"});
  open(repo_.Root());
  app_->askOnShownRepo(worktrees::Reload{});
  host_.Drain();
  EXPECT_EQ(app_->worktreeHoldingBranch("held"), "held-wt");

  // one merged branch
  app_->requestDeleteBranch("merged");
  accept("delete-branch");
  EXPECT_FALSE(hasRef("refs/heads/merged"));
  // unmerged work is kept and Git's refusal shown
  app_->requestDeleteBranch("unmerged");
  accept("delete-branch");
  EXPECT_TRUE(hasRef("refs/heads/unmerged"));
  EXPECT_FALSE(app_->errorMsg.empty());

  // a batch of a held, an unmerged and a merged branch: one deleted
  app_->clearError();
  app_->gitBranchSelection = {"held", "unmerged", "merged2", "main"};
  const std::vector<std::string> names = app_->selectedLocalBranchesForDelete();
  EXPECT_EQ(names, (std::vector<std::string>{"held", "merged2", "unmerged"}));
  app_->requestDeleteBranches(names);
  accept("delete-branches");
  EXPECT_FALSE(hasRef("refs/heads/merged2"));
  EXPECT_TRUE(hasRef("refs/heads/held"));
  EXPECT_TRUE(hasRef("refs/heads/unmerged"));
  EXPECT_EQ(app_->toastMsg, L::WorkbenchDeleteBranchesDone("1"));
  EXPECT_FALSE(app_->errorMsg.empty());
  EXPECT_TRUE(app_->gitBranchSelection.empty());

  // only held branches: nothing to do, the skipped toast
  app_->deleteBranches({"held", "held"});
  host_.Drain();
  EXPECT_EQ(app_->toastMsg, L::WorkbenchDeleteBranchesSkipped("2"));
}

TEST_F(BranchesRepoTest, RemoteDeletes) {
  addRemotes();
  for (const char* b : {"gone1", "gone2", "gone3"}) {
    repo_.Git({"push", "-q", "team/one", std::string("main:") + b});
  }
  sideBranch("unmerged", "u.txt", "u\n");
  repo_.Git({"push", "-q", "-u", "origin", "unmerged"});
  // one more commit that neither main nor the upstream has
  repo_.Git({"switch", "-q", "unmerged"});
  repo_.CommitFile("u.txt", "u2\n", "more");
  repo_.Git({"switch", "-q", "main"});
  repo_.Git({"switch", "-q", "-c", "withremote", "main"});
  repo_.Git({"push", "-q", "-u", "origin", "withremote"});
  repo_.Git({"switch", "-q", "main"});
  open(repo_.Root());
  app_->askOnShownRepo(remotes::Reload{});
  host_.Drain();

  // one branch on the remote named with a "/"
  app_->requestDeleteRemoteBranch("team/one", "gone1");
  accept("delete-remote-branch");
  EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_FALSE(bareHas(team_, "gone1"));
  EXPECT_EQ(app_->toastMsg, L::WorkbenchDeleteRemoteBranchDone("team/one/gone1"));

  // several; a name that does not split is left out silently
  app_->requestDeleteRemoteBranches({"team/one/gone2", "nosplit", "team/one/gone3"});
  accept("delete-remote-branches");
  EXPECT_FALSE(bareHas(team_, "gone2"));
  EXPECT_FALSE(bareHas(team_, "gone3"));
  EXPECT_EQ(app_->toastMsg, L::WorkbenchDeleteRemoteBranchesDone("2"));

  // local and remote: an unmerged local branch stops before the remote
  app_->requestDeleteBranchAndRemote("unmerged", "origin", "unmerged");
  accept("delete-branch-and-remote");
  EXPECT_FALSE(app_->errorMsg.empty());
  EXPECT_TRUE(hasRef("refs/heads/unmerged"));
  EXPECT_TRUE(bareHas(origin_, "unmerged"));

  app_->clearError();
  app_->requestDeleteBranchAndRemote("withremote", "origin", "withremote");
  accept("delete-branch-and-remote");
  EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_FALSE(hasRef("refs/heads/withremote"));
  EXPECT_FALSE(bareHas(origin_, "withremote"));
  EXPECT_EQ(app_->toastMsg,
            L::WorkbenchDeleteBranchAndRemoteDone("withremote", "origin/withremote"));
}

}  // namespace
}  // namespace larkspire::views
