// The branches in the whole window: the list's menu entries of other
// features (the forge pages, the compare) reach them; over a real repository,
// the upstream and the deletes with the remotes and worktrees their features
// load, and loads that land after a repository switch.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "testing/tree_state.h"
#include "views/branches/branch_list_fixture.h"
#include "views/branches/branches_memory.h"
#include "views/branches/branches_repo_fixture.h"
#include "views/branches/confirms.h"
#include "views/branches/requests.h"
#include "views/git_app_fixture.h"
#include "views/remotes/requests.h"
#include "views/test_fakes.h"
#include "views/worktrees/requests.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The entries that act in other features reach them: the remotes have no
// web address, so each forge page says so; the compare takes HEAD as its base.
class BranchListWindowTest : public BranchListOn<AppTest> {};

TEST_F(BranchListWindowTest, MenuEntriesOfOtherFeaturesReachThem) {
  const std::string forge[] = {L::WorkbenchCreatePullRequest(), L::WorkbenchOpenBranchOnRemote(),
                               L::WorkbenchCopyBranchLink()};
  for (const std::string& label : forge) {
    app_->clearToast();
    const auto menu = app_->branchRowMenu(rowOf("fix"));
    auto it = std::ranges::find_if(menu, [&](const MenuItem& m) { return m.label == label; });
    ASSERT_NE(it, menu.end()) << label;
    it->run();
    EXPECT_EQ(app_->toastMsg(), L::WorkbenchOpenCommitMissing()) << label;
  }
  const auto menu = app_->branchRowMenu(rowOf("fix"));
  auto compare = std::ranges::find_if(
      menu, [](const MenuItem& m) { return m.label == L::WorkbenchCompareWithCurrent(); });
  ASSERT_NE(compare, menu.end());
  compare->run();
  EXPECT_EQ(app_->gitCompareBase, "HEAD");
}

class BranchesRepoWindowTest : public BranchesRepoTestOn<GitAppTest> {};

// The recent commits of a branch selected just before a switch never land,
// even when their load ends before anything of the repository shown next.
TEST_F(BranchesRepoWindowTest, RecentCommitsOfTheRepositoryLeftNeverLand) {
  sideBranch("feature", "f.txt", "f\n");
  testing::TempRepo other;
  other.CommitFile("o.txt", "o\n", "other");
  open(repo_.Root());
  app_->selectWorkbenchTab(WorkbenchTab::Branches);  // the list reads while a screen shows it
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

TEST_F(BranchesRepoWindowTest, UpstreamSetAndUnsetWithARemoteNamedWithASlash) {
  addRemotes();
  open(repo_.Root());
  app_->askOnShownRepo(remotes::Reload{});
  host_.Drain();
  ASSERT_EQ(app_->gitRemotes.size(), 2u);
  EXPECT_EQ(app_->splitUpstream("team/one/main"), (upstreamSplit{"team/one", "main"}));

  app_->setUpstreamTo("team/one/main");
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(git({"rev-parse", "--abbrev-ref", "main@{upstream}"}), "team/one/main");
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchUpstreamSet("main", "team/one/main"));

  app_->unsetUpstream();
  host_.Drain();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchUpstreamUnset("main"));
  EXPECT_NE(testing::RunGit(repo_.Root(), {"rev-parse", "main@{upstream}"}).ExitStatus, 0);

  // A result arriving after another repository is shown says nothing.
  app_->clearToast();
  app_->setUpstreamTo("origin/main");
  app_->gitRepo->ID = "/elsewhere";
  host_.Drain();
  EXPECT_TRUE(app_->toastMsg().empty());
  EXPECT_TRUE(app_->errorMsg().empty());
}

