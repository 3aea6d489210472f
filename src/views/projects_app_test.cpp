// The repository rail in the whole window: the repository switcher expands a
// collapsed rail, and what the rail opens (a folder it adds, a row, a palette
// entry) opens through the repositories feature, the entries among the
// palette's own commands.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "locales/catalog_gen.h"
#include "projects/discovery.h"
#include "testing/temp_repo.h"
#include "views/framework/framework_fixture.h"
#include "views/projects/projects_rail_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;
namespace fs = std::filesystem;

using RailWindowTest = RailAppOn<WholeWindow>;

// Both the part's own flag and the saved settings are checked after each step, so a change that
// reached only one of them fails here. The last check holds the switcher to one effect: on a
// collapsed rail it expands the rail and leaves the popover closed.
TEST_F(RailWindowTest, CollapsingIsSavedInTheSettings) {
  app->setRepoRailCollapsed(true);
  EXPECT_TRUE(app->projRailCollapsed());
  EXPECT_TRUE(app->services().Settings->Snapshot().Git.RepoRailCollapsed);
  app->revealRepoSwitcher();  // the switcher expands a collapsed rail
  EXPECT_FALSE(app->projRailCollapsed());
  EXPECT_FALSE(app->services().Settings->Snapshot().Git.RepoRailCollapsed);
  EXPECT_FALSE(app->repoPopoverOpen);
}

TEST_F(RailWindowTest, AddFolderAddsRootAndEntryThenOpensTheFirstRepositoryFound) {
  testing::TempDir tree;
  const fs::path root = tree.Path();
  // The repositories lie three, one and two levels deep. By name "a" sorts before "c", so a search
  // that went down into each folder first would find a/nested; only the level by level order gives
  // c.
  for (const char* repo : {"b/deep/z", "c", "a/nested"}) {
    fs::create_directories(root / repo);
    ASSERT_EQ(testing::RunGit((root / repo).string(), {"init", "-q"}).ExitStatus, 0);
  }
  fs::create_directories(root / "a" / "plain");
  // The fake catalogue runs the real search here, so the result depends on the folders made above.
  projects->firstRepo = [](std::string_view p) { return projects::FirstRepo(p); };
  host.pickFolderAnswer = root.string();
  app->addProjectFolder();
  EXPECT_EQ(host.pickFolderTitles, std::vector<std::string>{L::ProjectsAdd()});
  host.Drain();
  // The order counts: the picked folder is kept as a root and as an entry before the search for a
  // first repository begins.
  EXPECT_EQ(projects->calls,
            (std::vector<std::string>{"root " + root.string(), "repo " + root.string(),
                                      "first " + root.string()}));
  ASSERT_TRUE(app->gitRepo);
  EXPECT_EQ(app->gitRepo->Root, (root / "c").string()) << "breadth first: c before a/nested";
}

TEST_F(RailWindowTest, AddFolderStopsOnACancelledOrFailedPicker) {
  // An empty path, a path of blanks and an error must all end before the catalogue is called.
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

TEST_F(RailWindowTest, AddFolderOfAClosedWindowOpensNothing) {
  FakeHost threaded(FakeHost::Run::Threads);
  FrameworkFixture::putHost(*app, &threaded);
  threaded.pickFolderAnswer = std::string("/picked");
  app->addProjectFolder();
  // The window closes before Drain hands over the results, so the picked folder comes back to a
  // window that is gone.
  threaded.Close();
  threaded.Drain();
  EXPECT_FALSE(app->gitRepo);
  // The fixture's host goes back in before threaded, a local, is destroyed; otherwise app would
  // keep a pointer to a dead host.
  FrameworkFixture::putHost(*app, &host);
}

TEST_F(RailWindowTest, PaletteListsEntriesOnlyForAQueryAtMostEightVisibleOnes) {
  for (int i = 0; i < 12; ++i)
    FrameworkFixture::projSnap(*app).Repos.push_back(entry("/r/web" + std::to_string(i)));
  FrameworkFixture::projSnap(*app).Repos.push_back(entry("/r/other"));
  // Twelve "web" entries less these two leave ten matches, web2 to web11. The limit of eight cuts
  // web10 and web11, and with the two fixed commands the table has 10 rows.
  FrameworkFixture::projSnap(*app).Hidden = {"/r/web0", "/r/web1"};
  auto cmds = app->projectPaletteCommands("");
  ASSERT_EQ(cmds.size(), 2u) << "no query: Scan and Add only";
  EXPECT_EQ(cmds[0].label, L::ProjectsPaletteScan());
  EXPECT_EQ(cmds[1].label, L::ProjectsPaletteAdd());
  for (const auto& c : cmds) {
    EXPECT_EQ(c.group, paletteGroup::Repository);
    EXPECT_TRUE(c.run && c.reason.empty());
  }
  // The query is in capitals and the names are not, so this also checks that case is ignored.
  cmds = app->projectPaletteCommands("WEB");
  ASSERT_EQ(cmds.size(), 10u);
  EXPECT_EQ(cmds[2].label, "web2") << "hidden ones are left out, catalogue order";
  EXPECT_EQ(cmds[9].label, "web9");
  EXPECT_EQ(cmds[2].icon, PaletteIcon::Branch);
  cmds[2].run();
  ASSERT_TRUE(app->gitRepo);
  EXPECT_EQ(app->gitRepo->Root, "/r/web2");

  // Scan and Add keep places 0 and 1 when a query adds entries behind them.
  cmds[0].run();
  EXPECT_EQ(projects->calls, (std::vector<std::string>{"stale 300", "scan"}));

  // The window's palette lists them among its own commands.
  app->paletteQuery = "WEB";
  const auto table = app->paletteCommands();
  EXPECT_TRUE(std::any_of(table.begin(), table.end(),
                          [](const paletteCommand& c) { return c.label == "web3"; }));

  App bare;  // without a catalogue: nothing
  EXPECT_TRUE(bare.projectPaletteCommands("WEB").empty());
}

TEST_F(RailWindowTest, RowClickOpensRepositoryOrFlipsFolder) {
  FrameworkFixture::projSnap(*app).Repos = {entry("/Users/me/code/a"), entry("/Users/me/work/c")};
  FrameworkFixture::projSnap(*app).Version = 1;
  app->setProjectTree(true);
  app->prepareProjectRail();
  // Two repositories make five rows as a tree: one top folder, code/, a, work/ and c.
  ASSERT_EQ(app->projRows.size(), 5u);
  app->activateProjectRow(1);  // code/
  EXPECT_TRUE(app->projCollapsed.at("/Users/me/code/"));
  // The rows are built anew only by this call. With code/ collapsed its child a is gone, so c
  // moves from row 4 to row 3, the index used next.
  app->prepareProjectRail();
  EXPECT_EQ(app->projRows.size(), 4u);
  app->activateProjectRow(3);  // c
  ASSERT_TRUE(app->gitRepo);
  EXPECT_EQ(app->gitRepo->Root, "/Users/me/work/c");
  // The selection is also worked out while preparing, so it is read only after another call.
  app->prepareProjectRail();
  EXPECT_EQ(app->projSelected, 3);
}

}  // namespace
}  // namespace larkspire::views
