/*
 * Checks the merge preview against real repositories, against a git whose answer to one subcommand
 * is replaced by a script, and through its parser and error tests alone. The real repositories
 * show that the result agrees with an actual merge and that nothing is changed. The script
 * produces failures and outputs that the installed git would not readily give. The last tests feed
 * fixed strings and hand-made errors to the helpers, without running git.
 */
#include "git/merge_preview.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "base/strings.h"
#include "testing/fake_exec.h"
#include "testing/git_runner.h"
#include "testing/isolation.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::git {
namespace {

using ::larkspire::testing::IsOk;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using testing::ctx;

// Trimmed because git ends the printed id with a line feed, which would spoil comparisons.
std::string rev(const testing::TempRepo& repo, std::string_view name) {
  return std::string(base::TrimSpace(repo.Git({"rev-parse", name})));
}

// main and topic fork at one commit; each then commits twice or once. When
// clash is set both change a.txt and b.txt differently.
struct Forked {
  testing::TempRepo repo;
  std::string fork;

  // Topic gets two commits after the fork and main gets three. Without clash the sides add
  // different files, t.txt and m.txt, and a.txt keeps its content, so the merge has no conflict.
  explicit Forked(bool clash) {
    repo.Write("a.txt", "a\n");
    repo.Write("b.txt", "b\n");
    fork = repo.Commit("fork");
    repo.Git({"switch", "-q", "-c", "topic"});
    repo.CommitFile("a.txt", clash ? "topic a\n" : "a\n", "topic a");
    repo.CommitFile(clash ? "b.txt" : "t.txt", "topic b\n", "topic b");
    repo.Git({"switch", "-q", "main"});
    repo.CommitFile("a.txt", clash ? "main a\n" : "a\n", "main a");
    repo.CommitFile(clash ? "b.txt" : "m.txt", "main b\n", "main b");
    // This third commit makes the two distances differ, so a mix-up of Ahead and Behind would
    // show.
    repo.CommitFile("c.txt", "c\n", "main c");
  }
};

// A runner that notes the arguments of every command it runs.
struct RecordingPreviewRunner {
  explicit RecordingPreviewRunner(const testing::TempRepo& repo)
      : runner(testing::RepoRunner(repo)) {
    // The callback holds its own share of the list, not a pointer to this struct. The list is
    // declared after runner but already exists here, since all members are initialised before the
    // constructor body runs.
    runner.Record = [log = commands](const CommandRecord& rec) { log->push_back(rec.Args); };
  }
  Runner runner;
  std::shared_ptr<std::vector<std::vector<std::string>>> commands =
      std::make_shared<std::vector<std::vector<std::string>>>();
};

// The revisions are passed with white space around them to show that it is trimmed.
TEST(GitMergePreviewTest, CleanMergeGivesTheTreeAndTheDistances) {
  Forked f(false);
  ASSERT_OK_AND_ASSIGN(auto got,
                       MergePreview(testing::RepoRunner(f.repo), ctx, " main\n", "\ttopic "));
  EXPECT_EQ(got.Base, f.fork);
  // Ahead counts topic's two commits, as topic is the right side, and Behind counts main's three.
  EXPECT_EQ(got.Ahead, 2);
  EXPECT_EQ(got.Behind, 3);
  EXPECT_THAT(got.Conflicts, IsEmpty());
  EXPECT_EQ(got.TreeOID.size(), 40u);
  // The tree is the one a real merge produces.
  f.repo.Git({"merge", "-q", "--no-edit", "topic"});
  // The real merge runs only after the preview, so the preview cannot have picked up its result.
  EXPECT_EQ(got.TreeOID, rev(f.repo, "HEAD^{tree}"));
}

TEST(GitMergePreviewTest, ConflictingMergeListsThePathsAndChangesNothing) {
  Forked f(true);
  // The state is noted before the preview, to be compared with the state after it.
  const std::string head = f.repo.Head();
  const std::string status = f.repo.Git({"status", "--porcelain"});
  ASSERT_OK_AND_ASSIGN(auto got, MergePreview(testing::RepoRunner(f.repo), ctx, "main", "topic"));
  EXPECT_THAT(got.Conflicts, ElementsAre("a.txt", "b.txt"));
  EXPECT_EQ(got.TreeOID.size(), 40u);
  EXPECT_EQ(got.Base, f.fork);
  EXPECT_EQ(f.repo.Head(), head);
  EXPECT_EQ(f.repo.Git({"status", "--porcelain"}), status);
  // A real merge would have written conflict markers into this file.
  EXPECT_EQ(f.repo.Read("a.txt"), "main a\n");
}

TEST(GitMergePreviewTest, UnrelatedHistoriesGiveTheFixedError) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "main");
  // An orphan branch starts without a parent, so its first commit shares no history with main.
  repo.Git({"switch", "-q", "--orphan", "lonely"});
  repo.CommitFile("l.txt", "l\n", "lonely");
  auto got = MergePreview(testing::RepoRunner(repo), ctx, "main", "lonely");
  ASSERT_FALSE(got);
  // Compares with the fixed error object, which is how callers are meant to recognise this case.
  EXPECT_EQ(got.error(), UnrelatedHistories);
}

