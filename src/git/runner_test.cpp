/*
 * Checks how Runner starts git and reports the outcome: argument order, environment, masking,
 * error contents, context ends, progress and streaming. Most tests put a shell script in git's
 * place through fake(), so that output, exit code and timing are under the test's control; others
 * run real git in temporary repositories. Finished commands arrive through the Record callback in
 * records_, which the tests compare with the error the caller got. One long test builds a
 * repository by hand and reads it through all of read()'s readers, once plain and once under each
 * user setting.
 */
#include "git/runner.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <thread>

#include "base/file.h"
#include "base/strings.h"
#include "git/diff.h"
#include "git/log.h"
#include "git/pinned_config.h"
#include "git/status.h"
#include "testing/fake_exec.h"
#include "testing/git_runner.h"
#include "testing/isolation.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"

namespace larkspire::git {
namespace {

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// The Record callbacks capture this, so a runner made here must not be used after the fixture is
// gone. Each test gets a new fixture, so records_ and n_ start empty and at zero.
class RunnerTest : public ::testing::Test {
 protected:
  // A runner whose "git" is a shell script with the given body.
  Runner fake(const std::string& body) {
    Runner r;
    // The counter gives each script its own file, "git-1", then "git-2", so a test that calls
    // fake() in a loop does not overwrite an earlier script.
    r.Path = testing::FakeExecutable(dir_.Path(), "git-" + std::to_string(++n_), body);
    r.Dir = dir_.Path();
    r.Record = [this](const CommandRecord& rec) { records_.push_back(rec); };
    return r;
  }

  // A wrong error type is only a non-fatal failure here and yields null, so callers must
  // ASSERT_TRUE on the result before they dereference it.
  static std::shared_ptr<const CommandError> commandError(const base::Err& err) {
    auto ce = base::As<CommandError>(err);
    EXPECT_TRUE(ce) << err.what();
    return ce;
  }

  testing::TempDir dir_;
  // Filled in the order the commands report, by runners from fake() and by those that set Record
  // themselves.
  std::vector<CommandRecord> records_;
  int n_ = 0;
};

// Splits at LF only, so a CR stays in its line. Empty lines are kept but a final newline adds
// none: "a\n\nb\n" gives "a", "", "b".
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    out.emplace_back(text.substr(start, nl - start));
    // Without a last newline nl is the text's size, so start lands one past the end and the loop
    // stops.
    start = nl + 1;
  }
  return out;
}

TEST_F(RunnerTest, RepositoryOptionsComeFirstAndLiteralCopiesLeaveTheOriginal) {
  Runner repo;
  repo.GitDir = "/r/.git";
  repo.WorkTree = "/r";
  auto literal = repo.Literal().argv({"add", "--", "a[1].txt"});
  // Only the first four entries are compared, so the settings that follow the first "-c" can
  // change without breaking this test.
  EXPECT_EQ((Args(literal.begin(), literal.begin() + 4)),
            (Args{"--git-dir=/r/.git", "--work-tree=/r", "--literal-pathspecs", "-c"}));
  EXPECT_EQ(literal.back(), "a[1].txt");
  // Index 2 is where the literal copy has "--literal-pathspecs"; finding "-c" there shows that the
  // option went into the copy alone.
  EXPECT_EQ(repo.argv({})[2], "-c");  // the original is unchanged
}

// Everything the readers of this package see in one repository.
struct Reading {
  Status status;
  // One diff for each case a setting could disturb: an unstaged change, a staged change to a
  // non-ASCII name, and a moved submodule.
  Diff worktree, staged, submodule;
  std::vector<LogEntry> log;
  CommitDetail head;
  std::vector<StashFile> stash;
  std::vector<CompareFile> compared;
};

