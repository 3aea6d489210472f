/*
 * Tests blame on real repositories, then the parser on both real and hand-made porcelain text. The
 * fixture commits a six-line file twice, so that one commit owns the lines on either side of the
 * other's; ann(), bob() and atSecond() build the expected records from the two hashes SetUp
 * stores. Tests of Blame and BlameRev go through a Runner, while the parser tests take their text
 * from testing::RunGit or from literals. Further commits or edits are made inside the test that
 * needs them.
 */
#include "git/blame.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "base/file.h"
#include "base/strings.h"
#include "git/runner.h"
#include "git/worktree_file.h"
#include "testing/git_runner.h"
#include "testing/isolation.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

// Expected records name only the fields that matter; GCC 12 would warn about
// every field a designated initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::git {

// Readable failure output (internal linkage: one per test file).
static void PrintTo(const BlameLine& b, std::ostream* os) {
  *os << "{" << b.Line << " " << b.Hash << " " << base::Quote(b.Author) << " <" << b.Email
      << "> t=" << b.Time.Unix() << " " << base::Quote(b.Summary) << " " << base::Quote(b.Text)
      << "}";
}

namespace {

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

// Fixed author times, 86400 seconds or one day apart, let whole records be compared and show which
// commit a time came from.
const base::Time kAnnTime = base::Time::FromUnix(1700000000, 0);
const base::Time kBobTime = base::Time::FromUnix(1700086400, 0);

// Commits the staged work with a given author and time; returns the hash.
std::string commitAs(const testing::TempRepo& repo, std::string_view author, const base::Time& at,
                     std::string_view message) {
  // Stages whatever the work tree holds, so files written earlier in a test and not yet committed
  // go into this commit too.
  repo.Git({"add", "-A"});
  // "@" with seconds and a zone is git's raw date form, which leaves nothing to the local time
  // zone. The two options set the author and author date, the ones a BlameLine records; the
  // committer is left as the environment has it.
  repo.Git({"commit", "-q", "--author", author, "--date",
            "@" + std::to_string(at.Unix()) + " +0000", "-m", message});
  return repo.Head();
}

// first (Ann, the root commit): lines a..f
// second (Bob): changes line 3 only, so first owns two separate groups, of
// two and of three lines, and is described once.
class GitBlameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    repo.Write("f.txt", "a\nb\nc\nd\ne\nf\n");
    first = commitAs(repo, "Ann <ann@example.com>", kAnnTime, "first");
    repo.Write("f.txt", "a\nb\nC\nd\ne\nf\n");
    second = commitAs(repo, "Bob <bob@example.com>", kBobTime, "second");
  }

  // Uses the hash that SetUp stored, so it gives a useful record only after SetUp has run; the
  // same goes for bob().
  BlameLine ann(int64_t line, std::string text) const {
    return {.Line = line,
            .Hash = first,
            .Author = "Ann",
            .Email = "ann@example.com",
            .Time = kAnnTime,
            .Summary = "first",
            .Text = std::move(text)};
  }
  BlameLine bob(int64_t line, std::string text) const {
    return {.Line = line,
            .Hash = second,
            .Author = "Bob",
            .Email = "bob@example.com",
            .Time = kBobTime,
            .Summary = "second",
            .Text = std::move(text)};
  }
  // The blame of f.txt as the second commit left it. A test that changes the file again has to
  // adjust this list.
  std::vector<BlameLine> atSecond() const {
    return {ann(1, "a"), ann(2, "b"), bob(3, "C"), ann(4, "d"), ann(5, "e"), ann(6, "f")};
  }

  // Declared before runner, because members are initialised in this order and runner is built from
  // repo.
  testing::TempRepo repo;
  Runner runner = testing::RepoRunner(repo);
  std::string first, second;
};