TEST(GitMergePreviewTest, BadRevisionsAreRefused) {
  Forked f(false);
  // An empty want stands for an error that comes from git itself. runsNothing is false where a
  // valid left revision is verified before the right one is refused, as with " -h".
  struct Case {
    std::string left, right, want;
    bool runsNothing;
  } cases[] = {
      {"", "topic", "merge preview requires two revisions", true},
      {"main", " \n", "merge preview requires two revisions", true},
      {"--output=/tmp/x", "topic", "merge preview does not accept option-like revisions", true},
      {"main", " -h", "merge preview does not accept option-like revisions", false},
      {"main", "no-such-branch", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left + " | " + c.right);
    // A fresh recorder for each case, so commands of an earlier case are not counted.
    RecordingPreviewRunner rec(f.repo);
    auto got = MergePreview(rec.runner, ctx, c.left, c.right);
    ASSERT_FALSE(got);
    if (!c.want.empty()) {
      EXPECT_EQ(got.error().what(), c.want);
    } else {
      // The unknown branch must come back as the command error of rev-parse, not as one of the
      // fixed texts.
      EXPECT_NE(base::As<CommandError>(got.error()), nullptr) << got.error().what();
    }
    if (c.runsNothing) {
      EXPECT_THAT(*rec.commands, IsEmpty());
    }
    for (const auto& args : *rec.commands) {
      // The first argument is the subcommand; a refused revision must never get as far as the
      // merge base.
      EXPECT_NE(args.front(), "merge-base");
    }
  }
}

// A git that answers one subcommand with canned output and hands every other
// command to the real git.
Runner fakeRunner(const testing::TempRepo& repo, const testing::TempDir& bin,
                  std::string_view subcommand, std::string_view answer) {
  Runner r = testing::RepoRunner(repo);
  // The script looks through all arguments, so options ahead of the subcommand do not matter. The
  // answer has to end with an exit of its own, or the script would go on to the real git.
  r.Path =
      testing::FakeExecutable(bin.Path(), "git",
                              "for a in \"$@\"; do\n"
                              "  if [ \"$a\" = " +
                                  std::string(subcommand) + " ]; then\n" + std::string(answer) +
                                  "\n  fi\n"
                                  "done\n"
                                  "exec '" +
                                  testing::GitPath() + "' \"$@\"");
  return r;
}

TEST(GitMergePreviewTest, OldGitIsRecognisedByItsUsageText) {
  Forked f(false);
  testing::TempDir bin;
  struct Case {
    std::string answer;
    base::Err want;
  } cases[] = {
      {"echo 'usage: git merge-tree [--write-tree] <branch1> <branch2>' >&2; exit 129",
       MergeTreeUnsupported},
      {"echo 'error: unknown option `write-tree'\"'\"'' >&2; exit 129", MergeTreeUnsupported},
      {"echo 'fatal: refusing to merge unrelated histories' >&2; exit 128", UnrelatedHistories},
  };
  // The steps before merge-tree run on the real git and succeed, so each error stems from the
  // canned answer.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto got = MergePreview(fakeRunner(f.repo, bin, "merge-tree", c.answer), ctx, "main", "topic");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.want) << got.error().what();
  }
  // Any other failure comes back as git's own.
  auto other =
      MergePreview(fakeRunner(f.repo, bin, "merge-tree", "echo 'fatal: boom' >&2; exit 128"), ctx,
                   "main", "topic");
  ASSERT_FALSE(other);
  auto ce = base::As<CommandError>(other.error());
  ASSERT_NE(ce, nullptr) << other.error().what();
  // The text matches no known cause and 128 is not the conflict status, so the error must arrive
  // with its exit code intact.
  EXPECT_EQ(ce->ExitCode, 128);
}

