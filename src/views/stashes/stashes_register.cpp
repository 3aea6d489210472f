/*
 * Connects the stashes part to the rest of the session: the palette entry, requests from other
 * screens, repository and session events, confirmations and two modals. What it installs are
 * callbacks; the work is done by StashesPart methods such as reloadStashes and dropStash. A drop,
 * branch or hunk restore takes two steps: the confirm row supplies the texts for a pending
 * confirmation, and the confirm action registered for the same type receives its values. The
 * callbacks hold references to the part and its session, so both must still exist whenever one
 * runs.
 */
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/lists.h"
#include "views/recovery/events.h"
#include "views/session/session_events.h"
#include "views/session/session_part.h"
#include "views/stashes/confirms.h"
#include "views/stashes/requests.h"
#include "views/stashes/stashes_memory.h"
#include "views/stashes/stashes_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& s) {
  using C = ConfirmIcon;
  s.confirmRows.add<stashes::ConfirmDropStash>(
      {C::Trash, true, []() { return L::WorkbenchDropStashTitle(); },
       [&s]() {
         // The pointer from confirming() is read without a check, so this text may be built only
         // while a ConfirmDropStash is the pending confirmation.
         return L::WorkbenchDropStashMessage(s.confirming<stashes::ConfirmDropStash>()->stash);
       },
       []() { return L::ModalSnapshotNote(); }, []() { return L::WorkbenchDrop(); }});
  s.confirmRows.add<stashes::ConfirmDropStashes>(
      {C::Trash, true, []() { return L::WorkbenchDropStashesTitle(); },
       [&s]() {
         return L::WorkbenchDropStashesMessage(
             confirmCount(s.confirming<stashes::ConfirmDropStashes>()->names.size()));
       },
       []() { return L::ModalSnapshotNote(); }, []() { return L::WorkbenchDropStashesAction(); }});
  s.confirmRows.add<stashes::ConfirmStashBranch>(
      {C::Branch, false, []() { return L::WorkbenchStashBranchTitle(); },
       [&s]() {
         const auto& c = *s.confirming<stashes::ConfirmStashBranch>();
         return L::WorkbenchStashBranchMessage(c.branch, c.stash);
       },
       []() { return L::WorkbenchStashBranchNote(); },
       []() { return L::WorkbenchStashBranchAction(); }});
  s.confirmRows.add<stashes::ConfirmRestoreStashHunks>(
      {C::Undo, false,
       [&s]() {
         // This title names the stash, so unlike the other three it also depends on the pending
         // confirmation.
         return L::WorkbenchStashHunksTitle(
             s.confirming<stashes::ConfirmRestoreStashHunks>()->stash);
       },
       [&s]() {
         const auto& c = *s.confirming<stashes::ConfirmRestoreStashHunks>();
         return L::WorkbenchStashRestoreHunksMessage(confirmCount(c.hunks), confirmCount(c.files),
                                                     c.stash);
       },
       []() { return L::ModalSnapshotNote(); }, []() { return L::WorkbenchStashHunksAction(); }});
}

}  // namespace

