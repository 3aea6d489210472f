/*
 * Connects a BranchesPart to its session. registerBranches adds a palette source, repository event
 * handlers, request handlers, dialogs and the texts and actions of the delete confirmations, and
 * binds the state of the branch list. A request asked elsewhere in the window arrives at a handler
 * here, which calls a method of the part or writes a session field directly. A deletion uses two
 * entries keyed by the same confirmation type: a row that supplies the dialog's texts, and an
 * action that calls the part once it is accepted. The lambdas hold references to the part and the
 * session, so both must live as long as those lambdas can run.
 */
#include "locales/catalog_gen.h"
#include "views/branches/branches_memory.h"
#include "views/branches/branches_part.h"
#include "views/branches/confirms.h"
#include "views/branches/requests.h"
#include "views/session/session_events.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

// The list state points at the part's own selection fields, and its callbacks read gitBranchRows
// on each call, so newly loaded rows need no new binding. The index passed in is not checked
// against the row count.
void bindBranchList(BranchesPart& part) {
  ListState& list = part.gitBranchList;
  list.Selected = &part.gitBranchRowSelected;
  list.Chosen = &part.gitBranchSelection;
  list.Count = [&part] { return static_cast<int>(part.gitBranchRows.size()); };
  // A header's key is prefixed so that it cannot equal a branch's key: a header reading "main"
  // gives "hdr:main", and Git allows no colon in a branch name.
  list.KeyOf = [&part](int i) {
    const branchListRow& r = part.gitBranchRows[i];
    return r.header() ? "hdr:" + r.Header : r.Branch.Name;
  };
  list.LabelOf = [&part](int i) {
    const branchListRow& r = part.gitBranchRows[i];
    return r.header() ? r.Header : r.Branch.Name;
  };
}

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& s) {
  using C = ConfirmIcon;
  // The texts are functions, so the catalogue is read when a dialog needs them and not at
  // registration. The message functions dereference the open confirmation without a null check, so
  // they may run only while a confirmation of their own kind is open.
  s.confirmRows.add<branches::ConfirmDeleteBranch>(
      {C::Trash, true, []() { return L::WorkbenchDeleteBranchTitle(); },
       [&s]() {
         return L::WorkbenchDeleteBranchMessage(
             s.confirming<branches::ConfirmDeleteBranch>()->branch);
       },
       []() { return L::ModalBranchNote(); }, []() { return L::ActionDelete(); }});
  s.confirmRows.add<branches::ConfirmDeleteBranches>(
      {C::Trash, true, []() { return L::WorkbenchDeleteBranchesTitle(); },
       [&s]() {
         return L::WorkbenchDeleteBranchesMessage(
             confirmCount(s.confirming<branches::ConfirmDeleteBranches>()->names.size()));
       },
       []() { return L::WorkbenchDeleteBranchesNote(); },
       []() { return L::WorkbenchDeleteBranchesAction(); }});
  s.confirmRows.add<branches::ConfirmDeleteRemoteBranch>(
      {C::Trash, true, []() { return L::WorkbenchDeleteRemoteBranchTitle(); },
       [&s]() {
         // Joins the two fields into the form Git users know: "origin" and "topic" read
         // "origin/topic".
         const auto& c = *s.confirming<branches::ConfirmDeleteRemoteBranch>();
         return L::WorkbenchDeleteRemoteBranchMessage(c.remote + "/" + c.branch);
       },
       []() { return L::WorkbenchDeleteRemoteBranchNote(); },
       []() { return L::WorkbenchDeleteRemoteBranchConfirm(); }});
  s.confirmRows.add<branches::ConfirmDeleteRemoteBranches>(
      {C::Trash, true, []() { return L::WorkbenchDeleteRemoteBranchesTitle(); },
       [&s]() {
         return L::WorkbenchDeleteRemoteBranchesMessage(
             confirmCount(s.confirming<branches::ConfirmDeleteRemoteBranches>()->names.size()));
       },
       []() { return L::WorkbenchDeleteRemoteBranchesNote(); },
       []() { return L::WorkbenchDeleteBranchesAction(); }});
  s.confirmRows.add<branches::ConfirmDeleteBranchAndRemote>(
      {C::Trash, true, []() { return L::WorkbenchDeleteBranchAndRemoteTitle(); },
       [&s]() {
         // The remote branch has its own field because its name can differ from the local one:
         // "topic" may be deleted together with "origin/old-topic".
         const auto& c = *s.confirming<branches::ConfirmDeleteBranchAndRemote>();
         return L::WorkbenchDeleteBranchAndRemoteMessage(c.branch, c.remote + "/" + c.remoteBranch);
       },
       []() { return L::WorkbenchDeleteBranchAndRemoteNote(); },
       []() { return L::WorkbenchDeleteBranchAndRemoteAction(); }});
}

}  // namespace

