// The change list's rows: groups, sorting, filtering, the compacted tree,
// collapsing, and the path helpers.

#include "views/workbench/change_rows.h"

#include <gtest/gtest.h>

namespace larkspire::views {
namespace {

// The defaults describe a plain tracked file with modification time 0. Tests that do not sort by
// time can leave mtime out.
model::Change change(std::string path, std::string letter, bool staged, bool unstaged,
                     bool untracked = false, bool conflict = false, int64_t mtime = 0) {
  model::Change c;
  c.Path = std::move(path);
  c.StatusLetter = std::move(letter);
  c.Staged = staged;
  c.Unstaged = unstaged;
  c.Untracked = untracked;
  c.Conflict = conflict;
  c.ModTime = base::Time::FromUnix(mtime, 0);
  return c;
}

// The titles are needed because a group header's key is its title, which the expected lists spell
// out.
changeRowOptions options() {
  changeRowOptions o;
  o.titles[0] = "Staged";
  o.titles[1] = "Unstaged";
  o.titles[2] = "Conflicts";
  return o;
}

// Each row as "<key>@<depth>#<count>" for headers and directories, or
// "<key>@<depth>" for files.
std::vector<std::string> keys(const std::vector<workbenchRow>& rows) {
  // One string per row lets a single comparison check order, nesting and counts together.
  std::vector<std::string> out;
  for (const auto& r : rows) {
    std::string k = r.key() + "@" + std::to_string(r.Depth);
    if (!r.file()) k += "#" + std::to_string(r.Count);
    out.push_back(k);
  }
  return out;
}

// The five changes are listed out of path order on purpose. both.c is staged and unstaged and so
// appears twice, and clash.h carries both flags as well as the conflict flag but must appear only
// under Conflicts.
TEST(ChangeRows, GroupsSortingAndFiltering) {
  const std::vector<model::Change> changes = {
      change("docs/readme.md", "M", false, true, false, false, 5),
      change("new.txt", "?", false, true, true),
      change("both.c", "M", true, true, false, false, 9),
      change("clash.h", "U", true, true, false, true),
      change("added.c", "A", true, false),
  };
  using K = std::vector<std::string>;
  // Each case starts from fresh options and changes only what set touches, so the cases do not
  // depend on their order.
  struct Case {
    const char* name;
    std::function<void(changeRowOptions&)> set;
    K want;
  } cases[] = {
      {"by path, untracked shown", [](changeRowOptions&) {},
       K{"Staged@0#2", "0:added.c@0", "0:both.c@0", "Unstaged@0#3", "1:both.c@0",
         "1:docs/readme.md@0", "1:new.txt@0", "Conflicts@0#1", "2:clash.h@0"}},
      {"untracked hidden", [](changeRowOptions& o) { o.showUntracked = false; },
       K{"Staged@0#2", "0:added.c@0", "0:both.c@0", "Unstaged@0#2", "1:both.c@0",
         "1:docs/readme.md@0", "Conflicts@0#1", "2:clash.h@0"}},
      {"by status letter as bytes, then path", [](changeRowOptions& o) { o.sortMode = 1; },
       K{"Staged@0#2", "0:added.c@0", "0:both.c@0", "Unstaged@0#3", "1:new.txt@0", "1:both.c@0",
         "1:docs/readme.md@0", "Conflicts@0#1", "2:clash.h@0"}},
      {"by time, newest first, then path", [](changeRowOptions& o) { o.sortMode = 2; },
       K{"Staged@0#2", "0:both.c@0", "0:added.c@0", "Unstaged@0#3", "1:both.c@0",
         "1:docs/readme.md@0", "1:new.txt@0", "Conflicts@0#1", "2:clash.h@0"}},
      {"search, case-insensitive, trimmed", [](changeRowOptions& o) { o.search = " READ "; },
       K{"Unstaged@0#1", "1:docs/readme.md@0"}},
      {"search matching nothing", [](changeRowOptions& o) { o.search = "zzz"; }, K{}},
      {"collapsed group keeps its header and count",
       [](changeRowOptions& o) {
         // Static because the options keep only a pointer to the set, which is read after this
         // lambda has returned.
         static const std::set<std::string> shut = {"group:1"};
         o.collapsed = &shut;
       },
       K{"Staged@0#2", "0:added.c@0", "0:both.c@0", "Unstaged@0#3", "Conflicts@0#1",
         "2:clash.h@0"}},
  };
  for (const auto& c : cases) {
    // Names the case in a failure message, as all cases share the same expectation lines.
    SCOPED_TRACE(c.name);
    changeRowOptions o = options();
    c.set(o);
    auto rows = buildChangeRows(changes, o);
    EXPECT_EQ(keys(rows), c.want);
    for (const auto& r : rows) {
      // clash.h is flagged as staged in the input, so this shows that a row's Staged follows its
      // group and not the change's own flag.
      if (r.Group == 2) {
        EXPECT_FALSE(r.Staged) << "conflict rows are never staged";
      }
    }
  }
}

// Covers the tree in three steps on one growing list: a single chain, a chain that splits, and a
// collapsed directory within it.
TEST(ChangeRows, TheTreeCompactsChainsAndKeepsDirectoriesFirst) {
  std::vector<model::Change> changes = {
      change("src/app/ui/a.txt", "M", false, true),
      change("src/app/ui/b.txt", "M", false, true),
  };
  changeRowOptions o = options();
  o.tree = true;
  using K = std::vector<std::string>;
  // src and app each hold one directory and nothing else, so the three levels fold into one row at
  // depth 0 and the files sit at depth 1.
  EXPECT_EQ(keys(buildChangeRows(changes, o)), (K{"Unstaged@0#2", "dir:1:src/app/ui@0#2",
                                                  "1:src/app/ui/a.txt@1", "1:src/app/ui/b.txt@1"}));
  // The header row is at index 0, so index 1 is the compacted directory. Its Header ends in a
  // slash and its label does not.
  EXPECT_EQ(buildChangeRows(changes, o)[1].Header, "src/app/ui/");
  EXPECT_EQ(buildChangeRows(changes, o)[1].label(), "src/app/ui");

  // A file directly in src/app ends the chain there: ui gets its own row at depth 1.
  changes.push_back(change("src/app/x.md", "M", false, true));
  // The outer slashes are ignored when the path is placed, yet the row's key keeps them:
  // "1:/lead/".
  changes.push_back(change("/lead/", "M", false, true));
  // This path and "a//b" get no row in the tree. The group's count of 7 is taken from the list
  // before the tree is built and includes both.
  changes.push_back(change(".", "M", false, true));
  changes.push_back(change("a//b", "M", false, true));
  changes.push_back(change("top.txt", "M", false, true));
  EXPECT_EQ(keys(buildChangeRows(changes, o)),
            (K{"Unstaged@0#7", "dir:1:src/app@0#3", "dir:1:src/app/ui@1#2", "1:src/app/ui/a.txt@2",
               "1:src/app/ui/b.txt@2", "1:src/app/x.md@1", "1:/lead/@0", "1:top.txt@0"}));

  // The set holds the row's Path, "<group>:<dir>", and not its key, which would begin with "dir:".
  static const std::set<std::string> shut = {"1:src/app/ui"};
  o.collapsed = &shut;
  // The shut directory keeps its count of 2, and its parent still counts all 3 files. Only the two
  // file rows below it go.
  EXPECT_EQ(keys(buildChangeRows(changes, o)),
            (K{"Unstaged@0#7", "dir:1:src/app@0#3", "dir:1:src/app/ui@1#2", "1:src/app/x.md@1",
               "1:/lead/@0", "1:top.txt@0"}));
}

TEST(ChangeRows, PathHelpers) {
  EXPECT_EQ(changePathParts("src/ui/a.txt"),
            (std::pair<std::string, std::string>{"src/ui", "a.txt"}));
  EXPECT_EQ(changePathParts("a.txt"), (std::pair<std::string, std::string>{"", "a.txt"}));
  // A leading "." counts as no directory.
  EXPECT_EQ(changePathParts("./a.txt"), (std::pair<std::string, std::string>{"", "a.txt"}));
  // Covers outer slashes, more than two components, and inputs with no directory left once
  // trimmed.
  struct Dir {
    const char* in;
    const char* want;
  } dirs[] = {{"/a/b/", "a/b"}, {"a/b/c/d", "…/c/d"}, {".", ""}, {"///", ""}, {"a", "a"}};
  for (const auto& d : dirs) EXPECT_EQ(shortenChangeDir(d.in), d.want) << d.in;
  EXPECT_EQ(changeTreeDirTip("1:src/ui"), "src/ui/");
  // With nothing after the colon the text comes back as it was, without an added slash.
  EXPECT_EQ(changeTreeDirTip("1:"), "1:");
  EXPECT_EQ(changeTreeDirTip("plain"), "plain");
}

}  // namespace
}  // namespace larkspire::views
