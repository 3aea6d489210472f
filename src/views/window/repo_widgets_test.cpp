// The repositories' screens in a shown window over real repositories and
// the real Git service: the opening road end to end from the welcome screen
// and the window's keys, and the welcome's recent list with the window's
// toast.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include "locales/catalog_gen.h"
#include "service/git.h"
#include "testing/temp_repo.h"
#include "views/kit/chrome_parts.h"
#include "views/repos/repo_screens.h"
#include "views/repos/widgets/repo_tabs.h"
#include "views/repos/widgets/repo_widgets_fixture.h"
#include "views/repos/widgets/welcome.h"
#include "views/test_fakes.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class RepoScreensTest : public RepoScreensOn<WholeWindow, WindowView> {};

TEST_F(RepoScreensTest, OpeningTwoRepositoriesFromTheWelcomeScreenMakesTabsThatSwitchAndClose) {
  testing::TempRepo first, second;
  first.CommitFile("a.txt", "a\n", "first");
  second.CommitFile("b.txt", "b\n", "second");
  // As the program runs today: no project catalogue, so the rail appears
  // only to hold the tabs.
  service::Services services;
  services.Git = service::Git::NewGit(nullptr, nullptr, {});
  open(services);

  // The recent list loaded: the welcome screen, and no strip for no tab.
  ASSERT_TRUE(app->gitRecentLoaded);
  ASSERT_TRUE(welcome()->isVisible());
  EXPECT_FALSE(strip()->isVisible());

  host.pickFolderAnswer = first.Root();
  click(welcome()->openButton());
  pump();
  ASSERT_TRUE(app->gitRepo && !app->gitOpening) << "the open did not finish";
  const std::string a = app->gitRepo->Root;
  EXPECT_FALSE(welcome()->isVisible());
  EXPECT_EQ(app->openRepoTabs, std::vector<std::string>{a});
  EXPECT_FALSE(strip()->isVisible()) << "one tab shows no strip";

  // The same road again, from the keyboard this time.
  host.pickFolderAnswer = second.Root();
  QTest::keyClick(view.get(), Qt::Key_O, Qt::ControlModifier);
  pump();
  ASSERT_TRUE(app->gitRepo && !app->gitOpening);
  const std::string b = app->gitRepo->Root;
  ASSERT_NE(a, b);
  EXPECT_EQ(app->openRepoTabs, (std::vector<std::string>{a, b}));
  ASSERT_TRUE(strip()->isVisible());
  ASSERT_EQ(strip()->rows().size(), 2u);
  EXPECT_FALSE(strip()->rows()[0]->current());
  EXPECT_TRUE(strip()->rows()[1]->current());
  EXPECT_EQ(strip()->rows()[0]->label().toStdString(), repoTabLabel(a));

  click(strip()->rows()[0]->mainButton());
  pump();
  EXPECT_EQ(app->gitRepo->Root, a);
  EXPECT_TRUE(strip()->rows()[0]->current());
  EXPECT_FALSE(strip()->rows()[1]->current());

  click(strip()->rows()[0]->closeButton());
  pump();
  EXPECT_EQ(app->openRepoTabs, std::vector<std::string>{b});
  ASSERT_TRUE(app->gitRepo);
  EXPECT_EQ(app->gitRepo->Root, b) << "closing the shown tab shows the next one";
  EXPECT_FALSE(strip()->isVisible());
}

TEST_F(RepoScreensTest, WithoutProjectsTheWelcomeListsRecentRepositoriesThatCanBeRemoved) {
  service::Services services;
  services.Git = service::Git::NewGit(nullptr, nullptr, {});
  open(services);
  ASSERT_TRUE(welcome()->isVisible());
  EXPECT_TRUE(welcome()->bodyBox()->isVisible()) << "no recent repositories yet";
  EXPECT_EQ(welcome()->bodyText()->accessibleName().toStdString(), L::WelcomeOpenBody());

  app->keepRecent({{"/srv/one", "one", "main", {}},
                   {"/srv/two", "two", "", {}},
                   {"/srv/three", "three", "feature/x", {}}});
  view->sync();
  EXPECT_FALSE(welcome()->bodyBox()->isVisible());
  ASSERT_EQ(welcome()->recentRows().size(), 3u);
  const bool chips[] = {true, false, true};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(welcome()->recentRows()[i]->findChild<QWidget*>("welcomeBranchChip") != nullptr,
              chips[i])
        << i;
  }

  QWidget* row = welcome()->recentRows()[1];
  emit row->customContextMenuRequested(row->rect().center());
  QMenu* menu = welcome()->findChild<QMenu*>("welcomeRecentMenu");
  ASSERT_TRUE(menu && menu->isVisible());
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text().toStdString(), L::WorkbenchForgetRecent());
  menu->actions()[0]->trigger();
  menu->hide();
  pump();
  ASSERT_EQ(welcome()->recentRows().size(), 2u);
  EXPECT_EQ(app->gitRecent()[1].Path, "/srv/three");
  EXPECT_EQ(view->toastText().toStdString(), L::WorkbenchForgotRecent());
}

}  // namespace
}  // namespace larkspire::views