// The paths and the stash entry are fixed, so r must point at a repository laid out as in the test
// below. first is the older side of the comparison with HEAD.
Reading read(const Runner& r, const std::string& first) {
  const auto ctx = base::Context::Background();
  Reading got;
  auto must = [](auto result) {
    EXPECT_THAT(result, IsOk());
    // A failed reader adds a test failure and yields an empty value, so the remaining readers
    // still run. The auto return type is a plain value, so nothing refers back into result once
    // the lambda returns.
    return result ? std::move(*result) : decltype(std::move(*result)){};
  };
  got.status = must(ReadStatus(r, ctx));
  auto diff = [&](std::string path, bool staged) {
    DiffOptions opts;
    opts.Path = std::move(path);
    opts.Staged = staged;
    return must(DiffFile(r, ctx, opts));
  };
  got.worktree = diff("b/renamed.txt", false);
  got.staged = diff("dir/\xc3\xbc.txt", true);
  got.submodule = diff("mod", false);
  // The limit lies above the two commits the test makes, so it cuts nothing off.
  got.log = must(Log(r, ctx, "", {.Max = 10}));
  got.head = must(ReadCommitDetail(r, ctx, "HEAD", false));
  got.stash = must(StashFiles(r, ctx, "stash@{0}"));
  got.compared = must(CompareNameStatus(r, ctx, first, "HEAD"));
  return got;
}

