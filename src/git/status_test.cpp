/*
 * Tests reading git's status and numstat output at two levels: the parsers on text built by hand,
 * and the full reads against real git in temporary repositories. In the parser half, small
 * builders make raw records and the matching expected values, and tables compare whole results by
 * equality, so a field set by mistake fails as surely as one left out. In the git half, a test
 * arranges a repository, reads it through the fixture's runner, and looks up entries by path. Each
 * of those tests makes its own repositories, so they share no state and can run in any order.
 */
#include "git/status.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>

#include "base/strings.h"
#include "testing/git_runner.h"
#include "testing/isolation.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

// Expected records name only the fields that matter; GCC 12 would warn about
// every field a designated initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::git {

// Readable failure output for the records (internal linkage: one per test file).
static void PrintTo(const FileStatus& f, std::ostream* os) {
  *os << "{" << base::Quote(f.Path) << " orig=" << base::Quote(f.OrigPath)
      << " XY=" << static_cast<uint32_t>(f.Index) << "," << static_cast<uint32_t>(f.Worktree)
      << " untracked=" << f.Untracked << " ignored=" << f.Ignored << " conflict=" << f.Conflict
      << " submodule=" << f.Submodule << " modes=" << f.ModeIndex << "," << f.ModeWorktree
      << " oids=" << f.OIDIndex << "," << f.OIDWorktree << " score=" << f.Score << "}";
}

// Stays outside the unnamed namespace below: gtest finds PrintTo by argument-dependent lookup in
// the namespace of the printed type, and that lookup does not follow into an unnamed namespace.
static void PrintTo(const Status& s, std::ostream* os) {
  *os << "{branch=" << base::Quote(s.Branch) << " upstream=" << base::Quote(s.Upstream)
      << " head=" << s.HeadOID << " ab=+" << s.Ahead << ",-" << s.Behind
      << " detached=" << s.Detached << " unborn=" << s.Unborn << " files=[";
  // Picks the FileStatus overload, which therefore has to be declared above this function.
  for (const auto& f : s.Files) PrintTo(f, os);
  *os << "]}";
}

// Also used for the values inside a StatTable, since gtest prints a container element by element.
static void PrintTo(const Stat& s, std::ostream* os) {
  *os << "{+" << s.Additions << " -" << s.Deletions << " binary=" << s.Binary << "}";
}

