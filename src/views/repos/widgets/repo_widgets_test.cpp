// The repository tab strip, the welcome screen and the onboarding dialog
// over the repositories' part alone, offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTest>

#include "locales/catalog_gen.h"
#include "service/git.h"
#include "views/framework/format.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/kit.h"
#include "views/kit/modal_frame.h"
#include "views/repos/repo_screens.h"
#include "views/repos/repos_part.h"
#include "views/repos/widgets/onboarding.h"
#include "views/repos/widgets/repo_tabs.h"
#include "views/repos/widgets/repo_widgets_fixture.h"
#include "views/repos/widgets/welcome.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Each open() builds a fresh record and window, so a table of cases can call it in a loop without
// one case's tabs or settings reaching the next. The host is a member of the fixture and stays the
// same through the whole test, so what it recorded earlier is still there after another open().
class RepoScreensTest : public RepoScreensOn<PartWindow<ReposPart, registerRepos>, ReposWindow> {};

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
    app->setProjRailCollapsed(c.railCollapsed);
    app->openRepoTabs = {"/srv/a", "/srv/b"};
    // Trims the two paths to the case's count: with 1, just /srv/a is left, which is too few for
    // the strip to show.
    app->openRepoTabs.resize(c.tabs);
    view->sync();
    EXPECT_EQ(strip()->isVisible(), c.shown);
  }

  // Collapsed: the summary instead of the list; clicking it expands and saves.
  open(withProjects());
  // The tabs are written straight into the record and no repository is opened. That is why the
  // summary further down is expected to carry the text for no repository beside the count of 3.
  app->openRepoTabs = {"/srv/a", "/srv/b", "/srv/c"};
  view->sync();
  EXPECT_EQ(strip()->countText(), "3");
  // Three rows and the two gaps between them: 3 * 36 + 2 * 2 = 112, so the list is exactly as tall
  // as its content.
  EXPECT_EQ(strip()->list()->maximumHeight(), 112) << "three rows of 36 with gaps of 2";
  click(strip()->collapseButton());
  view->sync();
  EXPECT_TRUE(app->settings().Git.RepoTabsCollapsed);
  EXPECT_FALSE(strip()->list()->isVisible());
  EXPECT_EQ(strip()->summaryText().toStdString(),
            L::WorkbenchRepoTabsSummary(L::WorkbenchNoRepo(), "3"));
  click(strip()->summaryButton());
  view->sync();
  EXPECT_FALSE(app->settings().Git.RepoTabsCollapsed);
  EXPECT_TRUE(strip()->list()->isVisible());
}

TEST_F(RepoScreensTest, ASecondaryClickOnARowOpensItsMenu) {
  open(withProjects());
  app->openRepoTabs = {"/srv/a", "/srv/b"};
  view->sync();
  QWidget* main = strip()->rows()[1]->mainButton();
  // The signal is emitted by hand instead of sending a right click, so this checks the row's
  // connection to the menu. The point is in the button's own coordinates, as Qt passes it.
  emit main->customContextMenuRequested(main->rect().center());
  QMenu* menu = strip()->menu();
  ASSERT_TRUE(menu->isVisible());
  std::vector<std::string> got;
  for (QAction* a : menu->actions()) got.push_back(a->text().toStdString());
  // The host opens no windows and the row is the last tab.
  EXPECT_EQ(got, (std::vector<std::string>{L::WorkbenchCloseTab(), L::WorkbenchCloseOtherTabs()}));
  // Row 1 is /srv/b and the first entry closes it, so /srv/a is what remains. Triggering the
  // action directly does not close the popup, hence the hide().
  menu->actions()[0]->trigger();
  menu->hide();
  EXPECT_EQ(app->openRepoTabs, std::vector<std::string>{"/srv/a"});
}

// An arrow key moves the height by 18 and the result is held between 40 and the height of the
// rows, here 5 * 36 + 4 * 2 = 188. So 112 becomes 94 or 130, while 44 - 18 = 26 stops at 40 and
// 180 + 18 = 198 stops at 188. A double click goes to 112 whatever the height was.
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
         // The pointer travels from 4 to 34, so the list grows by 30, from 100 to 130. The height
         // must be stored by the time the button is released.
         mouse(s, QEvent::MouseButtonPress, 4);
         mouse(s, QEvent::MouseMove, 34);
         mouse(s, QEvent::MouseButtonRelease, 34);
       },
       130, 130},
      {"a press without a drag", 100,
       [](QWidget* s) {
         // Press and release at the same spot must leave both heights alone. The 0 in the last
         // column selects the stored value read before the input as the expected one.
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
    // Taken after the first sync() and before the input, so a case that must not save is compared
    // with what was really stored, not with the height set on the record.
    const float before = app->settings().Git.RepoTabsHeight;
    RepoTabsSplitter* splitter = strip()->splitter();
    ASSERT_TRUE(splitter->isVisible());
    splitter->setFocus();
    c.input(splitter);
    view->sync();
    EXPECT_EQ(app->repoTabsHeight, c.shown);
    EXPECT_EQ(app->settings().Git.RepoTabsHeight, c.saved ? c.saved : before);
    EXPECT_EQ(strip()->list()->maximumHeight(), static_cast<int>(c.shown));
    // Holds for the keys and the double click as well as the drags: no input may leave the handle
    // thinking that the button is still down.
    EXPECT_FALSE(splitter->dragging());
  }
}

TEST_F(RepoScreensTest, OnboardingButtonsDismissForGoodWhileTheFrameOnlyCloses) {
  // Looks the dialog up anew on every call, because open() replaces the window and a pointer from
  // an earlier case would dangle. Gives null while the onboarding has no panel.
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
         // The × belongs to the frame around the dialog, not to the dialog itself, so it is
         // reached through the panel.
         click(static_cast<ModalFrame*>(t.view->dialogs().panel(kOnboardingDialog))->closeButton());
       },
       false, false},
      {"Escape",
       [](RepoScreensTest& t, OnboardingDialog*) {
         // Sent to the widget that has the focus, as a real key press would be; the window takes
         // it when nothing is focused.
         QWidget* focus = QApplication::focusWidget();
         QTest::keyClick(focus ? focus : t.view.get(), Qt::Key_Escape);
       },
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The host outlives open(), so titles recorded by an earlier case would otherwise be counted
    // in this one.
    host.pickFolderTitles.clear();
    // Motion is switched off before the window is built; the checks below expect the dialog to be
    // up, and later gone, after a single sync().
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
    EXPECT_EQ(app->settings().OnboardingDone, c.done);
    EXPECT_EQ(app->onboardingClosed, c.done);
    EXPECT_EQ(host.pickFolderTitles.size(), c.folderDialog ? 1u : 0u);
    app->MaybeShowOnboarding();
    EXPECT_EQ(app->onboardingOpen, !c.done) << "shown again only after the frame's close";
  }
}

TEST_F(RepoScreensTest, TheWelcomeHintWritesKeysAsThisSystemDoes) {
  service::Services services;
  services.Git = service::Git::NewGit(nullptr, nullptr, {});
  open(services);
  auto* hint = welcome()->findChild<QLabel*>("welcomeHint");
  ASSERT_TRUE(hint && hint->isVisible());
  const QString shown = hint->accessibleName();
  EXPECT_FALSE(shown.contains("Cmd")) << shown.toStdString();
  // The expected text is made from the ⌘ and K pair for the system the test runs on, so no key
  // name is written out here.
  EXPECT_TRUE(shown.contains(QString::fromStdString(shortcutFor(runningSystem(), {"\u2318", "K"}))))
      << shown.toStdString();
}

}  // namespace
}  // namespace larkspire::views