// A user's configuration can change what git prints for the same repository;
// what the readers make of it must not change.
TEST_F(RunnerTest, UserConfigurationLeavesWhatTheReadersSeeUnchanged) {
  testing::TempRepo sub;
  // Two commits are needed so that the submodule can move forward in the second commit and back
  // again in the work tree.
  const std::string subFirst = sub.CommitFile("s.txt", "s\n", "sub one");
  const std::string subNext = sub.CommitFile("s.txt", "s2\n", "sub two");

  // Paths below "b/" would lose a prefix they never had, a non-ASCII name
  // would come quoted, and the blank line is a context line of the change.
  testing::TempRepo repo;
  repo.Write("a.txt", "one\n\ntwo\nthree\n");
  repo.Write("b/moved.txt", "keep\nthese\nlines\n");
  repo.Write("dir/\xc3\xbc.txt", "x\n");
  // Git by default refuses to clone a submodule from a local path; the -c setting allows it for
  // this one command and leaves no trace in the repository's configuration.
  repo.Git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", sub.Root(), "mod"});
  // The clone starts at the newest commit, so it is moved back for "first" to record the older
  // one.
  repo.Git({"-C", "mod", "checkout", "-q", subFirst});
  const std::string first = repo.Commit("first");

  // A signed commit (the signature does not verify; asked to show it, git
  // prints the verdict among the log records) that changes a line, renames
  // a file and moves the submodule on.
  repo.Write("a.txt", "one\n\n2\nthree\n");
  repo.Git({"mv", "b/moved.txt", "b/renamed.txt"});
  repo.Git({"-C", "mod", "checkout", "-q", subNext});
  repo.Git({"add", "-A"});
  // write-tree turns the index into a tree object, so everything must be staged before it.
  const std::string tree(base::TrimSpace(repo.Git({"write-tree"})));
  // The raw commit object: headers, a blank line, then the message. Continuation lines of the
  // signature header begin with a space, and without it git would read them as headers of their
  // own. Writing the object by hand needs no signing key.
  const std::string signedCommit =
      "tree " + tree + "\nparent " + first +
      "\nauthor A U Thor <author@example.com> 1700000000 +0000"
      "\ncommitter A U Thor <author@example.com> 1700000000 +0000"
      "\ngpgsig -----BEGIN PGP SIGNATURE-----\n \n iQEzBAABCAAdFiEE\n -----END PGP SIGNATURE-----"
      "\n\nsigned change\n";
  // With -w the object is stored as well as hashed; the id comes back with a newline, which is
  // trimmed before use.
  auto hashed =
      testing::RunGit(repo.Root(), {"hash-object", "-t", "commit", "-w", "--stdin"}, signedCommit);
  ASSERT_EQ(hashed.ExitStatus, 0) << hashed.Stderr;
  // Moves the current branch to the new commit. Index and work tree already hold its content, so
  // nothing shows as changed afterwards.
  repo.Git({"update-ref", "HEAD", std::string(base::TrimSpace(hashed.Stdout))});

  // A stash, then changes in the work tree, in the index and in the submodule.
  repo.Write("a.txt", "stashed\n");
  // a.txt is the only change at this point, so it is the only file in the stash; the push also
  // puts its committed text back.
  repo.Git({"stash", "push", "-q"});
  repo.Write("b/renamed.txt", "keep\nthose\nlines\n");
  repo.Write("dir/\xc3\xbc.txt", "y\n");
  // Only "dir" is staged: the edit to b/renamed.txt stays in the work tree and new.txt, written
  // next, stays untracked.
  repo.Git({"add", "dir"});
  repo.Write("new.txt", "new\n");
  repo.Git({"-C", "mod", "checkout", "-q", subFirst});

  // The baseline is checked against exact values first; otherwise a reader that returned nothing
  // in both runs would pass the comparisons in the loop.
  const Runner r = testing::RepoRunner(repo);
  const Reading plain = read(r, first);
  ASSERT_EQ(plain.log.size(), 2u);
  EXPECT_EQ(plain.log[0].Subject, "signed change");
  // Both paths are the new name because the rename is already committed, and only the later edit
  // is left to show.
  EXPECT_EQ(plain.worktree.OldPath, "b/renamed.txt");
  EXPECT_EQ(plain.worktree.NewPath, "b/renamed.txt");
  EXPECT_EQ(plain.staged.NewPath, "dir/\xc3\xbc.txt");
  EXPECT_TRUE(plain.submodule.Submodule);
  EXPECT_EQ(plain.submodule.OldOID, subNext);
  // The numbers are added and removed lines: "two" became "2", so 1 and 1; the rename changed no
  // text, so 0 and 0; a submodule counts as one line holding its commit id.
  EXPECT_EQ(plain.head.Files,
            (std::vector<CommitFile>{
                {"a.txt", "M", 1, 1}, {"b/renamed.txt", "R", 0, 0}, {"mod", "M", 1, 1}}));
  // The stash replaces the four lines "one", "", "2", "three" by the single line "stashed": 1
  // added, 4 removed.
  EXPECT_EQ(plain.stash, (std::vector<StashFile>{{"a.txt", "M", 1, 4}}));
  // Unlike the commit detail, the comparison lists the rename as a deletion and an addition.
  EXPECT_EQ(plain.compared,
            (std::vector<CompareFile>{
                {"a.txt", "M"}, {"b/moved.txt", "D"}, {"b/renamed.txt", "A"}, {"mod", "M"}}));
  // The four are the edited b/renamed.txt, the staged file in "dir", the moved submodule and the
  // untracked new.txt.
  EXPECT_EQ(plain.status.Files.size(), 4u);

  // diff.renames appears twice with different values, so this is a list of pairs and not a map
  // from key to value.
  const std::pair<std::string, std::string> settings[] = {
      {"diff.noprefix", "true"},
      {"diff.mnemonicPrefix", "true"},
      {"log.showSignature", "true"},
      {"color.ui", "always"},
      {"core.quotePath", "true"},
      {"diff.submodule", "log"},
      {"color.diff", "always"},
      {"diff.renames", "false"},
      {"status.showUntrackedFiles", "no"},
      {"status.renames", "false"},
      {"log.decorate", "full"},
      {"diff.context", "0"},
      {"diff.suppressBlankEmpty", "true"},
      {"diff.renames", "copies"},
      {"diff.external", "false"},
      {"color.status", "always"},
      {"color.branch", "always"},
  };
  for (const auto& [key, value] : settings) {
    SCOPED_TRACE(key + "=" + value);
    repo.Git({"config", key, value});
    const Reading got = read(r, first);
    // Removed again before the comparisons, so that each round tests one setting alone.
    repo.Git({"config", "--unset", key});
    EXPECT_TRUE(got.status == plain.status) << "status";
    EXPECT_TRUE(got.worktree == plain.worktree) << "work-tree diff";
    EXPECT_TRUE(got.staged == plain.staged) << "staged diff";
    EXPECT_TRUE(got.submodule == plain.submodule) << "submodule diff";
    EXPECT_TRUE(got.log == plain.log) << "log";
    EXPECT_TRUE(got.head == plain.head) << "commit detail";
    EXPECT_TRUE(got.stash == plain.stash) << "stash files";
    EXPECT_TRUE(got.compared == plain.compared) << "compared files";
  }
}

