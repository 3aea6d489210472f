// The repository tab strip, the welcome screen and the onboarding dialog in a
// real window, offscreen; the opening road end to end over real repositories
// and the real Git service.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

#include "locales/catalog_gen.h"
#include "service/git.h"
#include "testing/temp_repo.h"
#include "views/framework/format.h"
#include "views/framework/test_fakes.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/kit.h"
#include "views/kit/modal_frame.h"
#include "views/kit/qt_app_fixture.h"
#include "views/repos/repo_screens.h"
#include "views/repos/widgets/onboarding.h"
#include "views/repos/widgets/repo_tabs.h"
#include "views/repos/widgets/welcome.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class RepoScreensTest : public QtAppTest {
 protected:
  // A shown window over the services, with a settings service of its own.
  void open(service::Services services, bool motion = true) {
    view.reset();  // it draws the old view state
    app = newTestApp(&host, config::Default(), std::move(services));
    if (!motion) app->settings.Motion = "off";
    view = std::make_unique<WindowView>(*app);
    view->resize(1300, 900);
    view->show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    pump();
  }

  // Runs every background completion, then brings the window in line.
  void pump() {
    while (host.Drain() > 0) {
    }
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    view->sync();
  }

  template <class T>
  T* part(const char* name) {
    // No Q_OBJECT: found by name, then cast.
    return dynamic_cast<T*>(view->findChild<QWidget*>(name));
  }
  RepoTabs* strip() { return part<RepoTabs>("repoTabs"); }
  WorkbenchWelcome* welcome() { return part<WorkbenchWelcome>("workbenchWelcome"); }

  static service::Services withProjects() {
    service::Services s;
    s.Projects = std::make_shared<FakeProjects>();
    return s;
  }

 public:
  FakeHost host;
  std::unique_ptr<App> app;
  std::unique_ptr<WindowView> view;
};

void click(QWidget* w) {
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->isVisible());
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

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

TEST_F(RepoScreensTest, TheStripShowsWithTwoTabsInAnExpandedRailAndCollapsesToASummary) {
  struct Case {
    const char* name;
    bool projects;
    bool railCollapsed;
    size_t tabs;
    bool shown;
  } cases[] = {
      {"one tab", true, false, 1, false},
      {"two tabs", true, false, 2, true},
      {"two tabs, rail collapsed", true, true, 2, false},
      {"no projects service: the rail holds only the tabs", false, false, 2, true},
      {"no projects service, a collapsed rail saved earlier", false, true, 2, true},
      {"no projects service, one tab", false, false, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.projects ? withProjects() : service::Services{});
    app->projRailCollapsed = c.railCollapsed;
    app->openRepoTabs = {"/srv/a", "/srv/b"};
    app->openRepoTabs.resize(c.tabs);
    view->sync();
    EXPECT_EQ(strip()->isVisible(), c.shown);
  }

  // Collapsed: the summary instead of the list; clicking it expands and saves.
  open(withProjects());
  app->openRepoTabs = {"/srv/a", "/srv/b", "/srv/c"};
  view->sync();
  EXPECT_EQ(strip()->countText(), "3");
  EXPECT_EQ(strip()->list()->maximumHeight(), 112) << "three rows of 36 with gaps of 2";
  click(strip()->collapseButton());
  view->sync();
  EXPECT_TRUE(app->settings.Git.RepoTabsCollapsed);
  EXPECT_FALSE(strip()->list()->isVisible());
  EXPECT_EQ(strip()->summaryText().toStdString(),
            L::WorkbenchRepoTabsSummary(L::WorkbenchNoRepo(), "3"));
  click(strip()->summaryButton());
  view->sync();
  EXPECT_FALSE(app->settings.Git.RepoTabsCollapsed);
  EXPECT_TRUE(strip()->list()->isVisible());
}

TEST_F(RepoScreensTest, ASecondaryClickOnARowOpensItsMenu) {
  open(withProjects());
  app->openRepoTabs = {"/srv/a", "/srv/b"};
  view->sync();
  QWidget* main = strip()->rows()[1]->mainButton();
  emit main->customContextMenuRequested(main->rect().center());
  QMenu* menu = strip()->menu();
  ASSERT_TRUE(menu->isVisible());
  std::vector<std::string> got;
  for (QAction* a : menu->actions()) got.push_back(a->text().toStdString());
  // The host opens no windows and the row is the last tab.
  EXPECT_EQ(got, (std::vector<std::string>{L::WorkbenchCloseTab(), L::WorkbenchCloseOtherTabs()}));
  menu->actions()[0]->trigger();
  menu->hide();
  EXPECT_EQ(app->openRepoTabs, std::vector<std::string>{"/srv/a"});
}

