// Bundles in the whole window: an exported bundle inspected and imported
// under a prefix, as the branches feature lists the imported refs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/bundles/bundles_repo_fixture.h"
#include "views/git_app_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class BundlesRepoWindowTest : public BundlesRepoTestOn<GitAppTest> {};

TEST_F(BundlesRepoWindowTest, ExportedInspectedAndImportedUnderAPrefix) {
  open(repo_.Root());
  app_->ExportBundle();
  EXPECT_EQ(app_->bundleScope, "all");
  EXPECT_EQ(app_->bundleBranch, "main");
  // A cancelled save dialog leaves the dialog open with its choices.
  host_.saveFileAnswer = std::string();
  app_->exportBundleNow();
  EXPECT_TRUE(app_->bundleExportOpen);
  ASSERT_EQ(host_.fileAsks.size(), 1u);
  EXPECT_EQ(host_.fileAsks[0].title, L::WorkbenchExportBundleTitle());
  EXPECT_EQ(host_.fileAsks[0].name,
            bundleExportName(app_->gitRepo->Name, "all", "") /* the folder's name */);
  EXPECT_TRUE(host_.fileAsks[0].name.ends_with("-all.bundle"));
  EXPECT_EQ(host_.fileAsks[0].exts, (std::vector<std::string>{"bundle"}));
  app_->closeBundleExport();
  const std::string bundle = exportAs("all", "team.bundle");

  app_->selectWorkbenchTab(WorkbenchTab::Branches);  // the Branches tab lists what the import adds
  open(other_.Root());
  const std::string head = other_.Head();
  host_.pickFileAnswer = bundle;
  app_->ImportBundle();
  EXPECT_TRUE(app_->bundleInspectBusy);
  host_.Drain();
  ASSERT_TRUE(app_->bundleImportOpen) << app_->errorMsg();
  EXPECT_EQ(app_->bundleImportPath, bundle);
  EXPECT_EQ(app_->bundleImportPrefix, "team");
  std::vector<std::string> refs;
  for (const model::BundleRef& r : app_->bundleImportRefs) refs.push_back(r.Ref);
  EXPECT_EQ(refs, (std::vector<std::string>{"refs/heads/main", "refs/heads/topic", "refs/tags/v1.0",
                                            "HEAD"}));

  app_->bundleImportPrefix = " from-laptop ";
  app_->runImportBundle();
  EXPECT_FALSE(app_->bundleImportOpen);
  host_.Drain();
  ASSERT_TRUE(app_->bundleImportResultOpen) << app_->errorMsg();
  ASSERT_TRUE(app_->bundleImportResult);
  // HEAD, beside branches, lands in no list.
  const model::BundleImport& r = *app_->bundleImportResult;
  EXPECT_EQ(r.Created,
            (std::vector<std::string>{"refs/remotes/bundle/from-laptop/main",
                                      "refs/remotes/bundle/from-laptop/topic", "refs/tags/v1.0"}));
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchBundleImportDone("3", "0", bundle));
  EXPECT_EQ(refOf(other_, "refs/remotes/bundle/from-laptop/main"), refOf(repo_, "main"));
  EXPECT_EQ(refOf(other_, "v1.0"), refOf(repo_, "v1.0"));
  EXPECT_EQ(other_.Head(), head) << "nothing checked out";
  // the branch list was read again and shows the imported branches
  EXPECT_TRUE(std::ranges::any_of(app_->gitBranches, [](const model::Branch& b) {
    return b.Name.find("bundle/from-laptop/main") != std::string::npos;
  }));

  // The same bundle again: every ref skipped, the toast counts them.
  app_->closeBundleImportResult();
  app_->ImportBundle();
  host_.Drain();
  app_->bundleImportPrefix = "from-laptop";
  app_->runImportBundle();
  host_.Drain();
  ASSERT_TRUE(app_->bundleImportResult);
  EXPECT_TRUE(app_->bundleImportResult->Created.empty());
  EXPECT_EQ(app_->bundleImportResult->Skipped.size(), 3u);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchBundleImportDone("0", "3", bundle));
}

}  // namespace
}  // namespace larkspire::views
