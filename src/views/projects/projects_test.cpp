// The rail's operations on its own, without Qt: the staleness check on a
// fake clock, folders of the tree, the context menus, the tooltips and
// snapshots.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "locales/catalog_gen.h"
#include "views/framework/framework_fixture.h"
#include "views/projects/projects_rail_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

using RailApp = RailAppOn<PartWindow<ProjectsPart, registerProjects>>;

// The 300 s limit is inclusive: the second call at the same instant and the one at 299 s send
// nothing, while the one at exactly 300 s asks again.
TEST_F(RailApp, StaleCheckAsksOncePer300Seconds) {
  app->ensureProjectCatalog();
  app->ensureProjectCatalog();
  EXPECT_EQ(projects->calls, std::vector<std::string>{"stale 300"});
  now = now.Add(std::chrono::seconds(299));
  app->ensureProjectCatalog();
  EXPECT_EQ(projects->calls.size(), 1u);
  now = now.Add(std::chrono::seconds(1));
  app->ensureProjectCatalog();
  EXPECT_EQ(projects->calls, (std::vector<std::string>{"stale 300", "stale 300"}));
}

TEST_F(RailApp, CollapsedRailOverAnOpenRepositoryWithoutQueryNeverAsks) {
  app->gitRepo = model::Repo{};
  app->gitRepo->ID = app->gitRepo->Root = "/r/a";
  app->setProjRailCollapsed(true);
  // The draws lie 400 s apart, past the 300 s limit each time, so it is the collapsed state and
  // not the clock that holds the check back.
  for (int i = 0; i < 3; ++i) {
    app->prepareProjectRail();
    now = now.Add(std::chrono::seconds(400));
  }
  EXPECT_TRUE(projects->calls.empty());
  app->projQuery = " x ";  // a query asks even when collapsed
  app->ensureProjectCatalog();
  EXPECT_EQ(projects->calls.size(), 1u);
  // The clock has not moved since the query asked, so expanding the rail does not get round the
  // limit; 300 s later the check goes out.
  app->projQuery.clear();
  app->setProjRailCollapsed(false);  // expanding lets the next draw ask, after 300 s
  app->ensureProjectCatalog();
  EXPECT_EQ(projects->calls.size(), 1u);
  now = now.Add(std::chrono::seconds(300));
  app->ensureProjectCatalog();
  EXPECT_EQ(projects->calls.size(), 2u);
}

// The second flip stores false instead of erasing the folder: at() would throw if the key were
// gone. The made-up list key stands for rows already built, and clearing it is what makes the next
// draw rebuild them.
TEST_F(RailApp, ToggleFolderFlipsAndKeepsItsEntry) {
  app->projListKey = "k";
  app->toggleProjectDir("/a/");
  EXPECT_TRUE(app->projCollapsed.at("/a/"));
  EXPECT_TRUE(app->projListKey.empty());
  app->toggleProjectDir("/a/");
  EXPECT_FALSE(app->projCollapsed.at("/a/"));
}