void registerStashes(StashesPart& stashes) {
  SessionPart& s = stashes.session();
  registerStashesMemory(stashes);
  // The list shows the stashes in list order.
  bindRows(
      stashes.gitStashList, s.gitStashes, stashes.gitStashSelected, &stashes.gitStashSelection,
      [](const model::Stash& st) { return st.Ref; },
      [](const model::Stash& st) { return st.Message; });
  // With no repository open the entry is left out. With one open but nothing to stash it stays
  // listed and is refused with a reason, so the user learns why it can't run.
  s.paletteSources.add(600, [&stashes, &s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    auto& c = t.add(paletteGroup::Stash, locales::WorkbenchStashCreate(), PaletteIcon::Archive,
                    [&stashes] { stashes.createStash(); });
    if (stashes.stashableCount() == 0) PaletteTable::refuse(c, locales::WorkbenchStashNothing());
  });
  // the list, which follows the stashes; its filter belongs to the
  // repository left, whose memory keeps it for the way back
  s.requests.handle<stashes::Reload>(
      [&stashes](const stashes::Reload&) { stashes.reloadStashes(); });
  // The tab turned to loads through the request other screens ask.
  s.events.on<session::TabTurned>([&s](const session::TabTurned& t) {
    if (t.tab == WorkbenchTab::Stashes) s.requests.ask(stashes::Reload{});
  });
  s.requests.handle<stashes::Filter>(
      [&stashes](const stashes::Filter& r) { stashes.setStashSearch(r.text); });
  s.repoEvents.onChanged([&stashes](const model::RepoChange& change) {
    if (change.stashes) stashes.reloadStashes();
  });
  // Empties both halves of the state: list, filter and counts in the session, selection and branch
  // name in the part. The counts have to go too, because refs such as stash@{0} recur from one
  // repository to the next and would match the wrong entries. A selected position of -1 means no
  // row.
  s.repoEvents.onClosed([&stashes, &s] {
    s.gitStashSearch.clear();
    s.gitStashes.clear();
    s.gitStashesLoaded = false;
    s.gitStashCounts.clear();
    stashes.gitStashSelected = -1;
    stashes.gitStashSelection.clear();
    stashes.stashBranchName.clear();
    stashes.resetStashes();
  });

  // the operations
  s.requests.handle<stashes::StashFile>(
      [&stashes](const stashes::StashFile& r) { stashes.createStashPath(r.path); });
  s.requests.handle<stashes::FilesRestored>(
      [&stashes](const stashes::FilesRestored&) { stashes.gitStashFileChosen.clear(); });
  // An undo of a hunk restore: its outcome no longer describes the work tree.
  s.events.on<recovery::SnapshotsRestored>([&stashes](const recovery::SnapshotsRestored& r) {
    // An empty ID means there is no snapshot to compare. With the ID "s7", a restore of {"s2",
    // "s7"} resets the result, while {"s2"} leaves it. The reference points into the result, so it
    // must not be relied on after the reset.
    const std::string& id = stashes.stashRestoreResult.Snapshot.ID;
    if (!id.empty() && std::ranges::find(r.ids, id) != r.ids.end()) stashes.stashRestoreResult = {};
  });
  // a stash made from the diff: the create form's message names it, and the
  // list selects it
  s.requests.handle<stashes::MessageFromForm>([&stashes](const stashes::MessageFromForm& r) {
    const std::string typed(base::TrimSpace(stashes.gitStashMessage));
    // A blank message counts as none: the asker's string then keeps the value it came with.
    if (!typed.empty() && r.message) *r.message = typed;
  });
  // The ref is only noted here; the next reloadStashes turns it into a selection, clearing a
  // filter that hides the stash.
  s.requests.handle<stashes::SelectOnReload>(
      [&stashes](const stashes::SelectOnReload& r) { stashes.gitStashSelectRef = r.stash; });
  addConfirmRows(s);
  s.confirmActions.add<stashes::ConfirmDropStash>(
      [&stashes](const stashes::ConfirmDropStash& c) { stashes.dropStash(c.stash); });
  s.confirmActions.add<stashes::ConfirmDropStashes>(
      [&stashes](const stashes::ConfirmDropStashes& c) { stashes.dropStashes(c.names); });

  // the detail
  s.confirmActions.add<stashes::ConfirmStashBranch>(
      [&stashes](const stashes::ConfirmStashBranch& c) {
        stashes.createStashBranch(c.stash, c.branch);
      });
  // The whole confirmation is handed over, since it carries the chosen hunk operations and the
  // expected fingerprint besides the stash's ref.
  s.confirmActions.add<stashes::ConfirmRestoreStashHunks>(
      [&stashes](const stashes::ConfirmRestoreStashHunks& c) { stashes.runRestoreStashHunks(c); });

  // The stash detail's modals: closed, their fields stay for the next open.
  s.dialogTable.add(
      kStashBranchDialog, 160, [&stashes]() { return stashes.stashBranchOpen; },
      [&stashes]() { stashes.closeStashBranch(); });
  s.dialogTable.add(
      kStashHunksDialog, 170, [&stashes]() { return stashes.stashHunksOpen; },
      [&stashes]() { stashes.closeStashHunks(); });
}

}  // namespace larkspire::views
