// The workspace page's rules on the feature alone, without Qt, over a small
// in-test workspace service that answers fixed records: the repository set,
// the filter and sort, staleness on a fake clock, the loads (the newest
// wins), tab changes that cancel, the day labels in a fixed zone, a code
// match's jump, the bulk selection under a filter, a cancelled run that
// still reports, and the copied sync summary.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <tuple>

#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "views/files/requests.h"
#include "views/framework/framework_fixture.h"
#include "views/session/part_fixture.h"
#include "views/workspace/confirms.h"
#include "views/workspace/workspace_fixture.h"
#include "views/workspace/workspace_part.h"

// The records are built with designated initialisers naming only what a case needs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::views {
namespace {

namespace L = locales;
using model::WorkspaceRepo;

using Fixture = WorkspaceOn<PartWindow<WorkspacePart, registerWorkspace>>;

// ---- the repository set -------------------------------------------------------------

TEST(WorkspaceSet, OpenThenRecentThenVisibleCatalogueByteForByte) {
  Fixture f;
  auto& a = *f.app;
  model::Repo open;
  open.ID = open.Root = "/src/App";
  a.gitRepo = open;
  a.keepRecent({{"/src/App/", "App", "", {}},    // the open one again
                {"  /src/app ", "app", "", {}},  // another folder: case counts
                {"", "", "", {}},
                {"/w/./b", "b", "", {}}});
  FrameworkFixture::projSnap(a).Repos = {{.Path = "/w/b"}, {.Path = "/h/x"}, {.Path = "/w/c"}};
  FrameworkFixture::projSnap(a).Hidden = {"/h"};
  EXPECT_EQ(a.workspaceCatalogPaths(),
            (std::vector<std::string>{"/src/App", "/src/app", "/w/./b", "/w/c"}));
}

TEST(WorkspaceSet, ThirtyPlacesFilledInOrder) {
  Fixture f;
  auto& a = *f.app;
  for (int i = 0; i < 20; ++i)
    FrameworkFixture::recent(a).push_back({"/r/" + std::to_string(i), "", "", {}});
  for (int i = 0; i < 1000; ++i)
    FrameworkFixture::projSnap(a).Repos.push_back({.Path = "/c/" + std::to_string(i)});
  const auto set = a.workspaceCatalogPaths();
  ASSERT_EQ(set.size(), 30u);
  EXPECT_EQ(set[19], "/r/19");
  EXPECT_EQ(set[20], "/c/0");
  EXPECT_EQ(set[29], "/c/9");
}

// ---- filter and sort ----------------------------------------------------------------

TEST(WorkspaceRows, FilterKeepsRowsHoldingEveryWord) {
  const std::vector<WorkspaceRepo> rows = {repo("/src/api", "feature/Login"), repo("/src/web"),
                                           repo("/lib/core", "api-fix")};
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {"/src/api", "/src/web", "/lib/core"}},
      {"   ", {"/src/api", "/src/web", "/lib/core"}},
      {"API", {"/src/api", "/lib/core"}},
      {"src login", {"/src/api"}},
      {"src  fix", {}},
      {"main\nweb", {"/src/web"}},
  };
  for (const auto& [q, want] : cases) EXPECT_EQ(paths(workspaceFilter(rows, q)), want) << q;
}

TEST(WorkspaceRows, SortModes) {
  auto r1 = repo("/a/beta", "main", 300);
  r1.Staged = 3;
  r1.Untracked = 2;
  auto r2 = repo("/a/Alpha", "main", 100);
  r2.Dirty = 4;
  auto r3 = repo("/b/alpha", "main", 300);
  auto r4 = repo("/a/zed");  // no commit: zero time, last in Recent
  r4.Dirty = 5;
  const std::vector<WorkspaceRepo> rows = {r4, r1, r2, r3};
  EXPECT_EQ(paths(workspaceSortRows(rows, 0)),
            (std::vector<std::string>{"/b/alpha", "/a/beta", "/a/Alpha", "/a/zed"}));
  EXPECT_EQ(paths(workspaceSortRows(rows, 1)),
            (std::vector<std::string>{"/a/Alpha", "/b/alpha", "/a/beta", "/a/zed"}));
  // 3 staged + 2 untracked (5) ties with 5 changed and goes by name; 4 after.
  EXPECT_EQ(paths(workspaceSortRows(rows, 2)),
            (std::vector<std::string>{"/a/beta", "/a/zed", "/a/Alpha", "/b/alpha"}));
  EXPECT_EQ(paths(workspaceSortRows(rows, 7)), paths(workspaceSortRows(rows, 0)));
}