namespace {

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

// Records as git -z writes them: each one ended by a NUL.
std::string z(std::initializer_list<std::string_view> records) {
  std::string out;
  for (auto r : records) {
    out.append(r);
    // A view made from a literal stops before its NUL, so the terminator is added by hand: z({"a",
    // "b"}) is the four bytes a, NUL, b, NUL.
    out.push_back('\0');
  }
  return out;
}

// Parentheses matter: they ask for forty copies of the digit, while braces would make a string of
// two characters. The three values differ so that hashes read from the wrong field show up in a
// comparison.
const std::string kH1(40, '1');
const std::string kH2(40, '2');
const std::string kH3(40, '3');

// Builds a record of nine fields without its terminator, which z adds. The modes argument fills
// three of the fields at once, so it must hold exactly three modes with single spaces between
// them.
std::string ordinary(std::string_view xy, std::string_view path, std::string_view sub = "N...",
                     std::string_view modes = "100644 100644 100644") {
  return fmt::format("1 {} {} {} {} {} {}", xy, sub, modes, kH1, kH2, path);
}

// The record that parsing ordinary(xy, path) with its default arguments should give. The first
// hash of the line lands in OIDIndex and the second in OIDWorktree; the both.txt checks further
// down show that these are the blobs of HEAD and of the index.
FileStatus changed(std::string_view path, char x, char y) {
  return {.Path = std::string(path),
          .Index = char32_t(x),
          .Worktree = char32_t(y),
          .ModeIndex = "100644",
          .ModeWorktree = "100644",
          .OIDIndex = kH1,
          .OIDWorktree = kH2};
}

// The whole of want is compared, so a field it does not name must still have its default value
// after parsing.
struct StatusCase {
  std::string name;
  std::string out;
  Status want;
};

TEST(GitParseStatusTest, Table) {
  FileStatus renamed = changed("new name", 'R', '.');
  renamed.OrigPath = "old name";
  renamed.Score = "R87";
  // With no record left to supply the source, the rename is still kept, just with a blank
  // OrigPath.
  FileStatus renamedLast = renamed;
  renamedLast.OrigPath = "";
  FileStatus gitlink = changed("sub", '.', 'M');
  gitlink.Submodule = true;
  // The line for this case has the state field "N...", so the 160000 mode alone must set
  // Submodule.
  gitlink.ModeIndex = gitlink.ModeWorktree = "160000";
  FileStatus dirtySub = changed("sub", '.', 'M');
  // The reverse case: the modes stay 100644 and only the state field "S.M." marks the submodule.
  dirtySub.Submodule = true;
  // An unmerged record fills in ModeIndex but leaves the work tree mode and both hashes blank.
  FileStatus unmerged{
      .Path = "both.txt", .Index = U'U', .Worktree = U'U', .Conflict = true, .ModeIndex = "100644"};
  // ModeIndex is the first of the four modes on an unmerged line, here 000000, although the other
  // three are 100644.
  FileStatus added{
      .Path = "added", .Index = U'A', .Worktree = U'A', .Conflict = true, .ModeIndex = "000000"};
  FileStatus untracked{.Path = "dir/new file", .Index = U'?', .Worktree = U'?', .Untracked = true};
  FileStatus ignored{.Path = "build/", .Index = U'!', .Worktree = U'!', .Ignored = true};
  // The line has the single letter "M"; the second letter is filled in as '.', not left at zero.
  FileStatus shortXY = changed("p", 'M', '.');

  // Field counts decide what is kept: an ordinary record needs nine, a rename ten and an unmerged
  // one eleven. The short rename has nine, so it is dropped before it claims a source, and the
  // record after it is still parsed as p. A complete rename does take the next record, which is
  // why "old name" yields no entry and "? x" does. In the ahead and behind case,
  // 99999999999999999999 does not fit in 64 bits and is passed over like "+x", leaving +7 to
  // count. "-5" on its own changes Behind and leaves Ahead at 1.
  const std::vector<StatusCase> cases = {
      {"empty output", "", {}},
      {"only NULs", std::string(3, '\0'), {}},
      {"branch headers",
       z({"# branch.oid " + kH3, "# branch.head main", "# branch.upstream origin/main",
          "# branch.ab +3 -0", "# stash 2"}),
       {.Branch = "main", .Upstream = "origin/main", .HeadOID = kH3, .Ahead = 3}},
      {"unborn branch",
       z({"# branch.oid (initial)", "# branch.head main"}),
       {.Branch = "main", .Unborn = true}},
      {"detached head",
       z({"# branch.oid " + kH3, "# branch.head (detached)"}),
       {.HeadOID = kH3, .Detached = true}},
      {"a later header wins, a trailing line feed is not part of it",
       z({"# branch.head one", "# branch.head two\n", "# branch.ab +1 -2", "# branch.ab -5"}),
       {.Branch = "two", .Ahead = 1, .Behind = 5}},
      {"unreadable ahead and behind pieces are ignored",
       z({"# branch.ab + - +x -9z +99999999999999999999 *4 +7"}),
       {.Ahead = 7}},
      {"header without a value", z({"# branch.upstream", "#", "# "}), {}},
      {"ordinary record keeps the spaces of its path",
       z({ordinary(".M", "a b  c")}),
       {.Files = {changed("a b  c", '.', 'M')}}},
      {"path ending in a line feed keeps it",
       z({ordinary("M.", "tail\n")}),
       {.Files = {changed("tail\n", 'M', '.')}}},
      {"rename with its source",
       z({fmt::format("2 R. N... 100644 100644 100644 {} {} R87 new name", kH1, kH2), "old name",
          "? x"}),
       {.Files = {renamed, {.Path = "x", .Index = U'?', .Worktree = U'?', .Untracked = true}}}},
      {"rename as the very last record",
       fmt::format("2 R. N... 100644 100644 100644 {} {} R87 new name", kH1, kH2),
       {.Files = {renamedLast}}},
      {"ordinary record of eight fields is skipped",
       z({fmt::format("1 .M N... 100644 100644 100644 {} {}", kH1, kH2), ordinary("M.", "p")}),
       {.Files = {changed("p", 'M', '.')}}},
      {"short rename record is skipped and takes no source",
       z({"2 R. N... 100644 100644 100644 a b pathonly", ordinary("M.", "p")}),
       {.Files = {changed("p", 'M', '.')}}},
      {"submodule by gitlink mode",
       z({ordinary(".M", "sub", "N...", "160000 160000 160000")}),
       {.Files = {gitlink}}},
      {"submodule by its state field", z({ordinary(".M", "sub", "S.M.")}), {.Files = {dirtySub}}},
      {"unmerged records",
       z({fmt::format("u UU N... 100644 100644 100644 100644 {} {} {} both.txt", kH1, kH2, kH3),
          fmt::format("u AA N... 000000 100644 100644 100644 {} {} {} added", kH1, kH2, kH3),
          "u UU N... 100644 100644 100644 100644 a b c"}),
       {.Files = {unmerged, added}}},
      {"untracked and ignored", z({"? dir/new file", "! build/"}), {.Files = {untracked, ignored}}},
      {"unknown kinds are ignored", z({"3 something", "x", " 1 .M", "\n"}), {}},
      {"a missing status letter counts as unchanged",
       z({fmt::format("1 M N... 100644 100644 100644 {} {} p", kH1, kH2)}),
       {.Files = {shortXY}}},
  };
  for (const auto& c : cases) {
    // All cases share one assertion, so the trace is what tells which of them failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseStatus(c.out), c.want);
  }
}

// Truncated and garbage output: parsing must neither crash nor read out of
// bounds (the sanitizers watch), and every file comes from some record.
TEST(GitParseStatusTest, SurvivesTruncatedAndGarbageInput) {
  // Holds one record of each kind the parser knows, so the cuts below fall inside every sort of
  // field.
  const std::string sample =
      z({"# branch.oid " + kH3, "# branch.head main", "# branch.upstream origin/main",
         "# branch.ab +1 -2", ordinary(".M", "a b"),
         fmt::format("2 R. N... 100644 100644 100644 {} {} R100 new", kH1, kH2), "old",
         fmt::format("u UU S.M. 160000 100644 100644 100644 {} {} {} c", kH1, kH2, kH3), "? u",
         "! i"});
  std::vector<std::string> inputs;
  // The bound is inclusive: the cuts run from the empty string to the whole sample, one byte at a
  // time.
  for (size_t n = 0; n <= sample.size(); ++n) inputs.push_back(sample.substr(0, n));
  // Dropping the front makes the input start in the middle of a record; a step of seven gives
  // offsets 1, 8, 15 and so on.
  for (size_t n = 1; n < sample.size(); n += 7) inputs.push_back(sample.substr(n));
  for (const char* raw : {"#",
                          "# ",
                          "#  ",
                          "# branch.ab",
                          "# branch.ab +",
                          "# branch.ab -",
                          "1",
                          "1 ",
                          "2",
                          "2 R.",
                          "u",
                          "u UU",
                          "?",
                          "!",
                          "? ",
                          "!\n",
                          "1        ",
                          "2         ",
                          "u          ",
                          "\xff\xfe\x80",
                          "# branch.ab +9223372036854775808 --1 -+2"}) {
    inputs.emplace_back(raw);
  }
  // The explicit length of 25 keeps the final NUL, giving a complete rename whose terminator is
  // the last byte, with no source behind it.
  inputs.push_back(std::string("2 R. N... 1 2 3 4 5 R1 p\0", 25));
  // The seed is fixed and the engine's sequence is set by the standard, so a failing input comes
  // back on every run. Taking remainders directly avoids the distributions, whose results differ
  // between libraries.
  std::mt19937_64 rng(7);
  // The length is given because the set contains a NUL, which would otherwise end the string after
  // nine characters.
  const std::string alphabet = std::string("12u?!# .\n\0RMS", 13);
  for (int i = 0; i < 300; ++i) {
    std::string junk(rng() % 64, ' ');
    for (char& ch : junk) {
      // About half the bytes come from characters that mean something to the parsers, so some of
      // the junk gets past the check of a record's first character; the rest can be any byte.
      ch = rng() % 2 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng() % 256);
    }
    inputs.push_back(junk);
  }
  for (const auto& in : inputs) {
    Status st = ParseStatus(in);
    // A text with n NULs splits into at most n + 1 records, the last one perhaps unterminated: "?
    // u" has no NUL and may give one file.
    EXPECT_LE(st.Files.size(), static_cast<size_t>(std::count(in.begin(), in.end(), '\0')) + 1);
    // The result is dropped on purpose, as returning at all is what is tested here.
    ParseNumStat(in);
  }
}