// A pinned setting is known by its key in any letter case and its exact value.
TEST(PinnedConfigTest, KnowsTheSettingsEveryCommandPins) {
  // The rows that must not match include a pinned key with another value, an unpinned key with the
  // value "false", and a whole "key=value" text passed as the key.
  const struct {
    const char *key, *value;
    bool pinned;
  } cases[] = {
      {"core.quotepath", "false", true},      {"diff.mnemonicprefix", "false", true},
      {"diff.mnemonicPrefix", "false", true}, {"core.fsmonitor", "false", true},
      {"core.quotepath", "true", false},      {"color.ui", "auto", false},
      {"user.name", "false", false},          {"core.quotepath=false", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PinnedConfig(c.key, c.value), c.pinned) << c.key << "=" << c.value;
  }
}

TEST_F(RunnerTest, EnvironmentDropsRepositoryOverridesAndForcesItsEntries) {
  Runner r;
  // EXTRA is given twice to show that the last entry for a key wins, leaving a single "EXTRA=2".
  r.Env = {"LC_ALL=en_US.UTF-8", "EXTRA=1", "EXTRA=2"};
  Args inherited = {"PATH=/bin",
                    "GIT_DIR=/elsewhere",
                    "GIT_WORK_TREE=/w",
                    "GIT_COMMON_DIR=/c",
                    "GIT_INDEX_FILE=/i",
                    "GIT_OBJECT_DIRECTORY=/o",
                    "GIT_ALTERNATE_OBJECT_DIRECTORIES=/a",
                    "GIT_PREFIX=sub/",
                    "GIT_CEILING_DIRECTORIES=/",
                    "GIT_EDITOR=vim",
                    "GIT_SEQUENCE_EDITOR=vim",
                    "GIT_TERMINAL_PROMPT=1",
                    "LANG=de_DE.UTF-8",
                    "git_dir=lower-case-is-another-key",
                    "NOEQUALS",
                    "HOME=/h"};
  // The order is part of the check: inherited entries that survive, then the runner's own, then
  // those of Env. The inherited LANG and GIT_TERMINAL_PROMPT give way to the runner's values,
  // "NOEQUALS" is dropped for having no "=", and "git_dir" stays because keys are compared with
  // their case.
  EXPECT_EQ(r.env(inherited), (Args{"PATH=/bin", "git_dir=lower-case-is-another-key", "HOME=/h",
                                    "GIT_TERMINAL_PROMPT=0", "GIT_PAGER=cat", "LANG=C",
                                    "GIT_EDITOR=true", "LC_ALL=en_US.UTF-8", "EXTRA=2"}));
}

TEST_F(RunnerTest, TheChildGetsThePrefixAndTheHardenedEnvironment) {
  // Set in the test process itself, so that the child would inherit them if the runner did not
  // take them out.
  testing::ScopedEnv gitDir("GIT_DIR", "/tmp/not-this-repo");
  testing::ScopedEnv index("GIT_INDEX_FILE", "/tmp/other-index");
  testing::ScopedEnv editor("GIT_EDITOR", "vim");
  // Prints the script's path, each argument on its own line, the separator "--" and then the
  // environment. The arguments must not hold a "--" themselves, or the search below would stop too
  // early.
  Runner r = fake("printf '%s\\n' \"$0\" \"$@\"; echo --; env");
  r.Env = {"LC_ALL=fr_FR"};
  auto result = r.Run(base::Context::Background(), {"log", "a b"});
  ASSERT_FALSE(result.Err) << result.Err.what();
  auto out = lines(result.Stdout);
  auto sep = std::find(out.begin(), out.end(), "--");
  ASSERT_NE(sep, out.end());
  // Skips the first line, which is the script's own path. "a b" must still be one entry, as no
  // shell splits the arguments on the way.
  Args argv(out.begin() + 1, sep);
  EXPECT_EQ(argv, r.argv({"log", "a b"}));
  Args env(sep + 1, out.end());
  auto has = [&](const std::string& e) {
    return std::find(env.begin(), env.end(), e) != env.end();
  };
  EXPECT_TRUE(has("LC_ALL=fr_FR"));
  EXPECT_TRUE(has("GIT_TERMINAL_PROMPT=0"));
  EXPECT_TRUE(has("GIT_EDITOR=true"));
  for (const auto& e : env) {
    EXPECT_FALSE(e.starts_with("GIT_DIR=") || e.starts_with("GIT_INDEX_FILE=")) << e;
  }
}

