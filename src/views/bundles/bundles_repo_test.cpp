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
#include "views/framework/git_app_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class BundlesRepoTest : public GitAppTest {
 protected:
  BundlesRepoTest() {
    repo_.CommitFile("a.txt", "a\n", "base");
    repo_.Git({"tag", "v1.0"});
    repo_.Git({"branch", "topic"});
    repo_.CommitFile("b.txt", "b\n", "second");
    other_.CommitFile("mine.txt", "mine\n", "unrelated");
  }

  // Exports the shown repository with the scope and returns the written path.
  std::string exportAs(const std::string& scope, const std::string& file) {
    app_->ExportBundle();
    EXPECT_TRUE(app_->bundleExportOpen);
    app_->bundleScope = scope;
    const std::string dest = scratch_.Join(file);
    host_.saveFileAnswer = dest;
    app_->exportBundleNow();
    EXPECT_FALSE(app_->bundleExportOpen);
    EXPECT_TRUE(app_->bundleExportBusy);
    host_.Drain();
    EXPECT_FALSE(app_->bundleExportBusy);
    EXPECT_TRUE(app_->errorMsg.empty()) << app_->errorMsg;
    EXPECT_EQ(app_->toastMsg, L::WorkbenchBundleSaved(dest));
    return dest;
  }

  std::string refOf(const testing::TempRepo& r, const std::string& ref) {
    return testing::RunGit(r.Root(), {"rev-parse", "--verify", "--quiet", ref}).Stdout;
  }

  testing::TempRepo repo_;
  testing::TempRepo other_;
};

TEST_F(BundlesRepoTest, ExportedInspectedAndImportedUnderAPrefix) {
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

  open(other_.Root());
  const std::string head = other_.Head();
  host_.pickFileAnswer = bundle;
  app_->ImportBundle();
  EXPECT_TRUE(app_->bundleInspectBusy);
  host_.Drain();
  ASSERT_TRUE(app_->bundleImportOpen) << app_->errorMsg;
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
  ASSERT_TRUE(app_->bundleImportResultOpen) << app_->errorMsg;
  ASSERT_TRUE(app_->bundleImportResult);
  // HEAD, beside branches, lands in no list.
  const model::BundleImport& r = *app_->bundleImportResult;
  EXPECT_EQ(r.Created,
            (std::vector<std::string>{"refs/remotes/bundle/from-laptop/main",
                                      "refs/remotes/bundle/from-laptop/topic", "refs/tags/v1.0"}));
  EXPECT_EQ(app_->toastMsg, L::WorkbenchBundleImportDone("3", "0", bundle));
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
  EXPECT_EQ(app_->toastMsg, L::WorkbenchBundleImportDone("0", "3", bundle));
}

TEST_F(BundlesRepoTest, OneBranchOnItsOwn) {
  open(repo_.Root());
  app_->ExportBundle();
  app_->bundleScope = "branch";
  app_->bundleBranch = "  ";
  EXPECT_FALSE(app_->bundleExportAllowed());
  app_->exportBundleNow();  // a blank branch is refused before the dialog
  EXPECT_EQ(app_->errorCode, "validation");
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
    EXPECT_EQ(app_->errorCode, c.code);
  }
}

TEST_F(BundlesRepoTest, ASwitchOfRepositoryDropsARunningExport) {
  open(repo_.Root());
  app_->ExportBundle();
  host_.saveFileAnswer = scratch_.Join("dropped.bundle");
  app_->exportBundleNow();
  app_->toastMsg.clear();
  app_->gitRepo->ID = other_.Root();  // another repository is shown by now
  app_->resetBundles();
  host_.Drain();
  EXPECT_FALSE(app_->bundleExportBusy) << "the export can start again";
  EXPECT_TRUE(app_->toastMsg.empty());
}

}  // namespace
}  // namespace larkspire::views
