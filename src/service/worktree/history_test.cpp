/*
 * Runs the history calls of the service against real repositories in temporary folders and
 * compares the answers with git's own output or with hashes noted as the commits were made. A test
 * builds its commits, opens the repository, keeps the ID in id_ and asks for pages through helpers
 * that fill that ID in. The tests of kept views share one shape: read a page so that a view stays
 * behind, change the repository, then read again and expect what git log lists at that moment.
 * Some also watch the read counter of the repository's ref files, to tell a reused view from a
 * fresh one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apperr/error.h"
#include "base/file.h"
#include "base/strings.h"
#include "git/diff.h"
#include "model/graph.h"
#include "service/core/repo_state.h"
#include "service/git.h"
#include "service/recovery/snapshot_store.h"
#include "service/service_fixture.h"
#include "testing/coded_error.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::service {
namespace {

using testing::Trimmed;

using ::larkspire::testing::IsOk;

// The hashes of a page, newest first.
std::vector<std::string> hashesOf(const model::HistoryPage& page) {
  std::vector<std::string> out;
  for (const auto& c : page.Commits) out.push_back(c.Hash);
  return out;
}

// A history request built field by field: designated initializers would
// have to name every field under the project's warnings.
struct Req {
  // Each setter changes this request and returns the builder, so calls chain on a temporary.
  model::HistoryRequest r;
  Req& repo(std::string v) {
    r.RepoID = std::move(v);
    return *this;
  }
  Req& branch(std::string v) {
    r.Branch = std::move(v);
    return *this;
  }
  Req& path(std::string v) {
    r.Path = std::move(v);
    return *this;
  }
  Req& skip(int64_t v) {
    r.Skip = v;
    return *this;
  }
  Req& limit(int64_t v) {
    r.Limit = v;
    return *this;
  }
  Req& all() {
    r.All = true;
    return *this;
  }
  Req& grep(std::string v) {
    r.Grep = std::move(v);
    return *this;
  }
  // Lets a chain stand wherever a request is expected, in a call as well as in a case table. It
  // returns a copy, so one Req can serve for several pages.
  operator model::HistoryRequest() const { return r; }
};

// A history written with git fast-import: commits in the order made, each
// with its parents (earlier commits, first parent first) and its committer
// time, and the branches pointing at them.
struct Synth {
  // A commit is known by its index in commits; parents holds such indices. A parent must come
  // earlier in the list, because the import stream can only name marks it has already defined.
  struct Commit {
    std::vector<int> parents;
    int64_t time = 0;
  };
  std::vector<Commit> commits;
  std::map<std::string, int> branches;

  // Commits are dated a minute apart, so no two made here share a second: index 0 gets 1600000000
  // and index 2 gets 1600000120. The returned index is what later commits and branches use to name
  // this one.
  int add(std::vector<int> parents) {
    commits.push_back({std::move(parents), 1600000000 + 60 * int64_t(commits.size())});
    return static_cast<int>(commits.size()) - 1;
  }

  // Sends the whole history to git as one stream, so that large histories don't cost a process per
  // commit. The assertion inside needs a function returning void, and when it fails it ends only
  // this function, not the test.
  void write(const testing::TempRepo& repo) const {
    std::string in;
    for (size_t i = 0; i < commits.size(); ++i) {
      // The reset before each commit clears the import branch; without it a commit with no parents
      // would continue the one written before it instead of becoming a root. Marks are the index
      // plus one, since fast-import doesn't accept mark 0. The data line carries the exact byte
      // length of the message, such as 3 for "c12".
      const std::string msg = "c" + std::to_string(i);
      in += "reset refs/heads/import\ncommit refs/heads/import\nmark :" + std::to_string(i + 1) +
            "\ncommitter Synth <synth@example.com> " + std::to_string(commits[i].time) +
            " +0000\ndata " + std::to_string(msg.size()) + "\n" + msg + "\n";
      // The first parent goes out as "from" and the others as "merge", which keeps their order:
      // parents {3, 5} become "from :4" and "merge :6".
      for (size_t p = 0; p < commits[i].parents.size(); ++p) {
        in += (p == 0 ? "from :" : "merge :") + std::to_string(commits[i].parents[p] + 1) + "\n";
      }
      in += "\n";
    }
    // Branches are set last, when every mark they may point at exists.
    for (const auto& [name, at] : branches) {
      in += "reset refs/heads/" + name + "\nfrom :" + std::to_string(at + 1) + "\n\n";
    }
    auto run = testing::RunGit(repo.Root(), {"fast-import", "--quiet"}, in);
    ASSERT_EQ(run.ExitStatus, 0) << run.Stderr;
    // The import branch still points at the last commit written. Left in place it would show up in
    // lists of every ref and could add commits that reachable(true) does not count.
    repo.Git({"update-ref", "-d", "refs/heads/import"});
  }

  // How many commits HEAD (main), or every branch, reaches.
  size_t reachable(bool all) const {
    // Walks the parents from the chosen tips and counts distinct commits. A commit reached along
    // several paths, as below any merge, is expanded the first time only.
    std::set<int> seen;
    std::vector<int> todo;
    for (const auto& [name, at] : branches) {
      if (all || name == "main") todo.push_back(at);
    }
    while (!todo.empty()) {
      int c = todo.back();
      todo.pop_back();
      if (!seen.insert(c).second) continue;
      for (int p : commits[c].parents) todo.push_back(p);
    }
    return seen.size();
  }
};

// Rounds of merges into main from short side branches forked at random
// points, a long-lived branch that merges main in and is merged back now and
// then, and branches left unmerged; the same seed gives the same history.
Synth mergeHeavy(uint64_t seed, int rounds) {
  uint64_t state = seed;
  // Gives a number from 0 to n - 1; n must not be zero. Unsigned arithmetic wraps the same way
  // everywhere, so a seed yields the same history on every platform, which the standard
  // distributions do not promise. The low bits of such a generator repeat quickly, hence the shift
  // before the remainder.
  auto below = [&](uint64_t n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % n;
  };
  Synth h;
  int main = h.add({});
  int dev = h.add({main});
  // The commits made on main, oldest first; those of side branches and of dev are left out, so a
  // new side branch always forks from main itself.
  std::vector<int> mainline = {main};
  for (int r = 0; r < rounds; ++r) {
    // Picks one of the last four commits of main, or of fewer while main is shorter. With ten
    // commits and a draw of 3 the index is 10 - 1 - 3 = 6; with one commit the draw can only be 0.
    int fork = mainline[mainline.size() - 1 - below(std::min<uint64_t>(mainline.size(), 4))];
    int side = fork;
    // The side branch gets one to three commits. The length is drawn once in the loop's
    // initialiser, so the condition doesn't draw again on each turn.
    for (uint64_t i = 0, n = 1 + below(3); i < n; ++i) side = h.add({side});
    // Main moves on by zero to two commits meanwhile. When it stays put and the fork was its tip,
    // the merge below is one git would otherwise fast-forward.
    for (uint64_t i = 0, n = below(3); i < n; ++i) mainline.push_back(main = h.add({main}));
    // About one side branch in four stays unmerged. Its name carries the round, so it keeps a ref
    // of its own and appears only when every ref is listed.
    if (below(4) == 0) {
      h.branches["left" + std::to_string(r)] = side;  // never merged
    } else {
      mainline.push_back(main = h.add({main, side}));
    }
    dev = h.add({dev});
    // Main is merged into dev about one round in three, and dev into main about one in five. These
    // long lanes crossing the short ones are what strains the lane layout.
    if (below(3) == 0) dev = h.add({dev, main});
    if (below(5) == 0) mainline.push_back(main = h.add({main, dev}));
  }
  h.branches["main"] = main;
  h.branches["dev"] = dev;
  return h;
}

// The columns of the widest commit line of `git log --graph --format=%x01`.
size_t gitGraphWidth(const std::string& out) {
  size_t widest = 0;
  std::string_view rest = out;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // The format prints the byte 1 for each commit, so lines holding only graph edges have no mark
    // and are passed over.
    if (size_t mark = line.find('\x01'); mark != std::string_view::npos) {
      std::string_view graph = base::TrimSpace(line.substr(0, mark));
      // Git gives each lane a glyph and a space between neighbours. Trimmed, "* | |" has 5
      // characters, and (5 + 1) / 2 makes 3 columns.
      widest = std::max(widest, (graph.size() + 1) / 2);
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return widest;
}

// The hash and the graph row of every commit.
std::vector<std::pair<std::string, std::string>> rowsOf(
    const std::vector<model::CommitInfo>& commits) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& c : commits) rows.emplace_back(c.Hash, c.Graph);
  return rows;
}

// Holds a service, an empty repository and a log recorder for each test. Nothing is opened in
// advance: a test sets id_ itself, usually once its commits exist, and only then can it use
// history or pages.
class ServiceHistoryTest : public ::testing::Test {
 protected:
  // A failed open is reported without stopping the test; the empty ID returned then makes the
  // calls that follow fail too.
  std::string open(const std::string& root) {
    auto opened = git_->Open(ctx_, root);
    EXPECT_THAT(opened, IsOk());
    return opened ? opened->ID : std::string();
  }

  // n empty commits on the current branch; their hashes newest first.
  std::vector<std::string> emptyCommits(int n, const std::string& prefix = "c") {
    std::vector<std::string> hashes;
    for (int i = 0; i < n; ++i) {
      repo_.Git({"commit", "-q", "--allow-empty", "-m", prefix + std::to_string(i)});
      // Inserting at the front makes the index match git's notation: element i is HEAD~i once all
      // commits are made.
      hashes.insert(hashes.begin(), repo_.Head());
    }
    return hashes;
  }

  model::HistoryPage history(model::HistoryRequest req) {
    // The ID is always overwritten here, so a request built by a test doesn't need one. A test of
    // another repository reassigns id_ first.
    req.RepoID = id_;
    auto page = git_->History(ctx_, req);
    EXPECT_THAT(page, IsOk());
    return page ? *page : model::HistoryPage{};
  }

  // Writes the history into the repository and opens it.
  void openHistory(const Synth& h) {
    h.write(repo_);
    id_ = open(repo_.Root());
  }

  // Every commit of req's view, read in pages of size one after another.
  std::vector<model::CommitInfo> pages(const Req& req, int64_t size) {
    std::vector<model::CommitInfo> commits;
    for (bool more = true; more;) {
      // The number of commits collected so far is the next skip, so each page starts exactly where
      // the last one ended. req is copied for every page because the setters change the builder.
      auto page = history(Req(req).skip(static_cast<int64_t>(commits.size())).limit(size));
      // An empty page that claims more would make this loop run forever, so it counts as a failure
      // and the break below ends the loop either way.
      EXPECT_TRUE(!page.Commits.empty() || !page.HasMore);
      if (page.Commits.empty()) break;
      for (auto& c : page.Commits) commits.push_back(std::move(c));
      more = page.HasMore;
    }
    return commits;
  }

  // A merge of a side branch: main has "a" then the merge; the side branch
  // has "b". Returns the merge's hash.
  std::string makeMerge() {
    repo_.CommitFile("base.txt", "base\n", "base");
    repo_.Git({"switch", "-q", "-c", "side"});
    repo_.CommitFile("side.txt", "side\n", "b");
    repo_.Git({"switch", "-q", "main"});
    repo_.CommitFile("main.txt", "main\n", "a");
    repo_.Git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
    // After the merge the work tree holds base.txt, side.txt and main.txt; the commit detail test
    // goes on to delete and rename two of them.
    return repo_.Head();
  }

  base::Context ctx_ = base::Context::Background();
  // Declared before the service because members are initialised in order and the service is built
  // from this logger.
  testing::RecordingLogger log_;
  TestService svc_ = NewTestService(nullptr, nullptr, log_.logger);
  std::shared_ptr<Git> git_ = svc_.git;
  testing::TempRepo repo_;
  std::string id_;
};

TEST_F(ServiceHistoryTest, PagesByLimitAndTellsWhetherMoreFollow) {
  const auto all = emptyCommits(5);
  id_ = open(repo_.Root());
  // Commits are numbered from the newest, so skip 1 with limit 3 gives 1 to 3 and leaves commit 4
  // to report as more. A huge limit is no error in itself: it is cut to the page bound and refused
  // only when commits remain beyond that, which five do not.
  struct Case {
    std::string name;
    int64_t skip, limit;
    std::vector<std::string> want;
    bool hasMore;
  } cases[] = {
      {"exactly limit remain", 2, 3, {all[2], all[3], all[4]}, false},
      {"limit plus one remain", 1, 3, {all[1], all[2], all[3]}, true},
      {"fewer than limit remain", 3, 3, {all[3], all[4]}, false},
      {"skip past the end", 9, 3, {}, false},
      {"no limit means fifty", 0, 0, all, false},
      {"negative skip starts at the top", -4, 1, {all[0]}, true},
      {"largest limit", 0, std::numeric_limits<int64_t>::max(), all, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = history(Req().skip(c.skip).limit(c.limit));
    EXPECT_EQ(hashesOf(page), c.want);
    EXPECT_EQ(page.HasMore, c.hasMore);
  }
}

TEST_F(ServiceHistoryTest, DefaultPageHoldsFiftyOfFiftyOne) {
  const auto all = emptyCommits(51);
  id_ = open(repo_.Root());
  auto page = history({});
  // The fifty-first commit is not returned; it shows only through HasMore.
  ASSERT_EQ(page.Commits.size(), 50u);
  EXPECT_TRUE(page.HasMore);
  EXPECT_EQ(page.Commits.front().Hash, all.front());
  EXPECT_EQ(page.Commits.back().Hash, all[49]);
}

TEST_F(ServiceHistoryTest, CopiesCommitFieldsAndLogsThePage) {
  const std::string root = repo_.CommitFile("a.txt", "a\n", "first");
  repo_.Git({"tag", "v1"});
  const std::string head = repo_.CommitFile("a.txt", "b\n", "second subject");
  id_ = open(repo_.Root());
  // Takes away what opening the repository logged, so that the single record expected below is the
  // page's own.
  log_.handler->TakeLines();

  auto page = history(Req().limit(1));
  ASSERT_EQ(page.Commits.size(), 1u);
  const model::CommitInfo& c = page.Commits[0];
  EXPECT_EQ(c.Hash, head);
  EXPECT_EQ(c.Short, Trimmed(repo_.Git({"rev-parse", "--short", "HEAD"})));
  EXPECT_EQ(c.Author, "Test Author");
  EXPECT_EQ(c.Email, "author@example.com");
  EXPECT_EQ(c.Subject, "second subject");
  EXPECT_EQ(c.Parents, std::vector<std::string>{root});
  // The tag v1 points at the first commit, so only HEAD and the branch decorate this one.
  EXPECT_EQ(c.Refs, (std::vector<std::string>{"HEAD", "main"}));
  EXPECT_EQ(c.Graph, "*");
  EXPECT_GT(c.Time.Unix(), 0);
  auto records = log_.handler->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Level, logging::Level::Debug);
  EXPECT_EQ(records[0].Message, "history page");
  EXPECT_EQ(testing::AttrOf<int64_t>(records[0], "skip"), 0);
  EXPECT_EQ(testing::AttrOf<int64_t>(records[0], "limit"), 1);
  EXPECT_EQ(testing::AttrOf<int64_t>(records[0], "commits"), 1);
  EXPECT_TRUE(testing::AttrOf<bool>(records[0], "hasMore"));
}

TEST_F(ServiceHistoryTest, EmptyPageWithoutCommitsOrWithoutGit) {
  id_ = open(repo_.Root());
  // The branch has no commits yet, so git's walk fails; the service recognises that failure and
  // answers with an empty page instead of an error.
  auto unborn = history({});
  EXPECT_TRUE(unborn.Commits.empty());
  EXPECT_FALSE(unborn.HasMore);

  // A plain folder opens as well. Without a repository the call returns an empty page before any
  // git command is run.
  testing::TempDir plain;
  id_ = open(plain.Path());
  auto none = history({});
  EXPECT_TRUE(none.Commits.empty());
  EXPECT_FALSE(none.HasMore);
}

TEST_F(ServiceHistoryTest, ListsOneBranchOrEveryRef) {
  const std::string base = repo_.CommitFile("a.txt", "a\n", "base");
  repo_.Git({"switch", "-q", "-c", "other"});
  const std::string other = repo_.CommitFile("o.txt", "o\n", "on other");
  repo_.Git({"switch", "-q", "main"});
  const std::string mainTip = repo_.CommitFile("m.txt", "m\n", "on main");
  id_ = open(repo_.Root());

  // The expected lists rest on each branch having one commit of its own above the shared base. The
  // grep case is written in capitals while the subject is "on other", so it also shows that the
  // search ignores case.
  struct Case {
    std::string name;
    model::HistoryRequest req;
    std::vector<std::string> want;
  } cases[] = {
      {"HEAD", {}, {mainTip, base}},
      {"named branch", Req().branch("other"), {other, base}},
      {"every ref", Req().all(), {mainTip, other, base}},
      {"every ref ignores the branch", Req().branch("other").all(), {mainTip, other, base}},
      {"grep filter", Req().all().grep("ON OTHER"), {other}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = history(c.req);
    auto got = hashesOf(page);
    if (c.req.All) {
      // Commits of the same second may come in either order.
      std::sort(got.begin(), got.end());
      auto want = c.want;
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want);
    } else {
      EXPECT_EQ(got, c.want);
    }
  }
}

TEST_F(ServiceHistoryTest, PathHistoryFollowsRenames) {
  const std::string added = repo_.CommitFile("old.txt", "one\ntwo\nthree\nfour\n", "add");
  repo_.CommitFile("unrelated.txt", "x\n", "unrelated");
  // The rename is committed with unchanged content and the edit follows separately, so git can
  // recognise the rename and carry on with the old name below it.
  repo_.Git({"mv", "old.txt", "new.txt"});
  const std::string renamed = repo_.Commit("rename");
  const std::string edited = repo_.CommitFile("new.txt", "one\ntwo\nthree\nfour\nfive\n", "edit");
  id_ = open(repo_.Root());

  auto page = history(Req().path("new.txt"));
  EXPECT_EQ(hashesOf(page), (std::vector<std::string>{edited, renamed, added}));
  EXPECT_FALSE(page.HasMore);

  // Three commits match the path, so a page of two must still report one more.
  auto first = history(Req().path("new.txt").limit(2));
  EXPECT_EQ(hashesOf(first), (std::vector<std::string>{edited, renamed}));
  EXPECT_TRUE(first.HasMore);
}

TEST_F(ServiceHistoryTest, FileAndSearchListsAreOneLineOfCommits) {
  // Every other commit touches f.txt and says "pick": the listed commits'
  // parents are never listed.
  for (int i = 0; i < 6; ++i) {
    // Odd numbers go to f.txt and even ones to g.txt, so commits 1, 3 and 5 match both the path
    // and the search.
    repo_.CommitFile(i % 2 ? "f.txt" : "g.txt", std::to_string(i) + "\n",
                     i % 2 ? "pick " + std::to_string(i) : "skip " + std::to_string(i));
  }
  id_ = open(repo_.Root());
  for (const auto& req : {Req().path("f.txt"), Req().grep("pick"), Req().path("f.txt").limit(1)}) {
    auto page = history(req);
    ASSERT_FALSE(page.Commits.empty());
    for (const auto& c : page.Commits) EXPECT_EQ(c.Graph, "*") << c.Subject;
  }
}

TEST_F(ServiceHistoryTest, PagesReadOneAfterAnotherJoinIntoTheGraphOfOneBigPage) {
  openHistory(mergeHeavy(5, 20));
  for (bool all : {false, true}) {
    SCOPED_TRACE(all ? "every ref" : "HEAD");
    const Req req = all ? Req().all() : Req();
    const auto whole = rowsOf(history(Req(req).limit(100000)).Commits);
    // The slices compared further down reach from row 40 to row 45, so a shorter history would run
    // them past the end.
    ASSERT_GT(whole.size(), 45u);
    // Pages of one commit put a page break between all neighbouring rows, so each row depends on
    // the lanes handed over from the page before.
    for (int64_t size : {1, 7, 50}) {
      SCOPED_TRACE(size);
      EXPECT_EQ(rowsOf(pages(req, size)), whole);
    }
    // A page away from where the last one ended (backwards, then forwards)
    // still continues the lanes of everything above it.
    for (int64_t skip : {40, 9, 33}) {
      SCOPED_TRACE(skip);
      // The paging above ended at the end of the log, so skip 40 and then 9 go backwards and have
      // their lanes laid again from the top. The page at 9 ends at 14, and skip 33 continues from
      // there.
      auto rows = rowsOf(history(Req(req).skip(skip).limit(5)).Commits);
      EXPECT_EQ(rows, std::vector(whole.begin() + skip, whole.begin() + skip + 5));
    }
  }
}

TEST_F(ServiceHistoryTest, SkewedDatesLeaveNoDanglingLaneOnAnyPage) {
  // Every commit is dated before its parents, so date order would list
  // parents first.
  Synth h = mergeHeavy(7, 10);
  // Index 0 is dated 1900000000 and index 3 is dated 1899998200, thirty minutes earlier although
  // it descends from it. The listing must therefore follow the parent links and not the dates.
  for (size_t i = 0; i < h.commits.size(); ++i) h.commits[i].time = 1900000000 - 600 * int64_t(i);
  openHistory(h);
  for (bool all : {false, true}) {
    SCOPED_TRACE(all ? "every ref" : "HEAD");
    const auto commits = pages(all ? Req().all() : Req(), 9);
    ASSERT_EQ(commits.size(), h.reachable(all));
    // shown holds the commits listed so far. waited holds the parents they named that have not
    // been listed yet, which are the only commits a lane may still wait for.
    std::set<std::string> shown, waited;
    for (const auto& c : commits) {
      EXPECT_EQ(shown.count(c.Hash), 0u) << "listed twice: " << c.Subject;
      for (const auto& p : c.Parents) {
        EXPECT_EQ(shown.count(p), 0u) << c.Subject << " is listed after its parent";
        waited.insert(p);
      }
      shown.insert(c.Hash);
      waited.erase(c.Hash);
      // Every lane passing by waits for a parent of a commit above that is
      // not listed yet; a lane waiting for a listed commit would dangle.
      const auto passing = static_cast<size_t>(std::count(c.Graph.begin(), c.Graph.end(), '|'));
      // The bound is an upper one, as lanes that wait for the same parent may be joined and a
      // parent's lane may be the commit's own. The commit's parents are added and its own hash
      // removed before the comparison.
      EXPECT_LE(passing, waited.size()) << c.Subject << " " << c.Graph;
    }
    EXPECT_EQ(commits.back().Graph, "*") << "no lane outlives the root";
    EXPECT_TRUE(waited.empty());
  }
}

TEST_F(ServiceHistoryTest, MergeHeavyGraphStaysAboutAsWideAsGits) {
  openHistory(mergeHeavy(11, 40));
  for (bool all : {false, true}) {
    SCOPED_TRACE(all ? "every ref" : "HEAD");
    size_t widest = 0;
    for (const auto& c : pages(all ? Req().all() : Req(), 30)) {
      widest = std::max(widest, (c.Graph.size() + 1) / 2);
    }
    // Git draws the same commits in the same order, so the widths can be compared. The two layouts
    // need not agree row by row, which is why two extra columns are allowed.
    const size_t git = gitGraphWidth(
        repo_.Git({"log", "--graph", "--topo-order", "--format=%x01", all ? "--all" : "HEAD"}));
    // Guards the comparison: a nearly straight history would pass whatever the layout did.
    EXPECT_GE(git, 3u) << "the history should branch";
    EXPECT_LE(widest, git + 2) << "git draws " << git << " columns";
  }
}

// A view kept between pages is dropped whenever the refs move, however they
// move: a page read again after each change lists what git lists then.
TEST_F(ServiceHistoryTest, AKeptViewFollowsEveryWayTheRefsMove) {
  emptyCommits(6);
  testing::TempDir outside;
  const std::string linked = outside.Join("linked");
  repo_.Git({"worktree", "add", "-q", "--detach", linked, "HEAD~2"});
  id_ = open(repo_.Root());
  // A commit on no branch, child of commit.
  auto dangling = [&](const std::string& commit, const std::string& message) {
    // commit-tree only writes the commit object and prints its hash; no ref moves until the test
    // points one at it.
    return Trimmed(repo_.Git({"commit-tree", commit + "^{tree}", "-p", commit, "-m", message}));
  };
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"a branch moves", [&] { repo_.Commit("on main"); }},
      {"the refs are packed and a packed branch moves",
       [&] {
         // The branch is packed, moved and packed again, so in the end its new position is found
         // in packed-refs alone and no loose file is left to give it away.
         repo_.Git({"branch", "side", dangling("HEAD~3", "on side")});
         repo_.Git({"pack-refs", "--all"});
         repo_.Git({"update-ref", "refs/heads/side", dangling("side", "side again")});
         repo_.Git({"pack-refs", "--all"});
       }},
      {"a loose ref is added",
       [&] {
         repo_.Git({"update-ref", "refs/notes/x", dangling("HEAD~4", "noted")});
       }},
      {"a linked work tree's HEAD moves",
       [&] {
         // Every-ref lists include the HEAD of each linked work tree, so a commit on a detached
         // HEAD there has to appear although no branch names it.
         testing::RunGit(linked, {"commit", "-q", "--allow-empty", "-m", "in linked"});
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    history(Req().all().limit(2));  // leaves a view with its walk running
    change();
    // Git is asked after the change, so the expected list can't come from the state the view was
    // built in.
    const auto want =
        base::Fields(repo_.Git({"log", "--all", "--topo-order", "--format=%H", "--max-count=30"}));
    EXPECT_EQ(hashesOf(history(Req().all().limit(30))), want);
  }
}

// Below unchanged refs, a shallow clone fetched deeper, made whole, or a
// graft written or taken away lists other commits: a kept view follows.
TEST_F(ServiceHistoryTest, AKeptViewFollowsTheShallowBoundaryAndTheGrafts) {
  emptyCommits(8);
  testing::TempDir outside;
  const std::string clone = outside.Join("clone");
  testing::RunGit(outside.Path(), {"clone", "-q", "--depth", "2", "file://" + repo_.Root(), clone});
  id_ = open(clone);
  auto git = [&](std::vector<std::string> args) { return testing::RunGit(clone, args).Stdout; };
  const std::string head = Trimmed(git({"rev-parse", "HEAD"}));
  // The upstream repository stays still, so the fetches bring older commits without moving a ref.
  // Of 8 commits the clone first lists 2, then 5 after deepening by 3, then all 8; a graft line
  // holding only HEAD's hash gives it no parents and leaves 1, and removing the graft brings back
  // 8.
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"fetched deeper",
       [&] {
         git({"fetch", "-q", "--deepen", "3"});
       }},
      {"made whole",
       [&] {
         git({"fetch", "-q", "--unshallow"});
       }},
      {"a graft makes HEAD a root",
       [&] { ASSERT_FALSE(base::WriteFileAtomic(clone + "/.git/info/grafts", head + "\n")); }},
      {"the graft goes", [&] { std::filesystem::remove(clone + "/.git/info/grafts"); }},
  };
  EXPECT_EQ(hashesOf(history(Req().limit(30))).size(), 2u);
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    history(Req().limit(1));  // leaves a view with its walk running
    const std::string refs = git({"show-ref", "--head"});
    change();
    // Without this check a moved ref could explain the new list, and the test would say nothing
    // about the shallow boundary or the grafts.
    ASSERT_EQ(git({"show-ref", "--head"}), refs) << "the refs stay where they were";
    const auto want = base::Fields(git({"log", "--topo-order", "--format=%H", "--max-count=30"}));
    EXPECT_EQ(hashesOf(history(Req().limit(30))), want);
  }
}

// Pages of an unchanged repository reuse the kept view without reading the
// ref files again; every way a ref file moves reads them again and lists
// what git lists then. The files' clock runs an hour ahead, so their stats
// count as settled.
TEST_F(ServiceHistoryTest, AKeptViewIsReusedUntilARefFileMoves) {
  emptyCommits(8);
  testing::TempDir outside;
  const std::string clone = outside.Join("clone");
  testing::RunGit(outside.Path(), {"clone", "-q", "--depth", "3", "file://" + repo_.Root(), clone});
  id_ = open(clone);
  // This is the state object the service itself works with, so the clock set here and the counter
  // read below are the ones its pages use.
  ASSERT_OK_AND_ASSIGN(auto st, svc_.repos().state(id_));
  st->refFiles.SetClock([] { return std::chrono::system_clock::now() + std::chrono::hours(1); });
  auto git = [&](std::vector<std::string> args) { return testing::RunGit(clone, args).Stdout; };
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"a loose ref is rewritten with the same size",
       [&] {
         // One hash replaces another of equal length, so the size of the ref file can't reveal the
         // change.
         git({"update-ref", "refs/heads/main", "HEAD~1"});
       }},
      {"packed-refs is rewritten",
       [&] {
         git({"update-ref", "refs/remotes/origin/main", "HEAD~1"});
         git({"pack-refs", "--all"});
       }},
      {"a ref is deleted",
       [&] {
         git({"update-ref", "-d", "refs/remotes/origin/main"});
       }},
      {"HEAD moves",
       [&] {
         git({"checkout", "-q", "--detach", "HEAD~1"});
       }},
      {"the shallow boundary moves deeper",
       [&] {
         git({"fetch", "-q", "--deepen", "2"});
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    history(Req().all().limit(1));
    // The count is taken after the first page, which may itself have read the files. The page
    // after it must then leave the count alone.
    const uint64_t reads = st->refFiles.Reads();
    history(Req().all().skip(1).limit(1));
    EXPECT_EQ(st->refFiles.Reads(), reads) << "nothing moved: the page is read from the kept view";
    change();
    const auto want =
        base::Fields(git({"log", "--all", "--topo-order", "--format=%H", "--max-count=30"}));
    EXPECT_EQ(hashesOf(history(Req().all().limit(30))), want);
    // The new list costs exactly one reading of the files, not one for each ref or file that
    // changed.
    EXPECT_EQ(st->refFiles.Reads(), reads + 1);
  }
}

// A further page checks the refs by their folders alone, since every ref git
// writes moves its folder: whatever git changes between two pages, the next
// page lists what git lists then, and while nothing moves the pages reuse
// the kept view. The Git folder is dated an hour back before each change and
// the files' clock runs an hour ahead, so the stats count as settled and the
// change moves a time however soon it follows.
TEST_F(ServiceHistoryTest, AFurtherPageSeesEveryWayGitMovesTheRefs) {
  emptyCommits(8);
  testing::TempDir outside;
  const std::string clone = outside.Join("clone");
  testing::RunGit(outside.Path(), {"clone", "-q", "file://" + repo_.Root(), clone});
  id_ = open(clone);
  ASSERT_OK_AND_ASSIGN(auto st, svc_.repos().state(id_));
  st->refFiles.SetClock([] { return std::chrono::system_clock::now() + std::chrono::hours(1); });
  auto git = [&](std::vector<std::string> args) { return testing::RunGit(clone, args).Stdout; };
  // A new commit on no ref, child of commit: listed once a ref names it.
  int made = 0;
  auto dangling = [&](const std::string& commit) {
    // The running number keeps messages distinct. Two commits with the same tree, parent, author,
    // second and message would get the same hash, and moving a ref to the second would change
    // nothing.
    return Trimmed(git(
        {"commit-tree", commit + "^{tree}", "-p", commit, "-m", "new " + std::to_string(++made)}));
  };
  // The changes run in this order on one clone and build on each other: the branch side is created
  // first, moved and packed several times, then renamed, and deleted under its new name.
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"update-ref adds a branch",
       [&] {
         git({"update-ref", "refs/heads/side", dangling("HEAD~3")});
       }},
      {"update-ref moves it",
       [&] {
         git({"update-ref", "refs/heads/side", dangling("side")});
       }},
      {"a commit moves the branch",
       [&] {
         git({"commit", "-q", "--allow-empty", "-m", "here"});
       }},
      {"fetch moves a remote-tracking ref",
       [&] {
         repo_.Commit("upstream");
         git({"fetch", "-q", "origin"});
       }},
      {"the refs are packed and a packed ref moves",
       [&] {
         // Packing removes the loose file, so the update after it creates that file anew beside
         // the packed entry, which it overrides.
         git({"pack-refs", "--all"});
         git({"update-ref", "refs/heads/side", dangling("side")});
       }},
      {"packing drops the loose ref",
       [&] {
         git({"update-ref", "refs/heads/side", dangling("side")});
         git({"pack-refs", "--all"});
       }},
      {"a branch is renamed",
       [&] {
         git({"branch", "-m", "side", "renamed"});
       }},
      {"a branch is deleted",
       [&] {
         git({"branch", "-D", "renamed"});
       }},
      {"a tag is added",
       [&] {
         git({"tag", "v1", dangling("HEAD~5")});
       }},
      {"HEAD is detached on a new commit",
       [&] {
         git({"checkout", "-q", "--detach", dangling("HEAD")});
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    testing::Backdate(clone + "/.git");
    history(Req().all().limit(2));
    const uint64_t reads = st->refFiles.Reads();
    history(Req().all().skip(2).limit(2));
    EXPECT_EQ(st->refFiles.Reads(), reads) << "nothing moved: the page is read from the kept view";
    const std::string refs = git({"show-ref", "--head"});
    change();
    // Makes sure the case tests something: a command that failed or moved nothing would otherwise
    // pass with the old list.
    ASSERT_NE(git({"show-ref", "--head"}), refs) << "the change should move a ref";
    const auto want = base::Fields(
        git({"log", "--all", "--topo-order", "--format=%H", "--skip=4", "--max-count=30"}));
    // The page after the change starts at 4, not at the top, so only the folder check made for
    // further pages can notice the move. Git is asked with the same skip.
    EXPECT_EQ(hashesOf(history(Req().all().skip(4).limit(30))), want);
    EXPECT_EQ(st->refFiles.Reads(), reads + 1);
  }
}

// Below unchanged refs, a setting that changes the walk lists other commits:
// replace refs switched off in the repository's config, a linked work tree's
// own config, the user's config, a file a config includes, or the
// environment. A further page, which checks the refs by their folders alone,
// follows each. The files' clock runs an hour ahead, so their stats count as
// settled.
TEST_F(ServiceHistoryTest, AFurtherPageFollowsTheSettingsOfTheWalk) {
  emptyCommits(8);
  // HEAD~2 replaced by a root commit: with replace refs the log ends there.
  const std::string root =
      Trimmed(repo_.Git({"commit-tree", "HEAD~2^{tree}", "-m", "replacement"}));
  // Git keeps listing the replaced commit under its own hash but follows the replacement's
  // parents, and it has none. HEAD's log is then 3 commits long, and 8 with replace refs off; past
  // a skip of 2 that leaves 1 against 6.
  repo_.Git({"replace", Trimmed(repo_.Git({"rev-parse", "HEAD~2"})), root});
  // Needed for the case with a linked work tree: git config --worktree writes a separate file per
  // work tree only when this extension is on.
  repo_.Git({"config", "extensions.worktreeConfig", "true"});
  testing::TempDir outside;
  const std::string linked = outside.Join("linked");
  repo_.Git({"worktree", "add", "-q", "--detach", linked, "HEAD"});
  const std::string included = outside.Join("included.config");
  // The file exists, empty, before the config names it, so the case below changes the content of
  // an included file and not the list of includes.
  ASSERT_FALSE(base::WriteFileAtomic(included, ""));
  repo_.Git({"config", "include.path", included});
  // One case writes this file and deletes it again, so HOME has to be set and must name a folder
  // that belongs to the tests.
  const std::string global = std::string(std::getenv("HOME")) + "/.gitconfig";
  const std::string off = "[core]\n\tuseReplaceRefs = false\n";
  // Lives outside the cases so that one function can set the variable and another drop it. Git
  // processes started in between inherit it.
  std::optional<testing::ScopedEnv> env;
  struct Case {
    std::string name;
    std::string dir;
    std::function<void()> change;  // switches replace refs off
    std::function<void()> undo;
  } cases[] = {
      {"the repository's config", repo_.Root(),
       [&] {
         repo_.Git({"config", "core.useReplaceRefs", "false"});
       },
       [&] {
         repo_.Git({"config", "--unset", "core.useReplaceRefs"});
       }},
      {"a linked work tree's own config", linked,
       [&] {
         testing::RunGit(linked, {"config", "--worktree", "core.useReplaceRefs", "false"});
       },
       [&] {
         testing::RunGit(linked, {"config", "--worktree", "--unset", "core.useReplaceRefs"});
       }},
      {"the user's config", repo_.Root(), [&] { ASSERT_FALSE(base::WriteFileAtomic(global, off)); },
       [&] { std::filesystem::remove(global); }},
      {"a file the config includes", repo_.Root(),
       [&] { ASSERT_FALSE(base::WriteFileAtomic(included, off)); },
       [&] { ASSERT_FALSE(base::WriteFileAtomic(included, "")); }},
      {"the environment", repo_.Root(), [&] { env.emplace("GIT_NO_REPLACE_OBJECTS", "1"); },
       [&] { env.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    id_ = open(c.dir);
    ASSERT_OK_AND_ASSIGN(auto st, svc_.repos().state(id_));
    st->refFiles.SetClock([] { return std::chrono::system_clock::now() + std::chrono::hours(1); });
    // Runs in the case's own folder, because the linked work tree's setting applies only there. It
    // skips 2 commits to match the page compared with it.
    auto log = [&] {
      return base::Fields(
          testing::RunGit(c.dir, {"log", "--topo-order", "--format=%H", "--skip=2"}).Stdout);
    };
    auto page = [&](int64_t skip, int64_t limit) { return history(Req().skip(skip).limit(limit)); };
    // Reads the first two commits as two pages, so the page at 2 below continues the kept view and
    // is checked as a further page.
    page(0, 1);
    EXPECT_EQ(hashesOf(page(1, 1)).size(), 1u);
    const std::string refs = repo_.Git({"show-ref", "--head"});
    const auto replaced = log();
    c.change();
    ASSERT_EQ(repo_.Git({"show-ref", "--head"}), refs) << "the refs stay where they were";
    const auto whole = log();
    // Shows that git itself obeys the changed setting; otherwise equal lists would prove nothing.
    ASSERT_GT(whole.size(), replaced.size()) << "the change should switch replace refs off";
    EXPECT_EQ(hashesOf(page(2, 30)), whole);
    c.undo();
    // Switching back has to be noticed too, and it leaves the repository as the next case expects
    // it.
    EXPECT_EQ(hashesOf(page(2, 30)), replaced);
  }
}

TEST_F(ServiceHistoryTest, OwnBackupRefsAreNotListed) {
  const std::string base = repo_.CommitFile("a.txt", "a\n", "base");
  // Both commits are made on a detached HEAD, so no branch holds them and only the refs written
  // below can bring them into a list.
  repo_.Git({"switch", "-q", "--detach"});
  const std::string backup = repo_.CommitFile("a.txt", "b\n", "backed up");
  repo_.Git({"switch", "-q", "--detach", base});
  const std::string pinned = repo_.CommitFile("a.txt", "c\n", "pinned");
  repo_.Git({"switch", "-q", "main"});
  repo_.Git({"update-ref", std::string(kBackupRefPrefix) + "1700000000000000000", backup});
  repo_.Git({"update-ref", std::string(kSnapshotPinPrefix) + "1700000000000000001", pinned});
  // Names the same commit as the program's own pin. It must be listed through this ref, since the
  // pattern leaves out refs and not the commits they point at; once the ref is deleted, only the
  // base remains.
  repo_.Git({"update-ref", "refs/keep/other", pinned});
  id_ = open(repo_.Root());

  // Refs of the user's own are listed; the program's are not.
  auto page = history(Req().all());
  EXPECT_EQ(hashesOf(page), (std::vector<std::string>{pinned, base}));
  repo_.Git({"update-ref", "-d", "refs/keep/other"});
  EXPECT_EQ(hashesOf(history(Req().all())), std::vector<std::string>{base});
}

TEST_F(ServiceHistoryTest, RefusesOptionLikeRevisions) {
  repo_.CommitFile("a.txt", "a\n", "first");
  id_ = open(repo_.Root());
  // The calls run while this table is being built; the loop below only inspects their errors. Each
  // revision begins with a dash, so git would read it as an option.
  struct Case {
    std::string name, op, msg;
    base::Err err;
  } cases[] = {
      {"history branch", "git.history", "invalid revision",
       git_->History(ctx_, Req().repo(id_).branch("--output=/tmp/x")).error()},
      {"commit detail", "git.commit-detail", "invalid revision",
       git_->CommitDetail(ctx_, id_, "--all").error()},
      {"whitespace detail", "git.commit-detail", "invalid revision",
       git_->CommitDetailWhitespace(ctx_, id_, "-w", true).error()},
      {"detached checkout", "git.checkout.detach", "invalid revision",
       git_->CheckoutDetached(ctx_, id_, "--orphan=x")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ExpectCodedError(c.err, "validation", c.op, c.msg);
  }
  // HEAD still names the branch, so the refused checkout didn't detach it.
  EXPECT_EQ(Trimmed(repo_.Git({"symbolic-ref", "HEAD"})), "refs/heads/main");
}

TEST_F(ServiceHistoryTest, CommitDetailOfNormalRootAndMergeCommits) {
  const std::string merge = makeMerge();
  const std::string root = Trimmed(repo_.Git({"rev-list", "--max-parents=0", "HEAD"}));
  repo_.Write("notes.txt", "keep\nold line\n");
  // The length is passed because a string built from the literal alone would end at its leading
  // zero byte. That byte is also what makes git treat the file as binary.
  repo_.Write("bin.dat", std::string("\0\1\2", 3));
  repo_.Git({"add", "."});
  repo_.Git({"commit", "-q", "-m", "add notes", "-m", "  the body\n\n"});
  repo_.Write("notes.txt", "keep\nnew line\nmore\n");
  repo_.Write("bin.dat", std::string("\0\3", 2));
  repo_.Git({"rm", "-q", "side.txt"});
  repo_.Git({"mv", "main.txt", "moved.txt"});
  repo_.Git({"add", "."});
  repo_.Git({"commit", "-q", "-m", "change things"});
  const std::string normal = repo_.Head();
  id_ = open(repo_.Root());

  ASSERT_OK_AND_ASSIGN(auto d, git_->CommitDetail(ctx_, id_, "HEAD"));
  EXPECT_EQ(d.Hash, normal);
  EXPECT_EQ(d.Subject, "change things");
  EXPECT_EQ(d.Body, "");
  // "N" is git's letter for a commit without a signature.
  EXPECT_EQ(d.Signature, "N");
  // The lane graph belongs to pages of the log; a commit read by itself gets none.
  EXPECT_TRUE(d.Graph.empty());
  ASSERT_EQ(d.Files.size(), 4u);
  ASSERT_EQ(d.Diffs.size(), 4u);
  // Files come in path order, and a rename stands under its new name. In notes.txt one line gives
  // way to two, hence 2 added and 1 deleted, while the binary file and the pure rename count no
  // lines.
  struct Want {
    std::string path, status;
    int64_t add, del;
    bool binary;
  } want[] = {
      {"bin.dat", "M", 0, 0, true},
      {"moved.txt", "R", 0, 0, false},
      {"notes.txt", "M", 2, 1, false},
      {"side.txt", "D", 0, 1, false},
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(want[i].path);
    const model::CommitFile& f = d.Files[i];
    EXPECT_EQ(f.Path, want[i].path);
    EXPECT_EQ(f.Status, want[i].status);
    EXPECT_EQ(f.Additions, want[i].add);
    EXPECT_EQ(f.Deletions, want[i].del);
    EXPECT_EQ(f.Binary, want[i].binary);
    // Files and diffs are filled separately, the diffs while git is still writing, so this checks
    // that both end up in the same order.
    EXPECT_EQ(d.Diffs[i].Path, want[i].path);
    EXPECT_FALSE(d.Diffs[i].Truncated);
  }

  ASSERT_OK_AND_ASSIGN(auto withBody, git_->CommitDetail(ctx_, id_, "HEAD~1"));
  EXPECT_EQ(withBody.Body, "  the body") << "trimmed of the blank lines, not its indentation";

  ASSERT_OK_AND_ASSIGN(auto r, git_->CommitDetail(ctx_, id_, root));
  EXPECT_TRUE(r.Parents.empty());
  ASSERT_EQ(r.Files.size(), 1u);
  EXPECT_EQ(r.Files[0].Path, "base.txt");
  EXPECT_EQ(r.Files[0].Status, "A");
  EXPECT_EQ(r.Files[0].Additions, 1);
  ASSERT_EQ(r.Diffs.size(), 1u);
  // A root commit has no parent to compare with, so its files appear as newly added.
  EXPECT_TRUE(r.Diffs[0].NewFile);

  ASSERT_OK_AND_ASSIGN(auto m, git_->CommitDetail(ctx_, id_, merge));
  EXPECT_EQ(m.Subject, "merge side");
  EXPECT_EQ(m.Parents.size(), 2u);

  auto missing = git_->CommitDetail(ctx_, id_, "no-such-rev");
  ASSERT_FALSE(missing);
  EXPECT_EQ(apperr::CodeOf(missing.error()), "git");
  EXPECT_EQ(apperr::AsError(missing.error())->Op, "git.commit-detail");
}

TEST_F(ServiceHistoryTest, WhitespaceVariantLeavesWhitespaceChangesOut) {
  repo_.CommitFile("f.txt", "alpha\nbeta\ngamma\n", "base");
  // The first line gains trailing blanks, the second a leading tab, and only the third changes its
  // text. That makes 3 added and 3 deleted lines normally, and 1 of each when whitespace is
  // ignored.
  repo_.CommitFile("f.txt", "alpha  \n\tbeta\ngamma changed\n", "edit");
  id_ = open(repo_.Root());

  auto plain = git_->CommitDetail(ctx_, id_, "HEAD");
  auto same = git_->CommitDetailWhitespace(ctx_, id_, "HEAD", false);
  auto ignoring = git_->CommitDetailWhitespace(ctx_, id_, "HEAD", true);
  ASSERT_TRUE(plain && same && ignoring);
  ASSERT_EQ(plain->Files.size(), 1u);
  EXPECT_EQ(plain->Files[0].Additions, 3);
  EXPECT_EQ(plain->Files[0].Deletions, 3);
  EXPECT_EQ(same->Files[0].Additions, 3);
  EXPECT_EQ(same->Diffs[0].Hunks.size(), plain->Diffs[0].Hunks.size());
  ASSERT_EQ(ignoring->Files.size(), 1u);
  EXPECT_EQ(ignoring->Files[0].Additions, 1);
  EXPECT_EQ(ignoring->Files[0].Deletions, 1);
  for (const auto& h : ignoring->Diffs[0].Hunks) {
    for (const auto& line : h.Lines) {
      // Context lines may still show the two lines that differ only in whitespace; what must not
      // mention them are the added and deleted ones.
      if (line.Kind != ' ') {
        EXPECT_TRUE(line.Text.starts_with("gamma")) << line.Text;
      }
    }
  }
}

TEST_F(ServiceHistoryTest, HugeFileDiffIsCutButCountsStayWhole) {
  std::string big;
  for (int i = 0; i < 6000; ++i) big += "line " + std::to_string(i) + "\n";
  repo_.CommitFile("big.txt", big, "big");
  id_ = open(repo_.Root());

  ASSERT_OK_AND_ASSIGN(auto d, git_->CommitDetail(ctx_, id_, "HEAD"));
  ASSERT_EQ(d.Diffs.size(), 1u);
  EXPECT_TRUE(d.Diffs[0].Truncated);
  size_t lines = 0;
  for (const auto& h : d.Diffs[0].Hunks) lines += h.Lines.size();
  // The lines of all hunks together fill the limit exactly, so the cut falls inside the file's
  // diff and doesn't drop it whole.
  EXPECT_EQ(lines, static_cast<size_t>(git::kDiffLineLimit));
  EXPECT_EQ(d.Files[0].Additions, 6000);
}

TEST_F(ServiceHistoryTest, ReflogNewestFirstWithinItsBounds) {
  emptyCommits(3);
  repo_.Git({"switch", "-q", "--detach", "HEAD~1"});
  id_ = open(repo_.Root());

  ASSERT_OK_AND_ASSIGN(auto entries, git_->Reflog(ctx_, id_, 0));
  // Three commits and the switch make four entries; the count of 0 asks for no particular number
  // and doesn't mean an empty list.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].Selector, "HEAD@{0}");
  EXPECT_EQ(entries[0].Hash, repo_.Head());
  EXPECT_NE(entries[0].Message.find("checkout"), std::string::npos);
  EXPECT_EQ(entries[3].Selector, "HEAD@{3}");
  EXPECT_GT(entries[0].Time.Unix(), 0);

  auto two = git_->Reflog(ctx_, id_, 2);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->size(), 2u);
}

TEST_F(ServiceHistoryTest, CheckoutDetached) {
  const auto hashes = emptyCommits(2);
  id_ = open(repo_.Root());
  log_.handler->TakeLines();

  // The blanks around the revision don't hinder the checkout, and the log line below keeps the
  // text just as it was given.
  ASSERT_FALSE(git_->CheckoutDetached(ctx_, id_, " HEAD~1 "));
  EXPECT_EQ(repo_.Head(), hashes[1]);
  EXPECT_NE(testing::RunGit(repo_.Root(), {"symbolic-ref", "-q", "HEAD"}).ExitStatus, 0);
  EXPECT_EQ(log_.handler->TakeLines(),
            std::vector<std::string>{"INFO detached checkout hash= HEAD~1 "});

  // A blank target passes the check for option-like text and is turned down at the git layer,
  // hence the code "git" and not "validation".
  auto blank = git_->CheckoutDetached(ctx_, id_, "   ");
  testing::ExpectCodedError(blank, "git", "git.checkout.detach", "");
  EXPECT_NE(blank.what().find("empty checkout target"), std::string::npos);

  auto unknown = git_->CheckoutDetached(ctx_, id_, "no-such-rev");
  testing::ExpectCodedError(unknown, "git", "git.checkout.detach", "");
  EXPECT_EQ(repo_.Head(), hashes[1]);
}

TEST_F(ServiceHistoryTest, CheckoutDetachedRefusesToOverwriteLocalChanges) {
  repo_.CommitFile("f.txt", "one\n", "one");
  repo_.CommitFile("f.txt", "two\n", "two");
  repo_.Write("f.txt", "local\n");
  id_ = open(repo_.Root());

  // The target commit holds another version of the edited file, so git refuses to switch. That
  // refusal has a code of its own, apart from other git failures.
  testing::ExpectCodedError(git_->CheckoutDetached(ctx_, id_, "HEAD~1"), "git_dirty",
                            "git.checkout.detach", "");
  EXPECT_EQ(repo_.Read("f.txt"), "local\n");
}

TEST_F(ServiceHistoryTest, UndoOfTheOnlyCommitLeavesAnUnbornBranch) {
  repo_.CommitFile("a.txt", "a\n", "only");
  id_ = open(repo_.Root());
  log_.handler->TakeLines();

  ASSERT_FALSE(git_->UndoCommit(ctx_, id_));
  // With no parent to go back to, the branch itself loses its commit: HEAD no longer resolves but
  // still names main, and the file stays staged for a new commit.
  EXPECT_NE(testing::RunGit(repo_.Root(), {"rev-parse", "--verify", "-q", "HEAD"}).ExitStatus, 0);
  EXPECT_EQ(Trimmed(repo_.Git({"symbolic-ref", "HEAD"})), "refs/heads/main");
  EXPECT_EQ(Trimmed(repo_.Git({"diff", "--cached", "--name-only"})), "a.txt");
  EXPECT_EQ(log_.handler->TakeLines(), std::vector<std::string>{"INFO last commit undone"});
  EXPECT_TRUE(history({}).Commits.empty());
}

TEST_F(ServiceHistoryTest, UndoOfALaterCommitKeepsItsChangesStaged) {
  const std::string first = repo_.CommitFile("a.txt", "a\n", "first");
  repo_.CommitFile("a.txt", "b\n", "second");
  id_ = open(repo_.Root());

  ASSERT_FALSE(git_->UndoCommit(ctx_, id_));
  // The branch goes back one commit while the index and the work tree keep the second version, so
  // the undone change can be committed again.
  EXPECT_EQ(repo_.Head(), first);
  EXPECT_EQ(Trimmed(repo_.Git({"diff", "--cached", "--name-only"})), "a.txt");
  EXPECT_EQ(repo_.Read("a.txt"), "b\n");
}

TEST_F(ServiceHistoryTest, UndoOnADetachedRootCommitFails) {
  repo_.CommitFile("a.txt", "a\n", "only");
  repo_.Git({"switch", "-q", "--detach"});
  const std::string head = repo_.Head();
  id_ = open(repo_.Root());

  // A detached HEAD on a root commit has neither a parent to return to nor a branch to leave
  // without commits, so the undo fails and HEAD stays where it was.
  testing::ExpectCodedError(git_->UndoCommit(ctx_, id_), "git", "git.undo-commit", "");
  EXPECT_EQ(repo_.Head(), head);
}

}  // namespace
}  // namespace larkspire::service
