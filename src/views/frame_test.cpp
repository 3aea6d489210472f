#include "views/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "locales/catalog_gen.h"
#include "views/framework/framework_fixture.h"
#include "views/shortcuts.h"
#include "views/tags/confirms.h"
#include "views/test_fakes.h"
#include "views/workbench/confirms.h"

namespace larkspire::views {
namespace {

// Without the project catalogue the rail appears, expanded, only to hold two
// or more repository tabs.
TEST(Frame, CompactLayoutDependsOnTheRail) {
  struct Case {
    bool projects, collapsed;
    size_t tabs;
    float width;
    bool compact;
    float rail;
  } cases[] = {
      {true, false, 0, 1119, true, 220}, {true, false, 0, 1120, false, 220},
      {true, true, 0, 951, true, 52},    {true, true, 0, 952, false, 52},
      {false, false, 0, 899, true, 0},   {false, true, 1, 900, false, 0},
      {false, true, 2, 1119, true, 220}, {false, false, 3, 1120, false, 220},
  };
  for (const auto& c : cases) {
    FakeHost host;
    auto app = newRailApp(&host, c.projects, c.collapsed);
    for (size_t i = 0; i < c.tabs; ++i) app->openRepoTabs.push_back("/r/" + std::to_string(i));
    FrameOut out = beginFrame(*app, {c.width}, {});
    EXPECT_EQ(out.compact, c.compact) << c.width;
    EXPECT_EQ(app->compactLayout(), c.compact) << c.width;
    EXPECT_EQ(out.railWidth, c.rail) << c.width;
    EXPECT_EQ(out.layout, c.rail == 0    ? ShellLayout::Plain
                          : c.rail == 52 ? ShellLayout::RailCollapsed
                                         : ShellLayout::RailExpanded)
        << c.tabs;
  }
}

TEST(Frame, ThemeAndMotion) {
  struct Case {
    const char* motion;
    bool finish;
  } cases[] = {{"off", true}, {"", false}, {"system", false}, {"Off", false}, {"reduced", false}};
  for (const auto& c : cases) {
    FakeHost host;
    config::Settings s = config::Default();
    s.Motion = c.motion;
    s.Theme = "dark";
    auto app = newTestApp(&host, s);
    FrameOut out = beginFrame(*app, {1300}, {});
    EXPECT_EQ(out.finishAnimations, c.finish) << c.motion;
    EXPECT_EQ(out.theme, "dark");
  }
}

TEST(Frame, RouteTable) {
  struct Case {
    const char* path;
    Page page;
    std::string title;
  } cases[] = {
      {"/workbench", Page::Workbench, locales::WorkbenchTitle()},
      {"/home", Page::Workbench, locales::WorkbenchTitle()},
      {"/workspace", Page::Workspace, locales::WorkspaceTitle()},
      {"/logs", Page::Logs, locales::LogsTitle()},
      {"/about", Page::About, locales::AboutTitle()},
      {"/notes", Page::NotFound, locales::ErrorsNotFound()},
      {"/workspace/x", Page::NotFound, locales::ErrorsNotFound()},
  };
  for (const auto& c : cases) {
    FakeHost host;
    auto app = newTestApp(&host);
    app->Navigate(c.path);
    FrameOut out = beginFrame(*app, {1300}, {});
    EXPECT_EQ(out.page, c.page) << c.path;
    EXPECT_EQ(out.title, c.title) << c.path;
    EXPECT_FALSE(out.title.empty());
  }
}

TEST(Frame, RouteChangeIsSeenOnce) {
  FakeHost host;
  auto app = newTestApp(&host);
  beginFrame(*app, {1300}, {});
  EXPECT_TRUE(app->routeChanged());
  EXPECT_EQ(app->lastRoute(), "/workbench");
  beginFrame(*app, {1300}, {});
  EXPECT_FALSE(app->routeChanged());
  app->Navigate("/logs");
  beginFrame(*app, {1300}, {});
  EXPECT_TRUE(app->routeChanged());
  EXPECT_EQ(app->lastRoute(), "/logs");
}

TEST(Frame, LeavingTheWorkspaceClearsThenCallsItsCancels) {
  FakeHost host;
  auto app = newTestApp(&host);
  std::vector<std::string> calls;
  auto cancelOf = [&](std::string name, CancelFunc App::*slot) {
    return [&, name, slot] {
      // Cleared before it is called.
      EXPECT_FALSE((app.get()->*slot)) << name;
      calls.push_back(name);
    };
  };
  app->Navigate("/workspace");
  app->workspaceCancel = cancelOf("overview", &App::workspaceCancel);
  app->workspaceActivityCancel = cancelOf("activity", &App::workspaceActivityCancel);
  beginFrame(*app, {1300}, {});
  EXPECT_TRUE(calls.empty());  // still on the workspace
  app->Navigate("/workspace-other");
  beginFrame(*app, {1300}, {});
  EXPECT_TRUE(calls.empty());  // any path beginning with "/workspace" keeps them
  app->Navigate("/logs");
  beginFrame(*app, {1300}, {});
  EXPECT_EQ(calls, (std::vector<std::string>{"overview", "activity"}));
  EXPECT_FALSE(app->workspaceCancel);
  EXPECT_FALSE(app->workspaceCodeCancel);
}

TEST(Frame, ToastIsHandedOverOnce) {
  FakeHost host;
  auto app = newTestApp(&host);
  int undone = 0;
  app->ShowToast(Toast{"Deleted", "Undo", [&] { ++undone; }, "success"});
  FrameOut out = beginFrame(*app, {1300}, {});
  ASSERT_TRUE(out.toast);
  EXPECT_EQ(out.toast->Message, "Deleted");
  EXPECT_EQ(out.toast->ActionLabel, "Undo");
  EXPECT_EQ(out.toast->Type, "success");
  ASSERT_TRUE(out.toast->Action);
  out.toast->Action();
  EXPECT_EQ(undone, 1);
  EXPECT_EQ(app->toastMsg(), "");
  EXPECT_EQ(app->toastActionLabel(), "");
  EXPECT_FALSE(app->toastAction());
  EXPECT_EQ(app->toastType(), "");
  EXPECT_FALSE(beginFrame(*app, {1300}, {}).toast);

  // A plain failure keeps its kind; the next toast starts without one.
  app->ShowToast(Toast{"Could not register", {}, {}, "error"});
  out = beginFrame(*app, {1300}, {});
  ASSERT_TRUE(out.toast);
  EXPECT_FALSE(out.toast->Action);
  EXPECT_EQ(out.toast->Type, "error");
  EXPECT_EQ(app->toastMsg(), "");
  EXPECT_EQ(app->toastType(), "");
  app->ShowToast("Copied");
  out = beginFrame(*app, {1300}, {});
  ASSERT_TRUE(out.toast);
  EXPECT_EQ(out.toast->Type, "");
}

TEST(Dialogs, StackedByOpeningTimeThenRankPromptsOnTop) {
  FakeHost host;
  auto app = newTestApp(&host);
  // The palette is open; a confirmation opened from it lies above it although
  // its rank is lower.
  app->paletteOpen = true;
  auto order = beginFrame(*app, {1300}, {}).dialogs;
  EXPECT_EQ(order, std::vector<DialogID>{kCommandPaletteDialog});
  app->requestConfirm(workbench::ConfirmDiscard{});
  order = beginFrame(*app, {1300}, order).dialogs;
  EXPECT_EQ(order, (std::vector<DialogID>{kCommandPaletteDialog, kConfirmDialog}));
  // A prompt goes on top even when the others opened later.
  FrameworkFixture::putMCPApprovalOpen(*app, true);
  order = beginFrame(*app, {1300}, order).dialogs;
  app->quickOpen = true;
  order = beginFrame(*app, {1300}, order).dialogs;
  EXPECT_EQ(order, (std::vector<DialogID>{kCommandPaletteDialog, kConfirmDialog, kQuickOpenDialog,
                                          kMCPApprovalDialog}));
  // Escape closes the top one only.
  EXPECT_TRUE(closeTopDialog(*app, order));
  EXPECT_FALSE(app->mcpApprovalOpen());
  EXPECT_TRUE(app->quickOpen && app->confirmOpen() && app->paletteOpen);
}

TEST(Dialogs, SameFrameOpeningsFollowTheRank) {
  FakeHost host;
  auto app = newTestApp(&host);
  FrameworkFixture::putPermissionOpen(*app, true);
  app->quickOpen = true;
  app->requestConfirm(workbench::ConfirmDiscard{});
  // A confirmation ranks last of the ordinary dialogs: one asked from a
  // dialog opened in the same frame lies above it.
  auto order = stackDialogs(*app, {});
  EXPECT_EQ(order, (std::vector<DialogID>{kQuickOpenDialog, kConfirmDialog, kPermissionDialog}));
  EXPECT_FALSE(closeTopDialog(*app, {}));
}

// The features register their dialogs in any order: same-frame ties follow
// the rank alone, so no two dialogs share one, and the confirmation ranks
// above every other ordinary dialog.
TEST(Dialogs, EveryDialogHasItsOwnRankBelowTheConfirmation) {
  FakeHost host;
  auto app = newTestApp(&host);
  const auto& entries = app->dialogTable.entries();
  ASSERT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                             [](const auto& a, const auto& b) { return a.rank < b.rank; }));
  const DialogEntry* confirm = dialogEntry(*app, kConfirmDialog);
  ASSERT_NE(confirm, nullptr);
  std::set<int> ranks;
  for (const DialogEntry& e : entries) {
    SCOPED_TRACE(std::string(e.id.name));
    EXPECT_TRUE(ranks.insert(e.rank).second) << "rank " << e.rank << " taken twice";
    EXPECT_TRUE(e.isOpen && e.close);
    if (!e.prompt && e.id != kConfirmDialog) {
      EXPECT_LT(e.rank, confirm->rank);
    }
  }
}