TEST_F(GitBlameTest, Revisions) {
  struct Case {
    std::string name;
    std::string rev;
    bool ignoreRevs = false;
    std::vector<BlameLine> want;
  };
  // Not committed, as git reads this list from the work tree even when it blames HEAD. The file is
  // there for the other cases too, which must not be affected as long as they do not ask for it.
  repo.Write(".git-blame-ignore-revs", second + "\n");
  std::vector<BlameLine> allFirst = {ann(1, "a"), ann(2, "b"), ann(3, "c"),
                                     ann(4, "d"), ann(5, "e"), ann(6, "f")};
  const std::vector<Case> cases = {
      {.name = "head", .rev = "HEAD", .want = atSecond()},
      {.name = "trimmed", .rev = "  HEAD\n", .want = atSecond()},
      {.name = "the root commit", .rev = first, .want = allFirst},
      {.name = "a relative revision", .rev = "HEAD~1", .want = allFirst},
      // The ignored commit's line goes to the commit before it.
      {.name = "ignored revisions",
       .rev = "HEAD",
       .ignoreRevs = true,
       .want = {ann(1, "a"), ann(2, "b"), ann(3, "C"), ann(4, "d"), ann(5, "e"), ann(6, "f")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(
        BlameRev(runner, base::Context::Background(), c.rev, "f.txt", {.IgnoreRevs = c.ignoreRevs}),
        IsOkAndHolds(c.want));
  }
}

TEST_F(GitBlameTest, WorkTreeWithUncommittedLine) {
  repo.Write("f.txt", "a\nb\nC\nd\ne\nF\r\n");
  ASSERT_OK_AND_ASSIGN(auto got, Blame(runner, base::Context::Background(), "f.txt", {}));
  ASSERT_EQ(got.size(), 6u);
  std::vector<BlameLine> committed = atSecond();
  // The uncommitted line carries the time of the blame run, which no fixed record can name. It is
  // taken out here and its fields are checked one by one below.
  committed.pop_back();
  EXPECT_EQ(std::vector<BlameLine>(got.begin(), got.begin() + 5), committed);
  const BlameLine& last = got.back();
  EXPECT_EQ(last.Line, 6);
  // Git names a line that is not committed yet with an all-zero hash and gives it a placeholder
  // address.
  EXPECT_EQ(last.Hash, std::string(40, '0'));
  EXPECT_EQ(last.Email, "not.committed.yet");
  EXPECT_EQ(last.Text, "F\r") << "the CR of a CR LF line stays";
  EXPECT_FALSE(last.Time.IsZero());
}

TEST_F(GitBlameTest, IgnoreWhitespace) {
  repo.Write("f.txt", "a   \nb\nC\nd\ne\nf\n");
  std::string spaced = commitAs(repo, "Cy <cy@example.com>", kBobTime, "spaces");
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore);
    ASSERT_OK_AND_ASSIGN(auto got, BlameRev(runner, base::Context::Background(), "HEAD", "f.txt",
                                            {.IgnoreWhitespace = ignore}));
    ASSERT_EQ(got.size(), 6u);
    // With whitespace ignored the line counts as unchanged and passes through to the first commit;
    // otherwise it belongs to the new one.
    EXPECT_EQ(got.front().Hash, ignore ? first : spaced);
    // The option changes who is blamed, not the text: the blanks of the blamed version show either
    // way.
    EXPECT_EQ(got.front().Text, "a   ");
  }
}

TEST_F(GitBlameTest, PathsAreLiteral) {
  // Names that would be wildcards, pathspec magic or options, or that differ
  // from a neighbour only by blanks, name only themselves.
  const std::vector<std::string> paths = {"*.txt", ":(glob)x", " f.txt", "f.txt ",
                                          "-rf",   "--",       "a\nb",   "bad\xFF"};
  // Each file holds its own index, so a path that was trimmed, or matched as a pattern, would show
  // up as the wrong number. " f.txt" and "f.txt " also sit next to the fixture's f.txt, whose six
  // lines would fail the size check.
  for (size_t i = 0; i < paths.size(); ++i) repo.Write(paths[i], fmt::format("line {}\n", i));
  std::string named = commitAs(repo, "Ann <ann@example.com>", kAnnTime, "odd names");
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    SCOPED_TRACE(base::Quote(path));
    // The two rounds take different routes: at HEAD the size comes from an object named
    // "HEAD:<path>", in the work tree from the file itself. Both must keep the name intact.
    for (bool atHead : {true, false}) {
      ASSERT_OK_AND_ASSIGN(auto got,
                           atHead ? BlameRev(runner, base::Context::Background(), "HEAD", path, {})
                                  : Blame(runner, base::Context::Background(), path, {}));
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got.front().Hash, named);
      EXPECT_EQ(got.front().Text, fmt::format("line {}", i));
    }
  }
}