TEST(WorkspaceRows, ChipsLabelsAndErrorTexts) {
  auto r = repo("/a/x");
  r.Staged = 1;
  r.Untracked = 2;
  EXPECT_EQ(workspaceCountLabels(r),
            (std::vector<workspaceCountChip>{{L::WorkspaceStaged("1"), 0},
                                             {L::WorkspaceUntracked("2"), 2}}));
  EXPECT_EQ(workspaceOperationLabel("rebase"), "Rebase in progress");
  EXPECT_EQ(workspaceOperationLabel("cherry-pick"), "Cherry-pick in progress");
  EXPECT_EQ(workspaceOperationLabel(""), "");
  EXPECT_EQ(workspaceOperationLabel("Merge"), "");
  EXPECT_EQ(workspaceErrorText("git_timeout"), "This repository took too long to read.");
  EXPECT_EQ(workspaceErrorText("git_not_repo"), "This folder is not a Git working tree.");
  EXPECT_EQ(workspaceErrorText(" "), "");
  EXPECT_EQ(workspaceErrorText("no_such_code"), "Something went wrong.");
}

// ---- loads, staleness, tabs ------------------------------------------------------------

TEST(WorkspaceOverview, LoadStoresRowsAndTheFailureKeepsThem) {
  Fixture f;
  auto& a = *f.app;
  a.keepRecent({{"/r/a", "", "", {}}, {"/r/b", "", "", {}}});
  f.ws->rows = {repo("/r/a"), repo("/r/b")};
  a.prepareWorkspacePage();  // the Overview tab loads on its first draw
  EXPECT_TRUE(a.workspaceLoading());
  f.host.Drain();
  ASSERT_EQ(f.ws->calls().size(), 1u);
  EXPECT_EQ(f.ws->calls()[0].paths, (std::vector<std::string>{"/r/a", "/r/b"}));
  EXPECT_EQ(f.ws->calls()[0].limit, 30);
  EXPECT_EQ(a.workspaceRows.size(), 2u);
  EXPECT_TRUE(a.workspaceLoaded);
  EXPECT_EQ(a.workspaceAt, f.now);
  a.prepareWorkspacePage();  // loaded: no second load
  EXPECT_EQ(f.ws->calls().size(), 1u);

  f.ws->overviewErr = apperr::New("git_missing", "git.workspace", "no git");
  a.refreshWorkspaceOverview();
  f.host.Drain();
  EXPECT_EQ(a.workspaceErr, errorText(f.ws->overviewErr));
  EXPECT_EQ(a.workspaceRows.size(), 2u);
}

TEST(WorkspaceOverview, StaleAfterFiveMinutesOrAnotherSet) {
  Fixture f;
  auto& a = *f.app;
  a.keepRecent({{"/r/a", "", "", {}}});
  EXPECT_FALSE(a.workspaceIsStale());  // never loaded
  a.loadWorkspaceOverview();
  f.host.Drain();
  EXPECT_FALSE(a.workspaceIsStale());
  f.now = f.now.Add(std::chrono::seconds(300));
  EXPECT_FALSE(a.workspaceIsStale());
  f.now = f.now.Add(std::chrono::seconds(1));
  EXPECT_TRUE(a.workspaceIsStale());
  f.now = a.workspaceAt;
  FrameworkFixture::recent(a).push_back({"/r/b", "", "", {}});
  EXPECT_TRUE(a.workspaceIsStale());
  EXPECT_EQ(f.ws->calls().size(), 1u);  // staleness never loads
}

