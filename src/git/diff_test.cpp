/*
 * Checks diff parsing, path quoting, truncation and revision comparison, for the most part against
 * a real git. A typical test builds a temporary repository, changes it, asks DiffFile,
 * UntrackedDiff or CompareNameStatus for the result, and compares the records with literal ones or
 * with git's own output for the same change. The repository has to be shaped before the request,
 * because the diff describes its state at that moment. Where a test loops over a table,
 * SCOPED_TRACE names the row that failed. Other tests need no repository and hand text or records
 * straight to the parser, the quoting functions and Truncate.
 */
#include "git/diff.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <sstream>

#include "base/strings.h"
#include "testing/git_runner.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

// Expected records name only the fields that matter; GCC 12 would warn about
// every field a designated initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::git {

// Readable failure output for the records (internal linkage: one per test file).
static void PrintTo(const DiffLine& l, std::ostream* os) {
  *os << "{'" << l.Kind << "' " << base::Quote(l.Text) << " old=" << l.OldNo << " new=" << l.NewNo
      << (l.NoNewline ? " nonl" : "") << (l.CR ? " cr" : "") << "}";
}

// googletest finds PrintTo by argument-dependent lookup, which does not see into an unnamed
// namespace. That is why both overloads stand here, beside the records, and not among the helpers
// below.
static void PrintTo(const Hunk& h, std::ostream* os) {
  *os << "{" << base::Quote(h.Header) << " -" << h.OldStart << "," << h.OldLines << " +"
      << h.NewStart << "," << h.NewLines << " [";
  for (const DiffLine& l : h.Lines) PrintTo(l, os);
  *os << "]}";
}

