// The Submodules dialog over the real Git service, with submodules added
// from a local repository: add, the status rows, update one and all (the
// busy flag only while the dialog is open), sync, update to the remote,
// removal behind its confirmation, opening one in a tab, and each
// completion dropped for a repository no longer shown, the list load's
// error included.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "locales/catalog_gen.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/framework/git_app_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;
namespace fs = std::filesystem;

class SubmodulesRepoTest : public GitAppTest {
 protected:
  // Git refuses local file URLs for submodules by default; the test's own
  // repositories are trusted.
  SubmodulesRepoTest()
      : count_("GIT_CONFIG_COUNT", "1"),
        key_("GIT_CONFIG_KEY_0", "protocol.file.allow"),
        value_("GIT_CONFIG_VALUE_0", "always") {}

  void SetUp() override {
    lib_.CommitFile("lib.txt", "v1\n", "lib v1");
    repo_.CommitFile("a.txt", "a\n", "a");
    open(repo_.Root());
    app_->openSubmodules();
    host_.Drain();
    ASSERT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  }

  void addLib(const std::string& path) {
    app_->gitSubmoduleURL = lib_.Root();
    app_->gitSubmodulePath = path;
    app_->addSubmodule();
    host_.Drain();
    ASSERT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  }
  static void orphanGitlink(const testing::TempRepo& r) {
    r.Git({"update-index", "--add", "--cacheinfo",
           "160000,1111111111111111111111111111111111111111,orphan"});
  }
  const model::Submodule* find(const std::string& path) {
    for (const auto& s : app_->gitSubmodules) {
      if (s.Path == path) return &s;
    }
    return nullptr;
  }

  testing::ScopedEnv count_, key_, value_;
  testing::TempRepo lib_;
  testing::TempRepo repo_;
};

TEST_F(SubmodulesRepoTest, AddUpdateSyncAndRemove) {
  EXPECT_TRUE(app_->gitSubmodules.empty());
  addLib("libs/core");
  EXPECT_EQ(app_->toastMsg, L::WorkbenchSubmoduleAdded());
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
  EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_EQ(app_->toastMsg, L::WorkbenchSubmodulesRemoteDone());
  EXPECT_FALSE(app_->submodulesBusy);
  ASSERT_NE(find("libs/core"), nullptr);
  EXPECT_EQ(find("libs/core")->Status, "modified");
  EXPECT_EQ(find("libs/core")->SHA, tip);

  // update all brings it back to the recorded commit
  app_->updateSubmodules();
  host_.Drain();
  EXPECT_EQ(app_->toastMsg, L::WorkbenchSubmodulesUpdated());
  EXPECT_EQ(find("libs/core")->Status, "current");

  app_->syncSubmodules();
  host_.Drain();
  EXPECT_EQ(app_->toastMsg, L::WorkbenchSubmodulesSynced());

  // opening one makes it the shown repository
  app_->openSubmodule(" libs/core ");
  host_.Drain();
  ASSERT_TRUE(app_->gitRepo);
  EXPECT_TRUE(fs::equivalent(app_->gitRepo->Root, repo_.Path("libs/core")));
  open(repo_.Root());
  app_->openSubmodules();
  host_.Drain();

  app_->requestRemoveSubmodule("libs/core");
  ASSERT_TRUE(app_->confirmOpen);
  app_->confirmAccept();
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_EQ(app_->toastMsg, L::WorkbenchSubmoduleRemoved());
  EXPECT_TRUE(app_->gitSubmodules.empty());
  EXPECT_EQ(app_->confirmSubmodulePath, "");
}

TEST_F(SubmodulesRepoTest, AnUninitialisedOneIsUpdatedFromThePaneWithoutTheBusyFlag) {
  addLib("dep");
  repo_.Git({"commit", "-q", "-m", "add dep"});
  repo_.Git({"submodule", "deinit", "-q", "-f", "dep"});
  app_->reloadSubmodules();
  host_.Drain();
  ASSERT_NE(find("dep"), nullptr);
  EXPECT_EQ(find("dep")->Status, "uninitialized");

  app_->closeSubmodules();
  app_->updateSubmodule("dep");
  EXPECT_FALSE(app_->submodulesBusy);
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
  EXPECT_EQ(app_->toastMsg, L::WorkbenchSubmodulesUpdated());
  EXPECT_TRUE(fs::exists(repo_.Path("dep/lib.txt")));
}

TEST_F(SubmodulesRepoTest, ABlankFormIsRefusedAndAFailedAddKeepsIt) {
  app_->gitSubmoduleURL = "  ";
  app_->gitSubmodulePath = "x";
  app_->addSubmodule();
  EXPECT_EQ(app_->errorMsg, L::ErrorsValidation());
  EXPECT_FALSE(app_->submodulesBusy);

  app_->clearError();
  app_->gitSubmoduleURL = lib_.Root() + "/missing";
  app_->addSubmodule();
  host_.Drain();
  EXPECT_FALSE(app_->errorMsg.empty());
  EXPECT_EQ(app_->gitSubmoduleURL, lib_.Root() + "/missing");
  EXPECT_EQ(app_->gitSubmodulePath, "x");
}

TEST_F(SubmodulesRepoTest, EveryCompletionIsDroppedForARepositoryNoLongerShown) {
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
      {"remove",
       [&](App& a) {
         a.confirmSubmodulePath = "no-such";
         a.removeSubmodule();
       }},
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
    app_->toastMsg.clear();
    c.start(*app_);
    app_->openRepo(other.Root());
    host_.Drain();
    EXPECT_EQ(app_->errorMsg, "");
    EXPECT_EQ(app_->toastMsg, "");
    EXPECT_TRUE(app_->gitSubmodules.empty());
  }
}

TEST_F(SubmodulesRepoTest, AFailedListOfTheShownRepositoryIsReported) {
  orphanGitlink(repo_);
  app_->reloadSubmodules();
  host_.Drain();
  EXPECT_FALSE(app_->errorMsg.empty());
  EXPECT_FALSE(app_->submodulesBusy);
}

}  // namespace
}  // namespace larkspire::views