TEST(WorkspaceTabs, SwitchingCancelsTheOtherLoadsAndReloadsOnReturn) {
  Fixture f(FakeHost::Run::Threads);
  auto& a = *f.app;
  a.keepRecent({{"/r/a", "", "", {}}});
  f.ws->block = true;
  a.prepareWorkspacePage();
  ASSERT_TRUE(a.workspaceCancel);
  a.onWorkspaceTabChange(1);  // cancels the overview, starts the activity
  EXPECT_FALSE(a.workspaceCancel);
  ASSERT_TRUE(a.workspaceActivityCancel);
  a.onWorkspaceTabChange(2);  // cancels the activity, starts nothing
  EXPECT_FALSE(a.workspaceActivityCancel);
  f.host.Drain();
  EXPECT_FALSE(a.workspaceLoaded);  // cancelled loads leave the flags clear
  EXPECT_FALSE(a.workspaceActivityLoaded);
  EXPECT_FALSE(a.workspaceLoading());
  EXPECT_TRUE(a.workspaceErr.empty());
  f.ws->block = false;
  a.onWorkspaceTabChange(0);
  f.host.Drain();
  EXPECT_TRUE(a.workspaceLoaded);
  std::vector<std::string> ops;
  for (const auto& c : f.ws->calls()) ops.push_back(c.op);
  std::ranges::sort(ops);  // the first two ran on threads of their own
  EXPECT_EQ(ops, (std::vector<std::string>{"activity", "overview", "overview"}));
}

// ---- activity ---------------------------------------------------------------------------

TEST(WorkspaceActivity, EachEditReloadsAndOnlyTheLastResultShows) {
  Fixture f;
  auto& a = *f.app;
  a.keepRecent({{"/r/a", "", "", {}}});
  f.ws->activity = [](std::string_view q) {
    model::WorkspaceActivity out;
    out.Commits.push_back({.RepoPath = "/r/a", .Hash = std::string(q)});
    return out;
  };
  std::string typed;
  for (char c : std::string("fix x")) {
    typed.push_back(c);
    a.setWorkspaceActivityQuery(typed);
  }
  EXPECT_EQ(f.ws->calls().size(), 5u);
  EXPECT_EQ(f.ws->calls().back().query, "fix x");
  EXPECT_EQ(f.ws->calls().back().limit, 300);
  f.host.Drain();
  ASSERT_EQ(a.workspaceActivity.Commits.size(), 1u);
  EXPECT_EQ(a.workspaceActivity.Commits[0].Hash, "fix x");
  EXPECT_FALSE(a.workspaceActivityLoading());

  a.setWorkspaceActivityQuery("  ");
  a.clearWorkspaceActivityQuery();  // blank: nothing to clear
  EXPECT_EQ(f.ws->calls().size(), 6u);
  a.workspaceActivityQuery = " x ";
  a.clearWorkspaceActivityQuery();
  EXPECT_EQ(a.workspaceActivityQuery, "");
  EXPECT_EQ(f.ws->calls().size(), 7u);
}

int32_t plusEight(const base::Time&) {
  return 8 * 3600;
}

