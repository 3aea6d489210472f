/*
 * Runs the resets, the continue, skip and abort of an operation, and the bisect calls against real
 * temporary repositories. A test builds its history and work tree with git directly, opens the
 * repository through the service to get an id, calls the service by that id, and then reads the
 * result back from the repository, the snapshot list or the captured log. Refusals are checked as
 * closely as successes: code, Op and message or cause, and that nothing moved. The fixture is
 * built anew for each test, so snapshot counts start at zero, while tests that loop over cases
 * mostly give each case a repository of its own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/strings.h"
#include "git/operation.h"
#include "model/snapshot.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/coded_error.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::service {
namespace {

using testing::ErrOf;
using testing::Trimmed;

using ::larkspire::testing::IsOk;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A failure the git layer refused or git reported: code, Op and cause.
void expectOperationFailure(const base::Err& err, std::string_view code, std::string_view op,
                            std::string_view cause) {
  testing::ExpectCodedError(err, code, op, "");
  // An empty cause matches any text, so a caller that passes one checks only the code and the Op.
  EXPECT_THAT(err.what(), HasSubstr(cause));
}

// What is in progress, read from the Git folder.
std::string inProgress(const testing::TempRepo& repo) {
  // Reads the folder without going through the service, so the check does not depend on the code
  // under test. The result is empty when nothing is in progress.
  return git::operationIn(repo.Path(".git")).Kind;
}

// main and side both change a.txt; merging side stops on the conflict.
void conflictedMerge(const testing::TempRepo& repo) {
  // This commit is the common ancestor. Both branches then rewrite its single line, which git
  // cannot merge by itself.
  repo.CommitFile("a.txt", "base\n", "base");
  repo.Git({"switch", "-q", "-c", "side"});
  repo.CommitFile("a.txt", "side\n", "side");
  repo.Git({"switch", "-q", "main"});
  repo.CommitFile("a.txt", "main\n", "main");
  // The merge has to fail for the setup to be right, so the exit status is read and checked here.
  ASSERT_NE(testing::RunGit(repo.Root(), {"merge", "-q", "side"}).ExitStatus, 0);
  ASSERT_EQ(inProgress(repo), "merge");
}

// Three commits with a bisect started between the first and the last.
void bisecting(const testing::TempRepo& repo) {
  const std::string good = repo.CommitFile("a.txt", "1\n", "c1");
  repo.CommitFile("a.txt", "2\n", "c2");
  repo.CommitFile("a.txt", "3\n", "c3");
  // git takes the bad commit first and the good ones after it. With c3 bad and c1 good, c2 is the
  // commit left to test, and git checks it out.
  repo.Git({"bisect", "start", "HEAD", good});
  ASSERT_EQ(inProgress(repo), "bisect");
}

// Holds the service under test, its recorded log and one repository. Members are built in the
// order they are declared, and several depend on an earlier one, so they cannot be reordered
// freely.
class ServiceOperationsTest : public ::testing::Test {
 protected:
  // Returns a value, so it cannot use a fatal assertion: a failed open is recorded and gives an
  // empty id, and the test goes on with that.
  std::string open() {
    auto opened = git_->Open(ctx_, repo_.Root());
    EXPECT_THAT(opened, IsOk());
    return opened ? opened->ID : std::string();
  }

  // How many Git commands the service has run on the repository.
  size_t commands(const std::string& id) {
    // Only the difference between two calls matters: an equal count before and after a request
    // means that the request ran no git command.
    auto log = git_->Output(ctx_, id, 0);
    EXPECT_THAT(log, IsOk());
    return log ? log->size() : 0;
  }

  std::vector<model::Snapshot> snapshots(const std::string& id) {
    // A failed listing also gives an empty list, but the expectation has marked the test as failed
    // by then, so it cannot pass for "no snapshots".
    auto list = git_->Snapshots(id);
    EXPECT_THAT(list, IsOk());
    return list ? *list : std::vector<model::Snapshot>{};
  }

  // Recovery snapshots go to a private folder of this test.
  testing::TempDir scratch_;
  // Has to stand after scratch_, whose path it uses, and before svc_, so that the variable is
  // already set when the service is built.
  testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", scratch_.Path().c_str()};
  base::Context ctx_ = base::Context::Background();
  testing::RecordingLogger log_;
  TestService svc_ = NewTestService(nullptr, nullptr, log_.logger);
  std::shared_ptr<Git> git_ = svc_.git;
  testing::TempRepo repo_;
};

// ---- resets ----

TEST_F(ServiceOperationsTest, RefusedResetsChangeNothing) {
  repo_.CommitFile("a.txt", "1\n", "first");
  const std::string head = repo_.CommitFile("a.txt", "2\n", "second");
  repo_.Write("a.txt", "staged\n");
  repo_.Git({"add", "a.txt"});
  repo_.Write("a.txt", "changed\n");
  repo_.Write("u.txt", "untracked\n");
  const std::string status = repo_.Git({"status", "--porcelain"});
  const std::string id = open();
  auto hard = [&](std::string_view target) { return ErrOf(git_->ResetHard(ctx_, id, target)); };

  // The code tells who refused. ResetHard checks for a blank target itself, which gives
  // "validation"; the soft and mixed resets leave that to the git layer, which gives "git".
  // Option-like targets are refused by the service in all three, also behind a leading space.
  struct Case {
    std::string name;
    std::function<base::Err()> call;
    std::string wantCode, wantOp, wantMsg, wantCause;
  } cases[] = {
      {"blank hard target", [&] { return hard(" \t"); }, "validation", "git.reset.hard",
       "missing target", ""},
      {"blank soft target", [&] { return git_->ResetSoft(ctx_, id, "  "); }, "git",
       "git.reset.soft", "", "empty reset target"},
      {"blank mixed target", [&] { return ErrOf(git_->ResetMixed(ctx_, id, "")); }, "git",
       "git.reset.mixed", "", "empty reset target"},
      {"option-like soft target", [&] { return git_->ResetSoft(ctx_, id, "--hard"); }, "validation",
       "git.reset.soft", "invalid revision", ""},
      {"option-like mixed target", [&] { return ErrOf(git_->ResetMixed(ctx_, id, " -q")); },
       "validation", "git.reset.mixed", "invalid revision", ""},
      {"option-like hard target", [&] { return hard(" --soft"); }, "validation", "git.reset.hard",
       "invalid revision", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = commands(id);
    const base::Err err = c.call();
    testing::ExpectCodedError(err, c.wantCode, c.wantOp, c.wantMsg);
    EXPECT_THAT(err.what(), HasSubstr(c.wantCause));
    // The refusal came before any git command. For the blank mixed target this also shows that the
    // index snapshot was skipped, as saving it comes before the reset.
    EXPECT_EQ(commands(id), before);
    EXPECT_EQ(repo_.Head(), head);
    EXPECT_EQ(repo_.Git({"status", "--porcelain"}), status);
    EXPECT_EQ(repo_.Read("a.txt"), "changed\n");
  }
  // The cases share one repository, so one look at the end covers them all.
  EXPECT_THAT(snapshots(id), IsEmpty());
}

TEST_F(ServiceOperationsTest, ResetsMoveTheBranchAndLog) {
  // HEAD goes from "2" back to "1" in each case, and the status shows what stayed behind. Soft
  // keeps "2" in the index ("M " in the first column), mixed keeps it only in the file (" M"), and
  // hard keeps it nowhere (empty status).
  struct Case {
    std::string name;
    std::function<base::Err(ResetsAPI&, const std::string&)> reset;
    std::string wantStatus, wantLog;
  } cases[] = {
      {"soft keeps the index",
       [&](ResetsAPI& g, const std::string& id) { return g.ResetSoft(ctx_, id, "HEAD~1"); },
       "M  a.txt\n", "INFO soft reset hash=HEAD~1"},
      {"mixed keeps the work tree",
       [&](ResetsAPI& g, const std::string& id) {
         auto snap = g.ResetMixed(ctx_, id, "HEAD~1");
         // Nothing is staged beyond HEAD, so there is no index to lose and the snapshot comes back
         // empty. A failed reset passes here and is caught by the check on the returned error.
         EXPECT_TRUE(!snap || snap->ID.empty());
         return ErrOf(snap);
       },
       " M a.txt\n", "INFO mixed reset hash=HEAD~1"},
      {"hard trims and resets a clean tree without a snapshot",
       [&](ResetsAPI& g, const std::string& id) {
         // The padding must not reach the log either: ResetHard logs the trimmed target, hence
         // "hash=HEAD~1" below.
         auto snap = g.ResetHard(ctx_, id, " HEAD~1\n");
         EXPECT_TRUE(!snap || snap->ID.empty());
         return ErrOf(snap);
       },
       "", "INFO hard reset hash=HEAD~1 snapshotFiles=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    const std::string first = repo.CommitFile("a.txt", "1\n", "first");
    repo.CommitFile("a.txt", "2\n", "second");
    ASSERT_OK_AND_ASSIGN(auto opened, git_->Open(ctx_, repo.Root()));
    // Drops what opening the repository logged. The match below is exact, so it also fails on an
    // extra warning from the reset.
    log_.handler->TakeLines();

    auto err = c.reset(*git_, opened.ID);
    ASSERT_FALSE(err) << err.what();
    EXPECT_EQ(repo.Head(), first);
    EXPECT_EQ(repo.Git({"status", "--porcelain"}), c.wantStatus);
    EXPECT_THAT(log_.handler->TakeLines(), ElementsAre(c.wantLog));
    EXPECT_THAT(snapshots(opened.ID), IsEmpty());
  }
}

TEST_F(ServiceOperationsTest, HardResetSavesTheWorkTreeFirst) {
  const std::string first = repo_.CommitFile("a.txt", "1\n", "first");
  repo_.CommitFile("a.txt", "2\n", "second");
  repo_.Write("a.txt", "changed\n");
  repo_.Write("u.txt", "untracked\n");
  const std::string id = open();

  // The name is not blank and not option-like, so it passes the service's own checks and fails
  // only when git runs the reset. By then the snapshot has been saved.
  auto failed = git_->ResetHard(ctx_, id, "no-such");
  expectOperationFailure(ErrOf(failed), "git", "git.reset.hard", "no-such");
  // The snapshot of a failed reset stays: the reset may have touched files.
  ASSERT_EQ(snapshots(id).size(), 1u);
  EXPECT_EQ(repo_.Read("a.txt"), "changed\n");

  ASSERT_OK_AND_ASSIGN(auto snap, git_->ResetHard(ctx_, id, "HEAD~1"));
  EXPECT_FALSE(snap.ID.empty());
  // Kind is Abort for a hard reset too; it is the Action that names the reset. Path carries the
  // label given to the snapshot, not a file path.
  EXPECT_EQ(snap.Kind, model::snapshot_kind::Abort);
  EXPECT_EQ(snap.Action, model::snapshot_action::ResetHard);
  EXPECT_EQ(snap.Path, "larkspire: hard reset HEAD~1");
  EXPECT_GT(snap.Files, 0);
  EXPECT_EQ(repo_.Head(), first);
  EXPECT_EQ(repo_.Read("a.txt"), "1\n");
  // One snapshot from the failed reset and one from this one: the second does not replace the
  // first.
  EXPECT_EQ(snapshots(id).size(), 2u);
}

// An edit Git takes on trust as unchanged (a file marked assume-unchanged, a
// file-system monitor that calls everything unchanged) is still saved by
// the hard reset, also when nothing else changed, and comes back.
TEST_F(ServiceOperationsTest, HardResetSavesEditsGitTakesOnTrust) {
  struct Case {
    std::string name;
    std::function<void(const testing::TempRepo&)> trust;
    bool monitor;  // the repository is read with Git's monitor
  } cases[] = {
      {"assume-unchanged",
       [](const auto& repo) {
         repo.Git({"update-index", "--assume-unchanged", "a.txt"});
       },
       false},
      {"a monitor that calls everything unchanged",
       [](const auto& repo) {
         const std::string hook = repo.Path(".git/clean-monitor");
         // The hook answers with a token, a NUL byte and no paths, which tells git that nothing
         // has changed since it last asked. The doubled backslash leaves "\0" for the shell's
         // printf to turn into the NUL.
         repo.Write(".git/clean-monitor", "#!/bin/sh\nprintf 'token\\0'\n");
         // git runs a hook only if it is executable.
         ASSERT_EQ(::chmod(hook.c_str(), 0755), 0);
         repo.Git({"config", "core.fsmonitor", hook});
         // Lets git ask the hook while the file is still clean, so that the edit made later can be
         // taken for unchanged.
         repo.Git({"status"});
         repo.Git({"status"});
       },
       true},
  };
  // The assertions sit in a lambda because a fatal one leaves only the function it is in: a case
  // that fails ends there and the loop goes on to the next.
  auto check = [&](const Case& c) {
    testing::TempRepo repo;
    repo.CommitFile("a.txt", "committed\n", "first");
    // Has to come before the edit: the file is marked as unchanged while it is clean, and the edit
    // then goes in behind git's back.
    c.trust(repo);
    repo.Write("a.txt", "mine\n");
    auto opened = git_->Open(ctx_, repo.Root());
    ASSERT_THAT(opened, IsOk());
    const std::string id = opened->ID;
    if (c.monitor) (*svc_.repos().state(id))->runner.BuiltinFsmonitor = true;

    // The target is the current commit, so the branch does not move and the edit to a.txt is the
    // only thing the reset can lose.
    ASSERT_OK_AND_ASSIGN(auto snap, git_->ResetHard(ctx_, id, "HEAD"));
    ASSERT_FALSE(snap.ID.empty());
    EXPECT_EQ(snap.Files, 1);
    ASSERT_THAT(git_->Restore(ctx_, id, snap.ID), IsOk());
    EXPECT_EQ(repo.Read("a.txt"), "mine\n");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    check(c);
  }
}

// ---- continue, skip and abort ----

TEST_F(ServiceOperationsTest, DrivesTheOperationInProgressOrRefuses) {
  enum class Step { Continue, Skip, Abort };
  // A refused step must leave the operation as it was, so those cases expect the same kind
  // afterwards, such as "merge" after a refused skip. A step that succeeds ends the operation and
  // expects an empty kind.
  struct Case {
    std::string name;
    std::function<void(const testing::TempRepo&)> setUp;
    Step step;
    std::string wantCause;  // empty: succeeds
    std::string wantAfter;  // what is in progress afterwards
  } cases[] = {
      {"nothing to continue", [](auto&) {}, Step::Continue, "no operation to continue", ""},
      {"nothing to skip", [](auto&) {}, Step::Skip, "no operation to skip", ""},
      {"nothing to abort", [](auto&) {}, Step::Abort, "no operation to abort", ""},
      {"a merge is not skipped", conflictedMerge, Step::Skip, "no operation to skip", "merge"},
      {"a resolved merge continues",
       [](const testing::TempRepo& r) {
         conflictedMerge(r);
         r.Write("a.txt", "resolved\n");
         // Staging the file marks the conflict as resolved; with unmerged entries left, git would
         // not conclude the merge.
         r.Git({"add", "a.txt"});
       },
       Step::Continue, "", ""},
      {"a merge aborts", conflictedMerge, Step::Abort, "", ""},
      {"a bisect does not continue", bisecting, Step::Continue, "no operation to continue",
       "bisect"},
      {"a bisect does not skip", bisecting, Step::Skip, "no operation to skip", "bisect"},
      {"a bisect aborts by its reset", bisecting, Step::Abort, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    // Gives the cases with an empty setup a commit to stand on as well.
    repo.CommitFile("base.txt", "base\n", "start");
    c.setUp(repo);
    ASSERT_OK_AND_ASSIGN(auto opened, git_->Open(ctx_, repo.Root()));
    const std::string& id = opened.ID;

    base::Err err;
    std::string op;
    switch (c.step) {
      case Step::Continue:
        err = git_->ContinueOperation(ctx_, id);
        op = "git.operation.continue";
        break;
      case Step::Skip:
        err = git_->SkipOperation(ctx_, id);
        op = "git.operation.skip";
        break;
      case Step::Abort:
        err = ErrOf(git_->AbortOperation(ctx_, id));
        op = "git.operation.abort";
        break;
    }
    if (c.wantCause.empty()) {
      EXPECT_FALSE(err) << err.what();
    } else {
      // The code is plain "git" even for the skip during a merge with conflicted files.
      // SkipOperation looks at the status only when a git command failed, not when the git layer
      // refused.
      expectOperationFailure(err, "git", op, c.wantCause);
    }
    EXPECT_EQ(inProgress(repo), c.wantAfter);
  }
}

TEST_F(ServiceOperationsTest, SkipThatStopsOnConflictsIsAConflict) {
  repo_.CommitFile("a.txt", "base\n", "base");
  repo_.Git({"switch", "-q", "-c", "side"});
  repo_.CommitFile("a.txt", "side 1\n", "s1");
  repo_.CommitFile("a.txt", "side 2\n", "s2");
  repo_.Git({"switch", "-q", "main"});
  repo_.CommitFile("a.txt", "main\n", "m");
  // Applies s1 and then s2 onto main. s1 conflicts at once, as it expects "base" where main has
  // "main". Skipping it moves on to s2, which expects "side 1" and conflicts too, so the skip
  // itself ends in a conflict.
  ASSERT_NE(testing::RunGit(repo_.Root(), {"cherry-pick", "side~1", "side"}).ExitStatus, 0);
  const std::string id = open();

  expectOperationFailure(git_->SkipOperation(ctx_, id), "git_conflict", "git.operation.skip", "");
  EXPECT_EQ(inProgress(repo_), "cherry-pick");
}

TEST_F(ServiceOperationsTest, AbortWithNothingInProgressSavesNothing) {
  repo_.CommitFile("a.txt", "a\n", "base");
  // The edited and the untracked file give a snapshot something to save, so the empty list below
  // shows that the refusal came first.
  repo_.Write("a.txt", "changed\n");
  repo_.Write("u.txt", "untracked\n");
  const std::string id = open();

  auto snap = git_->AbortOperation(ctx_, id);
  expectOperationFailure(ErrOf(snap), "git", "git.operation.abort", "no operation to abort");
  EXPECT_THAT(snapshots(id), IsEmpty());
  EXPECT_EQ(repo_.Read("a.txt"), "changed\n");
}

TEST_F(ServiceOperationsTest, AbortSavesTheWorkTreeAndKeepsItWhenTheAbortFails) {
  conflictedMerge(repo_);
  const std::string id = open();

  // Git cannot take the index while this lock file is there.
  repo_.Write(".git/index.lock", "");
  // The snapshot is taken with the lock file already in place and still succeeds; only the abort
  // itself runs into it.
  auto failed = git_->AbortOperation(ctx_, id);
  expectOperationFailure(ErrOf(failed), "git_locked", "git.operation.abort", "index.lock");
  EXPECT_EQ(inProgress(repo_), "merge");
  // The abort may have changed files already: its snapshot is their only copy.
  ASSERT_EQ(snapshots(id).size(), 1u);

  ASSERT_EQ(::unlink(repo_.Path(".git/index.lock").c_str()), 0);
  ASSERT_OK_AND_ASSIGN(auto snap, git_->AbortOperation(ctx_, id));
  EXPECT_FALSE(snap.ID.empty());
  EXPECT_EQ(snap.Action, model::snapshot_action::Abort);
  EXPECT_EQ(snap.Path, "larkspire: abort merge");
  EXPECT_GT(snap.Files, 0);
  EXPECT_EQ(inProgress(repo_), "");
  EXPECT_EQ(repo_.Read("a.txt"), "main\n");
  // The snapshot of the failed abort is still there beside the new one.
  EXPECT_EQ(snapshots(id).size(), 2u);
}

// ---- bisect ----

TEST_F(ServiceOperationsTest, RefusesBadBisectRevisionsEvenForAnUnknownRepository) {
  // No repository has this id. The errors below can be about the revision only because it is
  // checked before the repository is looked up.
  const std::string id = "/not/open";
  struct Case {
    std::string name;
    std::function<base::Err()> call;
    std::string wantOp, wantMsg;
  } cases[] = {
      {"empty bad", [&] { return git_->StartBisect(ctx_, id, ""); }, "git.bisect.start",
       "invalid bad revision"},
      {"blank bad", [&] { return git_->StartBisect(ctx_, id, " \t"); }, "git.bisect.start",
       "invalid bad revision"},
      {"option-like bad", [&] { return git_->StartBisect(ctx_, id, " -x"); }, "git.bisect.start",
       "invalid bad revision"},
      {"blank marked", [&] { return git_->BisectMarkRev(ctx_, id, " ", "good"); },
       "git.bisect.good", "invalid revision"},
      {"option-like marked", [&] { return git_->BisectMarkRev(ctx_, id, "--term-bad=x", "skip"); },
       "git.bisect.skip", "invalid revision"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ExpectCodedError(c.call(), "validation", c.wantOp, c.wantMsg);
  }
}

TEST_F(ServiceOperationsTest, BisectStartWithAnUnresolvableRevisionIsRefused) {
  repo_.CommitFile("a.txt", "0\n", "c0");
  const std::string id = open();

  // Well formed, but the history has a single commit, so it resolves to nothing.
  testing::ExpectCodedError(git_->StartBisect(ctx_, id, "HEAD~999999"), "validation",
                            "git.bisect.start", "unknown bad revision");
  // git writes this file when a bisect starts, so its absence shows that the revision was refused
  // before that.
  EXPECT_FALSE(std::filesystem::exists(repo_.Path(".git/BISECT_START")));
}

TEST_F(ServiceOperationsTest, UnknownBisectMarksAreRefusedUnderAFixedOp) {
  repo_.CommitFile("a.txt", "0\n", "c0");
  const std::string id = open();
  // The first round runs without a bisect, the second during one. In the second, refs/bisect
  // already holds the bad commit, so a mark that got through could change the refs.
  for (const bool started : {false, true}) {
    if (started) {
      ASSERT_FALSE(git_->StartBisect(ctx_, id, "HEAD"));
    }
    const std::string refs = repo_.Git({"for-each-ref", "refs/bisect"});
    // Marks are compared exactly, with no trimming or case folding, so "Good" and " bad" are as
    // unknown as "run". The Op stays "git.bisect.mark" and never carries the text that was passed
    // in.
    for (const std::string mark : {"Good", "", " bad", "--exec=touch x", "good\nbad", "run"}) {
      // Prints the mark quoted and escaped, which keeps the empty one and the one with a line
      // break readable in a failure.
      SCOPED_TRACE(::testing::PrintToString(mark) + (started ? " during a bisect" : ""));
      testing::ExpectCodedError(git_->BisectMark(ctx_, id, mark), "validation", "git.bisect.mark",
                                "bisect mark must be good, bad, or skip");
      testing::ExpectCodedError(git_->BisectMarkRev(ctx_, id, "HEAD", mark), "validation",
                                "git.bisect.mark", "bisect mark must be good, bad, or skip");
    }
    EXPECT_EQ(repo_.Git({"for-each-ref", "refs/bisect"}), refs);
  }
}

TEST_F(ServiceOperationsTest, BisectStartsAndMarks) {
  const std::string c0 = repo_.CommitFile("a.txt", "0\n", "c0");
  std::vector<std::string> later;
  for (int i = 1; i <= 4; ++i) {
    later.push_back(repo_.CommitFile("a.txt", std::to_string(i) + "\n", "c" + std::to_string(i)));
  }
  const std::string id = open();

  expectOperationFailure(git_->BisectMark(ctx_, id, "good"), "git", "git.bisect.good",
                         "no bisect in progress");

  // Names only the bad end, with padding that the service trims. git has no range to halve until a
  // good commit is marked.
  auto err = git_->StartBisect(ctx_, id, " HEAD ");
  ASSERT_FALSE(err) << err.what();
  err = git_->BisectMarkRev(ctx_, id, " " + c0 + "\n", "good");
  ASSERT_FALSE(err) << err.what();
  EXPECT_EQ(Trimmed(repo_.Git({"rev-parse", "refs/bisect/good-" + c0})), c0);
  // Read before the next mark, because marking makes git check out another commit. With c4 bad and
  // c0 good, HEAD now lies strictly between them.
  const std::string middle = repo_.Head();
  EXPECT_NE(middle, c0);
  EXPECT_NE(middle, later.back());

  // Passes the service's checks and is refused by git, which cannot resolve it. The bisect goes on
  // from the same commit.
  expectOperationFailure(git_->BisectMarkRev(ctx_, id, "no-such", "skip"), "git", "git.bisect.skip",
                         "no-such");

  err = git_->BisectMark(ctx_, id, "bad");
  ASSERT_FALSE(err) << err.what();
  // A mark without a revision applies to the commit that was checked out, so the bad end moves
  // from c4 to the middle one.
  EXPECT_EQ(Trimmed(repo_.Git({"rev-parse", "refs/bisect/bad"})), middle);
}

}  // namespace
}  // namespace larkspire::service
