// The overview and the activity over real repositories: which paths are
// read, what each repository's row holds in each state, the codes of
// folders that cannot be read, and how the activity filters, sorts and caps.

#include "service/workspace/workspace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/path.h"
#include "base/strings.h"
#include "git/runner.h"
#include "service/git.h"
#include "service/workspace/workspace_fixture.h"
#include "testing/matchers.h"
#include "testing/test_helpers.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::service {
namespace {

using larkspire::testing::HasCode;
using larkspire::testing::IsOk;
using larkspire::testing::TempDir;
using larkspire::testing::TempRepo;
using Paths = std::vector<std::string>;

using larkspire::testing::bg;

// Hands the path back so that a file can be made and named in one statement. The temporary stream
// is closed when its statement ends, so the text is on disk before the return.
std::string write(const std::string& path, std::string_view text) {
  std::ofstream(path) << text;
  return path;
}

// Exercises the cleaning alone: the paths need not exist, since no folder is looked up here.
TEST(WorkspacePathsTest, CleansTrimsAndKeepsTheFirstOfEachPath) {
  Paths many;
  // 45 paths, more than the 30 that the list may hold, so that each limit outside the range can be
  // seen to fall back to 30.
  for (int i = 0; i < 45; ++i) many.push_back("/r/" + std::to_string(i));
  const Paths first30(many.begin(), many.begin() + 30);
  struct Case {
    const char* name;
    Paths in;
    int64_t limit;
    Paths want;
  };
  // The first case spells /a/x in four ways, with blank entries between them, and one survives. In
  // "limit 2" the repeated /a takes no place: repeats are dropped before the limit counts, so /b
  // still fits.
  const Case cases[] = {
      {"blanks, separators and dots",
       {" /a/x ", "", "  ", "/a//x/", "/a/./x", "/a/y/../x"},
       0,
       {"/a/x"}},
      {"letter case is a different folder",
       {"/src/App", "/src/app", "/SRC/App/"},
       0,
       {"/src/App", "/src/app", "/SRC/App"}},
      {"input order", {"/b", "/a", "/b/"}, 0, {"/b", "/a"}},
      {"limit 30 of 45", many, 30, first30},
      {"limit 0 is 30", many, 0, first30},
      {"limit 500 is 30", many, 500, first30},
      {"limit -1 is 30", many, -1, first30},
      {"limit 2", {"/a", "/a", "/b", "/c"}, 2, {"/a", "/b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(workspacePaths(c.in, c.limit), c.want) << c.name;
}

// One repository in each state the overview tells apart, read in one call.
TEST(WorkspaceOverviewTest, RowsTellEachStateAndFailureApart) {
  TempDir dir;
  TempRepo clean, dirty, detached, rebasing, stashed, diverged, bare(true);
  clean.CommitFile("a.txt", "a\n", "first line of clean");

  dirty.CommitFile("a.txt", "a\n", "base");
  dirty.CommitFile("b.txt", "b\n", "base 2");
  dirty.Write("a.txt", "changed\n");        // dirty
  dirty.Write("b.txt", "staged\n");         // staged and then
  dirty.Git({"add", "b.txt"});              //
  dirty.Write("b.txt", "changed again\n");  // changed again: both
  dirty.Write("new.txt", "n");              // staged new file
  dirty.Git({"add", "new.txt"});            //
  dirty.Write("u1.txt", "u");               // two untracked
  dirty.Write("sub/u2.txt", "u");           //
  dirty.Write(".gitignore", "*.log\n");     // untracked too
  dirty.Write("skip.log", "ignored");       // counted nowhere

  // Detached one commit back, so the row must show the subject of HEAD, "one", and not that of the
  // newest commit on main.
  detached.CommitFile("a.txt", "a", "one");
  detached.CommitFile("a.txt", "b", "two");
  detached.Git({"checkout", "-q", "--detach", "HEAD~1"});

  // Both branches rewrite the only line of f.txt after the same base, which makes the rebase below
  // stop on a conflict.
  rebasing.CommitFile("f.txt", "base\n", "base");
  rebasing.Git({"checkout", "-q", "-b", "topic"});
  rebasing.CommitFile("f.txt", "topic\n", "topic");
  rebasing.Git({"checkout", "-q", "main"});
  rebasing.CommitFile("f.txt", "main\n", "main");
  rebasing.Git({"checkout", "-q", "topic"});
  // The failure is the point: it leaves the repository in the middle of a rebase. HEAD is then
  // detached at the tip of main with f.txt unmerged, so the row expects the subject "main" and the
  // file counted both as dirty and as staged.
  EXPECT_NE(testing::RunGit(rebasing.Root(), {"rebase", "main"}).ExitStatus, 0);

  stashed.CommitFile("a.txt", "a", "one");
  stashed.Write("a.txt", "b");
  // Stashing puts a.txt back as committed, so this row has one stash and no dirty file.
  stashed.Git({"stash", "-q"});

  diverged.CommitFile("f.txt", "0", "base");
  // The upstream is a local branch, so no remote is needed. It leaves main at "base", then main
  // gains two commits and "up" three: 2 ahead, 3 behind. The contents differ by number because a
  // commit without a change would be refused.
  diverged.Git({"branch", "up"});
  for (int i = 1; i <= 2; ++i) diverged.CommitFile("m.txt", std::to_string(i), "mine");
  diverged.Git({"checkout", "-q", "up"});
  for (int i = 1; i <= 3; ++i) diverged.CommitFile("u.txt", std::to_string(i), "theirs");
  diverged.Git({"checkout", "-q", "main"});
  diverged.Git({"branch", "-q", "--set-upstream-to=up"});

  // A repository without a commit is no failure: its branch is known, while subject, hash and time
  // stay empty.
  InitRepo(dir.Join("unborn"));
  std::filesystem::create_directories(dir.Join("plain"));
  const std::string file = write(dir.Join("file.txt"), "x");
  const std::string fifo = dir.Join("fifo");
  // Opening a named pipe for reading waits until something writes to it, so the overview has to
  // tell that this is no folder without opening it, or the test would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A folder inside a repository reads the repository above it, but its row keeps the path and
  // name that were asked for.
  std::filesystem::create_directories(clean.Path("deep/er"));

  // Fields left out of an entry are expected to be empty, zero or false, and that is compared too.
  struct Want {
    std::string path;
    std::string branch;
    bool detached = false;
    int64_t dirty = 0, staged = 0, untracked = 0, ahead = 0, behind = 0;
    std::string operation;
    int64_t stashes = 0;
    std::string subject;
    std::string error;
  };
  // For the dirty repository, dirty is a.txt and b.txt, staged is b.txt and new.txt, and untracked
  // is u1.txt, sub/u2.txt and .gitignore; b.txt counts twice because its index and its work tree
  // both changed.
  const std::vector<Want> wants = {
      {.path = clean.Root(), .branch = "main", .subject = "first line of clean"},
      {.path = dirty.Root(),
       .branch = "main",
       .dirty = 2,
       .staged = 2,
       .untracked = 3,
       .subject = "base 2"},
      {.path = detached.Root(), .detached = true, .subject = "one"},
      {.path = rebasing.Root(),
       .detached = true,
       .dirty = 1,
       .staged = 1,
       .operation = "rebase",
       .subject = "main"},
      {.path = stashed.Root(), .branch = "main", .stashes = 1, .subject = "one"},
      {.path = diverged.Root(), .branch = "main", .ahead = 2, .behind = 3, .subject = "mine"},
      {.path = dir.Join("unborn"), .branch = "main"},
      {.path = clean.Path("deep/er"), .branch = "main", .subject = "first line of clean"},
      {.path = dir.Join("missing"), .error = "not_found"},
      {.path = file, .error = "git_not_repo"},
      {.path = fifo, .error = "git_not_repo"},
      {.path = dir.Join("plain"), .error = "git_not_repo"},
      {.path = bare.Root(), .error = "git_bare"},
  };
  Paths paths;
  for (const auto& w : wants) paths.push_back(w.path);

  larkspire::testing::RecordingLogger log;
  auto ws = NewTestWorkspace(log.logger);
  auto rows = ws->WorkspaceOverview(bg, paths, 30);
  ASSERT_THAT(rows, IsOk());
  // One row for each path, the failed ones included, in the order given; the loop below pairs rows
  // and wants by index and needs this to hold.
  ASSERT_EQ(rows->size(), wants.size());
  for (size_t i = 0; i < wants.size(); ++i) {
    const auto& w = wants[i];
    const auto& r = (*rows)[i];
    SCOPED_TRACE(w.path);
    EXPECT_EQ(r.Path, w.path);
    EXPECT_EQ(r.Name, base::BaseName(w.path));
    EXPECT_EQ(r.AvatarSeed, r.Name);
    EXPECT_EQ(r.Error, w.error);
    EXPECT_EQ(r.Branch, w.branch);
    EXPECT_EQ(r.Detached, w.detached);
    EXPECT_EQ(r.Dirty, w.dirty);
    EXPECT_EQ(r.Staged, w.staged);
    EXPECT_EQ(r.Untracked, w.untracked);
    EXPECT_EQ(r.Ahead, w.ahead);
    EXPECT_EQ(r.Behind, w.behind);
    EXPECT_EQ(r.Operation, w.operation);
    EXPECT_EQ(r.StashCount, w.stashes);
    EXPECT_EQ(r.LastSubject, w.subject);
    // Hash and time come with the subject or not at all: the repository without commits and the
    // failed rows have none of the three.
    EXPECT_EQ(r.LastHash.empty(), w.subject.empty());
    EXPECT_EQ(r.LastAt == base::Time(), w.subject.empty());
  }
  auto lines = log.handler->TakeLines();
  ASSERT_EQ(lines.size(), 1u);
  // The 13 paths are 8 rows without an error and 5 with one. The comparison stops at "ms=" because
  // the time differs from run to run.
  EXPECT_TRUE(lines[0].starts_with("INFO workspace.overview repos=13 ok=8 failed=5 ms="))
      << lines[0];
}

TEST(WorkspaceOverviewTest, EndedCallsAndExpiredBudgets) {
  TempRepo a, b;
  a.CommitFile("a.txt", "a", "one");
  b.CommitFile("b.txt", "b", "one");
  larkspire::testing::RecordingLogger log;
  auto ws = NewTestWorkspace(log.logger);

  // Nothing to read: no rows, no error, no log line.
  auto none = ws->WorkspaceOverview(bg, {" ", ""}, 30);
  ASSERT_THAT(none, IsOk());
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(log.handler->TakeLines().empty());

  auto [cancelled, cancel] = base::WithCancel(bg);
  cancel();
  // An ended caller fails the call as a whole instead of returning a row with the code
  // "cancelled".
  auto ended = ws->WorkspaceOverview(cancelled, {a.Root()}, 30);
  EXPECT_THAT(ended, HasCode("cancelled"));
  EXPECT_EQ(apperr::AsError(ended.error())->Op, "git.workspace");

  // Every repository's own budget is spent at once: each row times out, the
  // call itself does not fail.
  ws->Limits.Overview = std::chrono::milliseconds(0);
  auto rows = ws->WorkspaceOverview(bg, {a.Root(), b.Root()}, 30);
  ASSERT_THAT(rows, IsOk());
  for (const auto& r : *rows) EXPECT_EQ(r.Error, "git_timeout") << r.Path;
}

// The window's Git service is its workspace service too.
TEST(WorkspaceOverviewTest, TheGitServiceAnswersForTheWorkspace) {
  TempRepo repo;
  repo.CommitFile("a.txt", "a", "through the front");
  // Held through the interface, so this also needs the Git service to convert to WorkspaceAPI; the
  // call must then reach the real reading code.
  std::shared_ptr<WorkspaceAPI> api = Git::NewGit(nullptr, nullptr, {});
  auto rows = api->WorkspaceOverview(bg, {repo.Root()}, 30);
  ASSERT_THAT(rows, IsOk());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front().LastSubject, "through the front");
}

// Several conditions can hold at once, so the order in which they are tested is part of what is
// checked here.
TEST(WorkspaceErrorCodeTest, MapsFailuresInOrder) {
  auto [cancelled, cancel] = base::WithCancel(bg);
  cancel();
  // Builds a failed git command whose exit code is 128 each time; the message alone differs, so
  // the code must come from its text.
  auto cmd = [](std::string err) {
    return base::Err(std::make_shared<const git::CommandError>(Paths{"status"}, 128, "",
                                                               std::move(err), nullptr));
  };
  struct Case {
    const char* name;
    base::Context ctx;
    base::Err err;
    std::string want;
  };
  // The deadline is found inside a wrapped error as well, and it comes before the state of the
  // caller: with both, the answer is git_timeout. An ended caller in turn turns any other error
  // into "cancelled". The odd capitals in the "bare" case require a comparison that ignores case.
  const Case cases[] = {
      {"none", bg, nullptr, ""},
      {"own deadline", bg, base::Wrap(base::DeadlineExceeded, "read"), "git_timeout"},
      {"deadline wins over an ended caller", cancelled, base::DeadlineExceeded, "git_timeout"},
      {"cancelled", bg, base::Canceled, "cancelled"},
      {"caller ended", cancelled, base::New("anything"), "cancelled"},
      {"missing file", bg, base::SystemError(ENOENT, "open", "/x"), "not_found"},
      {"bare", bg, cmd("fatal: this operation Must Be Run In A Work Tree"), "git_bare"},
      {"folder gone", bg, cmd("fatal: cannot change to '/x': No such file"), "not_found"},
      {"outside", bg, cmd("fatal: not a git repository (or any parent)"), "git_not_repo"},
      {"locked", bg, cmd("fatal: Unable to create '/r/.git/index.lock': File exists"),
       "git_locked"},
      {"other", bg, cmd("fatal: something else"), "git"},
  };
  for (const auto& c : cases) EXPECT_EQ(workspaceErrorCode(c.ctx, c.err), c.want) << c.name;
}

TEST(WorkspaceActivityQueryTest, ParsesAndMatches) {
  // Holds no mail address, so a query for one finds nothing. Name and path share a folder name,
  // which the repo: cases use to tell the two apart.
  const model::WorkspaceActivityCommit commit{.RepoPath = "/src/Billing-API",
                                              .RepoName = "Billing-API",
                                              .Hash = "0123abcdef",
                                              .Short = "0123abc",
                                              .Subject = "Fix rounding",
                                              .Author = "Ann Lee"};
  struct Case {
    const char* query;
    Paths repos, text;
    bool match;
  };
  // One repo: term is enough, so "repo:web repo:billing" matches, but every text term must be
  // found, so "fix bob" does not. "repo:src/" can match through the path alone. "23abcde" runs
  // past the end of the short hash and needs the full one. An empty "repo:" is dropped, and
  // "repos:x" is ordinary text, not a repository term.
  const Case cases[] = {
      {"", {}, {}, true},
      {"repo:", {}, {}, true},
      {"  REPO:Api   FIX ", {"api"}, {"fix"}, true},
      {"repo:web repo:billing", {"web", "billing"}, {}, true},
      {"repo:web", {"web"}, {}, false},
      {"repo:src/", {"src/"}, {}, true},
      {"fix ann", {}, {"fix", "ann"}, true},
      {"fix bob", {}, {"fix", "bob"}, false},
      {"23abcde", {}, {"23abcde"}, true},
      {"rounding\nann", {}, {"rounding", "ann"}, true},
      {"g\nann", {}, {"g", "ann"}, true},
      {"repos:x", {}, {"repos:x"}, false},
      {"lee", {}, {"lee"}, true},
      {"ann@example.com", {}, {"ann@example.com"}, false},
  };
  for (const auto& c : cases) {
    auto q = parseWorkspaceActivityQuery(c.query);
    EXPECT_EQ(q.Repos, c.repos) << c.query;
    EXPECT_EQ(q.Text, c.text) << c.query;
    EXPECT_EQ(q.match(commit), c.match) << c.query;
  }
  // A term never matches across two fields.
  EXPECT_FALSE(parseWorkspaceActivityQuery("roundingann").match(commit));
}

TEST(WorkspaceActivityTest, NewestFirstWithTiesByRepositoryThenLogOrder) {
  TempDir dir;
  // The capital in "Web" matters: compared byte by byte it would sort before "api", while without
  // regard to case it comes after.
  const std::string api = dir.Join("api"), web = dir.Join("Web"), many = dir.Join("many");
  for (const auto& p : {api, web, many}) InitRepo(p);
  InitRepo(dir.Join("unborn"));
  FastCommits(web, {{"web old", 100}, {"web same", 500}});
  FastCommits(api, {{"api same one", 500}, {"api same two", 500}, {"api new", 900}});
  std::vector<FastCommit> fifty5;
  // Times 1001 to 1055, all later than those of the other two repositories, so the commits of
  // "many" fill the head of the list. 55 is five more than are read from one repository.
  for (int i = 1; i <= 55; ++i) fifty5.push_back({"many " + std::to_string(i), 1000 + i});
  FastCommits(many, fifty5);

  larkspire::testing::RecordingLogger log;
  auto ws = NewTestWorkspace(log.logger);
  // "Web" is given before "api", so the order of equal times cannot come right merely by keeping
  // the order of the input.
  const Paths paths = {web, api, many, dir.Join("unborn"), dir.Join("gone")};

  auto all = ws->WorkspaceActivity(bg, paths, "", 0);
  ASSERT_THAT(all, IsOk());
  EXPECT_EQ(all->Repos, 5);
  // 50 from "many", three from "api" and two from "Web"; that "many" also has 55 commits is a
  // coincidence.
  EXPECT_EQ(all->Total, 55);
  EXPECT_FALSE(all->Truncated);
  // The repository without commits adds neither commits nor an error; the missing folder alone is
  // reported.
  ASSERT_EQ(all->Errors.size(), 1u);
  EXPECT_EQ(all->Errors[0].Path, dir.Join("gone"));
  EXPECT_EQ(all->Errors[0].Code, "not_found");
  // Only the 50 newest of "many": 1055 down to 1006.
  EXPECT_EQ(all->Commits.front().Subject, "many 55");
  EXPECT_EQ(all->Commits[49].Subject, "many 6");
  EXPECT_EQ(all->Commits.front().Refs, (Paths{"HEAD", "main"}));
  EXPECT_EQ(all->Commits.front().RepoPath, many);
  EXPECT_EQ(all->Commits.front().AvatarSeed, "many");

  Paths tail;
  // Skips the 50 commits of "many" and leaves the five of the two smaller repositories.
  for (size_t i = 50; i < all->Commits.size(); ++i) tail.push_back(all->Commits[i].Subject);
  // Same instant: "api" before "Web" (case ignored), and within "api" its
  // own order, the child before its parent.
  EXPECT_EQ(tail, (Paths{"api new", "api same two", "api same one", "web same", "web old"}));

  auto lines = log.handler->TakeLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with(
      "INFO workspace.activity repos=5 commits=55 total=55 failed=1 query=0 ms="))
      << lines[0];

  // A filter and a cap: 50 match, 20 come back.
  auto capped = ws->WorkspaceActivity(bg, paths, "repo:MANY many", 20);
  ASSERT_THAT(capped, IsOk());
  EXPECT_EQ(capped->Commits.size(), 20u);
  // Total is counted before the cap and after the filter: the 50 commits read from "many" match,
  // the five others fall to the repo: term, and 20 of the 50 are returned. Truncated reports the
  // difference.
  EXPECT_EQ(capped->Total, 50);
  EXPECT_TRUE(capped->Truncated);
  // A commit older than the 50 newest is never returned, whatever the query.
  auto oldest = ws->WorkspaceActivity(bg, paths, "many 1", 0);
  ASSERT_THAT(oldest, IsOk());
  // The term "1" can also match inside a hash, so the number of results is not fixed; the check is
  // just that the five oldest subjects are absent.
  for (const auto& c : oldest->Commits) {
    for (int i = 1; i <= 5; ++i) EXPECT_NE(c.Subject, "many " + std::to_string(i));
  }
}

// Folders whose names differ only in letter case are two repositories; at
// the same instant they keep the order they were given in, each one's
// commits in its own order.
TEST(WorkspaceActivityTest, NamesDifferingInCaseKeepTheirOrder) {
  TempDir dir;
  // Needs a file system that tells letter case apart; elsewhere both names would be the same
  // folder.
  const std::string lower = dir.Join("app"), upper = dir.Join("App");
  InitRepo(lower);
  InitRepo(upper);
  // All four commits share one instant, so neither the time nor the name without regard to case
  // can decide the order.
  FastCommits(lower, {{"lower one", 300}, {"lower two", 300}});
  FastCommits(upper, {{"upper one", 300}, {"upper two", 300}});
  auto ws = NewTestWorkspace();
  // Run in both orders, so a fixed order of the two names would fail one of the rounds.
  for (const Paths& order : {Paths{lower, upper}, Paths{upper, lower}}) {
    auto got = ws->WorkspaceActivity(bg, order, "", 0);
    ASSERT_THAT(got, IsOk());
    EXPECT_EQ(got->Repos, 2);
    ASSERT_EQ(got->Commits.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      const auto& c = got->Commits[i];
      // i / 2 is the repository, 0 0 1 1, and i % 2 the place within it: "two", the child, comes
      // before its parent "one".
      EXPECT_EQ(c.RepoPath, order[i / 2]) << i;
      EXPECT_TRUE(c.Subject.ends_with(i % 2 == 0 ? " two" : " one")) << i;
    }
  }
}

// A repository's tip made in the same second as its parents comes first,
// as its log lists it; commits only the program's own refs or the stash
// reach are nobody's recent work.
TEST(WorkspaceActivityTest, OwnOrderWithinASecondAndNoBookkeepingCommits) {
  TempRepo repo;
  // A chain of six commits with one time, so sorting by time alone could return them in any order;
  // the order of the log has to be carried along.
  FastCommits(repo.Root(), {{"first", 700},
                            {"second", 700},
                            {"third", 700},
                            {"fourth", 700},
                            {"fifth", 700},
                            {"tip", 700}});
  // A copy kept before a rewrite, reachable only from the program's ref.
  const std::string tree(base::TrimSpace(repo.Git({"rev-parse", "main^{tree}"})));
  // commit-tree makes the commit without moving a branch. As a child of main it would come ahead
  // of "tip" if its ref were read.
  const std::string kept(
      base::TrimSpace(repo.Git({"commit-tree", "-p", "main", "-m", "kept copy", tree})));
  repo.Git({"update-ref", "refs/larkspire/rewrites/1", kept});
  // FastCommits made log.txt a tracked file, so this change gives the stash something to save.
  repo.Write("log.txt", "stashed\n");
  repo.Git({"stash", "push", "-q", "-m", "parked"});

  auto got = NewTestWorkspace()->WorkspaceActivity(bg, {repo.Root()}, "", 0);
  ASSERT_THAT(got, IsOk());
  Paths subjects;
  for (const auto& c : got->Commits) subjects.push_back(c.Subject);
  // Exactly the six commits of main, children first: neither "kept copy" nor the commits of the
  // stash may appear.
  EXPECT_EQ(subjects, (Paths{"tip", "fifth", "fourth", "third", "second", "first"}));
}

TEST(WorkspaceActivityTest, EndedCallsAndExpiredBudgets) {
  TempRepo a;
  a.CommitFile("a.txt", "a", "one");
  auto ws = NewTestWorkspace();

  auto none = ws->WorkspaceActivity(bg, {}, "x", 300);
  ASSERT_THAT(none, IsOk());
  // An empty list is a success with nothing in it, even with a query given.
  EXPECT_EQ(none->Repos, 0);

  auto [cancelled, cancel] = base::WithCancel(bg);
  cancel();
  auto ended = ws->WorkspaceActivity(cancelled, {a.Root()}, "", 300);
  EXPECT_THAT(ended, HasCode("cancelled"));
  // The error carries the activity's own operation name, which differs from the "git.workspace" of
  // the overview.
  EXPECT_EQ(apperr::AsError(ended.error())->Op, "git.workspace.activity");

  // A budget of zero has run out before git can answer, so the timeout does not depend on the
  // speed of the machine.
  ws->Limits.Activity = std::chrono::milliseconds(0);
  auto timed = ws->WorkspaceActivity(bg, {a.Root()}, "", 300);
  ASSERT_THAT(timed, IsOk());
  // The spent budget is reported as an error of the repository while the call succeeds, because
  // the caller's own context is still running.
  ASSERT_EQ(timed->Errors.size(), 1u);
  EXPECT_EQ(timed->Errors[0].Code, "git_timeout");
  EXPECT_TRUE(timed->Commits.empty());
}

}  // namespace
}  // namespace larkspire::service