TEST(WorkspaceActivity, DayLabelsInAFixedZone) {
  // 2026-03-10 09:00 at +08:00.
  const base::Time now = base::Time::FromUnix(1'773'104'400, 0);
  const auto at = [&](int64_t secondsBefore) {
    return base::Time::FromUnix(now.Unix() - secondsBefore, 0);
  };
  const std::vector<std::pair<base::Time, std::string>> cases = {
      {at(9 * 3600 - 60), "Today"},        // 00:01 local today
      {at(9 * 3600 + 60), "Yesterday"},    // 23:59 local the day before
      {at(33 * 3600 - 60), "Yesterday"},   // 00:01 local the day before
      {at(33 * 3600 + 60), "2026-03-08"},  // 23:59 two days before
      {base::Time::FromUnix(0, 0), "1970-01-01"},
      {base::Time(), "—"},
  };
  for (const auto& [t, want] : cases) {
    EXPECT_EQ(workspaceActivityDayLabel(t, now, plusEight), want) << t.Unix();
  }
  std::vector<model::WorkspaceActivityCommit> commits;
  for (int64_t s : {60, 3600, 9 * 3600 + 60, 40 * 3600}) commits.push_back({.Time = at(s)});
  const auto days = workspaceActivityDays(commits, now, plusEight);
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0].Label, "Today");
  EXPECT_EQ(days[0].Commits.size(), 2u);
  EXPECT_EQ(days[2].Label, "2026-03-08");
}

TEST(WorkspaceActivity, RefChipsAndFailedTip) {
  EXPECT_EQ(workspaceActivityRefChips({"HEAD", " main ", "", "origin/main", "tag: v1"}),
            (std::vector<std::string>{"main", "origin/main"}));
  EXPECT_EQ(workspaceActivityFailedTip({{"/a/x", "x", "not_found"}, {"/a/y", "y", "git_timeout"}}),
            "x: That item no longer exists.\ny: This repository took too long to read.");
  EXPECT_EQ(L::WorkspaceActivityReposFailed(2), "2 repositories could not be read");
}

// ---- jumps -------------------------------------------------------------------------------

TEST(WorkspaceJumps, CodeMatchOpensItsFileAgainstTheSearchedFolder) {
  const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> cases = {
      {"/r", "/r", "src/a.go"},         {"/r", "/r/./", "src/a.go"},
      {"/r", "/r/sub", "sub/src/a.go"}, {"/r", "/R/sub", std::nullopt},
      {"/r", "/rx/sub", std::nullopt},  {"/", "/r", "r/src/a.go"},
      {"", "/r", std::nullopt},
  };
  for (const auto& [root, folder, want] : cases) {
    EXPECT_EQ(workspaceFileUnder(root, folder, "src/a.go"), want) << root << " " << folder;
  }

  Fixture f;
  auto& a = *f.app;
  std::vector<std::pair<std::string, int64_t>> opened;
  a.requests.handle<files::OpenAt>(
      [&](const files::OpenAt& args) { opened.emplace_back(args.path, args.line); });
  a.openWorkspaceCodeMatch({.RepoPath = "/repo/sub", .File = "a.txt", .Line = 7});
  ASSERT_TRUE(a.pendingCodeMatch);
  EXPECT_TRUE(opened.empty());
  a.applyPendingCodeMatch("/elsewhere");
  EXPECT_TRUE(a.pendingCodeMatch);
  a.applyPendingCodeMatch("/repo");  // opened at its top folder
  EXPECT_FALSE(a.pendingCodeMatch);
  EXPECT_EQ(opened, (std::vector<std::pair<std::string, int64_t>>{{"sub/a.txt", 7}}));

  // The open repository: at once, and an older pending jump is dropped.
  model::Repo open;
  open.ID = open.Root = "/repo";
  a.gitRepo = open;
  a.pendingCodeMatch = workspaceCodeTarget{"/x", "y", 1, f.now};
  a.openWorkspaceCodeMatch({.RepoPath = "/repo/", .File = "b.txt", .Line = 2});
  EXPECT_FALSE(a.pendingCodeMatch);
  EXPECT_EQ(opened.back(), (std::pair<std::string, int64_t>{"b.txt", 2}));
}

// ---- code search --------------------------------------------------------------------------