TEST_F(RailApp, RepositoryMenuPerState) {
  const std::string open = L::WorkbenchOpenInNewWindow(), show = L::ProjectsUnhide(),
                    hide = L::ProjectsHide(), wt = L::WorkbenchWorktrees(),
                    rev = L::WorkbenchReveal(), term = L::WorkbenchTerminal(),
                    copy = L::WorkbenchCopyPath(), forget = L::WorkbenchForgetRecent();
  projectRow row;
  row.Path = "/src/a/b";
  row.Name = "b";
  row.Repo = entry("/src/a/b");
  EXPECT_EQ(labels(app->projectRowMenu(row)),
            (std::vector<std::string>{hide, "-", rev, term, copy, "-", forget}));

  // "/src/a" covers "/src/a/b", so Hide turns into Show, and the repository being open adds the
  // worktrees item after it.
  FrameworkFixture::projSnap(*app).Hidden = {"/elsewhere", "/src/a"};
  app->gitRepo = model::Repo{};
  app->gitRepo->ID = app->gitRepo->Root = "/src/a/b";
  auto items = app->projectRowMenu(row);
  EXPECT_EQ(labels(items), (std::vector<std::string>{show, wt, "-", rev, term, copy, "-", forget}));
  EXPECT_TRUE(item(items, wt).enabled);
  item(items, show).run();
  EXPECT_EQ(projects->calls, std::vector<std::string>{"unhide /src/a"})
      << "Show removes the parent entry that hides it";

  // With this host the menu starts with opening in a new window. The menu is built again after the
  // swap, because the items offered depend on the host.
  FakeWindowHost windows;
  FrameworkFixture::putHost(*app, &windows);
  items = app->projectRowMenu(row);
  EXPECT_EQ(items.front().label, open);
  items.front().run();
  EXPECT_EQ(windows.repoWindows, std::vector<std::string>{"/src/a/b"});
  item(items, copy).run();
  EXPECT_EQ(windows.copied, std::vector<std::string>{"/src/a/b"});
  item(items, rev).run();
  item(items, term).run();
  EXPECT_EQ(windows.revealed, std::vector<std::string>{"/src/a/b"});
  EXPECT_EQ(windows.terminals, std::vector<std::string>{"/src/a/b"});
  // The local host dies at the end of this test, but the window lives on until the fixture is torn
  // down, so it gets the fixture's host back.
  FrameworkFixture::putHost(*app, &host);

  // With nothing hidden the same row offers Hide again, and that names the row's own path, unlike
  // Show, which named the parent.
  FrameworkFixture::projSnap(*app).Hidden.clear();
  item(app->projectRowMenu(row), hide).run();
  EXPECT_EQ(projects->calls.back(), "hide /src/a/b");
}

// The folder's key ends in a slash, "/Users/me/", while the host must be handed "/Users/me" for
// both actions.
TEST_F(RailApp, FolderMenuRevealsAndCopiesThePathWithoutSlash) {
  projectRow folder;
  folder.Dir = true;
  folder.Path = "/Users/me/";
  auto items = app->projectFolderMenu(folder);
  ASSERT_EQ(labels(items),
            (std::vector<std::string>{L::WorkbenchReveal(), L::WorkbenchCopyPath()}));
  items[0].run();
  items[1].run();
  EXPECT_EQ(host.revealed, std::vector<std::string>{"/Users/me"});
  EXPECT_EQ(host.copied, std::vector<std::string>{"/Users/me"});
}

TEST_F(RailApp, TooltipNamesPathAndBranchWhenKnown) {
  projectRow row;
  row.Repo = {"/r/web", "web", "", "main", {}};
  EXPECT_EQ(app->projectRowTip(row), "web\n/r/web\nmain");
  // Without a branch the name is dropped too, which leaves the path alone on a single line.
  row.Repo.Branch.clear();
  EXPECT_EQ(app->projectRowTip(row), "/r/web");
}

// A snapshot may keep its version while its entries change (a hidden entry):
// the rows and their counts follow every snapshot the window takes.
TEST_F(RailApp, EverySnapshotRebuildsTheRowsEvenAtTheSameVersion) {
  model::ProjectSnapshot snap;
  snap.Version = 1;
  snap.Repos = {entry("/src/a"), entry("/src/b")};
  app->ApplyProjectSnapshot(snap);
  app->prepareProjectRail();
  EXPECT_EQ(app->projRows.size(), 2u);
  EXPECT_EQ(app->projCounts, (std::pair<int, int>{2, 0}));
  // Version stays 1 and just the hidden list differs, so rows keyed by the version alone would
  // stay at two. The counts are (visible, hidden) and go from (2, 0) to (1, 1).
  snap.Hidden = {"/src/b"};
  app->ApplyProjectSnapshot(snap);
  app->prepareProjectRail();
  ASSERT_EQ(app->projRows.size(), 1u);
  EXPECT_EQ(app->projRows[0].Path, "/src/a");
  EXPECT_EQ(app->projCounts, (std::pair<int, int>{1, 1}));
}

}  // namespace
}  // namespace larkspire::views
