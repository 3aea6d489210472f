/*
 * Connects the Worktrees part to the session, so that other screens reach it through requests,
 * events and tables and not by calling it directly. A removal passes through here twice: the
 * confirm row supplies the question's text, and the confirm action then runs the removal with the
 * paths kept in the confirmation. The callbacks hold references to the part and its session, so
 * both must outlive them and stay where they are.
 */
#include "locales/catalog_gen.h"
#include "views/session/session_part.h"
#include "views/worktrees/confirms.h"
#include "views/worktrees/requests.h"
#include "views/worktrees/worktrees_memory.h"
#include "views/worktrees/worktrees_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& s) {
  using C = ConfirmIcon;
  s.confirmRows.add<worktrees::ConfirmRemoveWorktree>(
      {C::Trash, true, []() { return L::WorkbenchWorktreeRemoveTitle(); },
       [&s]() {
         // The pending confirmation is read when the text is asked for, so this must run only
         // while a single removal is the question shown.
         return L::WorkbenchWorktreeRemoveMessage(
             s.confirming<worktrees::ConfirmRemoveWorktree>()->path);
       },
       nullptr, []() { return L::WorkbenchWorktreeRemove(); }});
  s.confirmRows.add<worktrees::ConfirmRemoveWorktrees>(
      {C::Trash, true, []() { return L::WorkbenchRemoveWorktreesTitle(); },
       [&s]() {
         return L::WorkbenchRemoveWorktreesMessage(
             confirmCount(s.confirming<worktrees::ConfirmRemoveWorktrees>()->names.size()));
       },
       []() { return L::WorkbenchRemoveWorktreesNote(); },
       []() { return L::WorkbenchWorktreeRemove(); }});
}

}  // namespace

void registerWorktrees(WorktreesPart& part) {
  SessionPart& s = part.session();
  // The list shows the rows its filter leaves.
  ListState& list = part.gitWorktreeList;
  // The list works directly on the part's own fields, so a change made on either side is seen by
  // the other.
  list.Selected = &part.gitWorktreeSelected;
  list.Chosen = &part.gitWorktreeSelection;
  list.Count = [&part] { return static_cast<int>(part.filteredWorktreeIndexes().size()); };
  // Takes a position among the filtered rows, which must be below Count(), and maps it to the
  // session's list: with rows {1, 3} left, key 1 is the path of gitWorktrees[3].
  list.KeyOf = [&part, &s](int i) {
    const std::vector<int> rows = part.filteredWorktreeIndexes();
    return s.gitWorktrees[static_cast<size_t>(rows[static_cast<size_t>(i)])].Path;
  };
  // Copies KeyOf, which therefore has to be set first.
  list.LabelOf = list.KeyOf;
  registerWorktreesMemory(part);
  s.paletteSources.add(470, [&s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Branch, locales::WorkbenchWorktrees(), PaletteIcon::Layers,
          s.requests.asker(worktrees::Open{}));
  });
  s.repoEvents.onClosed([&part] { part.resetWorktrees(); });
  s.requests.handle<worktrees::Reload>(
      [&part](const worktrees::Reload&) { part.reloadWorktrees(); });
  s.requests.handle<worktrees::Open>([&part](const worktrees::Open&) { part.openWorktrees(); });
  s.requests.handle<worktrees::OpenTab>(
      [&part](const worktrees::OpenTab& r) { part.openWorktreeTab(r.folder); });
  s.requests.handle<worktrees::AtCommit>(
      [&part](const worktrees::AtCommit& r) { part.openWorktreeAtCommit(r.startPoint); });
  addConfirmRows(s);
  // Uses the path stored when the question was asked, so a selection changed since then does not
  // redirect the removal.
  s.confirmActions.add<worktrees::ConfirmRemoveWorktree>(
      [&part](const worktrees::ConfirmRemoveWorktree& c) { part.removeWorktree(c.path); });
  s.confirmActions.add<worktrees::ConfirmRemoveWorktrees>(
      [&part](const worktrees::ConfirmRemoveWorktrees& c) { part.removeWorktrees(c.names); });

  s.dialogTable.add(
      kWorktreesDialog, 390, [&part]() { return part.worktreesOpen; },
      [&part]() { part.closeWorktrees(); });
  // The repair dialog, opened from the Worktrees dialog, lies above it.
  s.dialogTable.add(
      kWorktreeRepairDialog, 400, [&part]() { return part.worktreeRepairOpen; },
      [&part]() { part.closeWorktreeRepair(); });
}

}  // namespace larkspire::views