TEST(WorkspaceCode, ShortQueryRefusedAndANewerSearchWins) {
  Fixture f;
  auto& a = *f.app;
  a.keepRecent({{"/r/a", "", "", {}}});
  a.workspaceCodeQuery = " x ";
  a.startWorkspaceCodeSearch();
  EXPECT_FALSE(a.workspaceCodeSearched);
  EXPECT_TRUE(f.ws->calls().empty());
  EXPECT_TRUE(workspaceCodeQueryReady("中文"));
  EXPECT_FALSE(workspaceCodeQueryReady("中"));

  f.ws->code.Matches = {{.RepoPath = "/r/a", .File = "f", .Line = 1}};
  a.workspaceCodeQuery = "first";
  a.startWorkspaceCodeSearch();
  f.ws->code.Matches.push_back({.RepoPath = "/r/a", .File = "g", .Line = 2});
  a.workspaceCodeQuery = "second";
  a.workspaceCodePath = " src/ ";
  a.startWorkspaceCodeSearch();
  f.host.Drain();
  EXPECT_EQ(f.ws->calls().back().query, "second|src/");
  EXPECT_EQ(a.workspaceCode.Matches.size(), 2u);
  EXPECT_FALSE(a.workspaceCodeLoading());
  EXPECT_TRUE(a.workspaceCodeSearched);
}

TEST(WorkspaceCode, GroupsMergeNeighboursOnly) {
  const std::vector<model::WorkspaceCodeMatch> m = {
      {.RepoPath = "/a", .RepoName = "a", .File = "x", .Line = 1},
      {.RepoPath = "/a", .RepoName = "a", .File = "x", .Line = 2},
      {.RepoPath = "/a", .RepoName = "a", .File = "y", .Line = 1},
      {.RepoPath = "/b", .RepoName = "b", .AvatarSeed = "seed", .File = "x", .Line = 1},
      {.RepoPath = "/a", .RepoName = "a", .File = "x", .Line = 9},
  };
  const auto g = workspaceCodeGroups(m);
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].Files.size(), 2u);
  EXPECT_EQ(g[0].matchCount(), 3u);
  EXPECT_EQ(g[0].AvatarSeed, "a");
  EXPECT_EQ(g[1].AvatarSeed, "seed");
  EXPECT_EQ(g[2].matchCount(), 1u);
}

// ---- bulk sync ----------------------------------------------------------------------------

TEST(WorkspaceBulk, SelectAllActsOnVisibleRowsAndFetchTakesEveryTicked) {
  Fixture f;
  auto& a = *f.app;
  a.workspaceRows = {repo("/w/api"), repo("/w/web"), repo("/w/docs"), repo("/w/cli"),
                     repo("/w/app")};
  EXPECT_EQ(a.workspaceBulkCount(), 0);
  EXPECT_EQ(L::WorkspaceBulkSelectedCount(0), "No repositories selected");
  a.setBulkSelected("/w/api", true);
  a.setBulkSelected("/w/docs", true);
  a.workspaceQuery = "w/ap";  // hides docs
  auto visible = a.workspaceVisibleRows();
  EXPECT_EQ(paths(visible), (std::vector<std::string>{"/w/api", "/w/app"}));
  EXPECT_EQ(a.workspaceBulkCount(), 2);
  EXPECT_FALSE(a.workspaceBulkAllTicked(visible));

  a.setWorkspaceBulkAll(visible, true);
  EXPECT_TRUE(a.workspaceBulkAllTicked(visible));
  EXPECT_EQ(a.workspaceBulkCount(), 3);
  a.setWorkspaceBulkAll(visible, false);
  EXPECT_EQ(a.workspaceBulkCount(), 1);  // docs, hidden, stays ticked
  a.setBulkSelected("/w/api", true);

  f.ws->rows = a.workspaceRows;  // what the reload after the run reads
  f.ws->bulk.Report = {.Op = "fetch", .Total = 2, .OK = 2};
  f.ws->bulk.Report.Results = {{.Path = "/w/api", .OK = true}, {.Path = "/w/docs", .OK = true}};
  a.startWorkspaceBulk("fetch");
  EXPECT_TRUE(a.bulkSyncBusy());
  EXPECT_FALSE(a.confirmOpen());
  f.host.Drain();
  ASSERT_FALSE(f.ws->calls().empty());
  const auto calls = f.ws->calls();
  EXPECT_EQ(calls[0].op, "bulk");
  EXPECT_EQ(calls[0].paths, (std::vector<std::string>{"/w/api", "/w/docs"}));
  EXPECT_FALSE(a.bulkSyncBusy());
  EXPECT_TRUE(a.bulkSyncOpen);
  EXPECT_EQ(calls.back().op, "overview");  // the overview reloads after the run
  EXPECT_EQ(a.workspaceBulkCount(), 2);    // a run never clears the selection
}