namespace {

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

using testing::TempRepo;

// n lines "  x<i>" for i = from..to, each ended by a line feed: indented, so
// git finds no function context in them.
std::string body(int from, int to, std::string_view eol = "\n") {
  std::string out;
  for (int i = from; i <= to; ++i) out += fmt::format("  x{}{}", i, eol);
  return out;
}

// ASSERT_EQ leaves just this helper, which must return void for it to compile. A failed chmod is
// recorded, but the calling test goes on.
void chmodFile(const TempRepo& repo, std::string_view rel, mode_t mode) {
  ASSERT_EQ(::chmod(repo.Path(rel).c_str(), mode), 0);
}

// Hands the Result back untouched, so tests can look at an error as well as at a diff.
base::Result<Diff> diffOf(const TempRepo& repo, const DiffOptions& opts) {
  return DiffFile(testing::RepoRunner(repo), base::Context::Background(), opts);
}

// One row of ParsesRealOutput: setup shapes the repository and yields the request, then check
// judges the parsed diff.
struct RealCase {
  std::string name;
  // Prepares the repository and returns the request.
  std::function<DiffOptions(const TempRepo&)> setup;
  // Gets the repository as well, for expected values such as commit ids that exist only once setup
  // has run.
  std::function<void(const TempRepo&, const Diff&)> check;
};

TEST(GitDiffTest, ParsesRealOutput) {
  std::vector<RealCase> cases = {
      {"crlf, default context, function context",
       [](const TempRepo& r) {
         // The title starts in the first column, so git takes it as the function context of a hunk
         // further down.
         r.CommitFile("f.c", "func a()\r\n" + body(2, 10, "\r\n"), "one");
         r.Write("f.c",
                 "func a()\r\n" + body(2, 6, "\r\n") + "  changed\r\n" + body(8, 10, "\r\n"));
         return DiffOptions{.Path = "f.c"};
       },
       [](const TempRepo&, const Diff& d) {
         EXPECT_TRUE(d.CRLF);
         EXPECT_EQ(d.Path, "f.c");
         EXPECT_EQ(d.OldPath, "f.c");
         EXPECT_EQ(d.NewPath, "f.c");
         EXPECT_EQ(d.NewMode, "");  // the index line's mode is not a mode change
         ASSERT_EQ(d.Hunks.size(), 1u);
         Hunk want{.Header = "@@ -4,7 +4,7 @@ func a()",
                   .OldStart = 4,
                   .OldLines = 7,
                   .NewStart = 4,
                   .NewLines = 7,
                   .Lines = {{' ', "  x4", 4, 4},
                             {' ', "  x5", 5, 5},
                             {' ', "  x6", 6, 6},
                             {'-', "  x7", 7, 0},
                             {'+', "  changed", 0, 7},
                             {' ', "  x8", 8, 8},
                             {' ', "  x9", 9, 9},
                             {' ', "  x10", 10, 10}}};
         // Both versions end their lines in CR LF. The CR is kept as a flag and stays out of Text.
         for (DiffLine& l : want.Lines) l.CR = true;
         EXPECT_EQ(d.Hunks[0], want);
         EXPECT_EQ(d.ChangedLineCount(), std::make_pair(int64_t{1}, int64_t{1}));
       }},
      {"no line feed at the end of either side",
       [](const TempRepo& r) {
         r.CommitFile("f", "a\nb", "one");
         r.Write("f", "a\nc");
         return DiffOptions{.Path = "f"};
       },
       [](const TempRepo&, const Diff& d) {
         ASSERT_EQ(d.Hunks.size(), 1u);
         std::vector<DiffLine> want = {
             {' ', "a", 1, 1}, {'-', "b", 2, 0, true}, {'+', "c", 0, 2, true}};
         EXPECT_EQ(d.Hunks[0].Lines, want);
         EXPECT_FALSE(d.CRLF);
       }},
      {"each line keeps its own line end; a CR before a missing line feed",
       [](const TempRepo& r) {
         r.CommitFile("f", "a\r\nb\nc\r", "one");
         r.Write("f", "a\nb\nC\r");
         return DiffOptions{.Path = "f"};
       },
       [](const TempRepo&, const Diff& d) {
         ASSERT_EQ(d.Hunks.size(), 1u);
         // The first line differs in its line end alone: both records have the text "a", and only
         // the CR flag tells them apart. The last line, "c\r" without a line feed, sets both
         // flags.
         std::vector<DiffLine> want = {{'-', "a", 1, 0, false, true},
                                       {'+', "a", 0, 1},
                                       {' ', "b", 2, 2},
                                       {'-', "c", 3, 0, true, true},
                                       {'+', "C", 0, 3, true, true}};
         EXPECT_EQ(d.Hunks[0].Lines, want);
         // The flag covers the whole diff, and one CR LF line is enough to set it although b ends
         // in a bare line feed.
         EXPECT_TRUE(d.CRLF);
       }},
      {"a file turned into a symbolic link: both of git's sections make one diff",
       [](const TempRepo& r) {
         r.CommitFile("t", "x\ny\n", "one");
         // symlink() fails on a name that exists, so the file has to go first. These are EXPECT
         // checks because ASSERT cannot be used in a lambda that returns a value.
         EXPECT_EQ(::unlink(r.Path("t").c_str()), 0);
         EXPECT_EQ(::symlink("dir/target", r.Path("t").c_str()), 0);
         return DiffOptions{.Path = "t"};
       },
       [](const TempRepo&, const Diff& d) {
         EXPECT_TRUE(d.TypeChange);
         // git prints a type change as a deletion followed by a creation. The merged diff must not
         // keep the flags of either half.
         EXPECT_FALSE(d.NewFile || d.DeletedFile || d.Binary);
         EXPECT_EQ(d.Path, "t");
         EXPECT_EQ(d.OldMode, "100644");
         EXPECT_EQ(d.NewMode, "120000");
         // The deletion names just the old blob and the creation just the new one, so the merged
         // record has to take one id from each section.
         EXPECT_NE(d.OldOID.find_first_not_of('0'), std::string::npos);
         EXPECT_NE(d.NewOID.find_first_not_of('0'), std::string::npos);
         ASSERT_EQ(d.Hunks.size(), 2u);
         EXPECT_EQ(d.Hunks[0].Lines, (std::vector<DiffLine>{{'-', "x", 1, 0}, {'-', "y", 2, 0}}));
         // A link's content is its target text with no line feed after it, hence the set flag. The
         // line numbers of this second hunk start again at 1.
         EXPECT_EQ(d.Hunks[1].Lines, (std::vector<DiffLine>{{'+', "dir/target", 0, 1, true}}));
       }},
      {"no context, a range without a count, function context",
       [](const TempRepo& r) {
         r.CommitFile("f", "top:\n" + body(2, 10), "one");
         r.Write("f", "top:\n" + body(2, 4) + "  a\n  b\n" + body(6, 10));
         return DiffOptions{.Context = 0, .Path = "f"};
       },
       [](const TempRepo&, const Diff& d) {
         ASSERT_EQ(d.Hunks.size(), 1u);
         Hunk want{.Header = "@@ -5 +5,2 @@ top:",
                   .OldStart = 5,
                   .OldLines = 1,
                   .NewStart = 5,
                   .NewLines = 2,
                   .Lines = {{'-', "  x5", 5, 0}, {'+', "  a", 0, 5}, {'+', "  b", 0, 6}}};
         EXPECT_EQ(d.Hunks[0], want);
       }},
      {"mode change only",
       [](const TempRepo& r) {
         r.CommitFile("run.sh", "echo\n", "one");
         chmodFile(r, "run.sh", 0755);
         return DiffOptions{.Path = "run.sh"};
       },
       [](const TempRepo&, const Diff& d) {
         EXPECT_EQ(d.OldMode, "100644");
         EXPECT_EQ(d.NewMode, "100755");
         EXPECT_TRUE(d.Hunks.empty());
         // A changed mode does not make the diff non-empty, so a caller that cares about modes has
         // to look at them besides Empty().
         EXPECT_TRUE(d.Empty());
       }},
      {"new file in the index",
       [](const TempRepo& r) {
         r.CommitFile("other", "x\n", "one");
         r.Write("new.txt", "a\nb\n");
         r.Git({"add", "new.txt"});
         return DiffOptions{.Staged = true, .Path = "new.txt"};
       },
       [](const TempRepo&, const Diff& d) {
         EXPECT_TRUE(d.NewFile);
         EXPECT_FALSE(d.DeletedFile);
         // The missing side of a new file has an empty mode, not a row of zeros.
         EXPECT_EQ(d.OldMode, "");
         EXPECT_EQ(d.NewMode, "100644");
         EXPECT_EQ(d.OldOID, std::string(40, '0'));
         ASSERT_EQ(d.Hunks.size(), 1u);
         EXPECT_EQ(d.Hunks[0].Header, "@@ -0,0 +1,2 @@");
         // The pair is added lines first, removed lines second. The deleted file in the next case
         // gives 0 and 1.
         EXPECT_EQ(d.ChangedLineCount(), std::make_pair(int64_t{2}, int64_t{0}));
       }},
      {"deleted file in the index",
       [](const TempRepo& r) {
         r.CommitFile("gone.txt", "a\n", "one");
         r.Git({"rm", "-q", "gone.txt"});
         return DiffOptions{.Staged = true, .Path = "gone.txt"};
       },
       [](const TempRepo&, const Diff& d) {
         EXPECT_TRUE(d.DeletedFile);
         EXPECT_EQ(d.OldMode, "100644");
         EXPECT_EQ(d.NewMode, "");
         // For a deletion git writes /dev/null as the new name, yet Path still has to name the
         // file.
         EXPECT_EQ(d.Path, "gone.txt");
         EXPECT_EQ(d.ChangedLineCount(), std::make_pair(int64_t{0}, int64_t{1}));
       }},
      {"binary",
       [](const TempRepo& r) {
         // The NUL byte makes git treat the file as binary. The explicit length is needed because
         // building a string from the bare literal would stop at that first NUL and give an empty
         // file.
         r.CommitFile("b.bin", std::string("\0\1\2", 3), "one");
         r.Write("b.bin", std::string("\0\3\4", 3));
         return DiffOptions{.Path = "b.bin"};
       },
       [](const TempRepo&, const Diff& d) {
         EXPECT_TRUE(d.Binary);
         EXPECT_TRUE(d.Hunks.empty());
         // A binary change has no hunks but still counts as a change, unlike the mode change
         // above.
         EXPECT_FALSE(d.Empty());
       }},
      {"submodule commit changed",
       [](const TempRepo& r) {
         r.CommitFile("a", "1\n", "one");
         std::string first = r.Head();
         r.CommitFile("a", "2\n", "two");
         // Writes the submodule entry, mode 160000 and a commit id, straight into the index. No
         // nested repository is needed, and any commit id at hand will do.
         r.Git({"update-index", "--add", "--cacheinfo", "160000," + first + ",sub"});
         r.Git({"commit", "-q", "-m", "add sub"});  // no "add -A": there is no sub folder
         // The history is now "one", "two", "add sub", so HEAD~1 is "two" and the index moves sub
         // from "one" to "two". Taking 40 characters keeps the id and drops the line feed after
         // it.
         r.Git({"update-index", "--cacheinfo",
                "160000," + r.Git({"rev-parse", "HEAD~1"}).substr(0, 40) + ",sub"});
         return DiffOptions{.Staged = true, .Path = "sub"};
       },
       [](const TempRepo& r, const Diff& d) {
         EXPECT_TRUE(d.Submodule);
         EXPECT_EQ(d.OldMode, "160000");
         EXPECT_EQ(d.NewMode, "160000");
         // HEAD~2 is commit "one", which the committed entry names; HEAD~1 is "two", which the
         // index names.
         EXPECT_EQ(d.OldOID, r.Git({"rev-parse", "HEAD~2"}).substr(0, 40));
         EXPECT_EQ(d.NewOID, r.Git({"rev-parse", "HEAD~1"}).substr(0, 40));
         EXPECT_FALSE(d.Empty());
       }},
      {"new submodule",
       [](const TempRepo& r) {
         r.CommitFile("a", "1\n", "one");
         r.Git({"update-index", "--add", "--cacheinfo", "160000," + r.Head() + ",sub"});
         return DiffOptions{.Staged = true, .Path = "sub"};
       },
       [](const TempRepo& r, const Diff& d) {
         EXPECT_TRUE(d.Submodule);
         EXPECT_TRUE(d.NewFile);
         EXPECT_EQ(d.OldMode, "");
         EXPECT_EQ(d.NewMode, "160000");
         EXPECT_EQ(d.NewOID, r.Head());
       }},
      {"a text file quoting a submodule line stays a file",
       [](const TempRepo& r) {
         r.CommitFile("notes.txt", "a\n", "one");
         // The added line reads just like the one in a submodule's diff, so the parser cannot go
         // by the text of the lines. The mode, 100644 against 160000, tells them apart.
         r.Write("notes.txt", "a\nSubproject commit 1234567\n");
         return DiffOptions{.Path = "notes.txt"};
       },
       [](const TempRepo& r, const Diff& d) {
         EXPECT_FALSE(d.Submodule);
         std::string blob = r.Git({"hash-object", "notes.txt"});
         // Compares as many digits as the diff gives, so a shortened id passes as well as a full
         // one.
         EXPECT_EQ(d.NewOID, blob.substr(0, d.NewOID.size()));
         // Without this an empty id would pass the comparison above, since an empty prefix equals
         // an empty string.
         EXPECT_GE(d.NewOID.size(), 7u);
       }},
      {"white space ignored",
       [](const TempRepo& r) {
         r.CommitFile("f", "a b\n", "one");
         // The lines differ in the run between the words and in the blanks at the end, and both
         // have to be ignored for the diff to come out empty.
         r.Write("f", "a   b  \n");
         return DiffOptions{.Path = "f", .IgnoreWhitespace = true};
       },
       [](const TempRepo&, const Diff& d) { EXPECT_TRUE(d.Empty()); }},
      {"two revisions; the index is not looked at",
       [](const TempRepo& r) {
         r.CommitFile("f", "1\n", "one");
         r.CommitFile("f", "2\n", "two");
         r.Write("f", "3\n");
         r.Git({"add", "f"});
         // The index holds "3", so a diff that obeyed Staged would show that line. With two
         // revisions given Staged has no effect, and the blanks around HEAD~1 are trimmed.
         return DiffOptions{.Staged = true, .Path = "f", .OldRev = " HEAD~1 ", .NewRev = "HEAD"};
       },
       [](const TempRepo&, const Diff& d) {
         ASSERT_EQ(d.Hunks.size(), 1u);
         std::vector<DiffLine> want = {{'-', "1", 1, 0}, {'+', "2", 0, 1}};
         EXPECT_EQ(d.Hunks[0].Lines, want);
       }},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh repository for each row keeps commits and index entries of one case out of the next.
    TempRepo repo;
    DiffOptions opts = c.setup(repo);
    base::Result<Diff> d = diffOf(repo, opts);
    // Stops the test before the result is dereferenced. An ASSERT that fails inside check leaves
    // just that lambda, so the rows after it still run.
    ASSERT_THAT(d, IsOk());
    c.check(repo, *d);
  }
}

TEST(GitDiffTest, ContextOptionReachesGit) {
  TempRepo repo;
  repo.CommitFile("f", body(1, 20), "one");
  repo.Write("f", body(1, 9) + "  y\n" + body(11, 20));
  struct Case {
    int64_t context;
    size_t lines;  // context lines plus the two changes
  };
  for (Case c : {Case{0, 2}, Case{-1, 8}, Case{1, 4}}) {
    SCOPED_TRACE(c.context);
    ASSERT_OK_AND_ASSIGN(auto d, diffOf(repo, {.Context = c.context, .Path = "f"}));
    ASSERT_EQ(d.Hunks.size(), 1u);
    EXPECT_EQ(d.Hunks[0].Lines.size(), c.lines);
  }
}

// A user's diff settings that change the lines the parser reads (an empty
// context line written bare, paths relative to a folder) leave the diff of
// a path unchanged.
TEST(GitDiffTest, UserDiffSettingsLeaveTheDiffUnchanged) {
  TempRepo repo;
  repo.CommitFile("top.txt", "a\n\nb\n\nc\n", "one");
  repo.Write("top.txt", "a\n\nB\n\nc\n");
  const Runner runner = testing::RepoRunner(repo);
  // Taken before a setting is touched, as the baseline for the loop below.
  ASSERT_OK_AND_ASSIGN(auto plain,
                       DiffFile(runner, base::Context::Background(), {.Path = "top.txt"}));
  ASSERT_EQ(plain.Hunks.size(), 1u);
  // Counts "a", an empty line, "-b", "+B", an empty line and "c". The empty context lines matter:
  // with diff.suppressBlankEmpty git writes them without the leading space.
  ASSERT_EQ(plain.Hunks[0].Lines.size(), 6u);
  EXPECT_EQ(plain.Hunks[0].Lines[1], (DiffLine{' ', "", 2, 2}));
  for (std::string_view setting : {"diff.relative", "diff.suppressBlankEmpty"}) {
    SCOPED_TRACE(setting);
    repo.Git({"config", setting, "true"});
    auto d = DiffFile(runner, base::Context::Background(), {.Path = "top.txt"});
    // Removed again before the next round, so the settings are tried one at a time.
    repo.Git({"config", "--unset", setting});
    EXPECT_THAT(d, IsOkAndHolds(plain));
  }
}

// Names git writes quoted (control bytes, quotes, backslashes) or that only
// look like a split point come back byte for byte.
TEST(GitDiffTest, PathsComeBackWhole) {
  struct Case {
    std::string name;
    bool quoted;  // git quotes it in the "diff --git" line
  };
  // "a b/c b/d" gives the header "diff --git a/a b/c b/d b/a b/c b/d", where " b/" occurs several
  // times and only one split leaves the same name on both sides. The control byte is written in
  // octal, which stops after three digits; "\x01b" would swallow the b that follows.
  std::vector<Case> cases = {
      {"tab\tname.txt", true},   {"ctl\001byte.txt", true}, {"quote\"d.txt", true},
      {"back\\slash.txt", true}, {"dir b/x", false},        {"ünï cödé.txt", false},
      {"a b/c b/d", false},
  };
  TempRepo repo;
  for (const Case& c : cases) repo.Write(c.name, "1\n");
  repo.Commit("one");
  // The files change together, so a request has to pick its own one out of several changed paths.
  for (const Case& c : cases) repo.Write(c.name, "2\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(base::Quote(c.name));
    ASSERT_OK_AND_ASSIGN(auto d, diffOf(repo, {.Path = c.name}));
    EXPECT_EQ(d.OldPath, c.name);
    EXPECT_EQ(d.NewPath, c.name);
    EXPECT_EQ(d.Hunks.size(), 1u);
    // The same text parsed alone names its path from the header.
    std::string out = repo.Git({"-c", "core.quotepath=false", "diff", "--", c.name});
    // With core.quotepath off git leaves bytes above 0x7f alone, so the UTF-8 name stays unquoted
    // while the tab, control byte, quote and backslash force quotes.
    EXPECT_EQ(out.starts_with("diff --git \""), c.quoted);
    EXPECT_EQ(ParseDiff(out).Path, c.name);
  }
}

TEST(GitDiffTest, RenameAndCopyTakeTheirOwnPathLines) {
  TempRepo repo;
  std::string lines =
      "line one\nline two\nline three\nline four\nline five\nline six\n"
      "line seven\n";
  repo.Write("dir b/src.txt", lines + "line eight\n");
  repo.Commit("one");
  repo.Git({"mv", "dir b/src.txt", "moved.txt"});
  repo.Write("moved.txt", lines + "line 8\n");
  repo.Commit("rename");
  repo.Write("y.txt", lines + "line 8\n");
  repo.Commit("copy");

  Diff renamed = ParseDiff(repo.Git({"diff", "-M", "HEAD~2", "HEAD~1"}));
  // The seven shared lines hold 69 bytes and the old file 80, so git reports 69 / 80, cut down to
  // 86 percent.
  EXPECT_EQ(renamed.Similarity, 86);
  EXPECT_EQ(renamed.OldPath, "dir b/src.txt");
  EXPECT_EQ(renamed.NewPath, "moved.txt");
  EXPECT_EQ(renamed.Path, "moved.txt");
  EXPECT_EQ(renamed.Hunks.size(), 1u);

  // "diff --git a/moved.txt b/y.txt" could be split at either " b/" of a
  // path holding one; the copy lines settle it.
  Diff copied = ParseDiff(repo.Git({"diff", "-C", "-C", "HEAD~1", "HEAD"}));
  // y.txt repeats moved.txt byte for byte, hence 100. Such a copy has no hunks and no "---" or
  // "+++" lines to take names from. moved.txt did not change in that commit, so git considers it
  // as a source only because -C is given twice.
  EXPECT_EQ(copied.Similarity, 100);
  EXPECT_EQ(copied.OldPath, "moved.txt");
  EXPECT_EQ(copied.NewPath, "y.txt");

  // Puts the copy's source in a folder whose name ends in " b". The header then reads "diff --git
  // a/dir b/again.txt b/z.txt", which can be split in two places.
  repo.Git({"mv", "moved.txt", "dir b/again.txt"});
  repo.Commit("back");
  repo.Write("z.txt", lines + "line 8\n");
  repo.Commit("copy again");
  Diff copiedFromAmbiguous = ParseDiff(repo.Git({"diff", "-C", "-C", "HEAD~1", "HEAD"}));
  EXPECT_EQ(copiedFromAmbiguous.OldPath, "dir b/again.txt");
  EXPECT_EQ(copiedFromAmbiguous.NewPath, "z.txt");
}

// The parser's leniency, shown on real output cut short or extended.
TEST(GitDiffTest, ToleratesCutAndExtendedHunks) {
  TempRepo repo;
  repo.CommitFile("f", body(1, 6), "one");
  repo.Write("f", body(1, 2) + "  new\n" + body(3, 6));
  std::string out = repo.Git({"diff", "--", "f"});
  Diff whole = ParseDiff(out);
  ASSERT_EQ(whole.Hunks.size(), 1u);
  ASSERT_EQ(whole.Hunks[0].Lines.size(), 6u);

  // Cut after the added line: the hunk keeps what it has, and the empty piece
  // after the last line feed is an empty context line.
  std::string cut = out.substr(0, out.find("  new\n") + 6);
  Diff truncated = ParseDiff(cut);
  ASSERT_EQ(truncated.Hunks.size(), 1u);
  ASSERT_EQ(truncated.Hunks[0].Lines.size(), 4u);
  EXPECT_EQ(truncated.Hunks[0].Lines[3], (DiffLine{' ', "", 3, 4}));

  // Past the header's counts a change line still joins the hunk; an empty
  // line closes it, and what follows is read as headers.
  Diff grown = ParseDiff(out + "+extra\n\n+ignored\n");
  ASSERT_EQ(grown.Hunks.size(), 1u);
  ASSERT_EQ(grown.Hunks[0].Lines.size(), 7u);
  EXPECT_EQ(grown.Hunks[0].Lines[6], (DiffLine{'+', "extra", 0, 7}));

  // A marker after a full hunk marks its last line.
  Diff marked = ParseDiff(out + "\\ No newline at end of file\n");
  EXPECT_TRUE(marked.Hunks[0].Lines.back().NoNewline);

  // A header without ranges opens a hunk whose counts are used up at once.
  Diff noRanges = ParseDiff("diff --git a/f b/f\n@@ x @@\n+a\nq\n");
  ASSERT_EQ(noRanges.Hunks.size(), 1u);
  // With no ranges to read, the starts and counts stay 0. "+a" still joins as a change line past
  // the counts, numbered 0, and "q" closes the hunk.
  EXPECT_EQ(noRanges.Hunks[0], (Hunk{.Header = "@@ x @@", .Lines = {{'+', "a", 0, 0}}}));
}

// Every prefix and random damage of real output parses without reading out
// of bounds (the sanitizers watch).
TEST(GitDiffTest, GarbageNeverBreaksTheParser) {
  TempRepo repo;
  repo.CommitFile("f", "func a()\r\n" + body(2, 30, "\r\n"), "one");
  repo.Write("f", body(3, 12) + "  y\n" + body(14, 30) + "tail");
  repo.Write("tab\tname", "x\n");
  // Announces the file without its content, which is enough for git diff to list it and gives the
  // sample a quoted path.
  repo.Git({"add", "-N", "tab\tname"});
  std::string out = repo.Git({"diff", "--", "f", "tab\tname"});
  // Ranges at the very ends of a 64-bit signed integer: adding a line to such a start would
  // overflow if the parser did not guard against it.
  out += "@@ -9223372036854775807,9223372036854775807 +-9223372036854775808 @@\n x\n-y\n+z\n";
  // Broken forms of the other syntax: an octal escape cut short, one above 255 ("\400" is 256), an
  // index line without ids, a similarity without a number, and a marker with no text.
  out += "diff --git \"a/\\1\" \"b/\\400\"\nindex ..\nsimilarity index %\n@@\n\\\n";
  // The two pieces added by hand come to 138 bytes, so passing this shows that git's own output is
  // in the sample.
  ASSERT_GT(out.size(), 200u);

  // The bound is inclusive, so both the empty text and the whole one are parsed.
  for (size_t n = 0; n <= out.size(); ++n) (void)ParseDiff(std::string_view(out).substr(0, n));
  // The fixed seed gives the same damage on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  // Mostly characters the diff format gives a meaning to, so that the damage hits markers, ranges,
  // quotes and line ends and not just plain text.
  const std::string alphabet = "@-+ \\\n\r\",.0123456789ab/";
  for (int round = 0; round < 2000; ++round) {
    std::string damaged = out;
    for (int k = 0; k < 4; ++k) {
      damaged[rng() % damaged.size()] = alphabet[rng() % alphabet.size()];
    }
    (void)ParseDiff(damaged.substr(0, rng() % (damaged.size() + 1)));
  }
  // Malformed quoted names come back unchanged, not half decoded: a lone quote, an escaped closing
  // quote, octal escapes of one and two digits, a raw line feed, and an unknown escape.
  for (std::string_view bad : {"\"", "\"\\\"", "\"\\0\"", "\"\\77\"", "\"a\nb\"", "\"\\q\""}) {
    EXPECT_EQ(UnquotePath(bad), bad);
  }
}

TEST(GitDiffTest, QuotingRoundTrips) {
  struct Case {
    std::string path;
    std::string quoted;
  };
  // Quotes appear only when a byte needs an escape, so blanks and UTF-8 stay bare. Control bytes
  // with a letter escape use it, and the others become three octal digits: 0x01 is \001 and 0x7f
  // is \177. The explicit length of 8 covers the eight bytes of the last path.
  std::vector<Case> cases = {
      {"plain name.txt", "plain name.txt"},
      {"ünï", "ünï"},
      {"a\tb", "\"a\\tb\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {std::string("\a\b\f\n\r\v\x01\x7f", 8), "\"\\a\\b\\f\\n\\r\\v\\001\\177\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::Quote(c.path));
    EXPECT_EQ(QuotePath(c.path), c.quoted);
    EXPECT_EQ(UnquotePath(c.quoted), c.path);
  }
  // Octal 303 274 is C3 BC, the UTF-8 form of ü. It is checked outside the loop because QuotePath
  // leaves such bytes bare and would not produce this input.
  EXPECT_EQ(UnquotePath("\"\\303\\274\""), "ü");
}

TEST(GitDiffTest, TruncateKeepsAtMostTheLimit) {
  auto hunkOf = [](int lines) {
    // The header and the counts stay at 9 however many lines are asked for, so the loop below can
    // tell whether Truncate rewrites them.
    Hunk h{.Header = "@@ -1,9 +1,9 @@", .OldStart = 1, .OldLines = 9, .NewStart = 1, .NewLines = 9};
    h.Lines.resize(static_cast<size_t>(lines));
    return h;
  };
  struct Case {
    std::string name;
    std::vector<int> hunks;
    int64_t limit;
    std::vector<int> want;
    bool truncated;
  };
  // With {3, 4, 1} and a limit of 5 the first hunk uses 3, the second is cut to the 2 left, and
  // the third is dropped whole. Reaching the limit exactly is not a truncation unless more lines
  // follow.
  std::vector<Case> cases = {
      {"exactly the limit", {3, 2}, 5, {3, 2}, false},
      {"limit at a hunk boundary with more to come", {3, 2, 1}, 5, {3, 2}, true},
      {"limit inside a hunk", {3, 4, 1}, 5, {3, 2}, true},
      {"one hunk over the limit", {5001}, kDiffLineLimit, {5000}, true},
      {"no hunks", {}, 5, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Diff d;
    for (int n : c.hunks) d.Hunks.push_back(hunkOf(n));
    EXPECT_EQ(d.Truncate(c.limit), c.truncated);
    std::vector<int> got;
    for (const Hunk& h : d.Hunks) {
      got.push_back(static_cast<int>(h.Lines.size()));
      EXPECT_EQ(h.Header, "@@ -1,9 +1,9 @@");
      // Cutting shortens Lines alone, so after Truncate a hunk's counts can exceed the lines it
      // holds.
      EXPECT_EQ(h.OldLines, 9);
    }
    EXPECT_EQ(got, c.want);
  }
}

// An untracked file's diff reads like git's own diff of the file once it is
// announced with "git add -N".
TEST(GitDiffTest, UntrackedDiffMatchesGit) {
  struct Case {
    std::string name;
    std::string content;
    bool executable;
    std::string mode;
    bool crlf;
  };
  // CRLF needs a line that really ends in CR LF, and one is enough for the mixed file. A CR at the
  // end of the file with no line feed after it does not count, so the lone CR expects false.
  std::vector<Case> cases = {
      {"two lines, no final line feed", "a\nb", false, "100644", false},
      {"one line", "one\n", false, "100644", false},
      {"crlf", "a\r\nb\r\n", false, "100644", true},
      {"mixed line ends, a CR before the missing line feed", "a\r\nb\nc\r", false, "100644", true},
      {"a lone CR", "\r", false, "100644", false},
      {"empty lines", "\n\n", false, "100644", false},
      {"executable", "#!/bin/sh\necho\n", true, "100755", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    repo.Write("u.txt", c.content);
    if (c.executable) chmodFile(repo, "u.txt", 0755);
    std::optional<Diff> d = UntrackedDiff(repo.Root(), "u.txt");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Path, "u.txt");
    EXPECT_EQ(d->NewPath, "u.txt");
    EXPECT_EQ(d->OldPath, "");
    EXPECT_TRUE(d->NewFile);
    EXPECT_EQ(d->NewMode, c.mode);
    EXPECT_EQ(d->CRLF, c.crlf);
    ASSERT_EQ(d->Hunks.size(), 1u);
    const Hunk& h = d->Hunks[0];
    // The count is written out even when it is one, "+1,1", where git would print "+1". For that
    // reason the headers are not compared with git's below, only the lines and the mode.
    EXPECT_EQ(h.Header, fmt::format("@@ -0,0 +1,{} @@", h.Lines.size()));
    EXPECT_EQ(h.NewLines, static_cast<int64_t>(h.Lines.size()));

    // From here on git knows the path but holds no content for it, so its diff shows the whole
    // file as added.
    repo.Git({"add", "-N", "u.txt"});
    Diff git = ParseDiff(repo.Git({"diff", "--", "u.txt"}));
    ASSERT_EQ(git.Hunks.size(), 1u);
    EXPECT_EQ(h.Lines, git.Hunks[0].Lines);
    EXPECT_EQ(d->NewMode, git.NewMode);
  }
}

TEST(GitDiffTest, UntrackedLinkShowsItsTarget) {
  TempRepo repo;
  // The target does not have to exist. The diff must show the link's own text and not follow it
  // out of the repository.
  ASSERT_EQ(::symlink("../../outside/secret", repo.Path("link").c_str()), 0);
  std::optional<Diff> d = UntrackedDiff(repo.Root(), "link");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->NewMode, "120000");
  repo.Git({"add", "-N", "link"});
  Diff git = ParseDiff(repo.Git({"diff", "--", "link"}));
  EXPECT_EQ(git.NewMode, "120000");
  ASSERT_EQ(git.Hunks.size(), 1u);
  EXPECT_EQ(d->Hunks[0].Lines, git.Hunks[0].Lines);
  EXPECT_EQ(d->Hunks[0].Lines, (std::vector<DiffLine>{{'+', "../../outside/secret", 0, 1, true}}));
}

TEST(GitDiffTest, UntrackedDiffRefusesWhatCannotBeShownAndShowsAnEmptyFile) {
  TempRepo repo;
  // Exactly at the size limit, which is still accepted. Having no line feed, it is one long line.
  repo.Write("max", std::string(kUntrackedDiffMaxBytes, 'a'));
  repo.Write("over", std::string(kUntrackedDiffMaxBytes + 1, 'a'));
  repo.Write("empty", "");
  // A file holding a single line end is refused, while "\n\n" in the test above gives a hunk and
  // an empty file gives a diff without hunks.
  repo.Write("newline", "\n");
  repo.Write("crlf-only", "\r\n");
  repo.Write("nul", std::string("a\0b\n", 4));
  repo.Write("dir/f", "x\n");
  // Opening a pipe for reading blocks until a writer comes, so the file type has to be checked
  // without a plain blocking open or this test would hang.
  ASSERT_EQ(::mkfifo(repo.Path("fifo").c_str(), 0644), 0);

  std::optional<Diff> max = UntrackedDiff(repo.Root(), "max");
  ASSERT_TRUE(max);
  EXPECT_EQ(max->Hunks[0].Lines.size(), 1u);
  EXPECT_TRUE(max->Hunks[0].Lines[0].NoNewline);
  for (std::string_view rel :
       {"over", "newline", "crlf-only", "nul", "dir", "fifo", "missing", "../escape"}) {
    SCOPED_TRACE(rel);
    // Refusal is an empty optional, with no reason attached.
    EXPECT_FALSE(UntrackedDiff(repo.Root(), rel));
  }
  // An empty file is shown as git shows it: new, without lines.
  std::optional<Diff> empty = UntrackedDiff(repo.Root(), "empty");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->NewFile);
  EXPECT_EQ(empty->NewMode, "100644");
  EXPECT_TRUE(empty->Hunks.empty());
}

TEST(GitDiffTest, DiffFileChecksItsArguments) {
  TempRepo repo;
  repo.CommitFile("f", "1\n", "one");
  repo.Write("f", "2\n");
  std::string target = repo.Path("injected");

  // No command runs for an empty path: the runner could not start one.
  Runner broken = testing::RepoRunner(repo);
  // With no git at this location, a command that was started would give a different error than the
  // one expected below.
  broken.Path = "/nonexistent/git";
  auto empty = DiffFile(broken, base::Context::Background(), {.Path = ""});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().what(), "diff path is empty");

