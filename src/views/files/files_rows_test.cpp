// The Files tab's pure helpers: rows, badges (also below a subfolder), the
// parent folder, drafts, the commit preview window and the paste order.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/files.h"
#include "model/history.h"
#include "model/status.h"
#include "views/files/files_part.h"

namespace larkspire::views {
namespace {

// Builds a listing entry from its full path, deriving Name from what follows the last slash, so
// "a/x.txt" is named "x.txt".
model::FileEntry entry(std::string path, bool dir = false) {
  model::FileEntry e;
  const size_t slash = path.rfind('/');
  e.Name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Moved only after Name was read from it; the other order would take the name from a moved-from
  // string.
  e.Path = std::move(path);
  e.Dir = dir;
  return e;
}

// The conflict flag is set apart from the letter, which lets a case show that the flag alone
// decides on "U".
model::Change change(std::string path, std::string letter, bool conflict = false) {
  model::Change c;
  c.Path = std::move(path);
  c.StatusLetter = std::move(letter);
  c.Conflict = conflict;
  return c;
}

// Compares path and depth together, so both a wrong order and a wrong nesting level fail.
TEST(FilesRows, ExpandedFoldersFollowTheirRowDepthFirstAndCollapsedOnesHideTheirListing) {
  const std::map<std::string, std::vector<model::FileEntry>> children = {
      {"", {entry("a", true), entry("b", true), entry("z.txt")}},
      {"a", {entry("a/c", true), entry("a/x.txt")}},
      {"a/c", {entry("a/c/deep.txt")}},
      {"b", {entry("b/hidden.txt")}},  // listed, but collapsed
  };
  // "b" is stored as false rather than left out, and its listing exists, so only the flag can be
  // hiding "b/hidden.txt".
  const std::map<std::string, bool> expanded = {{"a", true}, {"a/c", true}, {"b", false}};
  const std::vector<fileTreeRow> rows = buildFilesRows(children, expanded);
  std::vector<std::pair<std::string, int>> got;
  for (const fileTreeRow& r : rows) got.emplace_back(r.Path, r.Depth);
  EXPECT_EQ(
      got, (std::vector<std::pair<std::string, int>>{
               {"a", 0}, {"a/c", 1}, {"a/c/deep.txt", 2}, {"a/x.txt", 1}, {"b", 0}, {"z.txt", 0}}));
  // an expanded folder whose listing has not arrived adds nothing
  EXPECT_EQ(buildFilesRows({{"", {entry("q", true)}}}, {{"q", true}}).size(), 1u);
}

TEST(FilesRows, Badges) {
  struct Case {
    const char* name;
    std::vector<model::Change> changes;
    std::string prefix;
    FilesBadgeMap want;
  };
  // In the first case "a/b/x.txt" badges "a/b" and "a" with M; "a/y.txt" then finds "a" taken and
  // adds only its own "?". In the subfolder case the prefix becomes "sub/", which turns away both
  // "top.txt" and "subway/c.txt", and "sub/d/b.txt" badges "d/b.txt" and "d" but not "sub" itself.
  const std::vector<Case> cases = {
      {"folders take the first change below them",
       {change("a/b/x.txt", "M"), change("a/y.txt", "?")},
       "",
       {{"a", "M"}, {"a/b", "M"}, {"a/b/x.txt", "M"}, {"a/y.txt", "?"}}},
      {"a conflict is U, an empty letter M",
       {change("c/u.txt", "UU", true), change("c/e.txt", "")},
       "",
       {{"c", "U"}, {"c/u.txt", "U"}, {"c/e.txt", "M"}}},
      {"an untracked folder badges the folder", {change("new/", "?")}, "", {{"new", "?"}}},
      {"opened at a subfolder: only paths below it, relative to it",
       {change("top.txt", "M"), change("sub/a.txt", "A"), change("sub/d/b.txt", "D"),
        change("subway/c.txt", "M")},
       "sub",
       {{"a.txt", "A"}, {"d", "D"}, {"d/b.txt", "D"}}},
      {"paths compare exactly",
       {change("A/x", "M"), change("a/x", "D")},
       "",
       {{"A", "M"}, {"A/x", "M"}, {"a", "D"}, {"a/x", "D"}}},
  };
  for (const Case& c : cases) {
    // The whole map is compared, so a badge too many fails as surely as a missing one.
    EXPECT_EQ(buildFilesBadges(c.changes, c.prefix), c.want) << c.name;
  }
  EXPECT_EQ(filesBadgeTone("D"), FilesBadgeTone::Danger);
  EXPECT_EQ(filesBadgeTone("R"), FilesBadgeTone::Accent);
  EXPECT_EQ(filesBadgeTone("U"), FilesBadgeTone::Warning);
  EXPECT_EQ(filesBadgeTone("?"), FilesBadgeTone::Success);
  EXPECT_EQ(filesBadgeTone("A"), FilesBadgeTone::Success);
  EXPECT_EQ(filesBadgeTone("M"), FilesBadgeTone::Muted);
  // Two letters match no tone of their own, although "A" alone is Success.
  EXPECT_EQ(filesBadgeTone("AM"), FilesBadgeTone::Muted);
}

TEST(FilesRows, PrefixParentAndDrafts) {
  EXPECT_EQ(filesRepoPrefix("/r/sub/deeper", "/r"), "sub/deeper");
  EXPECT_EQ(filesRepoPrefix("/r", "/r"), "");
  // A shared beginning is not enough: the comparison is with "/r/", which "/rx" does not start
  // with.
  EXPECT_EQ(filesRepoPrefix("/rx", "/r"), "");
  // Both paths are cleaned first, so a closing slash still means the same folder.
  EXPECT_EQ(filesRepoPrefix("/r/", "/r"), "");

  EXPECT_EQ(filesParentOf("", false), "");
  // A selected folder is returned as it is, less the blanks around it, not its own parent.
  EXPECT_EQ(filesParentOf(" docs ", true), "docs");
  EXPECT_EQ(filesParentOf("docs/a.md", false), "docs");
  EXPECT_EQ(filesParentOf("a.md", false), "");

  // The order runs from the top folder down, and the file itself is left out.
  EXPECT_EQ(filesAncestors("a/b/c.txt"), (std::vector<std::string>{"a", "a/b"}));
  EXPECT_TRUE(filesAncestors("c.txt").empty());

  // Both steps show here: the backslash turns into a slash and the leading "./" goes.
  EXPECT_EQ(filesDraftPath("./docs\\notes.md"), "docs/notes.md");
  EXPECT_EQ(filesDraftPath("././x"), "./x");  // one leading "./" only
  EXPECT_EQ(filesDraftPath(""), "");
  // Blanks belong to the name.
  EXPECT_EQ(filesDraftPath(" a"), " a");
  EXPECT_EQ(filesDraftPath("docs/a "), "docs/a ");
}

TEST(FilesRows, CommitFilePreviewWindow) {
  struct Case {
    const char* content;
    int64_t line;
    int64_t start;
    std::vector<std::string> lines;
    bool crlf;
  };
  const std::vector<Case> cases = {
      {"a\nb\nc\n", 0, 1, {"a", "b", "c", ""}, false},
      {"a\nb\nc\n", 1, 1, {"a", "b", "c", ""}, false},
      {"a\nb\nc\n", 2, 2, {"b", "c", ""}, false},
      {"a\nb\nc\n", 99, 4, {""}, false},  // past the end: the empty last line
      {"a\r\nb", 0, 1, {"a", "b"}, true},
      {"a\rb", 0, 1, {"a\rb"}, false},  // a lone CR stays in its line
  };
  for (const Case& c : cases) {
    model::CommitFilePreview f;
    f.Content = c.content;
    // None of the contents is 7 bytes long, so the check below proves that Size is copied from the
    // commit preview and not counted from the text or the window.
    f.Size = 7;
    const model::FilePreview p = filePreviewFromCommit(f, "d/r.md", c.line);
    EXPECT_EQ(p.StartLine, c.start) << c.content << " @" << c.line;
    EXPECT_EQ(p.Lines, c.lines) << c.content << " @" << c.line;
    EXPECT_EQ(p.CRLF, c.crlf) << c.content;
    EXPECT_EQ(p.Path, "d/r.md");
    EXPECT_EQ(p.Size, 7);
  }
}

// Each case offers several sources at once or removes the stronger ones, which pins the order: a
// held cut, files, an image, text, then the held copy.
TEST(FilesRows, PasteOrder) {
  using R = FilesPasteRoad;
  // The same entry in two forms: held only tells whether something is held, while heldAbs is what
  // the clipboard's absolute paths are compared with.
  const std::vector<std::string> held = {"notes.md"};
  const std::vector<std::string> heldAbs = {"/r/notes.md"};
  struct Case {
    const char* name;
    std::vector<std::string> files;
    bool image, text, cut;
    std::vector<std::string> held;
    R road;
    bool dropCut;
  };
  // "/r/./notes.md" differs from the held path as text and matches only once cleaned. In the
  // second case the file list is empty, which keeps the cut alive, so the text is passed over.
  const std::vector<Case> cases = {
      {"a held cut moves", {"/r/./notes.md"}, false, false, true, held, R::MoveCut, false},
      {"a cut with only text on the clipboard still moves",
       {},
       false,
       true,
       true,
       held,
       R::MoveCut,
       false},
      {"other files forget the cut and import",
       {"/elsewhere/x.png"},
       false,
       false,
       true,
       held,
       R::ImportFiles,
       true},
      {"files come before an image", {"/x"}, true, true, false, held, R::ImportFiles, false},
      {"an image before text", {}, true, true, false, held, R::WriteImage, false},
      {"text before the held copy", {}, false, true, false, held, R::WriteText, false},
      {"the held copy last", {}, false, false, false, held, R::CopyHeld, false},
      {"nothing at all", {}, false, false, false, {}, R::Empty, false},
  };
  for (const Case& c : cases) {
    // When a case holds nothing, its own empty list is passed for the absolute paths too, so both
    // lists agree.
    const FilesPastePlan plan =
        planFilesPaste(c.files, c.image, c.text, c.held, c.cut, c.held.empty() ? c.held : heldAbs);
    EXPECT_EQ(plan.road, c.road) << c.name;
    // Checked in every case, as the cut may be dropped only where other files replaced it.
    EXPECT_EQ(plan.dropCut, c.dropCut) << c.name;
  }
}

}  // namespace
}  // namespace larkspire::views