// Staged is 3 from "staged", "both" and the entry without letters. Unstaged is 4 from "unstaged",
// "both", "untracked" and that same entry. The two conflicts count only as conflicts, although
// their letters are not '.', and "neither" and "ignored" add nothing.
TEST(GitParseStatusTest, Counts) {
  Status st = ParseStatus(z({
      ordinary("M.", "staged"),
      ordinary(".M", "unstaged"),
      ordinary("MM", "both"),
      ordinary("..", "neither"),
      fmt::format("u UU N... 100644 100644 100644 100644 {} {} {} conflict", kH1, kH2, kH3),
      fmt::format("u AA N... 000000 100644 100644 100644 {} {} {} added", kH1, kH2, kH3),
      "? untracked",
      "! ignored",
  }));
  // Added after parsing because the parser turns an absent letter into '.', so this entry cannot
  // come from text.
  st.Files.push_back({.Path = "zero letters"});
  EXPECT_EQ(st.Counts(), (StatusCounts{.Staged = 3, .Unstaged = 4, .Conflicted = 2}));
  EXPECT_EQ(Status{}.Counts(), StatusCounts{});
}

struct NumStatCase {
  std::string name;
  std::string out;
  StatTable want;
};

TEST(GitParseNumStatTest, Table) {
  // One "-" is enough to make an entry binary, and the count beside it is then dropped: "-" with 4
  // gives {0, 0, true}. A number too large to hold counts 0 without spoiling its neighbour, and
  // "+1" reads as 1. Only the first two tabs separate fields, so later ones belong to the path. A
  // blank path announces a rename, whose old and new names are the next two records; "next" shows
  // that reading resumes right after them.
  const std::vector<NumStatCase> cases = {
      {"empty output", "", {}},
      {"counts by path",
       z({"3\t1\ta.txt", "0\t12\tdir/b c.txt"}),
       {{"a.txt", {3, 1, false}}, {"dir/b c.txt", {0, 12, false}}}},
      {"binary",
       z({"-\t-\timage.png", "-\t4\thalf"}),
       {{"image.png", {0, 0, true}}, {"half", {0, 0, true}}}},
      {"unreadable counts count 0",
       z({"x\t2\ta", "9999999999999999999999\t+1\tb"}),
       {{"a", {0, 2, false}}, {"b", {0, 1, false}}}},
      {"rename stored under both paths",
       z({"5\t2\t", "old", "new", "1\t1\tnext"}),
       {{"old", {5, 2, false}}, {"new", {5, 2, false}}, {"next", {1, 1, false}}}},
      {"rename onto the same path", z({"5\t2\t", "same", "same"}), {{"same", {5, 2, false}}}},
      {"truncated rename is dropped", "5\t2\t\0only", {}},
      {"too few fields", z({"3\t1", "a", "\n"}), {}},
      {"a path met twice keeps the last", z({"1\t1\tp", "2\t2\tp"}), {{"p", {2, 2, false}}}},
      {"path ending in a line feed keeps it", z({"1\t0\ttail\n"}), {{"tail\n", {1, 0, false}}}},
      {"tabs in the path", z({"1\t2\ta\tb"}), {{"a\tb", {1, 2, false}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseNumStat(c.out), c.want);
  }
}

// ---- Against real git ------------------------------------------------------

class GitStatusTest : public ::testing::Test {
 protected:
  // Within larkspire, testing:: means larkspire::testing, so gtest's own names need the leading ::
  // seen in the base class.
  static Runner runnerFor(const testing::TempRepo& repo) { return testing::RepoRunner(repo); }

  // Uses EXPECT because ASSERT can only return from a void function. A failed read is recorded and
  // gives an empty Status, so callers must check that an entry exists before using it.
  static Status status(const testing::TempRepo& repo) {
    auto st = ReadStatus(runnerFor(repo), base::Context::Background());
    EXPECT_THAT(st, IsOk());
    return st ? *st : Status{};
  }

  // The pointer leads into st.Files, so st must be a named value that outlives it and is not
  // changed meanwhile. When a path occurs twice, the first entry is returned.
  static const FileStatus* find(const Status& st, std::string_view path) {
    for (const auto& f : st.Files) {
      if (f.Path == path) return &f;
    }
    // Records a failure without stopping the test; callers have to check for null themselves.
    ADD_FAILURE() << "no entry for " << base::Quote(path);
    return nullptr;
  }

  // A rev of "HEAD:path" names the blob in the last commit and ":path" the one in the index. The
  // line feed that git prints is trimmed so that the result compares equal to a parsed hash.
  static std::string blob(const testing::TempRepo& repo, std::string_view rev) {
    return std::string(base::TrimSpace(repo.Git({"rev-parse", rev})));
  }
};

TEST_F(GitStatusTest, ChangesRenamesUntrackedAndUnusualNames) {
  testing::TempRepo repo;
  // The last four names hold a space, a line feed inside, a line feed at the end, and a byte that
  // is not valid UTF-8. Each must come back byte for byte.
  const std::vector<std::string> names = {"staged.txt",      "both.txt",    "unstaged.txt",
                                          "moved.txt",       "deleted.txt", "with space.txt",
                                          "line\nbreak.txt", "tail\n",      "caf\xe9.txt"};
  // Each content includes the file's name, so no two blobs are alike. With equal contents git
  // could pair the renamed file with deleted.txt, which is staged as deleted too.
  for (const auto& n : names) repo.Write(n, "line one of " + n + "\nline two\nline three\n");
  std::string head = repo.Commit("first");

  repo.Write("staged.txt", "changed\n");
  repo.Git({"add", "staged.txt"});
  repo.Write("both.txt", "staged\n");
  repo.Git({"add", "both.txt"});
  // Written after the add, so the index differs from HEAD and the work tree differs from the
  // index, which gives M in both places.
  repo.Write("both.txt", "then changed again\n");
  repo.Write("unstaged.txt", "changed\n");
  repo.Git({"mv", "moved.txt", "renamed file.txt"});
  // --cached removes only the index entry; the file stays on disk and so also shows up as
  // untracked.
  repo.Git({"rm", "-q", "--cached", "deleted.txt"});
  repo.Write("with space.txt", "changed\n");
  repo.Write("line\nbreak.txt", "changed\n");
  repo.Write("tail\n", "changed\n");
  repo.Write("caf\xe9.txt", "changed\n");
  // Expected below under its full path, not folded into an entry for "dir/".
  repo.Write("dir/sub/new file.txt", "new\n");

  Status st = status(repo);
  EXPECT_EQ(st.Branch, "main");
  EXPECT_EQ(st.HeadOID, head);
  EXPECT_FALSE(st.Detached || st.Unborn);
  EXPECT_EQ(st.Upstream, "");

  struct Want {
    std::string path;
    char32_t x, y;
  };
  for (const Want& w : std::vector<Want>{{"staged.txt", U'M', U'.'},
                                         {"both.txt", U'M', U'M'},
                                         {"unstaged.txt", U'.', U'M'},
                                         {"renamed file.txt", U'R', U'.'},
                                         {"deleted.txt", U'D', U'.'},
                                         {"with space.txt", U'.', U'M'},
                                         {"line\nbreak.txt", U'.', U'M'},
                                         {"tail\n", U'.', U'M'},
                                         {"caf\xe9.txt", U'.', U'M'},
                                         {"dir/sub/new file.txt", U'?', U'?'}}) {
    SCOPED_TRACE(base::Quote(w.path));
    // For deleted.txt this finds the staged deletion, because git lists tracked changes before
    // untracked files.
    const FileStatus* f = find(st, w.path);
    // The lookup has already recorded the failure; going on lets the other paths be checked.
    if (!f) continue;
    EXPECT_EQ(f->Index, w.x);
    EXPECT_EQ(f->Worktree, w.y);
    EXPECT_FALSE(f->Conflict || f->Submodule || f->Ignored);
  }
  // deleted.txt is staged as deleted and also untracked again.
  EXPECT_EQ(std::count_if(st.Files.begin(), st.Files.end(),
                          [](const FileStatus& f) { return f.Path == "deleted.txt"; }),
            2);

  const FileStatus* both = find(st, "both.txt");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->ModeIndex, "100644");
  EXPECT_EQ(both->ModeWorktree, "100644");
  // OIDIndex is the blob that HEAD has, and the next check shows OIDWorktree to be the blob in the
  // index. The later edit of the work tree appears in neither.
  EXPECT_EQ(both->OIDIndex, blob(repo, "HEAD:both.txt"));
  EXPECT_EQ(both->OIDWorktree, blob(repo, ":both.txt"));
  EXPECT_EQ(both->Score, "");

  const FileStatus* moved = find(st, "renamed file.txt");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->OrigPath, "moved.txt");
  // The file was moved without an edit, so the similarity is 100 percent.
  EXPECT_EQ(moved->Score, "R100");
  // The old path lives only in OrigPath and must not appear as a deletion of its own.
  EXPECT_EQ(std::count_if(st.Files.begin(), st.Files.end(),
                          [](const FileStatus& f) { return f.Path == "moved.txt"; }),
            0);

  const FileStatus* untracked = find(st, "dir/sub/new file.txt");
  ASSERT_TRUE(untracked);
  EXPECT_TRUE(untracked->Untracked);
  // Joining the fields tests them together: the result is blank only if all three are.
  EXPECT_EQ(untracked->ModeIndex + untracked->OIDIndex + untracked->Score, "");

  // staged, both, renamed, deleted | both, unstaged, 4 odd names, 2 untracked
  EXPECT_EQ(st.Counts(), (StatusCounts{.Staged = 4, .Unstaged = 8, .Conflicted = 0}));
}