  struct Case {
    std::string name;
    DiffOptions opts;
  };
  // git takes --output as an option and would write its diff to that file. The second row has a
  // blank in front, so the dash must be looked for after trimming.
  std::vector<Case> refused = {
      {"old revision", {.Path = "f", .OldRev = "--output=" + target, .NewRev = "HEAD"}},
      {"new revision", {.Path = "f", .OldRev = "HEAD", .NewRev = " --output=" + target}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    auto d = diffOf(repo, c.opts);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().what(), "revision must not begin with \"-\"");
    // The file must not exist, which shows that git did not act on the option.
    EXPECT_NE(::access(target.c_str(), F_OK), 0);
  }

  // A path is only ever a path, taken literally.
  ASSERT_OK_AND_ASSIGN(auto optionPath, diffOf(repo, {.Path = "--output=" + target}));
  EXPECT_TRUE(optionPath.Empty());
  EXPECT_NE(::access(target.c_str(), F_OK), 0);
  ASSERT_OK_AND_ASSIGN(auto pattern, diffOf(repo, {.Path = "*"}));
  // f has changed, so "*" read as a pattern would match it and give a hunk. Taken literally it
  // names no file.
  EXPECT_TRUE(pattern.Empty());
  // git prints nothing here, so the path comes from the request and not from the parsed text.
  EXPECT_EQ(pattern.Path, "*");

