// The rail's operations on App without Qt: the staleness check on a fake
// clock, collapsing, adding a folder over a real tree, the context menus,
// the palette's entries and snapshots.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "locales/catalog_gen.h"
#include "projects/discovery.h"
#include "testing/temp_repo.h"
#include "views/framework/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;
namespace fs = std::filesystem;

model::ProjectRepo entry(std::string path, std::string name = "") {
  if (name.empty()) name = path.substr(path.rfind('/') + 1);
  return {std::move(path), std::move(name), "", "", {}};
}

std::vector<std::string> labels(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.label.empty() ? "-" : i.label);
  return out;
}

const MenuItem& item(const std::vector<MenuItem>& items, const std::string& label) {
  auto it =
      std::find_if(items.begin(), items.end(), [&](const MenuItem& i) { return i.label == label; });
  EXPECT_NE(it, items.end()) << label;
  return *it;
}

class RailApp : public ::testing::Test {
 protected:
  void SetUp() override {
    service::Services s;
    s.Projects = projects;
    app = newTestApp(&host, config::Default(), s);
    app->projNow = [this] { return now; };
  }
  FakeHost host;
  std::shared_ptr<FakeProjects> projects = std::make_shared<FakeProjects>();
  std::unique_ptr<App> app;
  base::Time now = base::Time::FromUnix(1'000'000, 0);
};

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
  app->projRailCollapsed = true;
  for (int i = 0; i < 3; ++i) {
    app->prepareProjectRail();
    now = now.Add(std::chrono::seconds(400));
  }
  EXPECT_TRUE(projects->calls.empty());
  app->projQuery = " x ";  // a query asks even when collapsed
  app->ensureProjectCatalog();
  EXPECT_EQ(projects->calls.size(), 1u);
  app->projQuery.clear();
  app->projRailCollapsed = false;  // expanding lets the next draw ask, after 300 s
  app->ensureProjectCatalog();
  EXPECT_EQ(projects->calls.size(), 1u);
  now = now.Add(std::chrono::seconds(300));
  app->ensureProjectCatalog();
  EXPECT_EQ(projects->calls.size(), 2u);
}

TEST_F(RailApp, CollapsingIsSavedInTheSettings) {
  app->setRepoRailCollapsed(true);
  EXPECT_TRUE(app->projRailCollapsed);
  EXPECT_TRUE(app->services.Settings->Snapshot().Git.RepoRailCollapsed);
  app->revealRepoSwitcher();  // the switcher expands a collapsed rail
  EXPECT_FALSE(app->projRailCollapsed);
  EXPECT_FALSE(app->services.Settings->Snapshot().Git.RepoRailCollapsed);
  EXPECT_FALSE(app->repoPopoverOpen);
}

TEST_F(RailApp, ToggleFolderFlipsAndKeepsItsEntry) {
  app->projListKey = "k";
  app->toggleProjectDir("/a/");
  EXPECT_TRUE(app->projCollapsed.at("/a/"));
  EXPECT_TRUE(app->projListKey.empty());
  app->toggleProjectDir("/a/");
  EXPECT_FALSE(app->projCollapsed.at("/a/"));
}

TEST_F(RailApp, AddFolderAddsRootAndEntryThenOpensTheFirstRepositoryFound) {
  testing::TempDir tree;
  const fs::path root = tree.Path();
  for (const char* repo : {"b/deep/z", "c", "a/nested"}) {
    fs::create_directories(root / repo);
    ASSERT_EQ(testing::RunGit((root / repo).string(), {"init", "-q"}).ExitStatus, 0);
  }
  fs::create_directories(root / "a" / "plain");
  projects->firstRepo = [](std::string_view p) { return projects::FirstRepo(p); };
  host.pickFolderAnswer = root.string();
  app->addProjectFolder();
  EXPECT_EQ(host.pickFolderTitles, std::vector<std::string>{L::ProjectsAdd()});
  host.Drain();
  EXPECT_EQ(projects->calls,
            (std::vector<std::string>{"root " + root.string(), "repo " + root.string(),
                                      "first " + root.string()}));
  ASSERT_TRUE(app->gitRepo);
  EXPECT_EQ(app->gitRepo->Root, (root / "c").string()) << "breadth first: c before a/nested";
}

TEST_F(RailApp, AddFolderStopsOnACancelledOrFailedPicker) {
  for (base::Result<std::string> answer :
       {base::Result<std::string>(""), base::Result<std::string>("   "),
        base::Result<std::string>(std::unexpected(base::New("portal gone")))}) {
    host.pickFolderAnswer = answer;
    app->addProjectFolder();
    host.Drain();
  }
  EXPECT_TRUE(projects->calls.empty());
  EXPECT_FALSE(app->gitRepo);
}

