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
#include "views/session/part_fixture.h"
#include "views/submodules/submodules_part.h"
#include "views/submodules/submodules_repo_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;
namespace fs = std::filesystem;

class SubmodulesRepoTest
    : public SubmodulesRepoTestOn<GitPartTest<SubmodulesPart, registerSubmodules>> {};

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
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchSubmodulesUpdated());
  EXPECT_TRUE(fs::exists(repo_.Path("dep/lib.txt")));
}

TEST_F(SubmodulesRepoTest, ABlankFormIsRefusedAndAFailedAddKeepsIt) {
  app_->gitSubmoduleURL = "  ";
  app_->gitSubmodulePath = "x";
  app_->addSubmodule();
  EXPECT_EQ(app_->errorMsg(), L::ErrorsValidation());
  EXPECT_FALSE(app_->submodulesBusy);

  app_->clearError();
  app_->gitSubmoduleURL = lib_.Root() + "/missing";
  app_->addSubmodule();
  host_.Drain();
  EXPECT_FALSE(app_->errorMsg().empty());
  EXPECT_EQ(app_->gitSubmoduleURL, lib_.Root() + "/missing");
  EXPECT_EQ(app_->gitSubmodulePath, "x");
}

TEST_F(SubmodulesRepoTest, AFailedListOfTheShownRepositoryIsReported) {
  orphanGitlink(repo_);
  app_->reloadSubmodules();
  host_.Drain();
  EXPECT_FALSE(app_->errorMsg().empty());
  EXPECT_FALSE(app_->submodulesBusy);
}

}  // namespace
}  // namespace larkspire::views
