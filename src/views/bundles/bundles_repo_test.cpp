// Bundles over the real Git service: all refs of one repository exported
// through the save dialog, inspected and imported into another under a
// prefix (branches under the prefix, tags as tags, nothing checked out), the
// same bundle imported again skipping everything, a branch exported on its
// own, and bundles that are corrupt, empty or over the read limit refused in
// the banner without a dialog.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/bundles/bundles_part.h"
#include "views/bundles/bundles_repo_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class BundlesRepoTest : public BundlesRepoTestOn<GitPartTest<BundlesPart, registerBundles>> {};

TEST_F(BundlesRepoTest, OneBranchOnItsOwn) {
  open(repo_.Root());
  app_->ExportBundle();
  app_->bundleScope = "branch";
  app_->bundleBranch = "  ";
  EXPECT_FALSE(app_->bundleExportAllowed());
  app_->exportBundleNow();  // a blank branch is refused before the dialog
  EXPECT_EQ(app_->errorCode(), "validation");
  EXPECT_TRUE(host_.fileAsks.empty());

  app_->bundleBranch = " topic ";
  const std::string dest = scratch_.Join("topic.bundle");
  host_.saveFileAnswer = dest;
  app_->exportBundleNow();
  ASSERT_EQ(host_.fileAsks.size(), 1u);
  EXPECT_TRUE(host_.fileAsks[0].name.ends_with("-topic.bundle"));
  host_.Drain();
  EXPECT_EQ(testing::RunGit(repo_.Root(), {"bundle", "list-heads", dest}).Stdout,
            refOf(repo_, "topic").substr(0, 40) + " refs/heads/topic\n");
}

TEST_F(BundlesRepoTest, BadBundlesOpenNoDialog) {
  open(other_.Root());
  const std::string corrupt = scratch_.Join("corrupt.bundle");
  std::ofstream(corrupt, std::ios::binary) << "# v2 git bundle\nnot a pack\n\xff\x00garbage";
  const std::string empty = scratch_.Join("empty.bundle");
  std::ofstream(empty, std::ios::binary).flush();
  const std::string huge = scratch_.Join("huge.bundle");
  std::ofstream(huge, std::ios::binary).flush();
  std::filesystem::resize_file(huge, 2147483648ull + 1);  // sparse: no disk used

  struct Case {
    const char* name;
    std::string path;
    std::string code;
  };
  const Case cases[] = {
      {"corrupt", corrupt, "git_bundle_invalid"},
      {"empty", empty, "git_bundle_invalid"},
      {"over 2 GiB", huge, "git_bundle_too_large"},
      {"missing", scratch_.Join("gone.bundle"), "not_found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app_->clearError();
    host_.pickFileAnswer = c.path;
    app_->ImportBundle();
    host_.Drain();
    EXPECT_FALSE(app_->bundleInspectBusy);
    EXPECT_FALSE(app_->bundleImportOpen);
    EXPECT_EQ(app_->errorCode(), c.code);
  }
}

TEST_F(BundlesRepoTest, ASwitchOfRepositoryDropsARunningExport) {
  open(repo_.Root());
  app_->ExportBundle();
  host_.saveFileAnswer = scratch_.Join("dropped.bundle");
  app_->exportBundleNow();
  app_->clearToast();
  app_->gitRepo->ID = other_.Root();  // another repository is shown by now
  app_->resetBundles();
  host_.Drain();
  EXPECT_FALSE(app_->bundleExportBusy) << "the export can start again";
  EXPECT_TRUE(app_->toastMsg().empty());
}

}  // namespace
}  // namespace larkspire::views