TEST(WorkspaceBulk, PullAsksFirstAndCompletionsFollowTheRules) {
  Fixture f;
  auto& a = *f.app;
  a.workspaceRows = {repo("/w/api")};
  a.setBulkSelected("/w/api", true);
  a.startWorkspaceBulk("pull");
  EXPECT_TRUE(a.confirmOpen());
  const auto* asked = a.confirming<workspace::ConfirmWorkspaceBulkPull>();
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->paths, (std::vector<std::string>{"/w/api"}));
  EXPECT_TRUE(a.bulkSyncPending.empty()) << "nothing runs before the answer";
  EXPECT_EQ(L::WorkspaceBulkPullMessage(1),
            "Pull 1 repository with fast-forward only? Repositories that cannot fast-forward "
            "stay untouched.");
  a.confirmCancel();
  EXPECT_TRUE(f.ws->calls().empty());

  // A cancelled run: no banner, the dialog with the partial report.
  f.ws->bulk.Report = {.Op = "pull", .Total = 1, .Skipped = 1, .Cancelled = true};
  f.ws->bulk.Report.Results = {{.Path = "/w/api", .Skipped = true, .Reason = "cancelled"}};
  f.ws->bulk.Err = apperr::New(apperr::codes::Cancelled, "git.bulk-sync", "cancelled");
  a.startWorkspaceBulk("pull");
  a.confirmAccept();
  f.host.Drain();
  EXPECT_EQ(f.ws->calls()[0].query, "pull");
  EXPECT_TRUE(a.errorMsg().empty());
  EXPECT_TRUE(a.bulkSyncOpen);

  // No Git: the banner, no dialog.
  a.bulkSyncOpen = false;
  f.ws->bulk = {{.Op = "fetch"}, apperr::New("git_missing", "git.bulk-sync", "no git")};
  a.runWorkspaceBulk("fetch", {"/w/api"});
  f.host.Drain();
  EXPECT_FALSE(a.errorMsg().empty());
  EXPECT_FALSE(a.bulkSyncOpen);
  EXPECT_FALSE(a.bulkSyncReport);
}

TEST(WorkspaceBulk, CancelStopsTheRunWhichStillReportsWhatItDid) {
  Fixture f(FakeHost::Run::Threads);
  auto& a = *f.app;
  f.ws->block = true;
  f.ws->bulk.Report = {.Op = "fetch", .Total = 2, .OK = 1, .Skipped = 1, .Cancelled = true};
  a.runWorkspaceBulk("fetch", {"/w/api", "/w/web"});
  ASSERT_TRUE(a.bulkSyncBusy());
  EXPECT_EQ(a.bulkSyncPending.size(), 2u);
  a.cancelWorkspaceBulk();
  f.host.Drain();
  EXPECT_FALSE(a.bulkSyncBusy());
  EXPECT_TRUE(a.bulkSyncPending.empty());
  EXPECT_TRUE(a.errorMsg().empty()) << "a cancel is no failure";
  ASSERT_TRUE(a.bulkSyncReport);
  EXPECT_TRUE(a.bulkSyncReport->Cancelled);
  EXPECT_TRUE(a.bulkSyncOpen);
}