// A switch of repository: a branch list still loading goes to the memory of
// the repository it was asked for and comes back with it, the other one
// never shows it; an open merge preview closes, so its Merge cannot run in
// the repository shown next.
TEST_F(BranchesRepoWindowTest, ALoadLandingAfterASwitchWaitsInItsRepositorysMemory) {
  sideBranch("feature", "f.txt", "f\n");
  testing::TempRepo other;
  other.CommitFile("o.txt", "o\n", "other");
  open(repo_.Root());
  const std::string id = app_->gitRepo->ID;
  app_->selectWorkbenchTab(WorkbenchTab::Branches);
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

TEST_F(BranchesRepoWindowTest, LocalDeletesHonourWorktreesAndUnmergedWork) {
  repo_.Git({"branch", "merged"});
  repo_.Git({"branch", "merged2"});
  sideBranch("unmerged", "u.txt", "u\n");
  repo_.Git({"branch", "held"});
  testing::TempDir wtDir;
  const std::string wtPath = wtDir.Path() + "/held-wt";
  repo_.Git({"worktree", "add", "-q", wtPath, "held"});
  app_->selectWorkbenchTab(WorkbenchTab::Branches);  // the list reads while its tab shows
  open(repo_.Root());
  app_->askOnShownRepo(worktrees::Reload{});
  host_.Drain();
  EXPECT_EQ(app_->worktreeHoldingBranch("held"), "held-wt");

  // one merged branch
  app_->requestDeleteBranch("merged");
  accept<branches::ConfirmDeleteBranch>();
  EXPECT_FALSE(hasRef("refs/heads/merged"));
  // unmerged work is kept and Git's refusal shown
  app_->requestDeleteBranch("unmerged");
  accept<branches::ConfirmDeleteBranch>();
  EXPECT_TRUE(hasRef("refs/heads/unmerged"));
  EXPECT_FALSE(app_->errorMsg().empty());

  // a batch of a held, an unmerged and a merged branch: one deleted
  app_->clearError();
  app_->gitBranchSelection = {"held", "unmerged", "merged2", "main"};
  const std::vector<std::string> names = app_->selectedLocalBranchesForDelete();
  EXPECT_EQ(names, (std::vector<std::string>{"held", "merged2", "unmerged"}));
  app_->requestDeleteBranches(names);
  accept<branches::ConfirmDeleteBranches>();
  EXPECT_FALSE(hasRef("refs/heads/merged2"));
  EXPECT_TRUE(hasRef("refs/heads/held"));
  EXPECT_TRUE(hasRef("refs/heads/unmerged"));
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchDeleteBranchesDone("1"));
  EXPECT_FALSE(app_->errorMsg().empty());
  EXPECT_TRUE(app_->gitBranchSelection.empty());

  // only held branches: nothing to do, the skipped toast
  app_->deleteBranches({"held", "held"});
  host_.Drain();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchDeleteBranchesSkipped("2"));
}

TEST_F(BranchesRepoWindowTest, RemoteDeletes) {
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
  accept<branches::ConfirmDeleteRemoteBranch>();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_FALSE(bareHas(team_, "gone1"));
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchDeleteRemoteBranchDone("team/one/gone1"));

  // several; a name that does not split is left out silently
  app_->requestDeleteRemoteBranches({"team/one/gone2", "nosplit", "team/one/gone3"});
  accept<branches::ConfirmDeleteRemoteBranches>();
  EXPECT_FALSE(bareHas(team_, "gone2"));
  EXPECT_FALSE(bareHas(team_, "gone3"));
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchDeleteRemoteBranchesDone("2"));

  // local and remote: an unmerged local branch stops before the remote
  app_->requestDeleteBranchAndRemote("unmerged", "origin", "unmerged");
  accept<branches::ConfirmDeleteBranchAndRemote>();
  EXPECT_FALSE(app_->errorMsg().empty());
  EXPECT_TRUE(hasRef("refs/heads/unmerged"));
  EXPECT_TRUE(bareHas(origin_, "unmerged"));

  app_->clearError();
  app_->requestDeleteBranchAndRemote("withremote", "origin", "withremote");
  accept<branches::ConfirmDeleteBranchAndRemote>();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_FALSE(hasRef("refs/heads/withremote"));
  EXPECT_FALSE(bareHas(origin_, "withremote"));
  EXPECT_EQ(app_->toastMsg(),
            L::WorkbenchDeleteBranchAndRemoteDone("withremote", "origin/withremote"));
}

}  // namespace
}  // namespace larkspire::views
