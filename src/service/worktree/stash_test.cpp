/*
 * Runs the Git service's stash calls against real temporary repositories and checks what they
 * leave behind. A test builds its state with git directly through TempRepo, opens the folder with
 * the fixture's open to get an id, and passes that id to the service, often inside a request that
 * the fixture's request starts. The outcome is then read back with git through stashSubjects,
 * entryPaths and porcelain, so the list of entries and the work tree are judged independently of
 * the service. Refused calls are also checked by counting the commands the service logged before
 * and after.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apperr/error.h"
#include "base/file.h"
#include "base/strings.h"
#include "model/snapshot.h"
#include "service/core/repo_state.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/coded_error.h"
#include "testing/isolation.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::service {
namespace {

using testing::ErrOf;

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Blank lines are dropped, so output that is empty or only a newline gives an empty vector, which
// is what lets the callers compare with an empty list.
std::vector<std::string> linesOf(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The subjects of the stash list, newest first.
std::vector<std::string> stashSubjects(const testing::TempRepo& repo) {
  // The format prints the subject alone, without the stash@{n} in front, so the expected strings
  // do not depend on an entry's position.
  return linesOf(testing::RunGit(repo.Root(), {"stash", "list", "--format=%s"}).Stdout);
}

// The paths an entry holds, its untracked part included, sorted.
std::vector<std::string> entryPaths(const testing::TempRepo& repo, const std::string& ref) {
  auto paths =
      linesOf(repo.Git({"stash", "show", "--name-only", "--include-untracked", "--format=", ref}));
  // The expected lists are written in path order; sorting keeps them independent of where git puts
  // the untracked part.
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string porcelain(const testing::TempRepo& repo) {
  return repo.Git({"status", "--porcelain"});
}

// a.txt and b.txt committed; then a.txt changed, b.txt changed and staged,
// u.txt untracked.
void workInProgress(const testing::TempRepo& repo) {
  repo.Write("a.txt", "a\n");
  repo.Write("b.txt", "b\n");
  repo.Commit("base");
  repo.Write("a.txt", "a2\n");
  repo.Write("b.txt", "b2\n");
  repo.Git({"add", "b.txt"});
  repo.Write("u.txt", "u\n");
}

// The fixture gives each test a fresh service and the helpers to reach it. The members depend on
// their order of declaration, since each is built from, or under the effect of, those above it.
class ServiceStashTest : public ::testing::Test {
 protected:
  std::string open(const std::string& root) {
    auto opened = git_->Open(ctx_, root);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value; a failed
    // open is recorded and the test goes on with an empty id.
    EXPECT_THAT(opened, IsOk());
    return opened ? opened->ID : std::string();
  }

  // How many Git commands the service has run on the repository.
  size_t commands(const std::string& id) {
    // Tests take this number before and after a call; when it has not moved, the call was turned
    // down without running git.
    auto log = git_->Output(ctx_, id, 0);
    EXPECT_THAT(log, IsOk());
    return log ? log->size() : 0;
  }

  // With nothing more set, the request asks for a new stash of the tracked changes. Setting Ref
  // makes the same Stash call work on an existing entry instead, where Pop, RestoreIndex and Drop
  // choose what happens to it.
  model::StashRequest request(const std::string& id) {
    model::StashRequest req;
    req.RepoID = id;
    return req;
  }

  // Recovery snapshots go to a private folder of this test.
  testing::TempDir scratch_;
  // Must stand after scratch_, whose path it reads, and before svc_, so that the variable is
  // already set when the service is built. Destruction runs the other way, so the service goes
  // before the variable and the folder do.
  testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", scratch_.Path().c_str()};
  base::Context ctx_ = base::Context::Background();
  TestService svc_ = NewTestService(nullptr, nullptr, {});
  std::shared_ptr<Git> git_ = svc_.git;
};

// Each case adjusts a plain request through ask. wantSubject is only a prefix, because git's own
// "WIP on main: " goes on with the commit's hash and subject; an empty one matches any subject and
// so leaves it unchecked.
TEST_F(ServiceStashTest, CreatesAnEntryOfWhatWasAskedFor) {
  struct Case {
    std::string name;
    std::function<void(model::StashRequest&)> ask;
    std::vector<std::string> wantPaths;
    std::string wantLeft;  // status afterwards
    std::string wantSubject;
  } cases[] = {
      {"whole work tree", [](auto&) {}, {"a.txt", "b.txt"}, "?? u.txt\n", "WIP on main: "},
      {"untracked too",
       [](auto& r) { r.IncludeUntracked = true; },
       {"a.txt", "b.txt", "u.txt"},
       "",
       "WIP on main: "},
      {"staged only", [](auto& r) { r.StagedOnly = true; }, {"b.txt"}, " M a.txt\n?? u.txt\n", ""},
      // Only a.txt leaves the work tree; git records the whole index in
      // the entry all the same.
      {"paths as given, empty ones and repeats dropped",
       [](auto& r) {
         // Git refuses an empty pathspec, so handing the list on as it is would fail the whole
         // command.
         r.Paths = {"a.txt", "", "a.txt"};
       },
       {"a.txt", "b.txt"},
       "M  b.txt\n?? u.txt\n",
       ""},
      {"message",
       [](auto& r) { r.Message = "my work"; },
       {"a.txt", "b.txt"},
       "?? u.txt\n",
       "On main: my work"},
      {"message of blanks gives git's own",
       [](auto& r) { r.Message = " \t "; },
       {"a.txt", "b.txt"},
       "?? u.txt\n",
       "WIP on main: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new repository for each case keeps the new entry at stash@{0} and the expected list size
    // at one.
    testing::TempRepo repo;
    workInProgress(repo);
    model::StashRequest req = request(open(repo.Root()));
    c.ask(req);

    auto err = git_->Stash(ctx_, req);
    ASSERT_FALSE(err) << err.what();
    EXPECT_EQ(entryPaths(repo, "stash@{0}"), c.wantPaths);
    EXPECT_EQ(porcelain(repo), c.wantLeft);
    ASSERT_EQ(stashSubjects(repo).size(), 1u);
    EXPECT_TRUE(stashSubjects(repo)[0].starts_with(c.wantSubject)) << stashSubjects(repo)[0];
  }
}

// Git is stopped after it recorded the entry, while it still clears the
// work tree (slow for a large file; here git lingers before exiting): the
// stash is made, and it is reported as made, not as cancelled.
TEST_F(ServiceStashTest, AStashStoppedAfterItsEntryIsReportedAsMade) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "base");
  repo.Write("a.txt", "changed\n");
  const std::string id = open(repo.Root());
  const std::string marker = scratch_.Join("stashed");
  const std::string lingering = scratch_.Join("git");
  // The script passes all its arguments to the real git and keeps the exit status. If one argument
  // is exactly "push", it then creates the marker and sleeps 30 seconds; other commands return at
  // once. The marker therefore appears only after the push has finished, and a cancel during the
  // sleep hits a process whose entry already exists. Mode 0700 makes the script executable.
  ASSERT_FALSE(base::WriteFileAtomic(lingering,
                                     "#!/bin/sh\n\"" + testing::GitPath() +
                                         "\" \"$@\"\nstatus=$?\n"
                                         "for a in \"$@\"; do [ \"$a\" = push ] && : >\"" +
                                         marker + "\" && sleep 30; done\nexit $status\n",
                                     0700));
  (**svc_.repos().state(id)).runner.Path = lingering;

  auto [ctx, cancel] = base::WithCancel(ctx_);
  // The init capture gives the thread its own copy of cancel, which is a structured binding.
  std::thread stopper([&, cancel = cancel] {
    // Waits at most 600 times 50 ms, which is 30 seconds, and then cancels anyway, so the thread
    // ends even if the marker never appears.
    for (int i = 0; i < 600 && ::access(marker.c_str(), F_OK) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    cancel();
  });
  auto req = request(id);
  req.Message = "big";
  const base::Err err = git_->Stash(ctx, req);
  // Joined before the results are checked: destroying a thread that is still joinable ends the
  // program, so no ASSERT that could return early may stand between its start and this line.
  stopper.join();
  EXPECT_THAT(err, IsOk());
  EXPECT_THAT(stashSubjects(repo), ElementsAre("On main: big"));
}

TEST_F(ServiceStashTest, ListsEntriesNewestFirstAndNoneWithoutGit) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "base");
  const std::string id = open(repo.Root());
  ASSERT_OK_AND_ASSIGN(auto none, git_->Stashes(ctx_, id));
  EXPECT_THAT(none, IsEmpty());

  repo.Write("a.txt", "1\n");
  repo.Git({"stash", "push", "-q", "-m", "first"});
  repo.Write("a.txt", "2\n");
  // The newer entry takes position 0 and moves "first" to stash@{1}.
  repo.Git({"stash", "push", "-q", "-m", "second"});
  ASSERT_OK_AND_ASSIGN(auto list, git_->Stashes(ctx_, id));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Ref, "stash@{0}");
  EXPECT_EQ(list[0].Message, "On main: second");
  EXPECT_EQ(list[1].Ref, "stash@{1}");
  EXPECT_EQ(list[1].Message, "On main: first");
  // The entry's time is the committer time of its stash commit, in whole seconds.
  const std::string made = repo.Git({"log", "-1", "--format=%ct", "stash@{0}"});
  EXPECT_EQ(std::to_string(list[0].Time.Unix()), base::TrimSpace(made));

  // A folder without a repository can be opened too, and it has an empty list, not an error.
  testing::TempDir plain;
  ASSERT_OK_AND_ASSIGN(auto empty, git_->Stashes(ctx_, open(plain.Path())));
  EXPECT_THAT(empty, IsEmpty());
}

TEST_F(ServiceStashTest, FilesAndCountOfAnEntryTakeItsUntrackedPart) {
  testing::TempRepo repo;
  repo.Write("a.txt", "a\n");
  repo.Write("b.txt", "b\n");
  repo.Commit("base");
  // These edits fix the counts checked below: a.txt gains one line (1 added, 0 deleted), b.txt
  // loses its only line (1 deleted), and u.txt is new, which gives three files.
  repo.Write("a.txt", "a\nmore\n");
  repo.Write("b.txt", "");
  repo.Write("u.txt", "u\n");
  repo.Git({"stash", "push", "-q", "-u"});
  const std::string id = open(repo.Root());

  EXPECT_THAT(git_->StashFileCount(ctx_, id, "stash@{0}"), IsOkAndHolds(3));

  ASSERT_OK_AND_ASSIGN(auto files, git_->StashFiles(ctx_, id, "stash@{0}"));
  ASSERT_EQ(files.size(), 3u);
  const model::CommitFile& a = files[0];
  EXPECT_EQ(a.Path, "a.txt");
  EXPECT_EQ(a.Status, "M");
  EXPECT_EQ(a.Additions, 1);
  EXPECT_EQ(a.Deletions, 0);
  EXPECT_EQ(files[1].Path, "b.txt");
  EXPECT_EQ(files[1].Deletions, 1);
  EXPECT_EQ(files[2].Path, "u.txt");
  EXPECT_EQ(files[2].Status, "A");

  // The ref is well formed but only one entry exists, so git itself fails and the code is "git",
  // not "validation". The count reports under the same operation as the file list.
  testing::ExpectCodedError(ErrOf(git_->StashFiles(ctx_, id, "stash@{4}")), "git",
                            "git.stash.files", "");
  testing::ExpectCodedError(ErrOf(git_->StashFileCount(ctx_, id, "stash@{4}")), "git",
                            "git.stash.files", "");
}

// Two entries: the older ("first") holds a staged change of b.txt, the newer
// ("second") a change of a.txt.
TEST_F(ServiceStashTest, AppliesPopsOrDropsTheEntryNamed) {
  struct Case {
    std::string name;
    bool pop, restoreIndex, drop;
    std::vector<std::string> wantLeft;  // subjects afterwards
    std::string wantStatus;
  } cases[] = {
      {"apply keeps the entry, changes unstaged",
       false,
       false,
       false,
       {"On main: second", "On main: first"},
       " M b.txt\n"},
      {"pop with the index restores what was staged",
       true,
       true,
       false,
       {"On main: second"},
       "M  b.txt\n"},
      {"drop wins over pop", true, true, true, {"On main: second"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    repo.Write("a.txt", "a\n");
    repo.Write("b.txt", "b\n");
    repo.Commit("base");
    repo.Write("b.txt", "b2\n");
    repo.Git({"add", "b.txt"});
    repo.Git({"stash", "push", "-q", "-m", "first"});
    repo.Write("a.txt", "a2\n");
    repo.Git({"stash", "push", "-q", "-m", "second"});
    model::StashRequest req = request(open(repo.Root()));
    // The older entry is named on purpose: a call that ignored Ref and took the newest would
    // change a.txt and leave "first" in the list.
    req.Ref = "stash@{1}";
    req.Pop = c.pop;
    req.RestoreIndex = c.restoreIndex;
    req.Drop = c.drop;

    auto err = git_->Stash(ctx_, req);
    ASSERT_FALSE(err) << err.what();
    EXPECT_EQ(stashSubjects(repo), c.wantLeft);
    EXPECT_EQ(porcelain(repo), c.wantStatus);
    // Only a drop throws the entry away, and it saves it first.
    ASSERT_OK_AND_ASSIGN(auto saved, git_->Snapshots(req.RepoID));
    ASSERT_EQ(saved.size(), c.drop ? 1u : 0u);
    if (c.drop) {
      EXPECT_EQ(saved.front().Kind, model::snapshot_kind::Stash);
    }
  }
}

TEST_F(ServiceStashTest, FailedDropLeavesNoSnapshot) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "base");
  repo.Write("a.txt", "a2\n");
  repo.Git({"stash", "push", "-q"});
  model::StashRequest req = request(open(repo.Root()));
  // Resolves to a commit, so the snapshot is saved, but is no stash entry.
  req.Ref = "HEAD";
  req.Drop = true;
  auto err = git_->Stash(ctx_, req);
  auto e = apperr::AsError(err);
  ASSERT_TRUE(e) << (err ? err.what() : "success");
  EXPECT_EQ(e->Op, "git.stash.drop");
  ASSERT_OK_AND_ASSIGN(auto saved, git_->Snapshots(req.RepoID));
  // The snapshot saved ahead of the drop has to go again when git refuses the drop, or it would
  // offer to recover an entry that was never lost.
  EXPECT_TRUE(saved.empty());
  EXPECT_EQ(stashSubjects(repo).size(), 1u);
}

TEST_F(ServiceStashTest, FailedPopKeepsTheEntry) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "base");
  repo.Write("a.txt", "stashed\n");
  repo.Git({"stash", "push", "-q", "-m", "kept"});
  // This uncommitted edit touches the file the entry changes, so git refuses to apply over it. The
  // pop must then neither drop the entry nor touch the edit, and it reports under the apply
  // operation.
  repo.Write("a.txt", "in the way\n");
  model::StashRequest req = request(open(repo.Root()));
  req.Ref = "stash@{0}";
  req.Pop = true;

  auto err = git_->Stash(ctx_, req);
  testing::ExpectCodedError(err, "git_dirty", "git.stash.apply", "");
  EXPECT_THAT(stashSubjects(repo), ElementsAre("On main: kept"));
  EXPECT_EQ(repo.Read("a.txt"), "in the way\n");
}

TEST_F(ServiceStashTest, RefusesOptionLikeValuesBeforeGitRuns) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "base");
  repo.Write("a.txt", "a2\n");
  repo.Git({"stash", "push", "-q", "-m", "entry"});
  const std::string id = open(repo.Root());
  // Sends the ref through the same Stash call for apply, pop and drop. Some values start with a
  // blank, which must not hide the dash behind it.
  auto act = [&](std::string ref, bool pop, bool drop) {
    model::StashRequest req = request(id);
    req.Ref = std::move(ref);
    req.Pop = pop;
    req.Drop = drop;
    return git_->Stash(ctx_, req);
  };
  struct Case {
    std::string name;
    // All calls are brought to one type; ErrOf keeps just the error of those that return a result.
    std::function<base::Err()> call;
    std::string wantOp, wantMsg;
  } cases[] = {
      {"apply", [&] { return act("-x", false, false); }, "git.stash.apply", "invalid stash ref"},
      {"pop", [&] { return act(" --index", true, false); }, "git.stash.apply", "invalid stash ref"},
      {"drop", [&] { return act("-q", true, true); }, "git.stash.drop", "invalid stash ref"},
      {"branch from", [&] { return git_->StashBranch(ctx_, id, "-x", "topic"); },
       "git.stash.branch", "invalid stash ref"},
      {"branch name", [&] { return git_->StashBranch(ctx_, id, "stash@{0}", " -b"); },
       "git.stash.branch", "invalid branch name"},
      {"files", [&] { return ErrOf(git_->StashFiles(ctx_, id, "--cached")); }, "git.stash.files",
       "invalid stash ref"},
      {"count", [&] { return ErrOf(git_->StashFileCount(ctx_, id, " -p")); }, "git.stash.files",
       "invalid stash ref"},
      // Never a stash of everything.
      {"only empty paths",
       [&] {
         model::StashRequest req = request(id);
         // Dropping the empty paths leaves none, which must not be read like a request that never
         // named any: that one stashes the whole work tree.
         req.Paths = {"", ""};
         return git_->Stash(ctx_, req);
       },
       "git.stash.create", "missing path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = commands(id);
    testing::ExpectCodedError(c.call(), "validation", c.wantOp, c.wantMsg);
    EXPECT_EQ(commands(id), before);
  }
  // The cases share one repository, so an entry still present and a clean work tree here cover all
  // of them.
  EXPECT_THAT(stashSubjects(repo), ElementsAre("On main: entry"));
  EXPECT_EQ(porcelain(repo), "");
}

TEST_F(ServiceStashTest, BranchFromAnEntry) {
  testing::TempRepo repo;
  const std::string base = repo.CommitFile("a.txt", "a\n", "base");
  repo.Write("a.txt", "stashed\n");
  repo.Git({"stash", "push", "-q", "-m", "entry"});
  // A later commit to the same file moves main away from the commit the stash was made on. The new
  // branch has to start at that older commit, which is why HEAD is compared with base below.
  repo.CommitFile("a.txt", "later\n", "later");
  const std::string id = open(repo.Root());

  // A value of blanks only counts as missing, whichever of the two it is, and is refused before
  // git runs.
  for (auto [ref, branch] : {std::pair{" ", "topic"}, std::pair{"stash@{0}", " \t"}}) {
    const size_t before = commands(id);
    testing::ExpectCodedError(git_->StashBranch(ctx_, id, ref, branch), "validation",
                              "git.stash.branch", "missing stash or branch");
    EXPECT_EQ(commands(id), before);
  }

  // The name is valid but main already exists, so the refusal comes from git and the entry stays.
  testing::ExpectCodedError(git_->StashBranch(ctx_, id, "stash@{0}", "main"), "git",
                            "git.stash.branch", "");
  EXPECT_THAT(stashSubjects(repo), ElementsAre("On main: entry"));

  // Blanks around both values are trimmed. Once the entry has been applied on the new branch, git
  // drops it, so the list ends empty.
  auto err = git_->StashBranch(ctx_, id, " stash@{0} ", " topic ");
  ASSERT_FALSE(err) << err.what();
  EXPECT_EQ(base::TrimSpace(repo.Git({"symbolic-ref", "--short", "HEAD"})), "topic");
  EXPECT_EQ(repo.Head(), base);
  EXPECT_EQ(repo.Read("a.txt"), "stashed\n");
  EXPECT_THAT(stashSubjects(repo), IsEmpty());
}

// Git makes and checks out the branch before it applies the entry; when the
// apply would fail over local changes, or over an untracked file where the
// entry keeps its own, nothing is done at all.
TEST_F(ServiceStashTest, BranchFromAnEntryDoesNothingWhenTheApplyWouldFail) {
  struct Case {
    std::string name;
    std::function<void(const testing::TempRepo&)> inTheWay;
    std::string message;
  } cases[] = {
      {"changed file", [](const testing::TempRepo& r) { r.Write("a.txt", "local\n"); },
       "the work tree has changes; commit or stash them first"},
      {"untracked file", [](const testing::TempRepo& r) { r.Write("u.txt", "local\n"); },
       "untracked u.txt is in the way of the stash's own; move it first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    const std::string base = repo.CommitFile("a.txt", "a\n", "base");
    repo.Write("a.txt", "stashed\n");
    repo.Write("u.txt", "stashed\n");
    // With -u the push also takes u.txt out of the work tree, so the tree is clean until inTheWay
    // writes one file back.
    repo.Git({"stash", "push", "-q", "-u", "-m", "entry"});
    c.inTheWay(repo);
    const std::string status = porcelain(repo);
    const std::string id = open(repo.Root());

    // Changes in the way, which the user has to move, not a value to correct.
    testing::ExpectCodedError(git_->StashBranch(ctx_, id, "stash@{0}", "topic"), "git_dirty",
                              "git.stash.branch", c.message);
    EXPECT_EQ(base::TrimSpace(repo.Git({"symbolic-ref", "--short", "HEAD"})), "main");
    // With -q and --verify, rev-parse exits with 1 and prints nothing when the ref does not exist,
    // which proves that the branch was not created and left behind.
    EXPECT_EQ(testing::RunGit(repo.Root(), {"rev-parse", "-q", "--verify", "refs/heads/topic"})
                  .ExitStatus,
              1);
    EXPECT_EQ(repo.Head(), base);
    EXPECT_EQ(porcelain(repo), status);
    EXPECT_THAT(stashSubjects(repo), ElementsAre("On main: entry"));
  }
}

}  // namespace
}  // namespace larkspire::service