void registerBranches(BranchesPart& part) {
  SessionPart& s = part.session();
  registerBranchesMemory(part);
  s.paletteSources.add(400, [&part, &s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Branch, locales::WorkbenchCreateBranch(), PaletteIcon::Branch,
          [&part] { part.openCreateBranchFrom(""); });
  });
  s.repoEvents.onClosed([&part, &s] {
    part.closeBranchOverlays();
    part.resetBranches();
    // The filter was typed for the branches of the repository left, whose
    // memory keeps it for the way back.
    s.gitBranchSearch.clear();
    // This flag is the open test of the create dialog registered below. Left true, it would show
    // that dialog over the next repository.
    s.branchCreateOpen = false;
  });
  // The list (the tab's, the History filter's and the branch popover's)
  // shows every branch and where it points: a moved ref is read while one of
  // them shows, else when one shows.
  s.repoEvents.onChanged([&part](const model::RepoChange& change) {
    // A change that moved no refs leaves the list as it is.
    if (change.refs) part.showBranches();
  });
  // A screen that shows the list came up: the list unless it is fresh; its
  // load also selects a branch.
  s.requests.handle<branches::Reload>([&part](const branches::Reload&) { part.showBranches(); });
  // The Branches tab turned to, and the History tab, whose branch filter
  // lists them, load through the request other screens ask.
  s.events.on<session::TabTurned>([&s](const session::TabTurned& t) {
    if (t.tab == WorkbenchTab::History || t.tab == WorkbenchTab::Branches)
      s.requests.ask(branches::Reload{});
  });
  s.requests.handle<branches::Switch>(
      [&part](const branches::Switch& r) { part.switchBranch(r.branch); });
  s.requests.handle<branches::CreateFrom>(
      [&part](const branches::CreateFrom& r) { part.openCreateBranchFrom(r.startPoint); });
  // Sets the flag without touching gitNewBranch, so a name typed earlier is still there when the
  // dialog shows.
  s.requests.handle<branches::OpenCreate>([&s](const branches::OpenCreate&) {
    s.branchCreateOpen = true;
    s.refresh();
  });
  // CreateAtHead carries no name and relies on this field, so SetNewName has to be asked first.
  s.requests.handle<branches::SetNewName>(
      [&s](const branches::SetNewName& r) { s.gitNewBranch = r.name; });
  s.requests.handle<branches::CreateAtHead>(
      [&part](const branches::CreateAtHead&) { part.createBranchAtHead(); });
  s.requests.handle<branches::Search>(
      [&part](const branches::Search& r) { part.setBranchSearch(r.text); });

  addConfirmRows(s);
  // Each action gets the confirmation itself, so it deletes what the dialog named even if the
  // selection has moved since.
  s.confirmActions.add<branches::ConfirmDeleteBranch>(
      [&part](const branches::ConfirmDeleteBranch& c) { part.deleteBranch(c.branch); });
  s.confirmActions.add<branches::ConfirmDeleteBranches>(
      [&part](const branches::ConfirmDeleteBranches& c) { part.deleteBranches(c.names); });
  s.confirmActions.add<branches::ConfirmDeleteRemoteBranch>(
      [&part](const branches::ConfirmDeleteRemoteBranch& c) {
        part.deleteRemoteBranch(c.remote, c.branch);
      });
  s.confirmActions.add<branches::ConfirmDeleteRemoteBranches>(
      [&part](const branches::ConfirmDeleteRemoteBranches& c) {
        part.deleteRemoteBranches(c.names);
      });
  s.confirmActions.add<branches::ConfirmDeleteBranchAndRemote>(
      [&part](const branches::ConfirmDeleteBranchAndRemote& c) {
        // The three arguments are strings, so a swapped order would still compile: local branch,
        // remote, then the branch on that remote.
        part.deleteBranchAndRemote(c.branch, c.remote, c.remoteBranch);
      });

  bindBranchList(part);

  // The Branches tab's dialogs.
  s.dialogTable.add(
      kBranchCreateDialog, 130, [&s]() { return s.branchCreateOpen; },
      [&part]() { part.cancelCreateBranch(); });
  s.dialogTable.add(
      kBranchRenameDialog, 140, [&part]() { return part.branchRenameOpen; },
      [&part]() { part.cancelRenameBranch(); });
  s.dialogTable.add(
      kMergePreviewDialog, 150, [&part]() { return part.mergePreviewOpen; },
      [&part]() { part.closeMergePreview(); });
}

}  // namespace larkspire::views
