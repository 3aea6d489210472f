/*
 * Checks the menus at two levels: as the plain MenuItem model the shell builds, and as the
 * QMenuBar that real Qt windows carry. Both fixtures start a shell through ShellHarness under the
 * running test's name and stop it again in TearDown. A test opens sessions, gives them recent
 * repositories or a git repository, and then asks the shell for its menus again, because a list
 * taken earlier is a copy that does not follow later changes. Recent-list changes reach the menu
 * bar through refreshSession, which compares signatures.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "app/native_window.h"
#include "app/session_host.h"
#include "app/shell_fixture.h"
#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/framework/framework_fixture.h"
#include "views/kit/qt_app_fixture.h"

namespace larkspire::app {
namespace {

// Start gets no backend here, so windows are the harness's own, which it records in
// backend->opened, and no Qt application is needed.
class MenuTest : public ::testing::Test, public ShellHarness {
 protected:
  void SetUp() override { Start(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
  void TearDown() override { Stop(); }
};

// With n = 3 this gives /work/repo0 named "Repo 0", /work/repo1 without a name, and /work/repo2
// named "Repo 2". Up to n = 10 the paths are all 11 characters long, which the signature test
// counts on.
std::vector<model::RecentRepo> recentRepos(int n) {
  std::vector<model::RecentRepo> out;
  for (int i = 0; i < n; ++i) {
    // Every other entry has no name: its label is the folder's name.
    model::RecentRepo r;
    r.Path = "/work/repo" + std::to_string(i);
    if (i % 2 == 0) r.Name = "Repo " + std::to_string(i);
    out.push_back(r);
  }
  return out;
}

// Looks at one level, not into submenus, and returns the first match or nullptr. The result points
// into items, so the vector must outlive it.
const MenuItem* findItem(const std::vector<MenuItem>& items, const std::string& label) {
  for (const auto& item : items) {
    if (item.label == label) return &item;
  }
  return nullptr;
}

// Separators become "-", so one comparison covers both the labels and where the groups are
// divided.
std::vector<std::string> labels(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.separator ? "-" : item.label);
  return out;
}

// The File menu of a fresh menu bar.
std::vector<MenuItem> fileMenu(App& shell) {
  return shell.menu().at(1).items;
}

TEST_F(MenuTest, OpenRecentShowsTheFirstEightThenClearRecent) {
  auto s = shell->newSession({}, true);
  ASSERT_TRUE(s);
  // With no recent repositories the submenu is left out, not shown empty.
  EXPECT_FALSE(findItem(fileMenu(*shell), locales::MenuOpenRecent()));

  s->views->keepRecent(recentRepos(10));
  // Kept in a variable because recent points into it; a temporary would be gone after the
  // statement.
  auto file = fileMenu(*shell);
  const MenuItem* recent = findItem(file, locales::MenuOpenRecent());
  ASSERT_TRUE(recent);
  // Ten entries go in and indexes 0 to 7 come out. The odd ones have no name, so /work/repo1 shows
  // as "repo1".
  EXPECT_EQ(labels(recent->submenu),
            (std::vector<std::string>{"Repo 0", "repo1", "Repo 2", "repo3", "Repo 4", "repo5",
                                      "Repo 6", "repo7", "-", locales::MenuClearRecent()}));
  for (const auto& item : recent->submenu) {
    if (!item.separator) {
      EXPECT_TRUE(item.enabled) << item.label;
    }
  }
  // Set off by separators from the commands above it and from the end.
  ASSERT_GE(file.size(), 3u);
  EXPECT_TRUE(file.back().separator);
  // Counted from the end: the closing separator is at size - 1, Open Recent is expected at size -
  // 2, and the separator before it at size - 3. The size check above keeps this index from
  // wrapping below zero.
  EXPECT_TRUE(file[file.size() - 3].separator);
}

TEST_F(MenuTest, RecentSignatureFollowsEveryPathAndItsOrder) {
  EXPECT_EQ(shell->recentSignature(), "");  // no window
  auto s = shell->newSession({}, true);
  ASSERT_TRUE(s);
  s->views->keepRecent(recentRepos(10));
  std::string sig = shell->recentSignature();
  // Each path is followed by one terminator: 11 characters times 10 paths, plus 10, makes 120.
  EXPECT_EQ(sig.size(), std::string("/work/repoN").size() * 10 + 10);
  // The length is given as 12 because the terminator is a NUL, at which a plain literal would be
  // cut off.
  EXPECT_EQ(sig.substr(0, 12), std::string("/work/repo0\0", 12));
  EXPECT_NE(sig.find("/work/repo9"), std::string::npos);  // beyond the first 8 too

  shell->refreshSession(s);  // a redraw request re-checks the menu
  EXPECT_EQ(shell->menuRecentSig, sig);
  // Swaps in place, so the set of paths stays the same and a signature that ignored order would
  // not change.
  std::swap(views::FrameworkFixture::recent(*s->views)[0],
            views::FrameworkFixture::recent(*s->views)[1]);
  EXPECT_NE(shell->recentSignature(), sig);
  // recentSignature() reads the list as it is now, while menuRecentSig catches up at the next
  // refresh.
  shell->refreshSession(s);
  EXPECT_EQ(shell->menuRecentSig, shell->recentSignature());
}

TEST_F(MenuTest, WindowMenuListsWindowsInOpeningOrder) {
  // The fixed part ends the menu while no window is open.
  EXPECT_EQ(labels(shell->windowMenuItems()).back(), locales::MenuBringAllToFront());

  for (const char* root : {"/r/alpha", "/r/beta", "/r/gamma"}) {
    auto s = shell->newSession({}, false);
    ASSERT_TRUE(s);
    model::Repo repo;
    // The window's label comes from the last part of the root: /r/alpha is listed as "alpha".
    repo.ID = repo.Root = root;
    s->views->gitRepo = repo;
  }
  // Asks for the items on each call, so it sees windows closed in between. It relies on the Bring
  // All to Front item being present, as checked above.
  auto tail = [&] {
    auto all = labels(shell->windowMenuItems());
    auto at = std::find(all.begin(), all.end(), locales::MenuBringAllToFront());
    return std::vector<std::string>(at + 1, all.end());
  };
  EXPECT_EQ(tail(), (std::vector<std::string>{"-", "1. alpha", "2. beta", "3. gamma"}));

  shell->sessions[1]->window->close();
  // Numbers are positions, not fixed to a window: with beta gone, gamma moves from 3 to 2.
  EXPECT_EQ(tail(), (std::vector<std::string>{"-", "1. alpha", "2. gamma"}));

  // An item brings its window forward and makes it the focused one.
  auto items = shell->windowMenuItems();
  // The last item is "2. gamma", whose session now stands at index 1.
  items.back().action();
  EXPECT_EQ(shell->focusedSession, shell->sessions[1]);
}

TEST_F(MenuTest, CommandsOfTheMenusAreEnabledAndWired) {
  ASSERT_TRUE(shell->newSession({}, true));
  auto menus = shell->menu();
  // menu is the position in the bar: 0 application, 1 File, 3 View, 5 Help.
  struct Case {
    size_t menu;
    std::string label;
  } cases[] = {
      {0, locales::MenuAbout()},
      {0, locales::MenuPreferences()},
      {1, locales::MenuNewWindow()},
      {1, locales::MenuNewWindowWithRepo()},
      {1, locales::WorkbenchOpenRepo()},
      {1, locales::WorkbenchNewRepository()},
      {1, locales::WorkbenchClone()},
      {1, locales::WorkbenchImportBundle()},
      {1, locales::WorkbenchApplyMailbox()},
      {3, locales::NavWorkspace()},
      {3, locales::NavLogs()},
      {5, locales::MenuExportLogs()},
      {5, locales::MenuOpenData()},
  };
  for (const auto& c : cases) {
    const MenuItem* item = findItem(menus.at(c.menu).items, c.label);
    ASSERT_TRUE(item) << c.label;
    EXPECT_TRUE(item->enabled) << c.label;
    // Tests that a handler is set without calling it, so nothing is cloned, imported or exported
    // here.
    EXPECT_TRUE(item->action) << c.label;
  }
  auto tray = shell->trayMenu();
  const MenuItem* trayPrefs = findItem(tray, locales::TrayPreferences());
  ASSERT_TRUE(trayPrefs);
  EXPECT_TRUE(trayPrefs->enabled);
}

TEST_F(MenuTest, PreferencesShowsTheHiddenLastWindow) {
  auto s = shell->newSession({}, true);
  ASSERT_TRUE(s);
  s->window->close();  // the last window is only hidden
  ASSERT_FALSE(s->window->isVisible());

  // The temporary menu lives until the end of the full statement, so the item found in it is still
  // valid while its action runs.
  findItem(shell->menu().at(0).items, locales::MenuPreferences())->action();
  EXPECT_TRUE(s->window->isVisible());
  EXPECT_TRUE(s->views->settingsOpen);
  ASSERT_TRUE(shell->settingsWindow);
  EXPECT_EQ(shell->settingsOwner, s);
  // The settings window is the last one the backend opened, yet it adds no session, as the count
  // below shows.
  EXPECT_TRUE(backend->opened.back()->spec.settings);
  EXPECT_EQ(shell->sessions.size(), 1u);  // no second window was opened
}

TEST_F(MenuTest, TrayQuitAndMenuQuitBothQuitTheShell) {
  auto application = shell->menu().at(0).items;
  auto tray = shell->trayMenu();
  // Found by its role and place, as the last item of the application menu.
  ASSERT_EQ(application.back().role, MenuRole::Quit);
  const MenuItem* trayQuit = findItem(tray, locales::TrayQuit());
  ASSERT_TRUE(trayQuit);
  // The cast gives both pointers one type, which the braced list needs: application is not const,
  // so its address would be a plain MenuItem*.
  for (const MenuItem* quit : {static_cast<const MenuItem*>(&application.back()), trayQuit}) {
    // Reset for each pass, or the second would pass on the flag left by the first.
    shell->quitting = false;
    quit->action();
    EXPECT_TRUE(shell->quitting);
  }
}

// Real windows on the offscreen platform: the menu bar each window carries.
class MenuBarTest : public views::QtAppTest, public ShellHarness {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The state file carries the test's name, so frames remembered by one test do not place the
    // windows of another.
    Start(name, std::make_shared<NativeBackend>(testing::IsolationRoot() + "/" + name + ".ini"));
    shell->menuReady = true;
  }
  void TearDown() override {
    // Stop comes first, so that events posted during the shutdown are removed too; nullptr stands
    // for all receivers.
    Stop();
    // The shell's own quit request must not reach a later test.
    QCoreApplication::removePostedEvents(nullptr);
  }

  // The bar sits in the menu bar slot of the frame's layout, not among its ordinary items. Gives
  // nullptr when that slot is empty.
  static QMenuBar* barOf(const Session& s) {
    auto* frame = static_cast<QWidget*>(s.window->native());
    return qobject_cast<QMenuBar*>(frame->layout()->menuBar());
  }
  // The action labelled label anywhere in the bar, submenus included.
  static QAction* actionIn(QMenuBar* bar, const std::string& label) {
    for (QAction* a : bar->findChildren<QAction*>()) {
      // Text after a tab is left out of the comparison: "Name\tCtrl+N" matches "Name".
      if (a->text().section('\t', 0, 0) == QString::fromStdString(label)) return a;
    }
    return nullptr;
  }
};

TEST_F(MenuBarTest, EachWindowCarriesTheMenusInOrder) {
  auto a = shell->newSession({}, true);
  auto b = shell->newSession({}, false);
  ASSERT_TRUE(a && b);
  for (const auto& s : {a, b}) {
    QMenuBar* bar = barOf(*s);
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isNativeMenuBar());
    QStringList titles;
    for (QAction* top : bar->actions()) titles << top->text();
    QStringList want;
    for (const auto& t : {locales::AppName(), locales::MenuFile(), locales::MenuEdit(),
                          locales::MenuView(), locales::MenuWindow(), locales::MenuHelp()}) {
      want << QString::fromStdString(t);
    }
    EXPECT_EQ(titles, want);
  }

  // Uses the second window, so a bar that worked in the first window alone would fail here.
  QMenuBar* bar = barOf(*b);
  QAction* clone = actionIn(bar, locales::WorkbenchClone());
  ASSERT_TRUE(clone);
  EXPECT_TRUE(clone->isEnabled());
  QAction* newWindow = actionIn(bar, locales::MenuNewWindow());
  ASSERT_TRUE(newWindow);
  EXPECT_EQ(newWindow->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));

  QAction* quit = actionIn(bar, locales::MenuQuit());
  ASSERT_TRUE(quit);
  quit->trigger();
  EXPECT_TRUE(shell->quitting);
}

TEST_F(MenuBarTest, RecentOrderChangeRebuildsTheMenuBar) {
  auto s = shell->newSession({}, true);
  ASSERT_TRUE(s);
  s->views->keepRecent(recentRepos(3));
  shell->refreshSession(s);
  // A QPointer becomes null when the old bar is deleted. With a raw pointer, a new bar placed at
  // the same address would look like the old one.
  QPointer<QMenuBar> before = barOf(*s);
  ASSERT_TRUE(actionIn(before, locales::MenuClearRecent()));

  shell->refreshSession(s);  // the same list: kept
  EXPECT_EQ(barOf(*s), before.data());

  // Turns Repo 0, repo1, Repo 2 into Repo 2, repo1, Repo 0, so the first entry shows whether the
  // new bar has the new order.
  std::swap(views::FrameworkFixture::recent(*s->views)[0],
            views::FrameworkFixture::recent(*s->views)[2]);
  shell->refreshSession(s);
  QMenuBar* after = barOf(*s);
  EXPECT_NE(after, before.data());
  QAction* openRecent = actionIn(after, locales::MenuOpenRecent());
  ASSERT_TRUE(openRecent);
  QMenu* recent = openRecent->menu();
  ASSERT_TRUE(recent);
  EXPECT_EQ(recent->actions().front()->text(), QStringLiteral("Repo 2"));
}

// A repository's name is drawn as stored: an "&" shows as itself and a
// bidirectional control cannot reorder the name around it.
TEST_F(MenuBarTest, RecentNamesShowAsStored) {
  auto s = shell->newSession({}, true);
  ASSERT_TRUE(s);
  model::RecentRepo r;
  r.Path = "/work/rd";
  r.Name = "R&D \u202Etxt.exe";
  s->views->keepRecent({r});
  shell->refreshSession(s);
  QAction* openRecent = actionIn(barOf(*s), locales::MenuOpenRecent());
  ASSERT_TRUE(openRecent && openRecent->menu());
  // Qt reads a single "&" in an action's text as a mnemonic mark, so it must be doubled to show as
  // itself. The control character is spelled out as visible text.
  EXPECT_EQ(openRecent->menu()->actions().front()->text(),
            QString::fromUtf8("R&&D ⟨U+202E⟩txt.exe"));
}

TEST_F(MenuBarTest, ALanguageSwitchRelabelsTheViewMenu) {
  auto s = shell->newSession({}, true);
  ASSERT_TRUE(s);
  // Fetches the bar on each call, so the texts are right even if the switch puts a new bar in the
  // window.
  const auto texts = [&] {
    QStringList out;
    for (QAction* a : barOf(*s)->findChildren<QAction*>()) out << a->text().section('\t', 0, 0);
    return out;
  };
  // The catalogue follows the shell's language, as in the program.
  locales::SetLocaleProvider(&CurrentUILocale);
  ASSERT_FALSE(s->host->SetLocale("en"));
  EXPECT_TRUE(texts().contains(QStringLiteral("Full Screen"))) << texts().join(" | ").toStdString();
  ASSERT_FALSE(s->host->SetLocale("zh-Hans"));
  EXPECT_TRUE(texts().contains(QStringLiteral("全屏"))) << texts().join(" | ").toStdString();
  // The old label must be gone too, which rules out a second set of items beside the first.
  EXPECT_FALSE(texts().contains(QStringLiteral("Full Screen")));
  ASSERT_FALSE(s->host->SetLocale(""));
  // The provider outlives the test's shell, so it is taken out again before later tests read the
  // catalogue.
  locales::SetLocaleProvider(nullptr);
}

}  // namespace
}  // namespace larkspire::app