TEST_F(GitStatusTest, ConflictingMerge) {
  testing::TempRepo repo;
  repo.CommitFile("shared.txt", "base\n", "base");
  // Branches off before either side makes its edit, so shared.txt has a common ancestor and ends
  // as UU, while added.txt is created separately on both sides and ends as AA.
  repo.Git({"checkout", "-q", "-b", "side"});
  repo.Write("shared.txt", "side\n");
  repo.Write("added.txt", "side\n");
  repo.Commit("side");
  repo.Git({"checkout", "-q", "main"});
  repo.Write("shared.txt", "main\n");
  repo.Write("added.txt", "main\n");
  repo.Write("clean.txt", "main\n");
  repo.Commit("main");
  // Calls RunGit for its exit status, since here the command is expected to fail.
  auto merge = testing::RunGit(repo.Root(), {"merge", "-q", "side"});
  ASSERT_NE(merge.ExitStatus, 0) << "the merge was meant to stop in conflicts";

  Status st = status(repo);
  const FileStatus* shared = find(st, "shared.txt");
  const FileStatus* added = find(st, "added.txt");
  // Has to be fatal, as both pointers are dereferenced below.
  ASSERT_TRUE(shared && added);
  EXPECT_TRUE(shared->Conflict);
  EXPECT_EQ(shared->Index, U'U');
  EXPECT_EQ(shared->Worktree, U'U');
  EXPECT_EQ(shared->ModeIndex, "100644");
  EXPECT_EQ(shared->ModeWorktree + shared->OIDIndex + shared->OIDWorktree, "");
  EXPECT_TRUE(added->Conflict);
  EXPECT_EQ(added->Index, U'A');
  EXPECT_EQ(added->Worktree, U'A');
  // There is no common ancestor of this file, so its first mode is all zeros.
  EXPECT_EQ(added->ModeIndex, "000000");
  EXPECT_EQ(st.Counts(), (StatusCounts{.Staged = 0, .Unstaged = 0, .Conflicted = 2}));
}

