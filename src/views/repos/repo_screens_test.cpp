/*
 * Checks the decisions behind the strip, its menu and the workbench page by setting fields on a
 * part built over a fake host and comparing what the functions return. Two of the tests run
 * through a table of cases and trace the case's name or path on failure. Expected labels come from
 * the same catalogue calls the code uses, so rewording the catalogue does not break them.
 */
#include "views/repos/repo_screens.h"

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/framework/fake_host.h"
#include "views/repos/repos_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

model::Repo repo(std::string id, std::string root) {
  model::Repo r;
  r.ID = std::move(id);
  r.Root = std::move(root);
  return r;
}

std::vector<std::string> labels(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.label);
  return out;
}

TEST(RepoTabMenu, OffersEachItemOnlyWhereItCanAct) {
  const std::string inNew = L::WorkbenchOpenInNewWindow(), close = L::WorkbenchCloseTab(),
                    others = L::WorkbenchCloseOtherTabs(), right = L::WorkbenchCloseTabsToRight();
  const std::vector<std::string> three = {"/r/a", "/r/b", "/r/c"};
  struct Case {
    const char* name;
    bool windows;
    std::vector<std::string> tabs;
    std::string path;
    std::vector<std::string> want;
  } cases[] = {
      {"first of three", true, three, "/r/a", {inNew, close, others, right}},
      {"middle of three", true, three, "/r/b", {inNew, close, others, right}},
      {"last of three", true, three, "/r/c", {inNew, close, others}},
      {"the only tab", true, {"/r/a"}, "/r/a", {inNew, close}},
      {"a host without windows", false, three, "/r/a", {close, others, right}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindowHost windowHost;
    FakeHost plainHost;
    // The hosts are declared before the part, so they are destroyed after it. Passing the plain
    // host is what removes the new-window entry.
    auto app = newOnePart(c.windows ? static_cast<Host*>(&windowHost) : &plainHost, registerRepos);
    app->openRepoTabs = c.tabs;
    // Whole lists are compared, so the order of the entries is checked along with their presence.
    EXPECT_EQ(labels(repoTabMenu(*app, c.path)), c.want);
  }
}

TEST(RepoTabMenu, ItemsActOnTheirRow) {
  FakeWindowHost host;
  auto app = newOnePart(&host, registerRepos);
  app->openRepoTabs = {"/r/a", "/r/b", "/r/c"};
  app->gitRepo = repo("/r/a", "/r/a");
  auto items = repoTabMenu(*app, "/r/b");
  // The indexes rest on this host opening windows: without that, Close tab would be item 0.
  items[0].run();  // Open in New Window
  EXPECT_EQ(host.repoWindows, std::vector<std::string>{"/r/b"});
  items[1].run();  // Close tab: not the shown one, so nothing else moves
  EXPECT_EQ(app->openRepoTabs, (std::vector<std::string>{"/r/a", "/r/c"}));
  EXPECT_EQ(app->gitRepo->Root, "/r/a");
}

TEST(RepoTabCurrent, MatchesTheShownIDOrRootAfterCleaningByteForByte) {
  struct Case {
    const char* path;
    bool want;
  } cases[] = {
      {"/home/ada/src/Lark", true},   // the ID exactly
      {"/home/ada/src/Lark/", true},  // trailing slash
      {"/home/ada/src/lark", false},  // another folder on a case-sensitive file system
      {"/SRV/REAL/LARK", false},      {"/home/ada/src/./Lark", true},
      {"/srv/real/lark", true},  // the resolved root
      {"/home/ada/src/lark2", false}, {"", false},
  };
  FakeHost host;
  auto app = newOnePart(&host, registerRepos);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The previous case left a repository set, so it is cleared first to check that the same path
    // is not current while nothing is shown.
    app->gitRepo.reset();
    EXPECT_FALSE(repoTabCurrent(*app, c.path)) << "nothing is shown";
    app->gitRepo = repo("/home/ada/src/Lark", "/srv/real/lark");
    EXPECT_EQ(repoTabCurrent(*app, c.path), c.want);
  }
}

TEST(WorkbenchBody, SpinnerUntilTheRecentListLoadedThenWelcomeUntilARepositoryShows) {
  FakeHost host;
  auto app = newOnePart(&host, registerRepos);
  EXPECT_EQ(workbenchBody(*app), WorkbenchBody::Loading);
  app->gitRecentLoaded = true;
  EXPECT_EQ(workbenchBody(*app), WorkbenchBody::Welcome);
  // An ID alone does not count as a shown repository; the page stays as it was until a root is
  // there too.
  app->gitRepo = repo("/r/a", "");
  EXPECT_EQ(workbenchBody(*app), WorkbenchBody::Welcome) << "no root: nothing is shown";
  app->gitRepo = repo("/r/a", "/r/a");
  EXPECT_EQ(workbenchBody(*app), WorkbenchBody::Repository);
}

TEST(RepoTabsSummary, NamesTheShownRepositoryAndCountsTheTabs) {
  FakeHost host;
  auto app = newOnePart(&host, registerRepos);
  app->openRepoTabs = {"/r/a", "/srv/app/", "/r/c"};
  EXPECT_EQ(repoTabsSummary(*app), L::WorkbenchRepoTabsSummary(L::WorkbenchNoRepo(), "3"));
  // The label drops the trailing slash, /srv/app/ becoming app, and the count stays at 3 whichever
  // repository is shown.
  app->gitRepo = repo("/srv/app/", "/srv/app/");
  EXPECT_EQ(repoTabsSummary(*app), L::WorkbenchRepoTabsSummary("app", "3"));
}

}  // namespace
}  // namespace larkspire::views