TEST_F(GitBlameTest, Failures) {
  const auto ctx = base::Context::Background();
  struct Case {
    std::string name;
    // Holds a finished result: the calls run while the table is built, before the loop starts.
    base::Result<std::vector<BlameLine>> got;
    std::string wantText;  // a plain argument error; empty: git's CommandError
  };
  // An empty path or blank revision is turned down before git starts, while a path of blanks goes
  // on to git. The last case fails because the fixture writes no ignore file, and git cannot open
  // the one it is told to use.
  const std::vector<Case> cases = {
      {"empty path", Blame(runner, ctx, "", {}), "blame path is required"},
      // A name of blanks is a file name like any other, here one git lacks.
      {"blank path", Blame(runner, ctx, " \t", {}), ""},
      {"blank path at a revision", BlameRev(runner, ctx, "HEAD", "", {}), "blame path is required"},
      {"blank revision", BlameRev(runner, ctx, "  ", "f.txt", {}), "blame revision is required"},
      {"unknown path", Blame(runner, ctx, "nope.txt", {}), ""},
      {"unknown revision", BlameRev(runner, ctx, "nosuch", "f.txt", {}), ""},
      {"missing ignore-revs file", Blame(runner, ctx, "f.txt", {.IgnoreRevs = true}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.got);
    // An empty text stands for a failure of git itself, whose wording is not pinned here because
    // it may differ between versions.
    if (c.wantText.empty()) {
      EXPECT_TRUE(base::As<CommandError>(c.got.error())) << c.got.error().what();
    } else {
      EXPECT_EQ(c.got.error().what(), c.wantText);
    }
  }
}

TEST_F(GitBlameTest, OptionLikeRevisionsAreRefused) {
  testing::TempDir dir;
  // Lies in a directory of its own and is not created by the test, so if it exists afterwards, git
  // wrote it.
  const std::string target = dir.Join("written");
  // The second value has a blank in front, which holds the code to checking for options after
  // trimming, not before.
  for (const std::string& rev :
       std::vector<std::string>{"--output=" + target, " --output=" + target, "-w"}) {
    SCOPED_TRACE(rev);
    auto got = BlameRev(runner, base::Context::Background(), rev, "f.txt", {});
    ASSERT_FALSE(got);
    // A CommandError would mean the value had reached a git command, which is too late for this
    // check.
    EXPECT_FALSE(base::As<CommandError>(got.error())) << "git ran: " << got.error().what();
    EXPECT_NE(::access(target.c_str(), F_OK), 0) << "a file was written";
  }
}

TEST_F(GitBlameTest, FilesOverTheSizeCapAreRefusedBeforeBlameRuns) {
  // Eight lines of 1 MiB: exactly the cap, and one byte more.
  const std::string line(kBlameMaxBytes / 8 - 1, 'x');
  std::string atCap;
  // The LF makes up for the byte left off the length of line, so eight rounds give exactly
  // kBlameMaxBytes.
  for (int i = 0; i < 8; ++i) atCap += line + "\n";
  ASSERT_EQ(static_cast<int64_t>(atCap.size()), kBlameMaxBytes);
  repo.Write("at.txt", atCap);
  repo.Write("over.txt", atCap + "y");
  commitAs(repo, "Ann <ann@example.com>", kAnnTime, "big");
  // Written after the commit, so git does not know the file and only the work-tree measurement can
  // refuse it.
  repo.Write("grown.txt", atCap + "z");

  int blames = 0;
  Runner r = runner;
  r.Record = [&](const CommandRecord& rec) {
    // Looks for the word "blame" among the recorded arguments, so the cat-file command that
    // measures an object is not counted.
    blames += std::count(rec.Args.begin(), rec.Args.end(), "blame");
  };
  const auto ctx = base::Context::Background();
  struct Case {
    std::string name;
    // A function rather than a result, so that each blame runs inside the loop, after the counter
    // has been set back to zero. In a table of finished results the counts of the cases would run
    // together.
    std::function<base::Result<std::vector<BlameLine>>()> blame;
    bool refused;
  } cases[] = {
      {"at the cap, committed", [&] { return BlameRev(r, ctx, "HEAD", "at.txt", {}); }, false},
      {"at the cap, work tree", [&] { return Blame(r, ctx, "at.txt", {}); }, false},
      {"over, committed", [&] { return BlameRev(r, ctx, "HEAD", "over.txt", {}); }, true},
      {"over, work tree", [&] { return Blame(r, ctx, "over.txt", {}); }, true},
      {"over, uncommitted", [&] { return Blame(r, ctx, "grown.txt", {}); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    blames = 0;
    auto got = c.blame();
    if (c.refused) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), BlameTooLarge) << got.error().what();
      EXPECT_EQ(blames, 0) << "blame ran";
    } else {
      ASSERT_THAT(got, IsOk());
      // Eight lines in the file give eight records, which shows that a file at the cap is blamed
      // in full.
      EXPECT_EQ(got->size(), 8u);
    }
  }
}