// In "3 x" the first count could be read but the second cannot, so both stay zero while the rest
// of the preview is still filled in.
TEST(GitMergePreviewTest, UnreadableCountsAreZero) {
  Forked f(false);
  testing::TempDir bin;
  auto got =
      MergePreview(fakeRunner(f.repo, bin, "rev-list", "echo '3 x'; exit 0"), ctx, "main", "topic");
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ(got->Ahead, 0);
  EXPECT_EQ(got->Behind, 0);
  EXPECT_EQ(got->Base, f.fork);
}

TEST(GitMergePreviewTest, ParseMergeTreeReadsTheTreeAndTheConflicts) {
  const std::string sha1(40, 'a');
  // Upper-case letters and digits, 64 in all, to show that the id is accepted and kept as written.
  const std::string sha256 = std::string(32, 'B') + std::string(32, '7');
  using namespace std::string_literals;
  // A filled err marks a case that must fail. The outputs with NULs inside use the s suffix, as a
  // plain literal would be cut at its first NUL.
  struct Case {
    std::string name, out, tree;
    std::vector<std::string> conflicts;
    std::string err;
  } cases[] = {
      {"clean", sha1 + "\0"s, sha1, {}, ""},
      {"clean without terminator", sha1 + "\n", sha1, {}, ""},
      {"conflicts then messages",
       sha1 + "\0a.txt\0dir/b c.txt\0\0Auto-merging a.txt\0CONFLICT\0"s,
       sha1,
       {"a.txt", "dir/b c.txt"},
       ""},
      {"sha-256, upper case", sha256 + "\0x\0"s, sha256, {"x"}, ""},
      {"empty", "", "", {}, "empty merge-tree output"},
      {"short id", "abc\0"s, "", {}, "unexpected merge-tree OID \"abc\""},
      {"not hex",
       std::string(40, 'g'),
       "",
       {},
       "unexpected merge-tree OID \"" + std::string(40, 'g') + "\""},
      {"long",
       std::string(600, 'z'),
       "",
       {},
       "unexpected merge-tree OID \"" + std::string(500, 'z') + "…\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ParseMergeTree(c.out);
    if (!c.err.empty()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().what(), c.err);
      continue;
    }
    ASSERT_THAT(got, IsOk());
    EXPECT_EQ(got->TreeOID, c.tree);
    EXPECT_EQ(got->Conflicts, c.conflicts);
  }
}

TEST(GitMergePreviewTest, FailureTestsReadOnlyCommandErrors) {
  // Builds a command error with exit status 1 and the given outputs, so the tests of the text need
  // no process.
  auto commandErr = [](std::string out, std::string err) {
    return base::Err(std::make_shared<const CommandError>(std::vector<std::string>{"merge-tree"}, 1,
                                                          std::move(out), std::move(err), nullptr));
  };
  // The capitals show that letter case does not matter, and the next line that standard output is
  // searched too.
  EXPECT_TRUE(mergeTreeUnsupported(commandErr("", "Unknown Switch `z'")));
  EXPECT_TRUE(mergeTreeUnsupported(commandErr("usage: git merge-tree", "")));
  EXPECT_TRUE(unrelatedHistories(commandErr("", "fatal: No merge base found")));
  EXPECT_FALSE(mergeTreeUnsupported(commandErr("", "fatal: bad object")));
  EXPECT_FALSE(unrelatedHistories(commandErr("", "fatal: bad object")));
  // The same words in an error that is no command error must not match, since such an error gives
  // no text to search.
  EXPECT_FALSE(mergeTreeUnsupported(base::New("unknown option")));
  EXPECT_FALSE(unrelatedHistories(base::New("unrelated histories")));
}

}  // namespace
}  // namespace larkspire::git