TEST(WorkspaceBulk, SummaryTextAndRowDetails) {
  model::BulkSyncReport one{.Op = "fetch", .Total = 1, .OK = 1};
  one.Results = {{.Path = "/w/api", .Name = "api", .OK = true, .Behind = 2}};
  EXPECT_EQ(workspaceBulkSummaryText(one),
            "Fetch: 1 ok · 0 skipped · 0 failed\n\nSucceeded\napi\t/w/api\t+0/-2");

  model::BulkSyncReport mixed{
      .Op = "pull", .Total = 4, .OK = 0, .Skipped = 2, .Failed = 2, .Cancelled = true};
  mixed.Results = {
      {.Path = "/d", .Name = "d", .Skipped = true, .Reason = "dirty"},
      {.Path = "/e",
       .Name = "e",
       .Reason = "diverged",
       .Message = "fatal: Not possible",
       .Ahead = 2,
       .Behind = 3,
       .Error = "git_rejected"},
      {.Path = "/f", .Name = "f", .Skipped = true, .Reason = "cancelled", .Error = "cancelled"},
      {.Path = "/g",
       .Name = "g",
       .Message = "fatal: could not read https://bob:s3cret@host/r.git\nsecond line",
       .Error = "git_auth"},
  };
  EXPECT_EQ(workspaceBulkRowDetail(mixed.Results[0]), "Uncommitted changes");
  EXPECT_EQ(workspaceBulkRowDetail(mixed.Results[1]),
            "Diverged from upstream · " + workspaceErrorText("git_rejected"));
  EXPECT_EQ(workspaceBulkRowDetail(mixed.Results[2]), "Cancelled before it ran");
  const std::string text = workspaceBulkSummaryText(mixed);
  EXPECT_TRUE(text.starts_with("Pull: 0 ok · 2 skipped · 2 failed\n" +
                               L::WorkspaceBulkResultCancelled() + "\n\nSkipped\nd\t/d\t"))
      << text;
  EXPECT_NE(text.find("\t+2/-3\tfatal: Not possible"), std::string::npos);
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  EXPECT_EQ(text.find("second line"), std::string::npos);
  EXPECT_FALSE(text.ends_with("\n"));
}

// A skip names every entry in the way: all of them are copied, each as it
// is, while Git's message of a failure is still its first line.
TEST(WorkspaceBulk, SkipMessageKeepsEveryName) {
  const std::string longName = "cache/" + std::string(250, 'n');
  model::BulkSyncReport rep{.Op = "pull", .Total = 2, .Skipped = 1, .Failed = 1};
  const std::string note =
      "pull would overwrite untracked files: cache/a\nb.bin, " + longName + ", cache/z.bin";
  rep.Results = {
      {.Path = "/w/s", .Name = "s", .Skipped = true, .Reason = "dirty", .Message = note},
      {.Path = "/w/f", .Name = "f", .Message = "fatal: first\nsecond", .Error = "git"},
  };
  EXPECT_EQ(workspaceBulkResultMessage(rep.Results[0]), note);
  EXPECT_EQ(workspaceBulkResultMessage(rep.Results[1]), "fatal: first");
  const std::string text = workspaceBulkSummaryText(rep);
  EXPECT_NE(text.find("s\t/w/s\tUncommitted changes\t" + note + "\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("second"), std::string::npos) << text;
}

TEST(WorkspaceBulk, MessageCutsAtACharacterWithinTwoHundredBytes) {
  const std::string ascii(300, 'a');
  EXPECT_EQ(workspaceBulkMessage(ascii), std::string(200, 'a') + "…");
  // 199 bytes, then a three-byte character that would cross the limit.
  const std::string wide = std::string(199, 'b') + "中" + "tail";
  EXPECT_EQ(workspaceBulkMessage(wide), std::string(199, 'b') + "…");
  EXPECT_EQ(workspaceBulkMessage("  one\r\ntwo"), "one");
  EXPECT_EQ(workspaceBulkMessage("see https://u:p@h/x"), "see https://***@h/x");
  EXPECT_EQ(workspaceBulkMessage(""), "");
}

}  // namespace
}  // namespace larkspire::views
