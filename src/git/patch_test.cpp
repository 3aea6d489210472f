/*
 * Checks the patch text made from Diff records in two ways. The first tests build diffs by hand
 * and compare the resulting strings, reduced hunks and error messages exactly. The fixture tests
 * take diffs from a temporary repository, feed the patches to git apply on the index and read the
 * index back, so git itself judges hunk positions, line ends and names. Staging pairs a work tree
 * diff with a forward patch, unstaging a staged diff with a reverse one. Hunks and lines are
 * chosen by position in a diff, so a diff has to be taken again once an apply has changed the
 * index.
 */
#include "git/patch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "base/strings.h"
#include "testing/git_runner.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

// Expected records name only the fields that matter; GCC 12 would warn about
// every field a designated initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::git {
namespace {

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

using testing::TempRepo;
constexpr auto kForward = PatchDirection::Forward;
constexpr auto kReverse = PatchDirection::Reverse;

struct WriterCase {
  std::string name;
  Diff diff;
  std::string want;
};

// Compares whole patches byte for byte, then covers two diffs that have no text form: a binary one
// and one without any change.
TEST(GitPatchTest, WritesFileHeadersAndLines) {
  // The values in a line are kind, text, old number and new number, then a flag for a missing line
  // feed and one for a CR before the line end. A number is 0 on the side that lacks the line, as
  // with the old side of these two additions.
  Hunk twoAdded{.Header = "@@ -0,0 +1,2 @@",
                .NewStart = 1,
                .NewLines = 2,
                .Lines = {{'+', "a", 0, 1}, {'+', "b", 0, 2, true}}};
  // A name with a blank is followed by a tab on its "---" or "+++" line but not on the "diff
  // --git" line, and a side without a file is /dev/null. A bare mode change has no "---" and "+++"
  // lines, while an empty new file has them even without hunks. In the CR case the line's own flag
  // decides, not the file's CRLF field: "b" and "d" come out without a CR although CRLF is true. A
  // name with a tab is quoted together with its a/ or b/ prefix.
  std::vector<WriterCase> cases = {
      {"new file",
       {.Path = "dir/new file.txt",
        .NewPath = "dir/new file.txt",
        .NewMode = "100644",
        .NewFile = true,
        .Hunks = {twoAdded}},
       "diff --git a/dir/new file.txt b/dir/new file.txt\n"
       "new file mode 100644\n"
       "--- /dev/null\n"
       "+++ b/dir/new file.txt\t\n"
       "@@ -0,0 +1,2 @@\n"
       "+a\n"
       "+b\n"
       "\\ No newline at end of file\n"},
      {"deleted file",
       {.Path = "gone",
        .OldMode = "100644",
        .DeletedFile = true,
        .Hunks = {{.Header = "@@ -1 +0,0 @@",
                   .OldStart = 1,
                   .OldLines = 1,
                   .Lines = {{'-', "a", 1, 0}}}}},
       "diff --git a/gone b/gone\n"
       "deleted file mode 100644\n"
       "--- a/gone\n"
       "+++ /dev/null\n"
       "@@ -1 +0,0 @@\n"
       "-a\n"},
      {"mode change only",
       {.Path = "run.sh", .OldMode = "100644", .NewMode = "100755"},
       "diff --git a/run.sh b/run.sh\n"
       "old mode 100644\n"
       "new mode 100755\n"},
      {"empty new file",
       {.Path = "e", .NewMode = "100644", .NewFile = true},
       "diff --git a/e b/e\n"
       "new file mode 100644\n"
       "--- /dev/null\n"
       "+++ b/e\n"},
      {"each line its own line end, a CR before a missing line feed; a quoted path",
       {.Path = "t\tab",
        .CRLF = true,
        .Hunks = {{.Header = "@@ -1,3 +1,3 @@ fn",
                   .OldStart = 1,
                   .OldLines = 3,
                   .NewStart = 1,
                   .NewLines = 3,
                   .Lines = {{' ', "a", 1, 1, false, true},
                             {' ', "b", 2, 2},
                             {'-', "c", 3, 0, true, true},
                             {'+', "d", 0, 3, true}}}}},
       "diff --git \"a/t\\tab\" \"b/t\\tab\"\n"
       "--- \"a/t\\tab\"\n"
       "+++ \"b/t\\tab\"\n"
       "@@ -1,3 +1,3 @@ fn\n"
       " a\r\n"
       " b\n"
       "-c\r\n"
       "\\ No newline at end of file\n"
       "+d\n"
       "\\ No newline at end of file\n"},
      {"old and new names; non-ASCII left alone",
       {.Path = "ünï",
        .OldPath = "old name",
        .NewPath = "ünï",
        .Hunks = {{.Header = "@@ -1 +1 @@",
                   .OldStart = 1,
                   .OldLines = 1,
                   .NewStart = 1,
                   .NewLines = 1,
                   .Lines = {{'-', "a", 1, 0}, {'+', "b", 0, 1}}}}},
       "diff --git a/old name b/ünï\n"
       "--- a/old name\t\n"
       "+++ b/ünï\n"
       "@@ -1 +1 @@\n"
       "-a\n"
       "+b\n"},
  };
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A whole file reads the same in both directions, because no hunk or line is left out that
    // would have to be treated as already applied or not yet applied.
    for (PatchDirection dir : {kForward, kReverse}) {
      EXPECT_THAT(FilePatch(c.diff, dir), IsOkAndHolds(c.want));
    }
  }