// Two owners choosing one handle name is found when the window is built:
// the second registration throws rather than replace or shadow the first.
TEST(Dialogs, OneNameTwiceFailsAtRegistration) {
  FakeHost host;
  auto app = newTestApp(&host);
  auto never = [] { return false; };
  const DialogEntry* confirm = dialogEntry(*app, kConfirmDialog);
  ASSERT_NE(confirm, nullptr);
  const int rank = confirm->rank;
  EXPECT_THROW(app->dialogTable.add(DialogID{"Confirm"}, 5, never, [] {}), std::logic_error);
  EXPECT_EQ(dialogEntry(*app, kConfirmDialog)->rank, rank);  // the first stays
  EXPECT_NO_THROW(app->dialogTable.add(DialogID{"NewDialog"}, 5, never, [] {}));

  // A banner action is registered once, whatever the label: one button
  // shown at several ranks is one registration with several places.
  BannerRows rows;
  constexpr BannerAction retry{"Retry"};
  auto label = [] { return std::string("Retry"); };
  auto other = [] { return std::string("Close"); };
  int pressed = 0;
  rows.add(retry, +label, {{10, never, [] {}}, {20, nullptr, [&pressed] { ++pressed; }}});
  EXPECT_THROW(rows.add(30, {retry, +label, nullptr, [] {}}), std::logic_error);
  EXPECT_THROW(rows.add(30, {retry, +other, nullptr, [] {}}), std::logic_error);
  EXPECT_THROW(rows.add(retry, +label, {{40, nullptr, [] {}}}), std::logic_error);
  EXPECT_EQ(rows.buttons(), (std::vector<BannerButton>{{retry, +label}}));
  EXPECT_TRUE(rows.press(retry));
  EXPECT_EQ(pressed, 1) << "the place that holds runs; the failed registrations added none";
}

