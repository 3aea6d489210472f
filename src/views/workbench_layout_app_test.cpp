// The queue column's width at the clamps and the room the window's rails
// leave, and the tab strip's reloads of other features' lists: the whole
// window's layout.

#include <gtest/gtest.h>

#include "views/request_watch_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

// Two limits meet in this table. The chosen width is held to 220 through 720, so 1000 gives 720
// and 100 gives 220, and the window's room can lower it further: 720 becomes 662 at 1300 with the
// AI rail open, and 260 at 700. A window width of 0 leaves the chosen 400 as it is.
TEST(QueueWidth, ClampsAndRoom) {
  struct Case {
    const char* name;
    float chosen;
    float window;
    bool projects;
    bool railCollapsed;
    bool ai;
    float want;
  } cases[] = {
      {"the default in a roomy window", 300, 1600, false, false, false, 300},
      {"above the clamp", 1000, 2400, false, false, false, 720},
      {"below the clamp", 100, 1600, false, false, false, 220},
      {"collapsed rail, widest", 720, 1440, true, true, false, 720},
      {"collapsed rail with the AI rail", 720, 1440, true, true, true, 720},
      {"expanded rail below 1024 of working width", 720, 1200, true, false, false, 260},
      {"no projects service, room 792", 720, 1100, false, false, false, 720},
      {"a small window keeps the viewer's room", 720, 700, false, false, false, 260},
      {"the AI rail narrows the room", 720, 1300, false, false, true, 662},
      {"no width yet", 400, 0, false, false, false, 400},
  };
  // Each row gets a new host and app, so no width or rail state carries over. The AI rail is set
  // before the room is worked out, because the room depends on it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    auto app = newRailApp(&host, c.projects, c.railCollapsed);
    app->aiRailOpen = c.ai;
    app->workbenchWidth = c.chosen;
    EXPECT_EQ(app->displayedQueueWidth(workbenchRoomIn(*app, c.window)), c.want);
  }
}

// The first argument tells a finished drag from a moving one. At a window of 1000, 900 is cut to
// 260 in workbenchWidth while the setting stays 300; the finishing call passes that 260 back, so
// the setting never receives 900.
TEST(QueueWidth, TheSplitterSavesWhatTheWindowShows) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->setQueueWidth(false, 900, workbenchRoomIn(*app, 1000));
  EXPECT_EQ(app->workbenchWidth, 260);
  EXPECT_EQ(app->settings().Git.QueueWidth, 300) << "a drag does not save while it moves";
  app->setQueueWidth(true, app->workbenchWidth, workbenchRoomIn(*app, 1000));
  EXPECT_EQ(app->settings().Git.QueueWidth, 260);
  app->setQueueWidth(true, 300, workbenchRoomIn(*app, 1600));  // double click
  EXPECT_EQ(app->settings().Git.QueueWidth, 300);
}

// Recording starts before the first selection, and the exact comparison also proves that selecting
// Changes and setting History a second time ask for no reload.
TEST(WorkbenchTabs, ATabShownAfreshLoadsItsData) {
  FakeHost host;
  auto app = newTestApp(&host);
  model::Repo r;
  r.ID = r.Root = "/r";
  app->gitRepo = r;
  std::vector<std::string> ran;
  recordRequests(*app, ran);
  app->selectWorkbenchTab(WorkbenchTab::Changes);
  app->setWorkbenchTab(WorkbenchTab::History);
  app->setWorkbenchTab(WorkbenchTab::History);
  // The History tab draws the branch list too (its branch filter).
  EXPECT_EQ(ran, (std::vector<std::string>{"ReloadHistory", "ReloadBranches"}));
}

}  // namespace
}  // namespace larkspire::views