TEST_F(RunnerTest, RealGitSucceedsAndFailsWithCommandErrors) {
  testing::TempRepo repo;
  std::string head = repo.CommitFile("a.txt", "a\n", "first");
  Runner r;
  r.Path = testing::GitPath();
  r.Dir = repo.Root();
  r.Record = [this](const CommandRecord& rec) { records_.push_back(rec); };

  // The output comes back untrimmed, with the newline git prints.
  EXPECT_THAT(r.Output(base::Context::Background(), {"rev-parse", "HEAD"}),
              IsOkAndHolds(head + "\n"));

  // --quiet keeps git silent about the unknown name, so the message has to fall back to the exit
  // status.
  auto err = r.RunOK(base::Context::Background(), {"rev-parse", "--verify", "--quiet", "nope"});
  auto ce = commandError(err);
  ASSERT_TRUE(ce);
  EXPECT_EQ(ce->ExitCode, 1);
  // The error holds the arguments as the caller gave them, without the prefix that argv() puts in
  // front.
  EXPECT_EQ(ce->Args, (Args{"rev-parse", "--verify", "--quiet", "nope"}));
  EXPECT_EQ(err.what(), "git rev-parse --verify --quiet nope: exit status 1");

  auto bad = r.Run(base::Context::Background(), {"no-such-command"});
  EXPECT_EQ(bad.ExitCode, 1);
  // Only the start is compared, since git's own text goes on after it.
  EXPECT_TRUE(bad.Err.what().starts_with("git no-such-command: git: 'no-such-command' is not"));

  // One record for each of the three calls above, in call order, failed ones included.
  ASSERT_EQ(records_.size(), 3u);
  EXPECT_EQ(records_[0].ExitCode, 0);
  EXPECT_EQ(records_[1].ExitCode, 1);
  EXPECT_FALSE(records_[0].At.IsZero());
}

TEST_F(RunnerTest, LiteralPathspecsTakeFileNamesAsTheyAre) {
  testing::TempRepo repo;
  repo.Write("a[1].txt", "x\n");
  repo.Write("a1.txt", "y\n");
  repo.Commit("both");
  repo.Write("a[1].txt", "x2\n");
  repo.Write("a1.txt", "y2\n");
  Runner r;
  r.Path = testing::GitPath();
  r.Dir = repo.Root();
  // As a pattern, "[1]" stands for the single character 1, so it matches a1.txt; git also accepts
  // a name equal to the pattern, so a[1].txt is listed too. Read literally, only a[1].txt is left.
  Args args = {"diff", "--name-only", "--", "a[1].txt"};
  EXPECT_EQ(r.Output(base::Context::Background(), args).value(), "a1.txt\na[1].txt\n");  // a glob
  EXPECT_EQ(r.Literal().Output(base::Context::Background(), args).value(), "a[1].txt\n");
}