// Sends a mouse event with the left button to w at local y.
void mouse(QWidget* w, QEvent::Type type, int y) {
  const QPointF local(w->width() / 2.0, y);
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, local, w->mapToGlobal(local), button,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

TEST_F(RepoScreensTest, TheSplitterResizesTheListWithinTheHeightRuleAndSavesWhenDone) {
  // Five tabs: the list may grow to 188.
  struct Case {
    const char* name;
    float from;
    std::function<void(QWidget*)> input;
    float shown;  // repoTabsHeight afterwards
    float saved;  // the stored height afterwards; 0: as before
  } cases[] = {
      {"Up", 112, [](QWidget* s) { QTest::keyClick(s, Qt::Key_Up); }, 94, 94},
      {"Down", 112, [](QWidget* s) { QTest::keyClick(s, Qt::Key_Down); }, 130, 130},
      {"Up at the floor", 44, [](QWidget* s) { QTest::keyClick(s, Qt::Key_Up); }, 40, 40},
      {"Down at the ceiling", 180, [](QWidget* s) { QTest::keyClick(s, Qt::Key_Down); }, 188, 188},
      {"double click", 60, [](QWidget* s) { QTest::mouseDClick(s, Qt::LeftButton); }, 112, 112},
      {"drag down", 100,
       [](QWidget* s) {
         mouse(s, QEvent::MouseButtonPress, 4);
         mouse(s, QEvent::MouseMove, 34);
         mouse(s, QEvent::MouseButtonRelease, 34);
       },
       130, 130},
      {"a press without a drag", 100,
       [](QWidget* s) {
         mouse(s, QEvent::MouseButtonPress, 4);
         mouse(s, QEvent::MouseButtonRelease, 4);
       },
       100, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(withProjects());
    app->openRepoTabs = {"/srv/a", "/srv/b", "/srv/c", "/srv/d", "/srv/e"};
    app->repoTabsHeight = c.from;
    view->sync();
    const float before = app->settings.Git.RepoTabsHeight;
    RepoTabsSplitter* splitter = strip()->splitter();
    ASSERT_TRUE(splitter->isVisible());
    splitter->setFocus();
    c.input(splitter);
    view->sync();
    EXPECT_EQ(app->repoTabsHeight, c.shown);
    EXPECT_EQ(app->settings.Git.RepoTabsHeight, c.saved ? c.saved : before);
    EXPECT_EQ(strip()->list()->maximumHeight(), static_cast<int>(c.shown));
    EXPECT_FALSE(splitter->dragging());
  }
}

TEST_F(RepoScreensTest, OnboardingButtonsDismissForGoodWhileTheFrameOnlyCloses) {
  auto dialog = [this]() -> OnboardingDialog* {
    QWidget* panel = view->dialogs().panel(kOnboardingDialog);
    return panel ? dynamic_cast<OnboardingDialog*>(panel->findChild<QWidget*>("onboardingDialog"))
                 : nullptr;
  };
  struct Case {
    const char* name;
    std::function<void(RepoScreensTest&, OnboardingDialog*)> press;
    bool done;          // onboardingDone saved, closed for this window
    bool folderDialog;  // the folder dialog was asked for
  } cases[] = {
      {"Skip", [](auto&, OnboardingDialog* d) { click(d->skipButton()); }, true, false},
      {"Open a repository", [](auto&, OnboardingDialog* d) { click(d->openButton()); }, true, true},
      {"×",
       [](RepoScreensTest& t, OnboardingDialog*) {
         click(static_cast<ModalFrame*>(t.view->dialogs().panel(kOnboardingDialog))->closeButton());
       },
       false, false},
      {"Escape",
       [](RepoScreensTest& t, OnboardingDialog*) {
         QWidget* focus = QApplication::focusWidget();
         QTest::keyClick(focus ? focus : t.view.get(), Qt::Key_Escape);
       },
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.pickFolderTitles.clear();
    open(withProjects(), false);
    app->MaybeShowOnboarding();
    view->sync();
    ASSERT_EQ(view->dialogs().shown(), std::vector<DialogID>{kOnboardingDialog});
    OnboardingDialog* d = dialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->rowTexts()[3].toStdString(), onboardingLoopText());
    EXPECT_TRUE(d->newRepositoryButton()->isEnabled());
    EXPECT_TRUE(d->cloneButton()->isEnabled());

    c.press(*this, d);
    view->sync();
    EXPECT_FALSE(app->onboardingOpen);
    EXPECT_TRUE(view->dialogs().shown().empty());
    EXPECT_EQ(app->settings.OnboardingDone, c.done);
    EXPECT_EQ(app->onboardingClosed, c.done);
    EXPECT_EQ(host.pickFolderTitles.size(), c.folderDialog ? 1u : 0u);
    app->MaybeShowOnboarding();
    EXPECT_EQ(app->onboardingOpen, !c.done) << "shown again only after the frame's close";
  }
}

TEST_F(RepoScreensTest, WithoutProjectsTheWelcomeListsRecentRepositoriesThatCanBeRemoved) {
  service::Services services;
  services.Git = service::Git::NewGit(nullptr, nullptr, {});
  open(services);
  ASSERT_TRUE(welcome()->isVisible());
  EXPECT_TRUE(welcome()->bodyBox()->isVisible()) << "no recent repositories yet";
  EXPECT_EQ(welcome()->bodyText()->accessibleName().toStdString(), L::WelcomeOpenBody());

  app->gitRecent = {{"/srv/one", "one", "main", {}},
                    {"/srv/two", "two", "", {}},
                    {"/srv/three", "three", "feature/x", {}}};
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
  EXPECT_EQ(app->gitRecent[1].Path, "/srv/three");
  EXPECT_EQ(view->toastText().toStdString(), L::WorkbenchForgotRecent());
}

TEST_F(RepoScreensTest, TheWelcomeHintWritesKeysAsThisSystemDoes) {
  service::Services services;
  services.Git = service::Git::NewGit(nullptr, nullptr, {});
  open(services);
  auto* hint = welcome()->findChild<QLabel*>("welcomeHint");
  ASSERT_TRUE(hint && hint->isVisible());
  const QString shown = hint->accessibleName();
  EXPECT_FALSE(shown.contains("Cmd")) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QString::fromStdString(shortcutFor(runningSystem(), {"\u2318", "K"}))))
      << shown.toStdString();
}

}  // namespace
}  // namespace larkspire::views