  auto binary = FilePatch({.Path = "b", .Binary = true}, kForward);
  ASSERT_FALSE(binary);
  EXPECT_EQ(binary.error().what(), "binary diff cannot be applied as text");
  // Equal modes and no hunks leave nothing to apply, so this is an error, unlike the change from
  // 100644 to 100755 above.
  auto empty = FilePatch({.Path = "f", .OldMode = "100644", .NewMode = "100644"}, kForward);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().what(), "empty diff");
}

// Three hunks of a file of identical lines: only their numbers tell them
// apart.
Diff threeHunks() {
  // A hunk has three context lines and one addition after the first of them. The addition shifts
  // the new side from there on: with starts 10 and 11 the context lines are 10/11, 11/13 and
  // 12/14, and the added line is 12.
  auto hunk = [](int64_t oldStart, int64_t newStart) {
    return Hunk{.Header = fmt::format("@@ -{},3 +{},4 @@", oldStart, newStart),
                .OldStart = oldStart,
                .OldLines = 3,
                .NewStart = newStart,
                .NewLines = 4,
                .Lines = {{' ', "x", oldStart, newStart},
                          {'+', fmt::format("n{}", oldStart), 0, newStart + 1},
                          {' ', "x", oldStart + 1, newStart + 2},
                          {' ', "x", oldStart + 2, newStart + 3}}};
  };
  // Every hunk adds one line, so the new starts run ahead of the old ones by 0, 1 and 2.
  return {.Path = "f", .Hunks = {hunk(1, 1), hunk(10, 11), hunk(20, 22)}};
}

TEST(GitPatchTest, ChoosesHunks) {
  Diff d = threeHunks();
  // Out of file order on purpose: the patch has to put the hunks in order itself.
  std::vector<int64_t> picks = {2, 0};
  ASSERT_OK_AND_ASSIGN(auto patch, HunksPatch(d, picks, kForward));
  // In file order; each hunk is placed after the ones before it in the patch
  // only, so the third one's new side moves up by the one line the second
  // would have added.
  EXPECT_EQ(patch,
            "diff --git a/f b/f\n--- a/f\n+++ b/f\n"
            "@@ -1,3 +1,4 @@\n x\n+n1\n x\n x\n"
            "@@ -20,3 +21,4 @@\n x\n+n20\n x\n x\n");
  // Applied in reverse the old side is the one produced.
  ASSERT_OK_AND_ASSIGN(auto reverse, HunkPatch(d, 2, kReverse));
  // Here the new start 22 is kept and the old one is computed. The first two hunks stay in the
  // index, so taking out the third alone leaves its first line at 20 + 2 = 22.
  EXPECT_EQ(reverse,
            "diff --git a/f b/f\n--- a/f\n+++ b/f\n"
            "@@ -22,3 +22,4 @@\n x\n+n20\n x\n x\n");
  // All hunks together keep git's own numbers.
  auto whole = FilePatch(d, kForward);
  ASSERT_TRUE(whole);
  EXPECT_NE(whole->find("@@ -20,3 +22,4 @@\n"), std::string::npos);

  struct Case {
    std::vector<int64_t> picks;
    std::string message;
  };
  // Selections are checked in the order given: {0, 3, -1} reports 3, although -1 would come first
  // after sorting. An empty selection is refused too, rather than giving a patch with headers
  // alone.
  std::vector<Case> refused = {
      {{}, "no hunks selected"},
      {{1, 1}, "hunk 1 selected twice"},
      {{0, 3, -1}, "hunk 3 out of range"},
      {{-1}, "hunk -1 out of range"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.message);
    auto r = HunksPatch(d, c.picks, kForward);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().what(), c.message);
  }
  auto single = HunkPatch(d, 3, kForward);
  ASSERT_FALSE(single);
  EXPECT_EQ(single.error().what(), "hunk 3 out of range");
}

