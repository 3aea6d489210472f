/*
 * Runs actions straight from the shortcut table on a test App, without sending key events. The
 * first test puts a watch into a given repository state and tab count, runs one action and
 * compares the recorded effect as one exact text, so an extra recorded effect fails just as a
 * missing one does. The second test reads the app's error message instead, to tell whether a
 * commit was attempted.
 */
#include "views/shortcuts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "locales/catalog_gen.h"
#include "views/request_watch_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

// Returns nullptr for keys not in the table, so callers assert before they run the action. The
// pointer stays valid because the table is static and const.
const WindowShortcut* shortcutOf(std::string_view keys) {
  const auto& table = windowShortcuts();
  auto it = std::find_if(table.begin(), table.end(),
                         [&](const WindowShortcut& s) { return s.keys == keys; });
  return it == table.end() ? nullptr : &*it;
}

// Each command keeps its own guards: no loads and no push without a shown
// repository or while one opens, no cycling with fewer than two tabs.
TEST(WindowShortcuts, EachCommandWithItsConditions) {
  using R = ShortcutWatch::Repo;
  // The actions pick tabs 0 to 4, so tab=9 in want means the action left the tab alone. Ctrl+5
  // without a shown repository still moves to tab 4 but reloads nothing.
  struct Case {
    const char* keys;
    R repo;
    int tabs;
    const char* want;
  } cases[] = {
      {"Ctrl+K", R::None, 0, "/logs tab=9 palette"},
      {"Ctrl+P", R::None, 0, "/logs tab=9 QuickOpen"},
      {"Ctrl+O", R::Open, 2, "/logs tab=9 folder-dialog"},
      {"Ctrl+Shift+G", R::Open, 2, "/workbench tab=9"},
      {"Ctrl+Shift+P", R::Open, 2, "/logs tab=9 Push"},
      {"Ctrl+Shift+P", R::None, 2, "/logs tab=9"},
      {"Ctrl+Shift+P", R::Opening, 2, "/logs tab=9"},
      {"Ctrl+Shift+F", R::Open, 2, "/workbench tab=0 ReloadFiles"},
      {"Ctrl+Shift+F", R::None, 2, "/workbench tab=0"},
      {"Ctrl+,", R::None, 0, "/logs tab=9 settings"},
      {"Ctrl+1", R::Open, 2, "/workbench tab=0 ReloadFiles"},
      {"Ctrl+2", R::Open, 2, "/workbench tab=1"},
      {"Ctrl+3", R::Open, 2, "/workbench tab=2 ReloadHistory ReloadBranches"},
      {"Ctrl+4", R::Open, 2, "/workbench tab=3 ReloadBranches"},
      {"Ctrl+5", R::Open, 2, "/workbench tab=4 ReloadStashes"},
      {"Ctrl+5", R::None, 2, "/workbench tab=4"},
      {"Ctrl+5", R::Opening, 2, "/workbench tab=4"},
      {"Ctrl+Tab", R::Open, 3, "/logs tab=9 shows=/srv/t1"},
      {"Ctrl+Tab", R::Open, 1, "/logs tab=9"},
      {"Ctrl+Shift+Tab", R::Open, 3, "/logs tab=9 shows=/srv/t2"},
      {"Ctrl+Shift+Tab", R::None, 0, "/logs tab=9"},
  };
  FakeHost host;
  auto app = newTestApp(&host);
  ShortcutWatch watch(*app, host);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.keys << " repo " << static_cast<int>(c.repo));
    const WindowShortcut* s = shortcutOf(c.keys);
    ASSERT_TRUE(s);
    // All cases share one app, so each starts by clearing what the previous one left behind.
    watch.reset(c.repo, c.tabs);
    s->run(*app);
    EXPECT_EQ(watch.effect(), c.want);
  }
}

// Ctrl+Enter (either Enter key) commits from the workbench page only.
TEST(WindowShortcuts, CtrlEnterCommitsOnTheWorkbenchPage) {
  FakeHost host;
  auto app = newTestApp(&host);
  ShortcutWatch watch(*app, host);
  for (const char* keys : {"Ctrl+Return", "Ctrl+Enter"}) {
    SCOPED_TRACE(keys);
    const WindowShortcut* s = shortcutOf(keys);
    ASSERT_TRUE(s);
    watch.reset(ShortcutWatch::Repo::Open, 1);
    // Starts each key from an empty message, so the text expected after the second run can't be
    // left over from the other key.
    app->ShowError("");
    s->run(*app);  // on the Logs page
    EXPECT_EQ(app->errorMsg(), "");
    app->Navigate("/workbench");
    s->run(*app);  // the commit's first check: no message
    EXPECT_EQ(app->errorMsg(), locales::WorkbenchCommitEmpty());
  }
}

}  // namespace
}  // namespace larkspire::views
