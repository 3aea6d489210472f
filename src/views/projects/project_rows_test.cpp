// The rail's rows without Qt: which entries a hidden list covers, the
// search, the recency order, the folder tree and its collapsed folders,
// and the rows the rail rebuilds from its snapshot.

#include <gtest/gtest.h>

#include "base/path.h"
#include "locales/catalog_gen.h"
#include "views/framework/fake_host.h"
#include "views/framework/fake_services.h"
#include "views/projects/projects_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

// Without a name the last path element is used, so "/src/a" is named "a". The parameters take
// branch before remote, while the struct is filled with remote before branch.
model::ProjectRepo pr(std::string path, std::string name = "", std::string branch = "",
                      std::string remote = "") {
  if (name.empty()) name = path.substr(path.rfind('/') + 1);
  return {std::move(path), std::move(name), std::move(remote), std::move(branch), {}};
}

std::vector<std::string> paths(const std::vector<model::ProjectRepo>& repos) {
  std::vector<std::string> out;
  for (const auto& r : repos) out.push_back(r.Path);
  return out;
}

// Each row as "name@depth", folders with a trailing "/".
std::vector<std::string> shape(const std::vector<projectRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows)
    out.push_back(r.Name + (r.Dir ? "/" : "") + "@" + std::to_string(r.Depth));
  return out;
}

// Covering is tested on cleaned paths and by whole elements, so "/src/a" hides "/src/a/b" but not
// "/src/ab". Letter case counts.
TEST(ProjectPaths, HiddenEntriesCoverThemselvesAndFoldersBelowByteForByte) {
  struct Case {
    const char* hidden;
    const char* path;
    bool hides;
  } cases[] = {
      {"/src/a", "/src/a", true},
      {"/src/a", "/src/a/b", true},
      {"/src/a", "/src/ab", false},
      {"/src/a/", "/src/a/./b/", true},  // cleaned on both sides
      {"/src/a", "/src/b/../a", true},
      // Letter case names another folder here.
      {"/SRC/A", "/src/a", false},
      {"/SRC/A", "/src/a/b", false},
      {"/src/App", "/src/app", false},
      {"/src/App", "/src/App", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.hidden) + " vs " + c.path);
    EXPECT_EQ(projectPathHidden(c.path, {c.hidden}), c.hides);
    // "/elsewhere" covers none of the paths, so the search has to go past it. A hidden path gives
    // the entry that hides it, any other its own cleaned form.
    EXPECT_EQ(projectHideKey(c.path, {"/elsewhere", c.hidden}),
              c.hides ? base::CleanPath(c.hidden) : base::CleanPath(c.path));
  }
  EXPECT_FALSE(projectPathsEqual("/src/App", "/src/app"));
  EXPECT_TRUE(projectPathsEqual("/src/App/", "/src/./App"));
}

// The entry "/src/a" takes itself and "/src/a/b" to the hidden side, and both sides keep the
// catalogue's order.
TEST(ProjectPaths, VisibleAndHiddenSplitTheEntriesInOrder) {
  const std::vector<model::ProjectRepo> repos = {pr("/src/a"), pr("/src/ab"), pr("/src/a/b"),
                                                 pr("/src/App")};
  EXPECT_EQ(paths(projectVisible(repos, {"/src/a"})),
            (std::vector<std::string>{"/src/ab", "/src/App"}));
  EXPECT_EQ(paths(projectHiddenOnly(repos, {"/src/a"})),
            (std::vector<std::string>{"/src/a", "/src/a/b"}));
  EXPECT_EQ(paths(projectVisible(repos, {})), paths(repos));
  EXPECT_TRUE(projectHiddenOnly(repos, {}).empty());
}