TEST_F(GitBlameTest, AFifoIsRefusedWithoutWaiting) {
  // Nothing ever writes to this FIFO, so a plain open for reading would block, and the test would
  // hang instead of failing.
  ASSERT_EQ(::mkfifo(repo.Path("pipe").c_str(), 0600), 0);
  auto got = Blame(runner, base::Context::Background(), "pipe", {});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), NotARegularFile) << got.error().what();
}

// ---- ParseBlame over real output ------------------------------------------

TEST_F(GitBlameTest, ParseStopsPastTheLineCap) {
  auto out = testing::RunGit(repo.Root(), {"blame", "--porcelain", "--", "f.txt"});
  ASSERT_EQ(out.ExitStatus, 0) << out.Stderr;
  // The file has six lines, so a cap of 6 gives the same list as no cap, while a cap of 5 fails at
  // the sixth and returns no partial list.
  EXPECT_THAT(ParseBlameUpTo(out.Stdout, 6), IsOkAndHolds(ParseBlame(out.Stdout)));
  auto over = ParseBlameUpTo(out.Stdout, 5);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), BlameTooLarge);
}

TEST_F(GitBlameTest, ParseMatchesLinePorcelain) {
  // --line-porcelain repeats every commit's description on every line; the
  // table of seen commits must give the plain form the same records.
  repo.Write("f.txt", "a\nb\nC\nd\ne\nF\n");
  auto plain = testing::RunGit(repo.Root(), {"blame", "--porcelain", "--", "f.txt"});
  auto full = testing::RunGit(repo.Root(), {"blame", "--line-porcelain", "--", "f.txt"});
  ASSERT_EQ(plain.ExitStatus, 0) << plain.Stderr;
  ASSERT_EQ(full.ExitStatus, 0) << full.Stderr;
  // Makes sure the sample has a "boundary" line, a key without a value that the parser must pass
  // over.
  ASSERT_NE(plain.Stdout.find("boundary"), std::string::npos) << "the root is a boundary";
  auto got = ParseBlame(plain.Stdout);
  auto want = ParseBlame(full.Stdout);
  // Lines not committed yet carry the time of each blame run, which may
  // differ by a second between the two runs.
  for (auto* lines : {&got, &want}) {
    for (auto& line : *lines) {
      // Cleared for uncommitted lines alone; the times of the real commits still have to agree.
      if (line.Hash == std::string(40, '0')) line.Time = {};
    }
  }
  EXPECT_EQ(got.size(), 6u);
  EXPECT_EQ(got, want);
}