// A confirmation kind has one row and one operation: registering either
// again throws, whether two features chose one kind or one did it twice; an
// empty operation takes the registration away, so another may take its
// place.
TEST(Confirm, AKindRegisteredTwiceFailsAtRegistration) {
  FakeHost host;
  auto app = newTestApp(&host);  // every feature's kinds: none twice
  using Tag = tags::ConfirmDeleteTag;
  ASSERT_TRUE(app->confirmActions.has<Tag>());
  EXPECT_THROW(app->confirmRows.add<Tag>({}), std::logic_error);
  EXPECT_THROW(app->confirmActions.add<Tag>([](const Tag&) {}), std::logic_error);

  int runs = 0;
  app->confirmActions.add<Tag>(nullptr);
  EXPECT_FALSE(app->confirmActions.has<Tag>());
  EXPECT_NO_THROW(app->confirmActions.add<Tag>([&runs](const Tag&) { ++runs; }));
  app->requestConfirm(Tag{"v1"});
  auto shown = pendingConfirm(*app, false);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->title, locales::WorkbenchDeleteTagTitle()) << "the first row stays";
  app->confirmAccept();
  EXPECT_EQ(runs, 1);
}

TEST(Shortcuts, TheTableDrivesTheCommands) {
  struct Case {
    const char* keys;
    const char* path;
    WorkbenchTab tab;
  } cases[] = {{"Ctrl+Shift+G", "/workbench", WorkbenchTab::Files},
               {"Ctrl+4", "/workbench", WorkbenchTab::Branches},
               {"Ctrl+Shift+F", "/workbench", WorkbenchTab::Files},
               {"Ctrl+2", "/workbench", WorkbenchTab::Changes}};
  for (const auto& c : cases) {
    FakeHost host;
    auto app = newTestApp(&host);
    app->Navigate("/logs");
    app->selectWorkbenchTab(WorkbenchTab::Stashes);
    auto it = std::find_if(windowShortcuts().begin(), windowShortcuts().end(),
                           [&](const WindowShortcut& s) { return s.keys == c.keys; });
    ASSERT_NE(it, windowShortcuts().end()) << c.keys;
    it->run(*app);
    EXPECT_EQ(app->router.Path(), c.path) << c.keys;
    if (std::string(c.keys) != "Ctrl+Shift+G") {
      EXPECT_EQ(app->workbenchTab(), c.tab) << c.keys;
    }
  }
  FakeHost host;
  auto app = newTestApp(&host);
  for (const auto& s : windowShortcuts()) {
    if (s.keys == "Ctrl+K") s.run(*app);
    if (s.keys == "Ctrl+,") s.run(*app);
  }
  EXPECT_TRUE(app->paletteOpen);
  EXPECT_EQ(host.showSettings, 1);
}

}  // namespace
}  // namespace larkspire::views