TEST_F(RailApp, AddFolderOfAClosedWindowOpensNothing) {
  FakeHost threaded(FakeHost::Run::Threads);
  app->host = &threaded;
  threaded.pickFolderAnswer = std::string("/picked");
  app->addProjectFolder();
  threaded.Close();
  threaded.Drain();
  EXPECT_FALSE(app->gitRepo);
  app->host = &host;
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

  app->projSnap.Hidden = {"/elsewhere", "/src/a"};
  app->gitRepo = model::Repo{};
  app->gitRepo->ID = app->gitRepo->Root = "/src/a/b";
  auto items = app->projectRowMenu(row);
  EXPECT_EQ(labels(items), (std::vector<std::string>{show, wt, "-", rev, term, copy, "-", forget}));
  EXPECT_TRUE(item(items, wt).enabled);
  item(items, show).run();
  EXPECT_EQ(projects->calls, std::vector<std::string>{"unhide /src/a"})
      << "Show removes the parent entry that hides it";

  FakeWindowHost windows;
  app->host = &windows;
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
  app->host = &host;

  app->projSnap.Hidden.clear();
  item(app->projectRowMenu(row), hide).run();
  EXPECT_EQ(projects->calls.back(), "hide /src/a/b");
}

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
  row.Repo.Branch.clear();
  EXPECT_EQ(app->projectRowTip(row), "/r/web");
}

TEST_F(RailApp, PaletteListsEntriesOnlyForAQueryAtMostEightVisibleOnes) {
  for (int i = 0; i < 12; ++i) app->projSnap.Repos.push_back(entry("/r/web" + std::to_string(i)));
  app->projSnap.Repos.push_back(entry("/r/other"));
  app->projSnap.Hidden = {"/r/web0", "/r/web1"};
  auto cmds = app->projectPaletteCommands();
  ASSERT_EQ(cmds.size(), 2u) << "no query: Scan and Add only";
  EXPECT_EQ(cmds[0].label, L::ProjectsPaletteScan());
  EXPECT_EQ(cmds[1].label, L::ProjectsPaletteAdd());
  for (const auto& c : cmds) {
    EXPECT_EQ(c.group, paletteGroup::Repository);
    EXPECT_TRUE(c.run && c.reason.empty());
  }
  app->paletteQuery = "WEB";
  cmds = app->projectPaletteCommands();
  ASSERT_EQ(cmds.size(), 10u);
  EXPECT_EQ(cmds[2].label, "web2") << "hidden ones are left out, catalogue order";
  EXPECT_EQ(cmds[9].label, "web9");
  EXPECT_EQ(cmds[2].icon, PaletteIcon::Branch);
  cmds[2].run();
  ASSERT_TRUE(app->gitRepo);
  EXPECT_EQ(app->gitRepo->Root, "/r/web2");

  cmds[0].run();
  EXPECT_EQ(projects->calls, (std::vector<std::string>{"stale 300", "scan"}));

  // The window's palette lists them among its own commands.
  const auto table = app->paletteCommands();
  EXPECT_TRUE(std::any_of(table.begin(), table.end(),
                          [](const paletteCommand& c) { return c.label == "web3"; }));

  App bare;  // without a catalogue: nothing
  EXPECT_TRUE(bare.projectPaletteCommands().empty());
}

TEST_F(RailApp, RowClickOpensRepositoryOrFlipsFolder) {
  app->projSnap.Repos = {entry("/Users/me/code/a"), entry("/Users/me/work/c")};
  app->projSnap.Version = 1;
  app->setProjectTree(true);
  app->prepareProjectRail();
  ASSERT_EQ(app->projRows.size(), 5u);
  app->activateProjectRow(1);  // code/
  EXPECT_TRUE(app->projCollapsed.at("/Users/me/code/"));
  app->prepareProjectRail();
  EXPECT_EQ(app->projRows.size(), 4u);
  app->activateProjectRow(3);  // c
  ASSERT_TRUE(app->gitRepo);
  EXPECT_EQ(app->gitRepo->Root, "/Users/me/work/c");
  app->prepareProjectRail();
  EXPECT_EQ(app->projSelected, 3);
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
  snap.Hidden = {"/src/b"};
  app->ApplyProjectSnapshot(snap);
  app->prepareProjectRail();
  ASSERT_EQ(app->projRows.size(), 1u);
  EXPECT_EQ(app->projRows[0].Path, "/src/a");
  EXPECT_EQ(app->projCounts, (std::pair<int, int>{1, 1}));
}

}  // namespace
}  // namespace larkspire::views