TEST_F(RunnerTest, CredentialsAreMaskedInRecordsAndMessagesButKeptInTheError) {
  Runner r =
      fake("echo \"fatal: unable to access 'https://user:to@ken@host/r/': denied\" >&2; exit 128");
  // The password holds an "@": none of it may survive the masking.
  Args args = {"fetch", "https://user:to@ken@host/r", "main"};
  auto result = r.Run(base::Context::Background(), args);
  auto ce = commandError(result.Err);
  ASSERT_TRUE(ce);
  EXPECT_EQ(ce->ExitCode, 128);
  EXPECT_EQ(ce->Args, args);
  // The error's fields keep the password as it was; only what() and the record are masked. Code
  // that shows a failure must therefore use those and not ce->Args or ce->Stderr.
  EXPECT_NE(ce->Stderr.find("user:to@ken@"), std::string::npos);
  // The mask has to reach the last "@" before the host: "user:to@ken@host" becomes "***@host",
  // where stopping at the first one would leave "ken@" behind.
  EXPECT_EQ(
      result.Err.what(),
      "git fetch https://***@host/r main: fatal: unable to access 'https://***@host/r/': denied");
  ASSERT_EQ(records_.size(), 1u);
  EXPECT_EQ(records_[0].Args, (Args{"fetch", "https://***@host/r", "main"}));
  // The record's copy is trimmed too: the newline that echo wrote is gone.
  EXPECT_EQ(records_[0].Stderr, "fatal: unable to access 'https://***@host/r/': denied");
  EXPECT_EQ(records_[0].ExitCode, 128);
}