TEST_F(GitStatusTest, Submodule) {
  testing::TempRepo lib;
  lib.CommitFile("lib.c", "int lib;\n", "lib");
  testing::TempRepo repo;
  repo.CommitFile("main.c", "int main;\n", "main");
  repo.Git({"submodule", "add", "-q", "file://" + lib.Root(), "vendor/lib"});
  // Once the new submodule is committed, the index matches HEAD, which leaves the index letter at
  // '.'.
  repo.Commit("add lib");

  // An edit inside the submodule, not committed there, is enough for the outer repository to
  // report M for the work tree, though the recorded commit is unchanged.
  repo.Write("vendor/lib/lib.c", "int changed;\n");

  Status st = status(repo);
  const FileStatus* f = find(st, "vendor/lib");
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->Submodule);
  EXPECT_EQ(f->ModeIndex, "160000");
  EXPECT_EQ(f->Index, U'.');
  EXPECT_EQ(f->Worktree, U'M');
}

TEST_F(GitStatusTest, BranchHeaders) {
  testing::TempRepo origin;
  origin.CommitFile("a", "1\n", "one");
  testing::TempRepo clone;
  clone.Git({"remote", "add", "origin", "file://" + origin.Root()});
  // Has to come before the checkout, which needs origin/main to exist in order to track it.
  clone.Git({"fetch", "-q", "origin"});
  clone.Git({"checkout", "-q", "-B", "main", "--track", "origin/main"});
  clone.CommitFile("b", "1\n", "ahead one");
  clone.CommitFile("c", "1\n", "ahead two");
  origin.CommitFile("a", "2\n", "behind one");
  // Ahead and behind are measured against the local copy of origin/main, so without this second
  // fetch Behind would stay 0.
  clone.Git({"fetch", "-q", "origin"});

  Status tracking = status(clone);
  EXPECT_EQ(tracking.Branch, "main");
  EXPECT_EQ(tracking.Upstream, "origin/main");
  EXPECT_EQ(tracking.Ahead, 2);
  EXPECT_EQ(tracking.Behind, 1);
  EXPECT_EQ(tracking.HeadOID, clone.Head());

  // Checking out a commit instead of a branch detaches HEAD; main still has its upstream, but the
  // status must no longer report it.
  clone.Git({"checkout", "-q", "HEAD~1"});
  Status detached = status(clone);
  EXPECT_TRUE(detached.Detached);
  EXPECT_EQ(detached.Branch, "");
  EXPECT_EQ(detached.Upstream, "");
  EXPECT_EQ(detached.Ahead + detached.Behind, 0);
  EXPECT_EQ(detached.HeadOID, clone.Head());

  // A repository without commits has a branch name but no commit to report.
  testing::TempRepo fresh;
  fresh.Write("new.txt", "x\n");
  Status unborn = status(fresh);
  EXPECT_TRUE(unborn.Unborn);
  EXPECT_EQ(unborn.HeadOID, "");
  EXPECT_EQ(unborn.Branch, "main");
  // Fatal, because the next line indexes into the list.
  ASSERT_EQ(unborn.Files.size(), 1u);
  EXPECT_TRUE(unborn.Files[0].Untracked);
}