TEST(GitParseBlameTest, SHA256Repository) {
  testing::TempDir dir;
  auto init = testing::RunGit(dir.Path(), {"init", "-q", "--object-format=sha256", "-b", "main"});
  // A git that does not know the object format fails at init, and the test is then skipped rather
  // than failed.
  if (init.ExitStatus != 0) GTEST_SKIP() << "this git makes no SHA-256 repositories";
  // The call returns an error value, which is false on success.
  ASSERT_FALSE(base::WriteFileAtomic(dir.Join("g"), "x\ny\n", 0644));
  ASSERT_EQ(testing::RunGit(dir.Path(), {"add", "g"}).ExitStatus, 0);
  ASSERT_EQ(testing::RunGit(dir.Path(), {"commit", "-q", "-m", "wide"}).ExitStatus, 0);
  std::string head(base::TrimSpace(testing::RunGit(dir.Path(), {"rev-parse", "HEAD"}).Stdout));
  // Confirms that the repository really uses the longer names; with 40 digits the test would prove
  // nothing new.
  ASSERT_EQ(head.size(), 64u);
  auto out = testing::RunGit(dir.Path(), {"blame", "--porcelain", "HEAD", "--", "g"});
  ASSERT_EQ(out.ExitStatus, 0) << out.Stderr;
  auto got = ParseBlame(out.Stdout);
  ASSERT_EQ(got.size(), 2u);
  for (const auto& line : got) {
    EXPECT_EQ(line.Hash, head);
    EXPECT_EQ(line.Summary, "wide");
    // No author is given to this commit, so the address comes from the identity git finds in the
    // test environment.
    EXPECT_EQ(line.Email, "author@example.com");
  }
  EXPECT_EQ(got[1].Line, 2);
  EXPECT_EQ(got[1].Text, "y");
}

TEST_F(GitBlameTest, ParseSurvivesEveryTruncation) {
  auto out = testing::RunGit(repo.Root(), {"blame", "--porcelain", "--", "f.txt"});
  ASSERT_EQ(out.ExitStatus, 0) << out.Stderr;
  // Runs from the empty text to the whole one, so the cuts fall inside hashes, numbers, keys and
  // content alike. A cut can lose records but must not add any, hence at most six.
  for (size_t n = 0; n <= out.Stdout.size(); ++n) {
    auto got = ParseBlame(std::string_view(out.Stdout).substr(0, n));
    ASSERT_LE(got.size(), 6u) << "at " << n;
  }
}

TEST(GitParseBlameTest, OddInput) {
  const std::string h(40, 'a');
  // Upper-case digits pass as a hash and are kept as written, not folded to lower case.
  const std::string H(40, 'B');
  struct Case {
    std::string name;
    std::string out;
    std::vector<BlameLine> want;
  };
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"a bare tab before any group", "\t\n", {BlameLine{}}},
      {"no trailing LF",
       h + " 1 7 1\nauthor A\n\tx",
       {{.Line = 7, .Hash = h, .Author = "A", .Text = "x"}}},
      {"upper-case hash, unreadable line number",
       H + " 1 x\n\ty\n",
       {{.Line = 0, .Hash = H, .Text = "y"}}},
      {"a 39-digit word is no hash", std::string(39, 'a') + " 1 2 1\n\tz\n", {{.Text = "z"}}},
      {"two words are no header", h + " 1\n\tz\n", {{.Text = "z"}}},
      {"angle brackets all go",
       h + " 1 1\nauthor-mail <<a@b>>\n\tq\n",
       {{.Line = 1, .Hash = h, .Email = "a@b", .Text = "q"}}},
      {"unreadable time is 1970",
       h + " 1 1\nauthor-time soon\n\tq\n",
       {{.Line = 1, .Hash = h, .Time = base::Time::FromUnix(0, 0), .Text = "q"}}},
      {"keys without a value",
       h + " 1 1\nauthor\nsummary\n\tq\n",
       {{.Line = 1, .Hash = h, .Text = "q"}}},
      {"line number beyond 64 bits",
       h + " 1 99999999999999999999 1\n\tq\n",
       {{.Line = 0, .Hash = h, .Text = "q"}}},
      {"a tab keeps the rest whole",
       h + " 1 1\n\t\ta\tb \n",
       {{.Line = 1, .Hash = h, .Text = "\ta\tb "}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseBlame(c.out), c.want);
  }
}

}  // namespace
}  // namespace larkspire::git