  // A failing command returns the runner's error.
  auto unknown = diffOf(repo, {.Path = "f", .OldRev = "nosuchrev", .NewRev = "HEAD"});
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(base::As<CommandError>(unknown.error()));
}

// The changed lines of a two-sided diff git prints, each as its marker and
// text.
std::vector<std::string> gitChangedLines(const TempRepo& repo, std::vector<std::string> args) {
  std::vector<std::string> lines;
  // Holds back the "--- a/f" and "+++ b/f" header lines, which begin with the same characters as
  // changed lines. It is not reset, so the output should cover a single file.
  bool inHunk = false;
  std::istringstream out(repo.Git(args));
  for (std::string line; std::getline(out, line);) {
    if (line.starts_with("@@")) inHunk = true;
    if (inHunk && (line.starts_with('+') || line.starts_with('-'))) lines.push_back(line);
  }
  return lines;
}

// Gives a parsed diff the same shape as gitChangedLines, marker then text with context left out,
// so that the two lists can be compared directly.
std::vector<std::string> changedLines(const Diff& d) {
  std::vector<std::string> lines;
  for (const Hunk& h : d.Hunks) {
    for (const DiffLine& l : h.Lines) {
      if (l.Kind != ' ') lines.push_back(std::string(1, l.Kind) + l.Text);
    }
  }
  return lines;
}

