/*
 * Checks how a Git folder's marker files turn into an Operation, and how leftover lock files are
 * listed and deleted. One group of tests has real git commands stop half-way in a temporary
 * repository and reads the result through a Runner. Another plants marker files by hand in a bare
 * temporary folder and calls operationIn on it, which reaches contents git would rarely write. The
 * tests of AbsoluteGitDir cover its shared cache, with concurrent callers and with a failed first
 * answer. The lock file tests keep a second folder outside the searched one, so that a followed
 * link or an escaping path would show as a lost file there.
 */
#include "git/operation.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "testing/git_runner.h"
#include "testing/isolation.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

// Expected records name only the fields that matter; GCC 12 would warn about
// every field a designated initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::git {

// Readable failure output (internal linkage: one per test file).
static void PrintTo(const Operation& op, std::ostream* os) {
  *os << "{kind=" << base::Quote(op.Kind) << " step=" << op.Step << "/" << op.Total
      << " detail=" << base::Quote(op.Detail) << " todos=[";
  for (const auto& t : op.Todos) *os << base::Quote(t) << " ";
  *os << "] stopped=" << op.Stopped << " edit=" << op.EditStop << "}";
}

namespace {

using ::larkspire::testing::IsOk;

// Writes a file below a test folder, creating its folders (no fsync: the
// tests plant many files).
void plant(const std::string& path, std::string_view content) {
  // A failed ASSERT leaves only this helper, not the test that called it, so the test runs on with
  // the file missing and may report further failures.
  ASSERT_FALSE(base::MkdirAll(base::DirName(path), 0755));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Closed before the check because buffered bytes may be written only now; a write error shows in
  // the stream's state after that.
  out.close();
  ASSERT_TRUE(out) << "cannot write " << path;
}

Runner runnerFor(const testing::TempRepo& repo) {
  return testing::RepoRunner(repo);
}

// main:  base -- main change (f)
// side:  base -- side change (f) -- side two (g) -- side three (h)
struct History {
  // Commit hashes: the cases pass them to git and build the expected step lines and Stopped values
  // from them.
  std::string base, sideChange, sideTwo, sideThree;
};

// Both branches change f from the same base, so bringing "side change" onto main conflicts, while
// "side two" and "side three" only add new files. A rebase of side therefore stops at its first
// commit with two steps left. The repository is left on main, and a case that rebases must check
// out side first.
History conflictingHistory(const testing::TempRepo& repo) {
  History h;
  h.base = repo.CommitFile("f", "base\n", "base");
  repo.Git({"checkout", "-q", "-b", "side"});
  h.sideChange = repo.CommitFile("f", "side\n", "side change");
  h.sideTwo = repo.CommitFile("g", "g\n", "side two");
  h.sideThree = repo.CommitFile("h", "h\n", "side three");
  repo.Git({"checkout", "-q", "main"});
  repo.CommitFile("f", "main\n", "main change");
  return h;
}

// Runs a git command that is meant to stop half-way.
void mustStop(const testing::TempRepo& repo, const std::vector<std::string>& args) {
  auto run = testing::RunGit(repo.Root(), args);
  // EXPECT lets the case go on, so the comparison with the wanted record is reported as well.
  EXPECT_NE(run.ExitStatus, 0) << "git " << base::Join(args, " ") << " did not stop";
}

// The wanted record is built by start itself, because the hashes in it exist only once the history
// has been made.
struct OperationCase {
  std::string name;
  // Starts the operation and returns what ReadOperation should report.
  std::function<Operation(const testing::TempRepo&, const History&)> start;
};

TEST(GitOperationTest, OperationsStartedByGit) {
  const std::vector<OperationCase> cases = {
      {"nothing", [](auto&, auto&) { return Operation{}; }},
      {"merge",
       [](auto& repo, auto&) {
         // Both sides changed f, so the merge stops at a conflict and MERGE_HEAD stays behind.
         mustStop(repo, {"merge", "side"});
         return Operation{.Kind = "merge"};
       }},
      {"cherry-pick",
       [](auto& repo, const History& h) {
         mustStop(repo, {"cherry-pick", h.sideChange});
         return Operation{.Kind = "cherry-pick"};
       }},
      {"revert",
       [](auto& repo, const History& h) {
         // Undoing the commit that added f would delete the file, but main has changed it since,
         // so the revert stops at a conflict.
         mustStop(repo, {"revert", "--no-edit", h.base});
         return Operation{.Kind = "revert"};
       }},
      {"bisect",
       [](auto& repo, auto&) {
         // Starting a bisection succeeds, unlike the commands above, so this goes through Git and
         // not mustStop. No good or bad commit is needed for BISECT_LOG to be there.
         repo.Git({"bisect", "start"});
         return Operation{.Kind = "bisect"};
       }},
      {"rebase stopped at a conflict",
       [](auto& repo, const History& h) {
         repo.Git({"checkout", "-q", "side"});
         mustStop(repo, {"rebase", "main"});
         return Operation{
             .Kind = "rebase",
             .Step = 1,
             .Total = 3,
             .Detail = "side change",
             .Todos = {"pick " + h.sideTwo + " side two", "pick " + h.sideThree + " side three"},
             .Stopped = h.sideChange};
       }},
      {"interactive rebase stopped at an edit step",
       [](auto& repo, const History& h) {
         repo.Git({"checkout", "-q", "side"});
         repo.Git(
             {"-c", "sequence.editor=sed -i -e 2s/^pick/edit/", "rebase", "-q", "-i", "HEAD~2"});
         return Operation{.Kind = "rebase",
                          .Step = 2,
                          .Total = 2,
                          .Detail = "side three",
                          .Stopped = h.sideThree,
                          .EditStop = true};
       }},
      {"interactive rebase waiting at a break before its commits",
       [](auto& repo, const History& h) {
         repo.Git({"checkout", "-q", "side"});
         // Inserts a "break" above the two picks, so git pauses before applying any commit.
         repo.Git({"-c", "sequence.editor=sed -i -e 1ibreak", "rebase", "-q", "-i", "HEAD~2"});
         const auto line = [](const std::string& hash, const std::string& subject) {
           return "pick " + hash + " " + subject;
         };
         // Git counts the break as a step, which readers of Step and Total should not see. Its
         // counters stand at 1 of 3, and the done list holds one step that applies no commit: Step
         // is 1 - 1 = 0 and Total is 3 - 1 - 0 = 2. No commit was being applied, so Detail falls
         // back to the first step still to do.
         return Operation{.Kind = "rebase",
                          .Step = 0,
                          .Total = 2,
                          .Detail = line(h.sideTwo, "side two"),
                          .Todos = {line(h.sideTwo, "side two"), line(h.sideThree, "side three")}};
       }},
      {"rebase of the apply kind",
       [](auto& repo, auto&) {
         repo.Git({"checkout", "-q", "side"});
         mustStop(repo, {"rebase", "--apply", "main"});
         return Operation{.Kind = "rebase", .Step = 1, .Total = 3};
       }},
      {"patch series",
       [](auto& repo, const History& h) {
         std::string patch = repo.Git({"format-patch", "-1", "--stdout", h.sideChange});
         // Written inside the Git folder so that the patch does not appear as an untracked file in
         // the work tree.
         repo.Write(".git/series.patch", patch);
         mustStop(repo, {"am", repo.Path(".git/series.patch")});
         // A patch series uses the same folder as an apply rebase; the file "applying" in it is
         // what makes the kind "am".
         return Operation{.Kind = "am", .Step = 1, .Total = 1};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    History h = conflictingHistory(repo);
    Operation want = c.start(repo, h);
    // Takes the whole path, including the question to git for its folder, whereas the planted-file
    // tests below start at operationIn.
    Operation got = ReadOperation(runnerFor(repo), base::Context::Background());
    EXPECT_EQ(got, want);
    EXPECT_EQ(got.Empty(), want.Kind.empty());
  }
}

// When git cannot name a Git folder, AbsoluteGitDir gives an empty path and operationIn returns an
// empty record before opening anything.
TEST(GitOperationTest, NoGitFolderMeansNothingInProgress) {
  testing::TempDir plain;
  Runner r;
  r.Path = testing::GitPath();
  r.Dir = plain.Path();
  r.Env = {"GIT_CEILING_DIRECTORIES=" + plain.Path()};
  EXPECT_TRUE(ReadOperation(r, base::Context::Background()).Empty());
}

// ---- Marker files planted by hand -------------------------------------------

class GitOperationFilesTest : public ::testing::Test {
 protected:
  void put(std::string_view rel, std::string_view content) { plant(dir_.Join(rel), content); }
  // Reads the temporary folder as if it were a Git folder, without running git, so a test may
  // plant only the files it is about.
  Operation read() const { return operationIn(dir_.Path()); }

  testing::TempDir dir_;
};

TEST_F(GitOperationFilesTest, RebaseWinsOverOtherMarkers) {
  put("MERGE_HEAD", "abc\n");
  put("CHERRY_PICK_HEAD", "abc\n");
  // Both markers are present; the table in operationIn is tried in order and MERGE_HEAD comes
  // first.
  EXPECT_EQ(read().Kind, "merge");
  // Planting msgnum also creates the folder rebase-merge, and it is the folder that decides the
  // kind, ahead of the single marker files.
  put("rebase-merge/msgnum", "1\n");
  EXPECT_EQ(read().Kind, "rebase");
}

TEST_F(GitOperationFilesTest, StepsAndTodos) {
  std::string todo = "# comment first\n\n";
  // 40 steps exceed the limit of 32, and the comments and blank lines mixed in must not use up any
  // of it.
  for (int i = 1; i <= 40; ++i) {
    todo += fmt::format("  pick {:07x} step {}  \n", i, i);
    if (i % 5 == 0) todo += "# Commands:\n   \n";
  }
  put("rebase-merge/git-rebase-todo", todo);
  put("rebase-merge/msgnum", " 7 \n");
  // Not a number, so it reads as 0, and an end of 0 makes Total 0 however many steps the list has.
  // Step is still 7: the spaces are trimmed and no done list takes anything off.
  put("rebase-merge/end", "x12\n");
  Operation op = read();
  EXPECT_EQ(op.Step, 7);
  EXPECT_EQ(op.Total, 0);
  ASSERT_EQ(op.Todos.size(), 32u);
  EXPECT_EQ(op.Todos.front(), "pick 0000001 step 1");
  // The hash is printed in hexadecimal, so step 32 carries 20.
  EXPECT_EQ(op.Todos.back(), "pick 0000020 step 32");
  // Without a message the detail is the first step.
  EXPECT_EQ(op.Detail, "pick 0000001 step 1");
  EXPECT_EQ(op.Stopped, "");
}

TEST_F(GitOperationFilesTest, Detail) {
  struct Case {
    std::string name;
    std::string message, todo, stopped;
    std::string want;
  };
  const std::string hundred(100, 'a');
  std::string wide;
  // Two bytes per character: the 200 bytes must be cut after 160, at character 80. A cut by bytes
  // would keep only 40 characters.
  for (int i = 0; i < 100; ++i) wide += "\xc3\xa9";  // é
  std::string wideCut;
  for (int i = 0; i < 80; ++i) wideCut += "\xc3\xa9";
  // The texts in each row are message, step list and stopped commit, the order in which stepDetail
  // tries them, followed by the wanted detail. An empty text means the file is not planted. The
  // long commit is cut to 12 characters and, unlike the other two sources, gets no "…".
  const std::vector<Case> cases = {
      {"first line that is not blank", "\n  \n  Subject line \nbody\n", "pick a b", "",
       "Subject line"},
      {"cut at 80 characters", hundred + "\n", "", "", std::string(80, 'a') + "\u2026"},
      {"80 characters are not cut", std::string(80, 'a'), "", "", std::string(80, 'a')},
      {"cut counts characters, not bytes", wide, "", "", wideCut + "\u2026"},
      {"bytes that are not UTF-8 count one each", std::string(90, '\xff'), "", "",
       std::string(80, '\xff') + "\u2026"},
      {"blank message: the first step", " \n\n", "# c\n\n  pick abc one  \n", "", "pick abc one"},
      {"no step either: the stopped commit, short", "", "# only comments\n",
       "0123456789abcdef0123\n", "0123456789ab"},
      {"short stopped commit stays whole", "", "", " abc \n", "abc"},
      {"nothing at all", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one folder, so files of the row before must go or they would answer for this
    // one. In the first round there is nothing to unlink, hence the ignored result.
    for (const char* f : {"message", "git-rebase-todo", "stopped-sha"}) {
      ::unlink(dir_.Join(std::string("rebase-merge/") + f).c_str());
    }
    put("rebase-merge/msgnum", "1");
    if (!c.message.empty()) put("rebase-merge/message", c.message);
    if (!c.todo.empty()) put("rebase-merge/git-rebase-todo", c.todo);
    if (!c.stopped.empty()) put("rebase-merge/stopped-sha", c.stopped);
    EXPECT_EQ(read().Detail, c.want);
  }
}

TEST_F(GitOperationFilesTest, EditStop) {
  struct Case {
    std::string name;
    std::string stopped, done;
    bool want;
  };
  // Only the last real step of the done list counts, and its first word must be "e" or "edit" in
  // full, whatever its case; that is why "editor" does not match. Without a stopped commit
  // readStop returns before it looks at the done list.
  const std::vector<Case> cases = {
      {"edit", "abc", "pick 1 one\nedit 2 two\n", true},
      {"short form and capitals", "abc", "pick 1 one\n  E 2 two  \n", true},
      {"mixed case", "abc", "EdIt 2 two", true},
      {"comments and blank lines after it", "abc", "edit 2 two\n# note\n\n   \n", true},
      {"pick", "abc", "edit 1 one\npick 2 two\n", false},
      {"a longer word", "abc", "editor 2 two\n", false},
      {"not stopped at a commit", "", "edit 2 two\n", false},
      {"no done list", "abc", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(dir_.Join("rebase-merge/stopped-sha").c_str());
    ::unlink(dir_.Join("rebase-merge/done").c_str());
    put("rebase-merge/msgnum", "1");
    if (!c.stopped.empty()) put("rebase-merge/stopped-sha", c.stopped + "\n");
    if (!c.done.empty()) put("rebase-merge/done", c.done);
    Operation op = read();
    // The newline planted after the hash must have been trimmed away.
    EXPECT_EQ(op.Stopped, c.stopped);
    EXPECT_EQ(op.EditStop, c.want);
  }
}

TEST_F(GitOperationFilesTest, VeryLongDoneListIsReadFromItsEnd) {
  std::string done;
  while (done.size() < (3u << 20))
    done += "pick 0123456789abcdef0123456789abcdef01234567 subject\n";
  // The list is over 3 MiB and at most 1 MiB of it is read. Read from the start it would end among
  // the picks, so EditStop holds only if the tail is read. The tail begins in the middle of a pick
  // line, and that cut line is dropped.
  done += "edit 0123456789abcdef0123456789abcdef01234567 last\n";
  put("rebase-merge/done", done);
  put("rebase-merge/stopped-sha", "0123456789abcdef0123456789abcdef01234567\n");
  EXPECT_TRUE(read().EditStop);
}

TEST_F(GitOperationFilesTest, PatchSeriesAndApplyRebase) {
  put("rebase-apply/next", "2\n");
  put("rebase-apply/last", "5\n");
  put("rebase-apply/stopped-sha", "abc\n");
  put("rebase-apply/done", "edit abc\n");
  Operation rebase = read();
  // Detail is the stopped commit because there is neither a message nor a step list. Step and
  // Total are taken as they stand in next and last.
  EXPECT_EQ(rebase, (Operation{.Kind = "rebase",
                               .Step = 2,
                               .Total = 5,
                               .Detail = "abc",
                               .Stopped = "abc",
                               .EditStop = true}));
  // Empty on purpose: the file's presence alone changes the kind.
  put("rebase-apply/applying", "");
  EXPECT_EQ(read().Kind, "am");
}

TEST_F(GitOperationFilesTest, SpecialFilesAreNotRead) {
  // mkfifo does not create parent folders, so this one has to exist first.
  ASSERT_FALSE(base::MkdirAll(dir_.Join("rebase-merge"), 0755));
  // A reader of a FIFO would wait for a writer forever.
  ASSERT_EQ(::mkfifo(dir_.Join("rebase-merge/message").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(dir_.Join("rebase-merge/msgnum").c_str(), 0644), 0);
  // With the message FIFO counted as empty, this gives Detail something to fall back to. Had a
  // FIFO been opened and read, the test would hang instead of failing.
  put("rebase-merge/stopped-sha", "abc\n");
  Operation op = read();
  EXPECT_EQ(op.Kind, "rebase");
  EXPECT_EQ(op.Step, 0);
  EXPECT_EQ(op.Detail, "abc");
}

// ---- The absolute Git folder --------------------------------------------------

TEST(GitAbsoluteGitDirTest, AskedOnceAndSharedByCopies) {
  testing::TempRepo repo;
  repo.CommitFile("a", "1", "one");
  // Atomic because the callback below may run on any of the threads.
  std::atomic<int> commands = 0;
  Runner r = runnerFor(repo);
  r.GitDir.clear();  // git must find it itself
  r.WorkTree.clear();
  r.Record = [&](const CommandRecord&) { ++commands; };

  std::vector<std::thread> threads;
  // Sized before the threads start, so each one writes its own element and the vector never
  // reallocates under them.
  std::vector<std::string> answers(8);
  for (size_t i = 0; i < answers.size(); ++i) {
    // The index is captured by value, since the loop changes it while threads are running.
    threads.emplace_back([&, i] { answers[i] = AbsoluteGitDir(r, base::Context::Background()); });
  }
  for (auto& t : threads) t.join();
  for (const auto& a : answers) EXPECT_EQ(a, repo.Path(".git"));
  // The cache's lock is held while git runs, so the other seven callers wait and then find the
  // stored answer.
  EXPECT_EQ(commands.load(), 1);

  Runner copy = r;
  // With this path no git could be started, so a right answer can only come from the cache the
  // copy shares with r.
  copy.Path = "/nonexistent/git";
  EXPECT_EQ(AbsoluteGitDir(copy, base::Context::Background()), repo.Path(".git"));
  EXPECT_EQ(commands.load(), 1);
}

TEST(GitAbsoluteGitDirTest, NothingCachedWhenGitCannotTell) {
  testing::TempDir plain;
  Runner r;
  r.Path = testing::GitPath();
  r.Dir = plain.Path();
  r.Env = {"GIT_CEILING_DIRECTORIES=" + plain.Path()};
  EXPECT_EQ(AbsoluteGitDir(r, base::Context::Background()), "");
  // An empty string also marks a cache that is not yet filled, so a failed question leaves it
  // ready for another try.
  EXPECT_EQ(r.cache->gitDir, "");

  // Once the folder becomes a repository the answer is found.
  ASSERT_EQ(testing::RunGit(plain.Path(), {"init", "-q"}).ExitStatus, 0);
  // The same runner asks again; had the failure been remembered, this would still be empty.
  EXPECT_EQ(AbsoluteGitDir(r, base::Context::Background()), plain.Join(".git"));
}

// ---- Lock files -----------------------------------------------------------------

class GitLockFilesTest : public ::testing::Test {
 protected:
  void put(std::string_view rel, std::string_view content = "") { plant(git_.Join(rel), content); }
  std::vector<std::string> listed() const {
    auto locks = LockFiles(git_.Path());
    // ASSERT cannot be used in a function that returns a value, so the test goes on after a
    // failure and the result must be checked again before it is used.
    EXPECT_THAT(locks, IsOk());
    std::vector<std::string> rels;
    if (locks) {
      for (const auto& l : *locks) rels.push_back(l.Rel);
    }
    return rels;
  }
  bool exists(const std::string& path) const {
    struct stat st;
    // lstat looks at the link itself, so a link counts as present even when its target is gone.
    return ::lstat(path.c_str(), &st) == 0;
  }

  testing::TempDir git_;
  testing::TempDir outside_;
};

TEST_F(GitLockFilesTest, FreshRepositoryHasNone) {
  testing::TempRepo repo;
  repo.CommitFile("a", "1", "one");
  ASSERT_OK_AND_ASSIGN(auto locks, LockFiles(repo.Path(".git")));
  EXPECT_TRUE(locks.empty());
}

TEST_F(GitLockFilesTest, WhereLocksAreLookedFor) {
  struct Case {
    std::string rel;
    bool listed;
  };
  // Folders are entered down to level 6, so a lock in a/b/c/d/e/f is found and one in g below it
  // is not. A folder named dir.lock is searched but is no lock itself. The skipped names apply at
  // every level, as the last two rows show for info and logs.
  const std::vector<Case> cases = {
      {"index.lock", true},
      {"HEAD.lock", true},
      {"packed-refs.lock", true},
      {"refs/heads/feature.lock", true},
      {"refs/heads/team/topic.lock", true},
      {"dir.lock/inner.lock", true},
      {"a/b/c/d/e/f/six levels.lock", true},
      {"a/b/c/d/e/f/g/seven levels.lock", false},
      {"refs/heads/notalock", false},
      {"index.lock.bak", false},
      {"objects/ab/x.lock", false},
      {"logs/HEAD.lock", false},
      {"lfs/tmp/x.lock", false},
      {"modules/sub/index.lock", false},
      {"worktrees/wt/index.lock", false},
      {"hooks/x.lock", false},
      {"info/x.lock", false},
      {"rebase-merge/x.lock", false},
      {"rebase-apply/x.lock", false},
      {"refs/heads/info/x.lock", false},
      {"refs/heads/logs/x.lock", false},
  };
  std::vector<std::string> want;
  for (const auto& c : cases) {
    put(c.rel);
    if (c.listed) want.push_back(c.rel);
  }
  // The listing comes sorted by path while the rows are grouped by topic, so the expected list
  // must be sorted in the same byte order.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(listed(), want);
}

TEST_F(GitLockFilesTest, DetailsOfALock) {
  put("index.lock", "12345");
  // The first entry is the access time, the second the modification time. The 5 nanoseconds show
  // that the part below a second is kept.
  struct timespec when[2] = {{1700000000, 5}, {1700000000, 5}};
  ASSERT_EQ(::utimensat(AT_FDCWD, git_.Join("index.lock").c_str(), when, 0), 0);
  ASSERT_OK_AND_ASSIGN(auto locks, LockFiles(git_.Path()));
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks[0].Rel, "index.lock");
  EXPECT_EQ(locks[0].Size, 5);
  EXPECT_EQ(locks[0].ModTime, base::Time::FromUnix(1700000000, 5));
}

TEST_F(GitLockFilesTest, AtMost200InByteOrder) {
  // Created from 249 down to 000, so creation order cannot pass for sorted order.
  for (int i = 0; i < 250; ++i) put(fmt::format("refs/many/{:03}.lock", 249 - i));
  // In byte order "Z" comes before "many" and the byte e9 after it. Compared as signed characters,
  // e9 would come first.
  put("refs/\xe9.lock");
  put("refs/Z.lock");
  auto rels = listed();
  // Must be an ASSERT: front and back of an empty vector are undefined.
  ASSERT_EQ(rels.size(), 200u);
  EXPECT_TRUE(std::is_sorted(rels.begin(), rels.end()));
  // The walk takes names in order, so the cut keeps the first ones.
  EXPECT_EQ(rels.front(), "refs/Z.lock");
  // Of the 200 places Z.lock takes one, which leaves 199 for the numbered files, 000 to 198.
  EXPECT_EQ(rels.back(), "refs/many/198.lock");
}

TEST_F(GitLockFilesTest, SymbolicLinksAreNeverFollowed) {
  plant(outside_.Join("precious.lock"), "keep");
  ASSERT_FALSE(base::MkdirAll(git_.Join("refs"), 0755));
  ASSERT_EQ(::symlink(outside_.Path().c_str(), git_.Join("refs/elsewhere").c_str()), 0);
  ASSERT_EQ(::symlink(outside_.Join("precious.lock").c_str(), git_.Join("link.lock").c_str()), 0);
  // The link to a folder is neither entered nor listed, while the link named link.lock counts as a
  // lock file because of its own name.
  EXPECT_EQ(listed(), std::vector<std::string>{"link.lock"});

  RemovedLocks removed = RemoveLockFiles(git_.Path());
  EXPECT_FALSE(removed.Err) << removed.Err.what();
  ASSERT_EQ(removed.Removed.size(), 1u);
  EXPECT_FALSE(exists(git_.Join("link.lock")));
  // Deleting link.lock removes the link and leaves its target alone.
  EXPECT_TRUE(exists(outside_.Join("precious.lock")));
}

TEST_F(GitLockFilesTest, NoFolderNoLocks) {
  put("file");
  // An empty path and a path to a plain file give an empty list, not an error. A path that does
  // not exist is an error, as checked below.
  for (const std::string& path : {std::string(), git_.Join("file")}) {
    SCOPED_TRACE(path);
    ASSERT_OK_AND_ASSIGN(auto locks, LockFiles(path));
    EXPECT_TRUE(locks.empty());
  }
  auto missing = LockFiles(git_.Join("missing"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::As<base::SystemFailure>(missing.error()));
  RemovedLocks removed = RemoveLockFiles(git_.Join("missing"));
  EXPECT_TRUE(removed.Err);
  EXPECT_TRUE(removed.Removed.empty());
}

TEST_F(GitLockFilesTest, RemoveDeletesWhatIsListed) {
  put("index.lock");
  put("refs/heads/a.lock");
  put("objects/keep.lock");
  RemovedLocks removed = RemoveLockFiles(git_.Path());
  EXPECT_FALSE(removed.Err) << removed.Err.what();
  ASSERT_EQ(removed.Removed.size(), 2u);
  EXPECT_EQ(removed.Removed[0].Rel, "index.lock");
  EXPECT_EQ(removed.Removed[1].Rel, "refs/heads/a.lock");
  EXPECT_FALSE(exists(git_.Join("index.lock")));
  EXPECT_FALSE(exists(git_.Join("refs/heads/a.lock")));
  // Nothing under objects is listed, and only listed files are deleted.
  EXPECT_TRUE(exists(git_.Join("objects/keep.lock")));
  EXPECT_TRUE(listed().empty());
}

// Between the listing and the deletion other processes may act: a lock
// already gone is no failure, and a folder swapped for a link to elsewhere
// leads nothing out of the Git folder.
TEST_F(GitLockFilesTest, RemoveAfterTheTreeChanged) {
  put("index.lock");
  put("refs/heads/x.lock");
  put("refs/tags/t.lock");
  auto locks = LockFiles(git_.Path());
  ASSERT_TRUE(locks);
  ASSERT_EQ(locks->size(), 3u);

  ASSERT_EQ(::unlink(git_.Join("index.lock").c_str()), 0);
  // Has the same name as the lock inside, so a deletion that followed the swapped folder would hit
  // this file.
  plant(outside_.Join("x.lock"), "keep");
  ASSERT_EQ(::unlink(git_.Join("refs/heads/x.lock").c_str()), 0);
  ASSERT_EQ(::rmdir(git_.Join("refs/heads").c_str()), 0);
  ASSERT_EQ(::symlink(outside_.Path().c_str(), git_.Join("refs/heads").c_str()), 0);

  // Called with the old listing on purpose: RemoveLockFiles would list again and no longer see the
  // vanished files.
  RemovedLocks removed = removeLocks(git_.Path(), *locks);
  ASSERT_TRUE(removed.Err);
  // In listing order, index.lock is gone and is passed over silently, x.lock fails because its
  // folder is now a link, and t.lock is still deleted after that failure.
  EXPECT_NE(removed.Err.what().find("refs/heads/x.lock"), std::string::npos) << removed.Err.what();
  ASSERT_EQ(removed.Removed.size(), 1u);
  EXPECT_EQ(removed.Removed[0].Rel, "refs/tags/t.lock");
  EXPECT_TRUE(exists(outside_.Join("x.lock")));
  EXPECT_FALSE(exists(git_.Join("refs/tags/t.lock")));
}

TEST_F(GitLockFilesTest, RemoveRefusesPathsLeavingTheFolder) {
  plant(outside_.Join("x.lock"), "keep");
  // Climbs out of the Git folder and down into the other one; when both temporary folders have the
  // same parent, it names the planted file exactly.
  std::string up = "../" + base::BaseName(outside_.Path()) + "/x.lock";
  for (const std::string& rel : {up, "/" + outside_.Join("x.lock"), std::string("a//b.lock"),
                                 std::string("./x.lock"), std::string()}) {
    SCOPED_TRACE(rel);
    // One call per path, because removeLocks keeps just the first failure and a shared call could
    // not show that each path was refused.
    RemovedLocks removed = removeLocks(git_.Path(), {LockFile{.Rel = rel}});
    EXPECT_TRUE(removed.Err);
    EXPECT_TRUE(removed.Removed.empty());
  }
  EXPECT_TRUE(exists(outside_.Join("x.lock")));
}

}  // namespace
}  // namespace larkspire::git
