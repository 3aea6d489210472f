// The Remotes dialog in the whole window: a rename and a delete are told so
// that the branches feature's list follows, and loads and renames landing
// after a repository switch stay with their repository.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/framework/confirm.h"
#include "views/git_app_fixture.h"
#include "views/remotes/remotes_memory.h"
#include "views/remotes/remotes_repo_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class RemotesRepoWindowTest : public RemotesRepoTestOn<GitAppTest> {};

TEST_F(RemotesRepoWindowTest, LoadsAndRenamesOfAnotherRepositoryStayThere) {
  repo_.CommitFile("a.txt", "a\n", "first");
  repo_.Git({"remote", "add", "origin", bare_.Root()});
  testing::TempRepo other;
  other.CommitFile("b.txt", "b\n", "first");
  open(other.Root());
  open(repo_.Root());
  openDialog();
  ASSERT_EQ(names(), std::vector<std::string>{"origin"});

  // a rename whose completion finds the other repository shown: dropped
  app_->selectRemote(0);
  app_->openRemoteRename();
  app_->remoteRenameTo = "renamed";
  app_->saveRemoteRename();
  app_->reloadRemotes();         // and a list of this repository, late as well
  app_->gitRemoteName = "-bad";  // and a refused save, whose error is this repository's
  app_->gitRemoteURL = bare_.Root();
  app_->saveRemote();
  app_->openRepo(other.Root());
  host_.Drain();
  EXPECT_FALSE(app_->remotesOpen);  // the switch closed both dialogs
  EXPECT_FALSE(app_->remoteRenameOpen);
  EXPECT_NE(app_->toastMsg(), L::WorkbenchRenameRemoteDone("origin", "renamed"));
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_TRUE(app_->gitRemotes.empty()) << "the other repository has no remotes";

  // the late list went into the first repository's memory
  bool filed = false;
  for (const auto& [key, m] : app_->repoMemory) {
    const RemotesMemory* share = app_->repoMemory.slot<RemotesMemory>().find(m);
    if (!share) continue;
    for (const model::Remote& r : share->List) filed = filed || r.Name == "renamed";
  }
  EXPECT_TRUE(filed);
  open(repo_.Root());
  EXPECT_EQ(names(), std::vector<std::string>{"renamed"});
}

// A remote renamed or removed is a write the other screens hear of: the
// branch list names the remote-tracking branches as they now are, without a
// reload of its own.
TEST_F(RemotesRepoWindowTest, RenameAndDeleteAreToldSoTheBranchListFollows) {
  repo_.CommitFile("a.txt", "a\n", "first");
  repo_.Git({"remote", "add", "origin", bare_.Root()});
  repo_.Git({"push", "-q", "-u", "origin", "main"});
  app_->selectWorkbenchTab(WorkbenchTab::Branches);  // the Branches tab lists the branches
  open(repo_.Root());
  openDialog();
  const auto branchNames = [this] {
    std::vector<std::string> out;
    for (const model::Branch& b : app_->gitBranches) out.push_back(b.Name);
    return out;
  };
  ASSERT_THAT(branchNames(), ::testing::Contains("origin/main"));

  app_->setRemoteSearch("");
  app_->selectRemote(0);
  app_->openRemoteRename();
  app_->remoteRenameTo = "upstream";
  app_->saveRemoteRename();
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_THAT(branchNames(), ::testing::Contains("upstream/main"));
  EXPECT_THAT(branchNames(), ::testing::Not(::testing::Contains("origin/main")));

  app_->deleteRemote("upstream");
  host_.Drain();
  EXPECT_THAT(branchNames(), ::testing::Not(::testing::Contains("upstream/main")));
}

}  // namespace
}  // namespace larkspire::views
