// The submodules dialog in the whole window: add, update, sync and remove
// with a submodule opened through the repositories feature, and every
// completion landing after a repository switch dropped.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "locales/catalog_gen.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/git_app_fixture.h"
#include "views/submodules/submodules_repo_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;
namespace fs = std::filesystem;

class SubmodulesRepoWindowTest : public SubmodulesRepoTestOn<GitAppTest> {};

TEST_F(SubmodulesRepoWindowTest, EveryCompletionIsDroppedForARepositoryNoLongerShown) {
  testing::TempRepo other;
  other.CommitFile("b.txt", "b\n", "b");
  // a submodule entry that .gitmodules does not name: Git refuses the list
  testing::TempRepo broken;
  broken.CommitFile("c.txt", "c\n", "c");
  orphanGitlink(broken);
  const struct {
    const char* name;
    std::function<void(App&)> start;
  } cases[] = {
      {"add",
       [&](App& a) {
         a.gitSubmoduleURL = lib_.Root() + "/missing";
         a.gitSubmodulePath = "x";
         a.addSubmodule();
       }},
      {"remove", [&](App& a) { a.removeSubmodule("no-such"); }},
      {"sync", [&](App& a) { a.syncSubmodules(); }},
      {"update", [&](App& a) { a.updateSubmodule("no-such"); }},
      {"update to remote", [&](App& a) { a.updateSubmoduleRemote("no-such"); }},
      {"list", [&](App& a) { a.reloadSubmodules(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(std::string(c.name) == "list" ? broken.Root() : repo_.Root());
    app_->openSubmodules();
    host_.Drain();
    app_->clearError();
    app_->clearToast();
    c.start(*app_);
    app_->openRepo(other.Root());
    host_.Drain();
    EXPECT_EQ(app_->errorMsg(), "");
    EXPECT_EQ(app_->toastMsg(), "");
    EXPECT_TRUE(app_->gitSubmodules.empty());
  }
}

TEST_F(SubmodulesRepoWindowTest, AddUpdateSyncAndRemove) {
  EXPECT_TRUE(app_->gitSubmodules.empty());
  addLib("libs/core");
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchSubmoduleAdded());
  EXPECT_EQ(app_->gitSubmoduleURL + app_->gitSubmodulePath, "");
  ASSERT_NE(find("libs/core"), nullptr);
  EXPECT_EQ(find("libs/core")->Status, "current");
  repo_.Git({"commit", "-q", "-m", "add lib"});

  // the remote moves on: update to the remote checks out its tip
  const std::string tip = lib_.CommitFile("lib.txt", "v2\n", "lib v2");
  app_->updateSubmoduleRemote("libs/core");
  EXPECT_TRUE(app_->submodulesBusy);
  app_->updateSubmodule("libs/core");  // busy: refused
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchSubmodulesRemoteDone());
  EXPECT_FALSE(app_->submodulesBusy);
  ASSERT_NE(find("libs/core"), nullptr);
  EXPECT_EQ(find("libs/core")->Status, "modified");
  EXPECT_EQ(find("libs/core")->SHA, tip);

  // update all brings it back to the recorded commit
  app_->updateSubmodules();
  host_.Drain();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchSubmodulesUpdated());
  EXPECT_EQ(find("libs/core")->Status, "current");

  app_->syncSubmodules();
  host_.Drain();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchSubmodulesSynced());

  // opening one makes it the shown repository
  app_->openSubmodule(" libs/core ");
  host_.Drain();
  ASSERT_TRUE(app_->gitRepo);
  EXPECT_TRUE(fs::equivalent(app_->gitRepo->Root, repo_.Path("libs/core")));
  open(repo_.Root());
  app_->openSubmodules();
  host_.Drain();

  app_->requestRemoveSubmodule("libs/core");
  ASSERT_TRUE(app_->confirmOpen());
  app_->confirmAccept();
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchSubmoduleRemoved());
  EXPECT_TRUE(app_->gitSubmodules.empty());
}

}  // namespace
}  // namespace larkspire::views