TEST_F(GitStatusTest, StatusReadLeavesTheIndexAlone) {
  testing::TempRepo repo;
  repo.CommitFile("a", "1\n", "one");
  // New file times, same content: a plain status would refresh the index
  // and write it back, which needs the index lock.
  struct timespec old[2] = {{978307200, 0}, {978307200, 0}};
  // Times that no longer match those stored in the index make git compare the contents. Without
  // this step it would have nothing to refresh, and the check of the index would prove nothing.
  ASSERT_EQ(::utimensat(AT_FDCWD, repo.Path("a").c_str(), old, 0), 0);
  // Must be taken after the commit, which writes the index, and before the status read under test.
  std::string before = repo.Read(".git/index");
  Status st = status(repo);
  EXPECT_TRUE(st.Files.empty());
  // Compares inside EXPECT_TRUE so that a failure does not print two binary files.
  EXPECT_TRUE(repo.Read(".git/index") == before) << "the status read rewrote the index";

  // Another command holds the index lock: the read still works.
  repo.Write("a", "2\n");
  // Git takes the lock by creating this file, so its mere presence keeps other commands from
  // writing the index.
  repo.Write(".git/index.lock", "");
  st = status(repo);
  ASSERT_EQ(st.Files.size(), 1u);
  EXPECT_EQ(st.Files[0].Path, "a");
}

