// The window's list states bound to their rows: they read the fields of
// many parts, so the whole record binds them.

#include "base/strings.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

// rows and the selection fields live in the App, which never moves, so the
// callbacks hold references to them. ListState answers an index outside the
// rows itself, before these run.
template <class Row, class Key, class Label>
void bindRows(ListState& list, const std::vector<Row>& rows, int& selected,
              std::set<std::string>* chosen, Key key, Label label) {
  list.Selected = &selected;
  list.Chosen = chosen;
  list.Count = [&rows] { return static_cast<int>(rows.size()); };
  list.KeyOf = [&rows, key](int i) { return std::string(key(rows[i])); };
  list.LabelOf = [&rows, label](int i) { return std::string(label(rows[i])); };
}

std::string idText(int64_t id) {
  return std::to_string(id);
}

}  // namespace

void bindLists(App& app) {
  bindRows(
      app.noteList, app.notes, app.selectedNote, nullptr,
      [](const model::Note& n) { return idText(n.ID); },
      [](const model::Note& n) { return n.Title; });
  bindRows(
      app.logList, app.logs, app.logSelected, nullptr,
      [](const model::LogFile& f) { return f.Name; },
      [](const model::LogFile& f) { return f.Name; });

  bindRows(
      app.gitStashList, app.gitStashes, app.gitStashSelected, &app.gitStashSelection,
      [](const model::Stash& s) { return s.Ref; }, [](const model::Stash& s) { return s.Message; });
  bindRows(
      app.gitCommitList, app.gitHistory, app.gitCommitSelected, &app.gitCommitSelection,
      [](const model::CommitInfo& c) { return c.Hash; },
      [](const model::CommitInfo& c) { return c.Subject; });
  bindRows(
      app.compareList, app.compareFiles, app.compareSelected, nullptr,
      [](const model::CommitCompareFile& f) { return f.Path; },
      [](const model::CommitCompareFile& f) {
        return f.Status.empty() ? f.Path : f.Status + " " + f.Path;
      });
  // The tag list's positions are those of the filtered tags.
  app.gitTagList.Selected = &app.gitTagSelected;
  app.gitTagList.Chosen = &app.gitTagSelection;
  app.gitTagList.Count = [&app] { return static_cast<int>(app.filteredTagIndexes().size()); };
  app.gitTagList.KeyOf = [&app](int i) {
    return app.gitTags[static_cast<size_t>(app.filteredTagIndexes()[static_cast<size_t>(i)])].Name;
  };
  app.gitTagList.LabelOf = app.gitTagList.KeyOf;
  bindRows(
      app.rewriteList, app.rewrites, app.rewriteSelected, nullptr,
      [](const model::Rewrite& r) { return idText(r.ID); },
      [](const model::Rewrite& r) {
        return r.Kind + " " + std::string(base::TrimSpace(r.NewTip).substr(0, 12));
      });
  bindRows(
      app.rewriteEntries, app.rewriteDetail.Entries, app.rewriteEntrySelected, nullptr,
      [](const model::RangeDiffEntry&) { return std::string(); },
      [](const model::RangeDiffEntry& e) { return e.Subject; });
  // The entries of a range diff have no identity of their own: the row's
  // position is its key.
  app.rewriteEntries.KeyOf = [](int i) { return std::to_string(i); };
  bindRows(
      app.gitChangeList, app.gitRows, app.gitSelected, &app.gitChosen,
      [](const workbenchRow& r) { return r.key(); },
      [](const workbenchRow& r) { return r.label(); });
  bindRows(
      app.gitRemoteList, app.gitRemotes, app.gitRemoteSelected, nullptr,
      [](const model::Remote& r) { return r.Name; }, [](const model::Remote& r) { return r.Name; });
  // The worktree list shows the rows its filter leaves.
  ListState& worktrees = app.gitWorktreeList;
  worktrees.Selected = &app.gitWorktreeSelected;
  worktrees.Chosen = &app.gitWorktreeSelection;
  worktrees.Count = [&app] { return static_cast<int>(app.filteredWorktreeIndexes().size()); };
  worktrees.KeyOf = [&app](int i) {
    const std::vector<int> rows = app.filteredWorktreeIndexes();
    return app.gitWorktrees[static_cast<size_t>(rows[static_cast<size_t>(i)])].Path;
  };
  worktrees.LabelOf = worktrees.KeyOf;
}

}  // namespace larkspire::views
