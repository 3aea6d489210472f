// A folder that is not a Git repository, opened in a real window: nothing on
// screen claims a Git state for it.

#include <gtest/gtest.h>

#include <QLabel>
#include <fstream>

#include "locales/catalog_gen.h"
#include "service/files/files.h"
#include "service/service_fixture.h"
#include "views/chrome/widgets/status_bar.h"
#include "views/files/widgets/files_preview_pane.h"
#include "views/window/repo_window_fixture.h"
#include "views/workbench/changes_pane.h"
#include "views/workbench/widgets/commit_bar.h"
#include "views/workbench/widgets/queue_card.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class PlainFolderTest : public RepoWindowTest {
 protected:
  testing::TempDir folder;
  service::TestService svc = service::NewTestService(nullptr, nullptr, {});
};

TEST_F(PlainFolderTest, OpensWithoutAGitState) {
  std::ofstream(folder.Join("notes.txt")) << "not tracked by anything\n";
  ASSERT_NO_FATAL_FAILURE(openRepoWindow(folder.Path()));
  app->showWorkbenchTab(WorkbenchTab::Changes);
  pump();
  ASSERT_TRUE(workbench());

  auto* indicator = view->findChild<QLabel*>("titleIndicator");
  ASSERT_TRUE(indicator);
  EXPECT_EQ(indicator->text().toStdString(), L::StatusNotRepo());
  auto* status = view->findChild<StatusBar*>("statusBar");
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->fetchedText()->text().isEmpty() || !status->fetchedText()->isVisible());

  EXPECT_FALSE(workbench()->commitBar()->isVisible());
  // Neither the list nor the viewer says the tree is clean.
  EXPECT_EQ(workbench()->queueCard()->changesBodyIndex(), static_cast<int>(ChangesBody::NotRepo));
  int notRepo = 0;
  for (QLabel* label : workbench()->findChildren<QLabel*>()) {
    if (!label->isVisible()) continue;
    EXPECT_NE(label->text().toStdString(), L::WorkbenchEmptyTree());
    if (label->text().toStdString() == L::ErrorsGitNotRepo()) ++notRepo;
  }
  EXPECT_EQ(notRepo, 2);  // the list and the viewer
}

// The folder opens on Files, and a file chosen in its tree is previewed as
// in a repository: no page claims the folder has nothing to show.
TEST_F(PlainFolderTest, TheFilesTabPreviewsItsFiles) {
  std::ofstream(folder.Join("notes.txt")) << "first line\nsecond line\n";
  RepoWindowSetup setup;
  setup.services.Git = svc.git;
  setup.services.Files = std::make_shared<service::Files>(svc.parts.Repos, logging::SLogger());
  ASSERT_NO_FATAL_FAILURE(openRepoWindow(std::move(setup), folder.Path()));
  app->showWorkbenchTab(WorkbenchTab::Files);
  pump();
  int row = -1;
  for (size_t i = 0; i < app->filesRows.size(); ++i) {
    if (app->filesRows[i].Path == "notes.txt") row = static_cast<int>(i);
  }
  ASSERT_GE(row, 0);
  app->selectFilesRow(row);
  pump();

  EXPECT_EQ(app->filesPreview.Lines, (std::vector<std::string>{"first line", "second line"}));
  EXPECT_TRUE(shown<FilesPreviewPane>("filesPreviewPane"));
  for (QLabel* label : workbench()->findChildren<QLabel*>()) {
    if (label->isVisible()) {
      EXPECT_NE(label->text().toStdString(), L::ErrorsGitNotRepo());
    }
  }
}

}  // namespace
}  // namespace larkspire::views
