// What the viewer draws for files whose diff has no text lines of its own,
// over the workbench part alone and a real repository: a rename staged with
// `git mv` and an untracked binary file.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/kit/kit.h"
#include "views/workbench/diff_body.h"
#include "views/workbench/diff_header.h"
#include "views/workbench/widgets/workbench_window_fixture.h"

namespace larkspire::views {
namespace {

class FileKindsDiffTest : public RepoWorkbenchTest {
 protected:
  // Opens the repository and selects the change row of path.
  void showChange(const std::string& path) {
    ASSERT_NO_FATAL_FAILURE(openRepoWindow());
    app->showWorkbenchTab(WorkbenchTab::Changes);
    pump();
    for (size_t i = 0; i < app->gitRows.size(); ++i) {
      if (app->gitRows[i].file() && app->gitRows[i].Path == path) {
        app->selectGitRow(static_cast<int>(i));
        pump();
        ASSERT_FALSE(app->gitDiffLoading);
        return;
      }
    }
    FAIL() << "no change row for " << path;
  }
};

TEST_F(FileKindsDiffTest, AStagedRenameShowsOldToNewWithoutLines) {
  std::string text;
  for (int i = 1; i <= 51; ++i) text += "line " + std::to_string(i) + "\n";
  repo.CommitFile("old.txt", text, "Add old");
  repo.Git({"mv", "old.txt", "new.txt"});

  ASSERT_NO_FATAL_FAILURE(showChange("new.txt"));
  const diffInfoBarView info = diffInfoBar(*app);
  EXPECT_EQ(info.added, "+0");
  EXPECT_EQ(info.removed, "\u22120");
  EXPECT_EQ(info.rename, locales::WorkbenchDiffRenamed("old.txt", "new.txt"));
  EXPECT_EQ(diffBodyCase(*app), DiffBodyCase::NoDiff);
}

TEST_F(FileKindsDiffTest, AnUntrackedBinaryFileShowsTheBinaryNoticeWithOpenInEditor) {
  repo.CommitFile("readme.txt", "hello\n", "Add readme");
  repo.Write("blob.bin", std::string("\x01\x02\0\x03 data\n", 10));

  ASSERT_NO_FATAL_FAILURE(showChange("blob.bin"));
  EXPECT_EQ(diffBodyCase(*app), DiffBodyCase::Binary);
  kit::KitButton* open = nullptr;
  for (auto* b : workbench()->findChildren<kit::KitButton*>("openExternal")) {
    if (b->isVisible()) open = b;
  }
  ASSERT_TRUE(open) << "no visible Open in editor button";
  EXPECT_EQ(open->label().toStdString(), locales::WorkbenchOpenExternal());
}

}  // namespace
}  // namespace larkspire::views
