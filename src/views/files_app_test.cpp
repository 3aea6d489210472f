// The Files tab in the whole window: a listing that lands after a switch
// through the repositories feature is filed into that repository's memory and
// comes back with it, the badges come back of the status that comes back, and
// the diff jump below a subfolder goes through the workbench's Changes tab.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/context.h"
#include "views/files/files_repo_fixture.h"
#include "views/git_app_fixture.h"

namespace larkspire::views {
namespace {

namespace fs = std::filesystem;

class FilesRepoWindowTest : public FilesRepoOn<GitAppTest> {
 protected:
  // The seeded repository's tree shown after other was opened, "src"
  // expanded and its listing asked for, not yet landed.
  void listSrcAfterOpening(const testing::TempRepo& other) {
    seed(repo_);
    other.CommitFile("other.txt", "o\n", "o");
    open(other.Root());
    openTree(repo_.Root());
    app_->filesExpanded["src"] = true;
    app_->loadFilesDir("src");
  }
};

TEST_F(FilesRepoWindowTest, AListingThatLandsAfterASwitchIsFiledIntoItsRepositorysMemory) {
  testing::TempRepo other;
  listSrcAfterOpening(other);  // completes only after the switch
  app_->openRepo(other.Root());
  host_.Drain();
  EXPECT_EQ(rowOf("src/main.cpp"), -1);
  app_->openRepo(repo_.Root());
  // back from the memory, with the late listing in place and nothing listed
  const long before = tasksNamed("files.list");
  EXPECT_EQ(rowOf("src/main.cpp"), 2) << ::testing::PrintToString(rowPaths());
  EXPECT_FALSE(app_->filesDirLoading.count("src"));
  host_.Drain();
  EXPECT_EQ(tasksNamed("files.list"), before);
}

TEST_F(FilesRepoWindowTest, AListingThatLandsAfterASwitchAndBackFillsTheTree) {
  testing::TempRepo other;
  listSrcAfterOpening(other);  // completes only once the repository is shown again
  app_->openRepo(other.Root());
  app_->openRepo(repo_.Root());
  const long before = tasksNamed("files.list");
  host_.Drain();
  EXPECT_EQ(rowOf("src/main.cpp"), 2) << ::testing::PrintToString(rowPaths());
  EXPECT_FALSE(app_->filesLoading);
  EXPECT_EQ(tasksNamed("files.list"), before) << "nothing listed again";
}

TEST_F(FilesRepoWindowTest, BadgesComeBackOfTheStatusTheirRepositoryComesBackWith) {
  seed(repo_);
  testing::TempRepo other;
  other.CommitFile("other.txt", "o\n", "o");
  openTree(repo_.Root());
  repo_.Write("notes.md", "changed\n");
  app_->refreshGit();
  host_.Drain();
  EXPECT_EQ(app_->shownFilesBadges(), (FilesBadgeMap{{"notes.md", "M"}}));
  // a read that lands after the switch is filed into the repository's memory
  repo_.Write("src/main.cpp", "changed\n");
  app_->refreshGit();
  app_->openRepo(other.Root());
  host_.Drain();
  EXPECT_TRUE(app_->shownFilesBadges().empty());
  app_->openRepo(repo_.Root());
  app_->ensureFilesBadges();
  EXPECT_EQ(app_->shownFilesBadges(),
            (FilesBadgeMap{{"notes.md", "M"}, {"src", "M"}, {"src/main.cpp", "M"}}));
}

TEST_F(FilesRepoWindowTest, ARepositoryOpenedAtASubfolderHasTwoBases) {
  seed(repo_);
  // The window opens a folder inside a work tree at its top level; the
  // service opens it where it is, as other roads do.
  open(repo_.Root());
  auto sub = svc_.git->Open(base::Context::Background(), repo_.Path("docs"));
  ASSERT_TRUE(sub);
  ASSERT_EQ(sub->GitRoot, repo_.Root());
  app_->gitRepo = *sub;
  app_->selectWorkbenchTab(WorkbenchTab::Files);
  app_->reloadFilesRoot();
  host_.Drain();
  EXPECT_EQ(rowPaths(), (std::vector<std::string>{"img", "readme.md"}));
  repo_.Write("docs/img/a.png", std::string("\x89PNG\r\n\x1a\nchanged", 15));
  repo_.Write("notes.md", "changed\n");
  app_->refreshGit();
  host_.Drain();
  app_->ensureFilesBadges();
  EXPECT_EQ(app_->shownFilesBadges(), (FilesBadgeMap{{"img", "M"}, {"img/a.png", "M"}}));

  // the diff of a tree path is the top-level path's
  app_->toggleFilesDir("img");
  host_.Drain();
  select("img/a.png");
  EXPECT_TRUE(app_->filesPreviewHasDiff());
  app_->openFilesDiff("img/a.png");
  host_.Drain();
  EXPECT_EQ(app_->workbenchTab(), WorkbenchTab::Changes);
  EXPECT_EQ(app_->gitSelectedPath(), "docs/img/a.png");

  // a deleted Markdown file comes from HEAD under its top-level path
  fs::remove(repo_.Path("docs/readme.md"));
  app_->selectWorkbenchTab(WorkbenchTab::Files);
  app_->loadFilesPreviewFrom("readme.md", 0, false);
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_TRUE(app_->filesPreviewDeleted);
  EXPECT_EQ(app_->filesPreview.Lines.front(), "# Docs");
  EXPECT_EQ(app_->filesSelectedPath, "readme.md");
}

// New sparse patterns take files out of the work tree: the tree follows at
// once, and brings them back when sparse checkout is switched off.
TEST_F(FilesRepoWindowTest, TheTreeFollowsSparseCheckout) {
  seed(repo_);
  openTree(repo_.Root());
  ASSERT_NE(rowOf("docs"), -1) << ::testing::PrintToString(rowPaths());
  app_->sparseCone = true;
  app_->sparseText = "src";
  app_->runSparseApply();
  drain();
  EXPECT_EQ(rowOf("docs"), -1) << ::testing::PrintToString(rowPaths());
  EXPECT_NE(rowOf("src"), -1);

  app_->runSparseDisable();
  drain();
  EXPECT_NE(rowOf("docs"), -1) << ::testing::PrintToString(rowPaths());
}

}  // namespace
}  // namespace larkspire::views