// One context line, removed r1 and r2, added a1 and a2.
Diff mixedHunk() {
  // Tests refer to these lines by index: 0 is c, 1 is r1, 2 is r2, 3 is a1 and 4 is a2.
  return {.Path = "f",
          .Hunks = {{.Header = "@@ -10,3 +10,3 @@ int main()",
                     .OldStart = 10,
                     .OldLines = 3,
                     .NewStart = 10,
                     .NewLines = 3,
                     .Lines = {{' ', "c", 10, 10},
                               {'-', "r1", 11, 0},
                               {'-', "r2", 12, 0},
                               {'+', "a1", 0, 11},
                               {'+', "a2", 0, 12}}}}};
}

// A reduced hunk must match the content it is applied to. Forward, that is the old side: an
// unchosen removal is still there and becomes context, an unchosen addition is not there and is
// dropped. Reverse, it is the new side, and the two swap roles. Choosing {2, 3} forward leaves c,
// r1, r2 as the old side and c, r1, a1 as the new, hence 3 and 3. A change turned into context
// carries its one known number on both sides, so r1 becomes 11/11.
TEST(GitPatchTest, ReducesAHunkToTheChosenLines) {
  struct Case {
    std::string name;
    Diff diff;
    // Indexes into the lines of hunk 0, context included. Repeats and context lines are accepted
    // as long as some change is chosen, as {1, 2, 1, 0} shows; that case also leaves one new line,
    // which the header writes as "+10" without a count.
    std::vector<int64_t> lines;
    PatchDirection dir;
    Hunk want;
  };
  // The last three cases are about a line feed missing at the end of the file, which only the last
  // line of a side can lack. Choosing just +z forward keeps y, but z now follows it, so y is
  // removed and added back with a line feed: old count 1, new count 2. Choosing -b in reverse puts
  // b before the kept B, so b loses its mark and the old count becomes 3. When y stays last on
  // both sides, it turns into context with its mark intact.
  std::vector<Case> cases = {
      {"forward: unchosen removals stay, unchosen additions go",
       mixedHunk(),
       {2, 3},
       kForward,
       {.Header = "@@ -10,3 +10,3 @@ int main()",
        .OldStart = 10,
        .OldLines = 3,
        .NewStart = 10,
        .NewLines = 3,
        .Lines =
            {{' ', "c", 10, 10}, {' ', "r1", 11, 11}, {'-', "r2", 12, 0}, {'+', "a1", 0, 11}}}},
      {"reverse: unchosen additions stay, unchosen removals go",
       mixedHunk(),
       {2, 3},
       kReverse,
       {.Header = "@@ -10,3 +10,3 @@ int main()",
        .OldStart = 10,
        .OldLines = 3,
        .NewStart = 10,
        .NewLines = 3,
        .Lines =
            {{' ', "c", 10, 10}, {'-', "r2", 12, 0}, {'+', "a1", 0, 11}, {' ', "a2", 12, 12}}}},
      {"counts of one and of zero; repeats allowed",
       mixedHunk(),
       {1, 2, 1, 0},
       kForward,
       {.Header = "@@ -10,3 +10 @@ int main()",
        .OldStart = 10,
        .OldLines = 3,
        .NewStart = 10,
        .NewLines = 1,
        .Lines = {{' ', "c", 10, 10}, {'-', "r1", 11, 0}, {'-', "r2", 12, 0}}}},
      {"a removal without a line feed left before an addition stays a removal, added back "
       "with a line feed",
       {.Path = "f",
        .Hunks = {{.Header = "@@ -1 +1 @@",
                   .OldStart = 1,
                   .OldLines = 1,
                   .NewStart = 1,
                   .NewLines = 1,
                   .Lines = {{'-', "y", 1, 0, true, true}, {'+', "z", 0, 1, true}}}}},
       {1},
       kForward,
       {.Header = "@@ -1 +1,2 @@",
        .OldStart = 1,
        .OldLines = 1,
        .NewStart = 1,
        .NewLines = 2,
        .Lines = {{'-', "y", 1, 0, true, true},
                  {'+', "y", 0, 1, false, true},
                  {'+', "z", 0, 1, true}}}},
      {"a chosen line without a line feed followed by a kept one gets a line feed",
       {.Path = "f",
        .Hunks = {{.Header = "@@ -1,2 +1,2 @@",
                   .OldStart = 1,
                   .OldLines = 2,
                   .NewStart = 1,
                   .NewLines = 2,
                   .Lines = {{' ', "a", 1, 1}, {'-', "b", 2, 0, true}, {'+', "B", 0, 2, true}}}}},
       {1},
       kReverse,
       {.Header = "@@ -1,3 +1,2 @@",
        .OldStart = 1,
        .OldLines = 3,
        .NewStart = 1,
        .NewLines = 2,
        .Lines = {{' ', "a", 1, 1}, {'-', "b", 2, 0}, {' ', "B", 2, 2, true}}}},
      {"an unchosen change left last keeps its missing line feed",
       {.Path = "f",
        .Hunks = {{.Header = "@@ -1,2 +1,2 @@",
                   .OldStart = 1,
                   .OldLines = 2,
                   .NewStart = 1,
                   .NewLines = 2,
                   .Lines = {{'+', "w", 0, 1}, {' ', "x", 1, 2}, {'-', "y", 2, 0, true}}}}},
       {0},
       kForward,
       {.Header = "@@ -1,2 +1,3 @@",
        .OldStart = 1,
        .OldLines = 2,
        .NewStart = 1,
        .NewLines = 3,
        .Lines = {{'+', "w", 0, 1}, {' ', "x", 1, 2}, {' ', "y", 2, 2, true}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(PartialHunk(c.diff, 0, c.lines, c.dir), IsOkAndHolds(c.want));
  }

  // LinePatch gives the same reduction as PartialHunk, written out under the file headers.
  ASSERT_OK_AND_ASSIGN(auto patch, LinePatch(mixedHunk(), 0, std::vector<int64_t>{2, 3}, kForward));
  EXPECT_EQ(patch,
            "diff --git a/f b/f\n--- a/f\n+++ b/f\n"
            "@@ -10,3 +10,3 @@ int main()\n c\n r1\n-r2\n+a1\n");
}

TEST(GitPatchTest, RefusesBadLineSelections) {
  Diff odd = mixedHunk();
  odd.Hunks[0].Lines[4].Kind = '?';
  struct Case {
    std::string name;
    Diff diff;
    int64_t hunk;
    std::vector<int64_t> lines;
    std::string message;
  };
  // As with hunks, the first bad index in the given order is the one reported: {1, 5, -2} names 5.
  // Context alone is refused because the patch would change nothing.
  std::vector<Case> cases = {
      {"hunk", mixedHunk(), 1, {0}, "hunk 1 out of range"},
      {"no lines", mixedHunk(), 0, {}, "no lines selected"},
      {"line", mixedHunk(), 0, {1, 5, -2}, "line 5 out of range"},
      {"negative line", mixedHunk(), 0, {-2}, "line -2 out of range"},
      {"only context", mixedHunk(), 0, {0, 0}, "no change lines selected"},
      {"unknown kind", odd, 0, {1}, "unknown line kind '?'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both entry points must refuse with the same message in both directions.
    for (PatchDirection dir : {kForward, kReverse}) {
      auto h = PartialHunk(c.diff, c.hunk, c.lines, dir);
      ASSERT_FALSE(h);
      EXPECT_EQ(h.error().what(), c.message);
      auto p = LinePatch(c.diff, c.hunk, c.lines, dir);
      ASSERT_FALSE(p);
      EXPECT_EQ(p.error().what(), c.message);
    }
  }
}

// Applies patches to the index of a real repository the way staging and
// unstaging do, and reads the index back.
class GitPatchApplyTest : public ::testing::Test {
 protected:
  // A staged diff shows what unstaging can take back, an unstaged one what can still be staged. A
  // function that returns a value cannot use ASSERT, so a failure is recorded and an empty Diff
  // returned; find then reports the change as not found.
  Diff diff(bool staged, std::string_view path = "f", int64_t context = -1) {
    auto d =
        DiffFile(runner_, ctx_, {.Staged = staged, .Context = context, .Path = std::string(path)});
    EXPECT_THAT(d, IsOk());
    return d ? *d : Diff{};
  }

  // A failed ASSERT in here returns from this helper only. The test runs on, and its next look at
  // the index shows the effect.
  void apply(const base::Result<std::string>& patch, PatchDirection dir) {
    ASSERT_THAT(patch, IsOk());
    // With --cached the index alone changes and the work tree keeps its content, so the same file
    // can be staged step by step. Without --unidiff-zero git apply would refuse hunks that have no
    // context lines.
    std::vector<std::string> args = {"apply", "--cached", "--unidiff-zero"};
    if (dir == kReverse) args.emplace_back("--reverse");
    args.emplace_back("-");
    Result r = runner_.RunStdin(ctx_, *patch, args);
    ASSERT_FALSE(r.Err) << r.Err.what() << "\n" << *patch;
  }

  std::string index(std::string_view path = "f") {
    // The colon before the path makes git show read the entry in the index, not the one in HEAD.
    return repo_.Git({"show", ":" + std::string(path)});
  }

  // Has to stay above runner_, which is initialized from it: members are initialized in the order
  // of their declaration.
  TempRepo repo_;
  Runner runner_ = testing::RepoRunner(repo_);
  base::Context ctx_ = base::Context::Background();
};

// The file's forty lines are "x" but for line 20 ("old20"). The work tree
// adds A1..A3 after line 2, replaces old20 by B and adds C after line 33.
// Which of these changes are in the index decides its content.
std::string content(const std::set<std::string>& staged) {
  std::string out;
  for (int i = 1; i <= 40; ++i) {
    if (i == 20) {
      // The removal and the addition are independent: with just "+B" staged the index holds old20
      // and then B, with just "-old20" it holds neither.
      if (!staged.contains("-old20")) out += "old20\n";
      if (staged.contains("+B")) out += "B\n";
    } else {
      out += "x\n";
    }
    if (i == 2) {
      // The order is that of the work tree, whatever order the lines were staged in: A1 staged
      // after A3 must still land above it.
      for (std::string a : {"+A1", "+A2", "+A3"}) {
        if (staged.contains(a)) out += a.substr(1) + "\n";
      }
    }
    if (i == 33 && staged.contains("+C")) out += "C\n";
  }
  return out;
}

// The hunk and line of a change line ("+B", "-old20") in a diff.
std::pair<int64_t, int64_t> find(const Diff& d, std::string_view change) {
  // The change texts are unique in the file, so the first match is the right one. The line index
  // counts context lines too, which is what LinePatch expects.
  for (size_t h = 0; h < d.Hunks.size(); ++h) {
    const auto& lines = d.Hunks[h].Lines;
    for (size_t l = 0; l < lines.size(); ++l) {
      if (lines[l].Kind == change.front() && lines[l].Text == change.substr(1)) {
        return {static_cast<int64_t>(h), static_cast<int64_t>(l)};
      }
    }
  }
  ADD_FAILURE() << "no line " << change;
  // The failure above does not stop the caller, so callers check for a negative hunk before using
  // it as an index.
  return {-1, -1};
}

// Since nearly all lines read "x", a wrong hunk position could still find matching context and put
// the change elsewhere without an error from git. Comparing the full content after every step
// catches that.
TEST_F(GitPatchApplyTest, StagesAndUnstagesSingleLinesAmongRepeatedLines) {
  repo_.CommitFile("f", content({}), "one");
  const std::set<std::string> all = {"+A1", "+A2", "+A3", "-old20", "+B", "+C"};
  // The work tree stays like this for the whole test; the steps move changes in and out of the
  // index.
  repo_.Write("f", content(all));

  struct Step {
    bool unstage;
    std::vector<std::string> changes;  // one line, or with whole the hunks holding them
    bool whole;
  };
  // The order makes partial states: B is staged before old20 is removed, and A2 is taken out while
  // A3 stays. Near the end A3 and B are staged. Staging the hunks of A1 and C also brings in A2,
  // which shares A1's hunk; unstaging them takes A1, A2, A3 and C out, and the last step removes
  // B. The list must end with nothing staged, because the next context value starts from the same
  // index.
  std::vector<Step> steps = {
      {false, {"+B"}, false},      {false, {"+C"}, false},  {false, {"+A2"}, false},
      {false, {"-old20"}, false},  {true, {"+B"}, false},   {false, {"+A3"}, false},
      {true, {"+A2"}, false},      {true, {"+C"}, false},   {false, {"+B"}, false},
      {true, {"-old20"}, false},   {false, {"+A1"}, false}, {false, {"+C"}, true},
      {true, {"+A1"}, false},      {true, {"+C"}, true},    {false, {"+A1", "+C"}, true},
      {true, {"+A1", "+C"}, true}, {true, {"+B"}, false},
  };
  // With the usual context, and with none (hunks then carry only changes).
  for (int64_t context : {3, 0}) {
    // The model of the index: the changes that should be staged now, from which content() builds
    // the expected file.
    std::set<std::string> staged;
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& s = steps[i];
      SCOPED_TRACE(fmt::format("context {}, step {}: {} {}", context, i,
                               s.unstage ? "unstage" : "stage", base::Join(s.changes, ",")));
      PatchDirection dir = s.unstage ? kReverse : kForward;
      // Taken anew in every step, since the previous apply moved changes between the two diffs and
      // so shifted hunk and line indexes.
      Diff d = diff(s.unstage, "f", context);
      auto record = [&](const std::string& change) {
        if (s.unstage) {
          staged.erase(change);
        } else {
          staged.insert(change);
        }
      };
      if (s.whole) {
        std::vector<int64_t> hunks;
        for (const std::string& c : s.changes) {
          int64_t h = find(d, c).first;
          ASSERT_GE(h, 0);
          // A whole hunk carries every change it holds.
          for (const DiffLine& l : d.Hunks[static_cast<size_t>(h)].Lines) {
            if (l.Kind != ' ') record(l.Kind + l.Text);
          }
          // Changes listed together in a whole step must lie in different hunks, because
          // HunksPatch refuses a hunk selected twice.
          hunks.push_back(h);
        }
        apply(HunksPatch(d, hunks, dir), dir);
      } else {
        auto [h, l] = find(d, s.changes[0]);
        ASSERT_GE(h, 0);
        apply(LinePatch(d, h, std::vector<int64_t>{l}, dir), dir);
        record(s.changes[0]);
      }
      // Fatal, because every later step builds on this index.
      ASSERT_EQ(index(), content(staged));
    }
    EXPECT_TRUE(staged.empty());
    EXPECT_EQ(index(), content({}));
  }
}

// Line ends the patch must reproduce exactly.
TEST_F(GitPatchApplyTest, LineEndsSurviveTheRoundTrip) {
  // A CRLF file whose last line has no line end at all.
  repo_.Write("crlf.txt", "a\r\nb\r\nc");
  // The file has no index entry yet, so this patch must create it, and its bytes come from the
  // patch alone.
  std::optional<Diff> untracked = UntrackedDiff(repo_.Root(), "crlf.txt");
  ASSERT_TRUE(untracked);
  apply(FilePatch(*untracked, kForward), kForward);
  EXPECT_EQ(index("crlf.txt"), "a\r\nb\r\nc");

  // Staging an addition while the last line stays without its line feed.
  repo_.CommitFile("f", "x\ny", "one");
  // The diff adds w and removes y, which has no line feed. With only w chosen, y turns into
  // context at the end of the hunk and must keep its "No newline" mark to match the index.
  repo_.Write("f", "w\nx\n");
  Diff worktree = diff(false);
  auto [h, l] = find(worktree, "+w");
  apply(LinePatch(worktree, h, std::vector<int64_t>{l}, kForward), kForward);
  EXPECT_EQ(index(), "w\nx\ny");

  // Unstaging an addition while the index's last line keeps lacking it.
  repo_.Write("f", "x\n");
  repo_.Git({"add", "f"});
  repo_.Git({"commit", "-q", "-m", "two"});
  // The mirror case: z is an unchosen addition, so in reverse it stays as context, again without a
  // line feed, while v is taken out.
  repo_.Write("f", "v\nx\nz");
  repo_.Git({"add", "f"});
  Diff staged = diff(true);
  auto [sh, sl] = find(staged, "+v");
  apply(LinePatch(staged, sh, std::vector<int64_t>{sl}, kReverse), kReverse);
  EXPECT_EQ(index(), "x\nz");
}

// Patches git accepts for what only the file header says: names that need
// quoting, a new mode, a deletion.
TEST_F(GitPatchApplyTest, HeadersApplyToTheIndex) {
  // The tab forces quoting, while the blank and the non-ASCII letters must come through unchanged.
  const std::string tab = "t\tab ünï";
  repo_.CommitFile(tab, "1\n", "one");
  repo_.CommitFile("run.sh", "echo\n", "two");
  repo_.CommitFile("gone", "a\nb\n", "three");
  repo_.Write(tab, "2\n");
  // Only the mode differs afterwards, so this patch consists of header lines without a hunk.
  ASSERT_EQ(::chmod(repo_.Path("run.sh").c_str(), 0755), 0);
  ASSERT_EQ(::unlink(repo_.Path("gone").c_str()), 0);

  apply(FilePatch(diff(false, tab), kForward), kForward);
  EXPECT_EQ(index(tab), "2\n");
  apply(FilePatch(diff(false, "run.sh"), kForward), kForward);
  // The output of ls-files -s begins with the six digits of the mode.
  EXPECT_EQ(repo_.Git({"ls-files", "-s", "run.sh"}).substr(0, 6), "100755");
  apply(FilePatch(diff(false, "gone"), kForward), kForward);
  EXPECT_EQ(repo_.Git({"ls-files", "gone"}), "");

  // And back, each from the staged side.
  for (std::string path : {tab, std::string("run.sh"), std::string("gone")}) {
    SCOPED_TRACE(base::Quote(path));
    apply(FilePatch(diff(true, path), kReverse), kReverse);
  }
  // An empty list means the index equals HEAD again in content, modes and entries, so the deleted
  // file is back as well.
  EXPECT_EQ(repo_.Git({"diff", "--cached", "--name-only"}), "");
}

// A patch we write names its file as git's own diff does, so that git apply
// reads the very name back: a blank at either end, a tab, a line feed, an
// option-like name, bytes that are not UTF-8. Neighbours that differ only by
// those blanks keep their content.
TEST_F(GitPatchApplyTest, NamesComeBackExactlyAsGitWritesThem) {
  const std::vector<std::string> names = {" lead", "trail ", "tab\t", "two  blanks",
                                          "-rf",   "--",     "a\nb",  "bad\xFF"};
  for (const char* neighbour : {"lead", "trail", "tab"}) repo_.Write(neighbour, "1\n");
  for (const std::string& name : names) repo_.Write(name, "1\n");
  repo_.Commit("one");
  // The part of git's diff we write too: everything but its "index" line.
  auto header = [&](const std::string& name) {
    // Turning core.quotepath off keeps git from escaping bytes above 0x7F merely for being
    // non-ASCII. The "--" is needed for names such as "-rf", which git would otherwise read as
    // options.
    std::string out = repo_.Git({"-c", "core.quotepath=false", "diff", "--", name});
    const size_t index = out.find("\nindex ");
    // Erases from the start of the "index" line through its line feed. If the line feed before it
    // is at 40 and its own at 70, that is 30 characters from 41 on.
    out.erase(index + 1, out.find('\n', index + 1) - index);
    return out.substr(0, out.find("@@"));
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(base::Quote(name));
    repo_.Write(name, "2\n");
    auto patch = FilePatch(diff(false, name), kForward);
    ASSERT_THAT(patch, IsOk());
    // Compared up to the first "@@", which leaves just the header lines; no name in the list
    // contains that text.
    EXPECT_EQ(patch->substr(0, patch->find("@@")), header(name));
    apply(patch, kForward);
    EXPECT_EQ(index(name), "2\n");
    apply(FilePatch(diff(true, name), kReverse), kReverse);
    EXPECT_EQ(index(name), "1\n");

    // A new file: the name stands on the "+++" line alone.
    const std::string added = name + "new ";
    // The added blank at the end makes every new name one whose end is easily lost, on top of what
    // the original name already tests.
    repo_.Write(added, "3\n");
    std::optional<Diff> untracked = UntrackedDiff(repo_.Root(), added);
    ASSERT_TRUE(untracked);
    apply(FilePatch(*untracked, kForward), kForward);
    EXPECT_EQ(index(added), "3\n");
  }
  for (const char* neighbour : {"lead", "trail", "tab"}) EXPECT_EQ(index(neighbour), "1\n");
  // Compares the neighbours with HEAD as well, which would also show a changed mode.
  EXPECT_EQ(repo_.Git({"diff", "--cached", "--name-only", "-z", "--", "lead", "trail", "tab"}), "");
}

}  // namespace
}  // namespace larkspire::git
