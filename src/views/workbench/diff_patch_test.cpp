// The patch text of a loaded diff, case by case.

#include "views/workbench/diff_patch.h"

#include <gtest/gtest.h>

#include "views/workbench/diff_fixture.h"

namespace larkspire::views {
namespace {

// The numbers are the same for every hunk and show up in the output only when the header is blank.
// Where a header has text, they disagree with it on purpose of the check: the text must win.
model::Hunk hunk(std::string header, std::vector<model::DiffLine> lines) {
  model::Hunk h;
  h.Header = std::move(header);
  h.OldStart = 3;
  h.OldLines = 4;
  h.NewStart = 3;
  h.NewLines = 5;
  h.Lines = std::move(lines);
  return h;
}

// A diff of path, changed further by edit.
template <class F>
model::Diff diffOf(std::string path, F edit) {
  model::Diff d;
  d.Path = std::move(path);
  edit(d);
  return d;
}

TEST(FormatUnifiedDiffTest, WritesTheFileLinesAndHunksAsLoaded) {
  // Shared by three cases. Its header says 1,2 while the numbers say 3,4 and 3,5, and the part
  // after the second "@@" must survive as well.
  const model::Hunk edit = hunk("@@ -1,2 +1,2 @@ int main()",
                                {diffLine(' ', "a"), diffLine('-', "b"), diffLine('+', "c")});
  struct Case {
    std::string name;
    model::Diff diff;
    std::string want;
  } cases[] = {
      {"modified file", diffOf("src/a.c", [&](model::Diff& d) { d.Hunks = {edit}; }),
       "--- a/src/a.c\n+++ b/src/a.c\n@@ -1,2 +1,2 @@ int main()\n a\n-b\n+c\n"},
      {"new file keeps its path on the new side",
       diffOf("n.txt",
              [](model::Diff& d) {
                // OldPath is empty and would fall back to "n.txt"; the flag turns the old side
                // into /dev/null.
                d.NewFile = true;
                d.Hunks = {hunk("@@ -0,0 +1 @@", {diffLine('+', "x")})};
              }),
       "--- /dev/null\n+++ b/n.txt\n@@ -0,0 +1 @@\n+x\n"},
      {"moved file with changes",
       diffOf("new/b.c",
              [&](model::Diff& d) {
                // NewPath stays empty, so the new side falls back to Path.
                d.OldPath = "old/b.c";
                d.Hunks = {edit};
              }),
       "--- a/old/b.c\n+++ b/new/b.c\n@@ -1,2 +1,2 @@ int main()\n a\n-b\n+c\n"},
      {"explicit new path wins over the path",
       diffOf("p",
              [&](model::Diff& d) {
                // Here the old name alone makes it a new file, without the flag. With both names
                // given, "p" appears nowhere.
                d.OldPath = "/dev/null";
                d.NewPath = "q";
                d.Hunks = {edit};
              }),
       "--- /dev/null\n+++ b/q\n@@ -1,2 +1,2 @@ int main()\n a\n-b\n+c\n"},
      {"deleted file",
       diffOf("d.txt",
              [](model::Diff& d) {
                // A deletion is told by the new name alone, and the old side falls back to Path.
                d.NewPath = "/dev/null";
                d.Hunks = {hunk("@@ -1 +0,0 @@", {diffLine('-', "x")})};
              }),
       "--- a/d.txt\n+++ /dev/null\n@@ -1 +0,0 @@\n-x\n"},
      {"submodule without hunks", diffOf("lib", [](model::Diff& d) { d.Submodule = true; }),
       "--- a/lib\n+++ b/lib\n"},
      {"blank header rebuilt from the numbers, kind 0 as a space",
       diffOf("a",
              [](model::Diff& d) {
                // Trimming leaves nothing of this header, so the numbers from hunk() are written.
                d.Hunks = {hunk(" \t ", {diffLine('\0', "ctx"), diffLine('+', "new")})};
              }),
       "--- a/a\n+++ b/a\n@@ -3,4 +3,5 @@\n ctx\n+new\n"},
      {"header trimmed, CR-free text kept as stored",
       diffOf("w.txt",
              [](model::Diff& d) {
                // The flag has no effect on the text: lines still end in a bare line feed.
                d.CRLF = true;
                d.Hunks = {hunk("  @@ -1 +1 @@  ", {diffLine('-', "x"), diffLine('+', "y")})};
              }),
       "--- a/w.txt\n+++ b/w.txt\n@@ -1 +1 @@\n-x\n+y\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatUnifiedDiff(c.diff), c.want) << c.name;
}

}  // namespace
}  // namespace larkspire::views