TEST(GitDiffTest, DiffFileMatchesGitForConflictsAndStagedRenames) {
  struct Case {
    std::string name;
    std::function<void(TempRepo&)> shape;
    DiffOptions opts;
    // What git prints for the same change as a two-sided diff.
    std::vector<std::string> gitArgs;
    std::string oldPath;
  };
  // "-2" makes git compare the work tree with stage 2, our side, in place of the combined diff it
  // prints for an unmerged file. The rename names both f and g, because git can pair them only
  // when both are within the paths given.
  const std::vector<Case> cases = {
      {"conflicted file in the work tree against our side",
       [](TempRepo& repo) {
         repo.Git({"checkout", "-q", "-b", "side"});
         repo.CommitFile("f", "one\nsides\nthree\n", "side");
         repo.Git({"checkout", "-q", "main"});
         repo.CommitFile("f", "one\nours\nthree\n", "ours");
         testing::RunGit(repo.Root(), {"merge", "-q", "side"});
       },
       {.Path = "f"},
       {"diff", "--no-color", "-2", "--", "f"},
       "f"},
      {"staged rename with an edit",
       [](TempRepo& repo) {
         repo.Git({"mv", "f", "g"});
         // 14 of the 19 bytes are unchanged, about 73 percent, which is above git's default rename
         // threshold of 50.
         repo.Write("g", "one\ntwo\nthree\nfour\n");
         repo.Git({"add", "g"});
       },
       {.Staged = true, .Path = "g"},
       {"diff", "--no-color", "--cached", "-M", "--", "f", "g"},
       "f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    repo.CommitFile("f", "one\ntwo\nthree\n", "base");
    c.shape(repo);
    ASSERT_OK_AND_ASSIGN(auto d, diffOf(repo, c.opts));
    EXPECT_EQ(d.OldPath, c.oldPath);
    EXPECT_EQ(d.NewPath, c.opts.Path);
    // Limited to g alone, git would report a new file. The old path above and this flag show that
    // the rename was found.
    EXPECT_FALSE(d.NewFile);
    EXPECT_EQ(changedLines(d), gitChangedLines(repo, c.gitArgs));
  }
}

TEST(GitDiffTest, CompareNameStatusListsFilesWhole) {
  TempRepo repo;
  repo.Write("kept.txt", "1\n");
  repo.Write("modified.txt", "1\n");
  repo.Write("removed.txt", "1\n");
  repo.Write("typed", "1\n");
  std::string old = repo.Commit("one");
  repo.Write("modified.txt", "2\n");
  repo.Git({"rm", "-q", "removed.txt", "typed"});
  // Removing a file and putting a link in its place within one commit reads as a type change,
  // status T, not as a deletion plus an addition.
  ASSERT_EQ(::symlink("kept.txt", repo.Path("typed").c_str()), 0);
  for (std::string name : {" spaced name.txt ", "tab\tname", "quote\"name", "ünï"}) {
    repo.Write(name, "new\n");
  }
  repo.Commit("two");

  ASSERT_OK_AND_ASSIGN(auto files,
                       CompareNameStatus(testing::RepoRunner(repo), base::Context::Background(),
                                         " " + old + " ", "HEAD"));
  // Listed in git's byte order: the blank sorts first and the UTF-8 name last. kept.txt did not
  // change and is missing. The blanks around the revision are trimmed, but those in the file name
  // are kept.
  std::vector<CompareFile> want = {
      {" spaced name.txt ", "A"}, {"modified.txt", "M"}, {"quote\"name", "A"}, {"removed.txt", "D"},
      {"tab\tname", "A"},         {"typed", "T"},        {"ünï", "A"},
  };
  EXPECT_EQ(files, want);

  std::string target = repo.Path("injected");
  struct Case {
    std::string oldRev;
    std::string newRev;
    std::string message;
  };
  // A revision of nothing but white space counts as missing, and a leading dash is refused on
  // either side.
  std::vector<Case> refused = {
      {"", "HEAD", "compare requires two revs"},
      {"HEAD", " \n", "compare requires two revs"},
      {"--output=" + target, "HEAD", "revision must not begin with \"-\""},
      {"HEAD", "--output=" + target, "revision must not begin with \"-\""},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.oldRev + " " + c.newRev);
    auto r = CompareNameStatus(testing::RepoRunner(repo), base::Context::Background(), c.oldRev,
                               c.newRev);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().what(), c.message);
    EXPECT_NE(::access(target.c_str(), F_OK), 0);
  }
}

TEST(GitDiffTest, ParseNameStatusSkipsWhatItCannotRead) {
  using namespace std::string_literals;
  // Reading the fields below: empty ones are skipped, M takes b, and R100 takes two names of which
  // the new one is kept. The second M has an empty name and the final D has none, so both are
  // dropped. The s suffix keeps the NUL bytes inside the literal.
  std::vector<CompareFile> want = {{"b", "M"}, {"new", "R100"}};
  EXPECT_EQ(ParseNameStatus("\0\0M\0b\0R100\0old\0new\0M\0\0D"s), want);
  EXPECT_TRUE(ParseNameStatus("M").empty());
  EXPECT_TRUE(ParseNameStatus("").empty());
}

}  // namespace
}  // namespace larkspire::git