TEST_F(GitStatusTest, NumStatOfWorkTreeAndIndex) {
  testing::TempRepo repo;
  repo.Write("text.txt", "a\nb\nc\n");
  // The length is needed because the text starts with a NUL; it is also the NUL that makes git
  // treat the file as binary.
  repo.Write("image.bin", std::string("\0\1\2\3", 4));
  // Ten lines are enough for the moved file to count as a rename after one more line is added.
  repo.Write("move me.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
  repo.Commit("first");
  repo.Write("text.txt", "a\nB\nc\nd\n");
  repo.Write("image.bin", std::string("\0\1\2\4\5", 5));
  repo.Git({"mv", "move me.txt", "moved.txt"});
  repo.Write("moved.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n");
  repo.Git({"add", "moved.txt"});

  auto ctx = base::Context::Background();
  // With false the work tree is compared with the index. Changing b to B is one line removed and
  // one added, and d is another added, hence 2 and 1. The moved file equals its index entry and is
  // absent.
  EXPECT_THAT(NumStat(runnerFor(repo), ctx, false),
              IsOkAndHolds(StatTable{{"text.txt", {2, 1, false}}, {"image.bin", {0, 0, true}}}));

  // With true the staged changes are read: the rename with its one added line is stored under both
  // names, and the unstaged edits do not appear.
  EXPECT_THAT(
      NumStat(runnerFor(repo), ctx, true),
      IsOkAndHolds(StatTable{{"move me.txt", {1, 0, false}}, {"moved.txt", {1, 0, false}}}));
}

TEST_F(GitStatusTest, FailedCommandGivesTheRunnersError) {
  testing::TempDir plain;
  // Set up by hand, since the directory it runs in is a plain one and not a repository.
  Runner r;
  r.Path = testing::GitPath();
  r.Dir = plain.Path();
  r.Env = {"GIT_CEILING_DIRECTORIES=" + plain.Path()};
  auto st = ReadStatus(r, base::Context::Background());
  ASSERT_FALSE(st);
  // The runner's error type must still be recognisable after passing through ReadStatus.
  EXPECT_TRUE(base::As<CommandError>(st.error())) << st.error().what();
  auto ns = NumStat(r, base::Context::Background(), true);
  ASSERT_FALSE(ns);
  EXPECT_TRUE(base::As<CommandError>(ns.error())) << ns.error().what();

  auto ctx = base::Context::Background();
  auto [cancelled, cancel] = base::WithCancel(ctx);
  // Cancelled before the read starts, so the outcome does not depend on timing.
  cancel();
  // A working repository, so that cancellation is the only reason left for the read to fail.
  testing::TempRepo repo;
  auto gone = ReadStatus(runnerFor(repo), cancelled);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(base::Is(gone.error(), base::Canceled)) << gone.error().what();
}

}  // namespace
}  // namespace larkspire::git