TEST_F(RunnerTest, OutputCopiesAreCappedAndTheMessageFallsBack) {
  // The message takes stderr first, then stdout, then the exit status or signal. Trimming comes
  // before cutting: 500 digits between blanks survive whole, while 501 digits are cut to 500 and
  // get an ellipsis.
  struct Case {
    std::string script, stdoutCopy, message;
  } cases[] = {
      {"printf ' %0500d \\n' 0; exit 1", std::string(500, '0'), std::string(500, '0')},
      {"printf '%0501d' 0; exit 1", std::string(500, '0') + "\u2026",
       std::string(500, '0') + "\u2026"},
      {"echo out; echo '  err  ' >&2; exit 1", "out", "err"},
      {"exit 1", "", "exit status 1"},
      {"kill -9 $$", "", "signal: killed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto result = fake(c.script).Run(base::Context::Background(), {"x"});
    auto ce = commandError(result.Err);
    ASSERT_TRUE(ce);
    EXPECT_EQ(ce->Stdout, c.stdoutCopy);
    EXPECT_EQ(result.Err.what(), "git x: " + c.message);
  }
}

TEST_F(RunnerTest, AnExecutableThatCannotStartFailsWithMinusOneAndIsRecorded) {
  Runner r;
  r.Path = dir_.Join("missing-git");
  r.Record = [this](const CommandRecord& rec) { records_.push_back(rec); };
  auto result = r.Run(base::Context::Background(), {"status"});
  auto ce = commandError(result.Err);
  ASSERT_TRUE(ce);
  // -1 stands for a command that has no exit status of its own.
  EXPECT_EQ(ce->ExitCode, -1);
  EXPECT_NE(result.Err.what().find("no such file or directory"), std::string::npos);
  // A failed start is recorded, unlike a command that the context ended.
  ASSERT_EQ(records_.size(), 1u);
  EXPECT_EQ(records_[0].ExitCode, -1);
}

// The script starts a grandchild, notes its pid, and waits; the context ends.
class RunnerEndTest : public RunnerTest,
                      public ::testing::WithParamInterface<bool /* deadline */> {};

TEST_P(RunnerEndTest, EndingTheContextKillsChildAndGrandchild) {
  std::string pidFile = dir_.Join("grandchild.pid");
  // "$!" is the pid of the sleep, and "wait" keeps the shell alive, so that both processes are
  // running when the context ends. Killing only the shell would leave the sleep behind for a
  // minute.
  Runner r = fake("sleep 60 & echo $! > '" + pidFile + "'; wait");
  auto [ctx, cancel] = GetParam() ? base::WithTimeout(base::Context::Background(), 300ms)
                                  : base::WithCancel(base::Context::Background());
  pid_t grandchild = 0;
  // False while the file is missing or still empty, so the wait goes on until a pid can be read.
  auto readPid = [&] {
    std::ifstream in(pidFile);
    return static_cast<bool>(in >> grandchild);
  };
  // Run blocks this thread, so cancelling needs another one. It waits for the pid first, or the
  // context could end before the grandchild exists. In the deadline case it only collects the pid.
  std::thread watcher([&, cancel = cancel] {
    testing::WaitUntil(readPid);
    if (!GetParam()) cancel();
  });
  auto result = r.Run(ctx, {"fetch"});
  // The watcher writes grandchild, so it must be joined before the checks below read it.
  watcher.join();

  const base::Err& expected = GetParam() ? base::DeadlineExceeded : base::Canceled;
  EXPECT_TRUE(base::Is(result.Err, expected)) << result.Err.what();
  auto ce = commandError(result.Err);
  ASSERT_TRUE(ce);
  EXPECT_EQ(ce->ExitCode, -1);
  EXPECT_TRUE(records_.empty());
  ASSERT_GT(grandchild, 0);
  // Polled, because a killed process may take a moment to disappear.
  EXPECT_TRUE(testing::WaitUntil([&] { return testing::ProcessGone(grandchild); }));
}

// false runs the cancel case, true the deadline case.
INSTANTIATE_TEST_SUITE_P(CancelAndDeadline, RunnerEndTest, ::testing::Bool());

TEST_F(RunnerTest, AContextEndedBeforeTheCallStartsNothing) {
  std::string marker = dir_.Join("ran");
  Runner r = fake("touch '" + marker + "'");
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  cancel();
  auto result = r.Run(ctx, {"status"});
  EXPECT_TRUE(base::Is(result.Err, base::Canceled));
  EXPECT_EQ(result.ExitCode, -1);
  EXPECT_TRUE(base::As<CommandError>(result.Err));
  EXPECT_TRUE(records_.empty());
  // The script would have created the marker, so a failed read shows that it never ran.
  EXPECT_FALSE(base::ReadFile(marker));
  // Streaming makes the same check before it starts anything.
  EXPECT_TRUE(base::Is(r.StreamStdout(ctx, [](std::string_view) { return true; }, {"log"}),
                       base::Canceled));
}

TEST_F(RunnerTest, OutputHeldOpenByALeftoverProcessFailsASuccessfulExit) {
  // The shell exits with 0 at once, but the sleep inherited its output and holds the pipe open.
  // Run reports -1 instead of that 0 and keeps what was read so far.
  Runner r = fake("sleep 5 & echo hi");
  auto result = r.Run(base::Context::Background(), {"gc"});
  EXPECT_EQ(result.ExitCode, -1);
  EXPECT_EQ(result.Stdout, "hi\n");
  ASSERT_TRUE(result.Err);
  ASSERT_EQ(records_.size(), 1u);
  EXPECT_EQ(records_[0].ExitCode, -1);
}

TEST_F(RunnerTest, ProgressReportsEveryLineEndedByCROrLF) {
  struct Case {
    std::string printf;
    std::vector<std::string> calls;
  } cases[] = {
      {"a\\rb\\rc", {"a", "b"}},
      {"x\\r\\ny\\n", {"x", "y"}},
      {"Receiving  50%%\\rReceiving 100%%, done.\\n", {"Receiving  50%", "Receiving 100%, done."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printf);
    Runner r = fake("printf '" + c.printf + "' >&2");
    std::vector<std::string> calls;
    r.Progress = [&](const std::string& line) { calls.push_back(line); };
    auto result = r.Run(base::Context::Background(), {"fetch"});
    ASSERT_FALSE(result.Err);
    EXPECT_EQ(calls, c.calls);
    EXPECT_FALSE(result.Stderr.empty());  // the whole stream is kept as well
  }
}

TEST_F(RunnerTest, LargeInputDoesNotDeadlock) {
  // Three MiB is more than a pipe holds. cat writes back while it reads, so a runner that sent all
  // input before reading any output would block, and so would cat.
  std::string input;
  while (input.size() < (3u << 20)) input += "line of input for the child\n";
  Runner r = fake("exec cat");
  auto result = r.RunStdin(base::Context::Background(), input, {"hash-object", "--stdin"});
  ASSERT_FALSE(result.Err) << result.Err.what();
  EXPECT_EQ(result.Stdout, input);
}

TEST_F(RunnerTest, ExtraEnvironmentAppliesToOneCall) {
  // The script succeeds only with the variable set, so the failing second call shows that the
  // entry did not outlast the first.
  Runner r = fake("test \"$ONE_CALL\" = yes");
  EXPECT_FALSE(r.RunOKEnv(base::Context::Background(), {"ONE_CALL=yes"}, {"x"}));
  EXPECT_TRUE(r.RunOK(base::Context::Background(), {"x"}));
  EXPECT_TRUE(r.Env.empty());
}

TEST_F(RunnerTest, StreamDeliversLinesTheWayTheyCome) {
  // An empty line is delivered, all CRs before the LF are dropped, and a last line without a
  // newline still counts, unlike in Progress.
  Runner r = fake("printf 'one\\n\\ntwo\\r\\r\\nthree'");
  std::vector<std::string> got;
  auto err = r.StreamStdout(base::Context::Background(),
                            [&](std::string_view line) {
                              got.emplace_back(line);
                              return true;
                            },
                            {"log"});
  ASSERT_FALSE(err) << err.what();
  EXPECT_EQ(got, (Args{"one", "", "two", "three"}));
  ASSERT_EQ(records_.size(), 1u);
  EXPECT_EQ(records_[0].ExitCode, 0);
}

TEST_F(RunnerTest, StreamCutsLongLinesAtOneMebibyte) {
  // One line of 2 MiB, then a short one. The callback sees the first 1048576 bytes once; the rest
  // of the line is discarded, not passed on as a second line, and "after" arrives whole with its 5
  // bytes.
  Runner r = fake("head -c 2097152 /dev/zero | tr '\\000' a; echo; echo after");
  std::vector<size_t> sizes;
  std::string last;
  auto err = r.StreamStdout(base::Context::Background(),
                            [&](std::string_view line) {
                              sizes.push_back(line.size());
                              last = line;
                              return true;
                            },
                            {"log"});
  ASSERT_FALSE(err) << err.what();
  EXPECT_EQ(sizes, (std::vector<size_t>{1u << 20, 5}));
  EXPECT_EQ(last, "after");
}

TEST_F(RunnerTest, StreamStoppedByTheCallbackIsNoError) {
  // The script never ends by itself, so the call can return only if the runner stops it.
  Runner r = fake("while :; do echo line; done");
  int seen = 0;
  // Returns false on the third line; a count of exactly 3 shows that no further line is delivered
  // after that.
  auto err = r.StreamStdout(base::Context::Background(),
                            [&](std::string_view) { return ++seen < 3; }, {"log"});
  EXPECT_FALSE(err) << err.what();
  EXPECT_EQ(seen, 3);
  ASSERT_EQ(records_.size(), 1u);
  EXPECT_EQ(records_[0].ExitCode, -1);  // the writer died on the closed pipe
}

TEST_F(RunnerTest, StreamFailureIsACommandErrorWithoutStdout) {
  Runner r = fake("echo partial; echo bad >&2; exit 5");
  auto err =
      r.StreamStdout(base::Context::Background(), [](std::string_view) { return true; }, {"log"});
  auto ce = commandError(err);
  ASSERT_TRUE(ce);
  EXPECT_EQ(ce->ExitCode, 5);
  // Streamed lines went to the callback, "partial" among them, so the error has no copy of them.
  // Stderr is kept untrimmed, and only the message loses its newline.
  EXPECT_EQ(ce->Stdout, "");
  EXPECT_EQ(ce->Stderr, "bad\n");
  EXPECT_EQ(err.what(), "git log: bad");
}

}  // namespace
}  // namespace larkspire::git