// The words of a query may sit in different fields: "code main" finds "code" in the path and
// "main" in the branch, and leaves out web2, whose branch is dev. "über" takes the lowering for
// text beyond ASCII.
TEST(ProjectMatch, EveryWordInNamePathRemoteOrBranch) {
  const std::vector<model::ProjectRepo> repos = {
      pr("/code/web", "web", "main", "git@host:team/web.git"),
      pr("/code/web2", "web", "dev", "https://host/team/web.git"),
      pr("/code/api", "API", "main", ""),
      pr("/work/Über", "Über", "", ""),
  };
  struct Case {
    const char* query;
    std::vector<std::string> want;
  } cases[] = {
      {"web main", {"/code/web"}},
      {"  WEB   Main ", {"/code/web"}},
      {"api", {"/code/api"}},
      {"team", {"/code/web", "/code/web2"}},
      {"code main", {"/code/web", "/code/api"}},
      {"über", {"/work/Über"}},
      {"", {"/code/web", "/code/web2", "/code/api", "/work/Über"}},
      {"nothing", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(paths(projectMatch(repos, c.query)), c.want) << c.query;
}

// "/r/charlie/" still finds its repository once cleaned, and "/r/gone" finds none and is passed
// over. The rest sort as "alpha", "app", "bravo", so App comes before Bravo.
TEST(ProjectOrderRecent, RecentFirstNewestFirstThenByNameIgnoringCase) {
  const std::vector<model::ProjectRepo> repos = {pr("/r/delta"), pr("/r/Bravo"), pr("/r/alpha"),
                                                 pr("/r/charlie"), pr("/r/App")};
  const std::vector<model::RecentRepo> recent = {
      {"/r/charlie/", "charlie", "", {}},
      {"/r/gone", "gone", "", {}},
      {"/r/delta", "", "", {}},
      {"/r/app", "app", "", {}}};  // another folder than /r/App
  EXPECT_EQ(paths(projectOrderRecent(repos, recent)),
            (std::vector<std::string>{"/r/charlie", "/r/delta", "/r/alpha", "/r/App", "/r/Bravo"}));
  EXPECT_EQ(paths(projectOrderRecent(repos, {})), paths(repos)) << "no recent: catalogue order";
}

// In the first case every path lies below "/Users/me/", so that folder heads the tree at depth 0
// and "/Users/" gets no row. "/top" and "/other" share only the root. An empty path and "." give
// no rows at all.
TEST(ProjectTree, FoldersFromTheDeepestSharedFolder) {
  struct Case {
    std::vector<std::string> paths;
    std::vector<std::string> want;
  } cases[] = {
      {{"/Users/me/code/a", "/Users/me/code/b", "/Users/me/work/c"},
       {"me/@0", "code/@1", "a@2", "b@2", "work/@1", "c@2"}},
      {{"/Users/me/code/a"}, {"code/@0", "a@1"}},
      // children ordered by their text ignoring case; a repository that
      // holds another is a row and a folder
      {{"/x/B", "/x/a", "/x/a/inner"}, {"x/@0", "a@1", "a/@1", "inner@2", "B@1"}},
      {{"/top", "/other"}, {"//@0", "other@1", "top@1"}},
      {{"", "."}, {}},
  };
  for (const auto& c : cases) {
    std::vector<model::ProjectRepo> repos;
    for (const auto& p : c.paths) repos.push_back(pr(p, p.empty() ? "x" : ""));
    auto rows = shape(flattenProjectTree(repos, {}));
    // the root folder prints as "/" + "/" in this shape
    EXPECT_EQ(rows, c.want) << c.paths.size();
  }
}

// With the folder open there are six rows: three folders and three repositories. Collapsing "code"
// takes away a and b but keeps its own row, and collapsing the head leaves one row.
TEST(ProjectTree, CollapsedFolderHidesItsRowsOnly) {
  const std::vector<model::ProjectRepo> repos = {pr("/Users/me/code/a"), pr("/Users/me/code/b"),
                                                 pr("/Users/me/work/c")};
  EXPECT_EQ(shape(flattenProjectTree(repos, {{"/Users/me/code/", true}})),
            (std::vector<std::string>{"me/@0", "code/@1", "work/@1", "c@2"}));
  EXPECT_EQ(shape(flattenProjectTree(repos, {{"/Users/me/code/", false}})).size(), 6u)
      << "a folder opened again stays in the map as false";
  EXPECT_EQ(shape(flattenProjectTree(repos, {{"/Users/me/", true}})),
            (std::vector<std::string>{"me/@0"}));
}

TEST(ProjectTree, FolderTooltipDropsTheTrailingSlash) {
  EXPECT_EQ(projectFolderTip("/Users/me/"), "/Users/me");
  EXPECT_EQ(projectFolderTip("/"), "/");
}

// Holds a part with four repositories, one of them hidden and one opened recently, for the tests
// of rebuilding and selection.
class RailRows : public ::testing::Test {
 protected:
  RailRows() {
    service::Services s;
    s.Projects = std::make_shared<FakeProjects>();
    app = newOnePart<ProjectsPart>(&host, registerProjects, config::Default(), s);
    model::ProjectSnapshot snap;
    snap.Version = 3;
    // Listed b before a, so a result in name order can't come from the catalogue's order by
    // chance.
    snap.Repos = {pr("/Users/me/code/b"), pr("/Users/me/code/a"), pr("/Users/me/work/c"),
                  pr("/Users/me/code/hid")};
    snap.Hidden = {"/Users/me/code/hid"};
    app->ApplyProjectSnapshot(snap);
    app->keepRecent({{"/Users/me/work/c", "c", "", {}}});
  }
  std::vector<std::string> names() {
    // The setters only change state, so the rows are rebuilt here before they are read.
    app->rebuildProjectRows();
    std::vector<std::string> out;
    for (const auto& r : app->projRows) out.push_back(r.Name);
    return out;
  }
  // Declared before app, which is given its address, so that it is destroyed after app.
  FakeHost host;
  std::unique_ptr<OnePart<ProjectsPart>> app;
};

// The flat list puts the recent c first and then a and b by name. The tree goes by folder text, so
// "code" and its rows come before "work".
TEST_F(RailRows, ListFollowsRecencyTreeIgnoresIt) {
  EXPECT_EQ(names(), (std::vector<std::string>{"c", "a", "b"}));
  app->setProjectTree(true);
  EXPECT_EQ(names(), (std::vector<std::string>{"me", "code", "a", "b", "work", "c"}));
}

TEST_F(RailRows, ListIgnoresCollapsedFoldersAndTheCollapsedRailIgnoresTreeMode) {
  // Written straight into the map, without toggleProjectDir. The key moves all the same, as the
  // map's size goes from 0 to 1.
  app->projCollapsed["/Users/me/code/"] = true;
  EXPECT_EQ(names(), (std::vector<std::string>{"c", "a", "b"}));
  app->setProjectTree(true);
  EXPECT_EQ(names(), (std::vector<std::string>{"me", "code", "work", "c"}));
  // Tree mode stays on here; the collapsed rail alone brings the flat list back.
  app->setProjRailCollapsed(true);
  EXPECT_EQ(names(), (std::vector<std::string>{"c", "a", "b"}));
}

// The filter picks which side is listed but leaves the counts alone: three visible and one hidden
// either way.
TEST_F(RailRows, HiddenFilterAndCounts) {
  EXPECT_EQ(app->projectRepoCounts(), (std::pair<int, int>{3, 1}));
  app->setProjectHiddenFilter(true);
  EXPECT_EQ(names(), (std::vector<std::string>{"hid"}));
  EXPECT_EQ(app->projCounts, (std::pair<int, int>{3, 1})) << "what the chips show";
  model::ProjectSnapshot none = app->projSnap();
  // The filter is still on while nothing is hidden any more, so there are no rows although four
  // repositories are visible.
  none.Hidden.clear();
  none.Version = 4;
  app->ApplyProjectSnapshot(none);
  EXPECT_TRUE(names().empty()) << "nothing hidden: no rows";
  EXPECT_EQ(app->projCounts, (std::pair<int, int>{4, 0}));
  EXPECT_EQ(app->projectEmptyText(), locales::ProjectsEmptyHidden());
  // A search takes precedence over the filter in choosing the empty text.
  app->setProjectQuery("zzz");
  EXPECT_EQ(app->projectEmptyText(), locales::ProjectsEmptySearch());
}

TEST_F(RailRows, RowsRebuildOnlyWhenTheirKeyMoves) {
  names();
  const uint64_t built = app->projRowsRevision;
  // Version 3, hidden filter off, tree off, an empty query and no folder entries.
  EXPECT_EQ(app->projListKey, "3|false|false||0");
  // The recents aren't part of the key, so c stays first although a is now the recent one.
  app->keepRecent({{"/Users/me/code/a", "a", "", {}}});
  EXPECT_EQ(names(), (std::vector<std::string>{"c", "a", "b"})) << "recency alone waits";
  EXPECT_EQ(app->projRowsRevision, built);
  model::ProjectSnapshot next = app->projSnap();
  next.Version = 9;
  const uint64_t taken = app->projSnapRevision();
  app->ApplyProjectSnapshot(next);
  EXPECT_GT(app->projSnapRevision(), taken) << "a snapshot moves what the rows compare";
  // The new snapshot forces the rebuild that also picks up the changed recents: a leads, then b
  // and c by name.
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_GT(app->projRowsRevision, built);
}

// The flat rows are c, a, b, so the open repository b is row 2.
TEST_F(RailRows, SelectionFollowsTheOpenRepositoryAndClampsWhenRowsShrink) {
  app->gitRepo = model::Repo{};
  // The trailing slash is cleaned away before the comparison with the row's path.
  app->gitRepo->ID = app->gitRepo->Root = "/Users/me/code/b/";
  app->rebuildProjectRows();
  app->syncRailSelection();
  EXPECT_EQ(app->projSelected, 2);
  // The rows haven't changed, but the remembered row was for another ID and root, so the search
  // runs again and finds nothing.
  app->gitRepo->ID = app->gitRepo->Root = "/Users/me/code/B";
  app->syncRailSelection();
  EXPECT_EQ(app->projSelected, -1) << "another folder by its letter case";
  // Only "/Users/me/work/c" matches the query, so index 2 lies past the end and the rebuild resets
  // it to -1.
  app->projSelected = 2;
  app->setProjectQuery("work");
  app->rebuildProjectRows();
  EXPECT_EQ(app->projSelected, -1);
  // With no repository open the selection is cleared before the remembered row is looked at.
  app->gitRepo.reset();
  app->syncRailSelection();
  EXPECT_EQ(app->projSelected, -1);
}

}  // namespace
}  // namespace larkspire::views
