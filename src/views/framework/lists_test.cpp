/*
 * Checks the binding of each listed window list against one table of expectations. A new test app
 * must start with the expected selections; then fillRows puts rows in the model and the same cases
 * are read back through ListState. Since the lists are bound before the rows arrive, the test also
 * shows that the callbacks read the current rows. A new case needs a matching row in fillRows, or
 * its index falls outside the list and Key returns the bare index.
 */
#include "views/framework/lists.h"

#include <gtest/gtest.h>

#include "views/framework/test_fakes.h"

namespace larkspire::views {
namespace {

// One row of each list (two where a second shows another rule).
void fillRows(App& app) {
  app.notes = {model::Note{}};
  app.notes[0].ID = 42;
  app.notes[0].Title = "Groceries";
  app.logs = {model::LogFile{"larkspire.log", 10, {}}};
  app.gitStashes = {model::Stash{"stash@{0}", "WIP on main: parser", {}}};
  model::CommitInfo commit;
  commit.Hash = "4f1c2d";
  commit.Subject = "Add the parser";
  app.gitHistory.push_back(commit);
  // The second file has an empty status, so its label must be the path alone, with no leading
  // space, where the first gives "M src/a.c".
  app.compareFiles = {{"src/a.c", "M"}, {"notes.txt", ""}};
  app.gitTags = {model::Tag{}};
  app.gitTags[0].Name = "v1.0";
  app.gitReflog = {model::ReflogEntry{"9e8d7c", "9e8d7c", "HEAD@{2}", "commit: parser", {}}};
  app.rewrites = {model::Rewrite{}};
  app.rewrites[0].ID = 7;
  app.rewrites[0].Kind = "amend";
  // The surrounding whitespace and the length both matter: the label must trim the hash and keep
  // its first 12 characters, giving "amend 0123456789ab".
  app.rewrites[0].NewTip = " 0123456789abcdef0123\n";
  // Two entries, so that the case can expect key "1" for index 1; an index of 0 would not tell the
  // row's position from a default.
  app.rewriteDetail.Entries = {model::RangeDiffEntry{}, model::RangeDiffEntry{}};
  app.rewriteDetail.Entries[1].Subject = "Split the parser";
  app.recovery = {model::Snapshot{}};
  app.recovery[0].ID = "1700000000000000000";
  app.recovery[0].Path = "src/a.c";
  app.gitRemotes = {model::Remote{"origin", "https://example.com/r.git", ""}};
  app.gitWorktrees = {model::WorktreeInfo{}};
  app.gitWorktrees[0].Path = "/srv/wt";
}

TEST(Lists, IdentityLabelAndSelectionOfEveryList) {
  using Chosen = std::set<std::string> App::*;
  struct Case {
    const char* name;
    ListState App::*list;
    int index;
    std::string key, label;
    int App::*selected;
    Chosen chosen;
    int start;  // the selection of a new window
  } cases[] = {
      {"notes", &App::noteList, 0, "42", "Groceries", &App::selectedNote, nullptr, -1},
      {"logs", &App::logList, 0, "larkspire.log", "larkspire.log", &App::logSelected, nullptr, -1},
      {"stashes", &App::gitStashList, 0, "stash@{0}", "WIP on main: parser", &App::gitStashSelected,
       &App::gitStashSelection, 0},
      {"history", &App::gitCommitList, 0, "4f1c2d", "Add the parser", &App::gitCommitSelected,
       &App::gitCommitSelection, 0},
      {"compare", &App::compareList, 0, "src/a.c", "M src/a.c", &App::compareSelected, nullptr, -1},
      {"compare, no status", &App::compareList, 1, "notes.txt", "notes.txt", &App::compareSelected,
       nullptr, -1},
      {"tags", &App::gitTagList, 0, "v1.0", "v1.0", &App::gitTagSelected, &App::gitTagSelection, 0},
      {"reflog", &App::gitReflogList, 0, "HEAD@{2}:9e8d7c", "commit: parser",
       &App::gitReflogSelected, nullptr, -1},
      {"rewrites", &App::rewriteList, 0, "7", "amend 0123456789ab", &App::rewriteSelected, nullptr,
       -1},
      {"rewrite entries", &App::rewriteEntries, 1, "1", "Split the parser",
       &App::rewriteEntrySelected, nullptr, -1},
      {"recovery", &App::recoveryList, 0, "1700000000000000000", "src/a.c", &App::recoverySelected,
       nullptr, -1},
      {"remotes", &App::gitRemoteList, 0, "origin", "origin", &App::gitRemoteSelected, nullptr, 0},
      {"worktrees", &App::gitWorktreeList, 0, "/srv/wt", "/srv/wt", &App::gitWorktreeSelected,
       &App::gitWorktreeSelection, 0},
  };
  // Declared before app, so it is destroyed after it and the pointer app was given stays valid.
  FakeHost host;
  auto app = newTestApp(&host);
  for (const auto& c : cases) EXPECT_EQ((*app).*c.selected, c.start) << c.name;
  fillRows(*app);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ListState& list = (*app).*c.list;
    EXPECT_EQ(list.Key(c.index), c.key);
    EXPECT_EQ(list.Label(c.index), c.label);
    EXPECT_EQ(list.Selected, &((*app).*c.selected));
    // A null member pointer in the case means the list has no multiple selection, so Chosen must
    // be null too.
    EXPECT_EQ(list.Chosen, c.chosen ? &((*app).*c.chosen) : nullptr);
    // Rows that shrank in the same frame: the index itself and no label.
    const int past = list.Count();
    // The count is the first index past the end: compare has two rows, so Key(2) gives "2".
    EXPECT_EQ(list.Key(past), std::to_string(past));
    EXPECT_EQ(list.Label(past), "");
    EXPECT_EQ(list.Key(-1), "-1");
  }
}

}  // namespace
}  // namespace larkspire::views
