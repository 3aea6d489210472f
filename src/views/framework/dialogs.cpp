#include "views/framework/dialogs.h"

#include <algorithm>

#include "views/app.h"
#include "views/framework/confirm.h"

namespace larkspire::views {

const std::vector<DialogEntry>& dialogTable() {
  static const std::vector<DialogEntry> table = {
      // The History tab's dialogs: closing one stops its load.
      // The recovery and reflog screens: their loads stay with their lists.
      {DialogID::Reflog, false, [](const App& a) { return a.reflogOpen; },
       [](App& a) { a.closeReflog(); }},
      {DialogID::Recovery, false, [](const App& a) { return a.recoveryOpen; },
       [](App& a) { a.closeRecovery(); }},
      {DialogID::Compare, false, [](const App& a) { return a.compareOpen; },
       [](App& a) { a.closeCompare(); }},
      {DialogID::CommitFile, false, [](const App& a) { return a.commitFileOpen; },
       [](App& a) { a.closeCommitFile(); }},
      {DialogID::ContainingBranches, false, [](const App& a) { return a.containingOpen; },
       [](App& a) { a.closeContainingBranches(); }},
      {DialogID::BatchDetails, false,
       [](const App& a) { return a.gitBatchOpen && a.gitBatchOutcome; },
       [](App& a) { a.gitBatchOpen = false; }},
      // Its own close (×, Escape, the backdrop) is not a dismissal: the
      // dialog comes back at the next start.
      {DialogID::Onboarding, false, [](const App& a) { return a.onboardingOpen; },
       [](App& a) { a.onboardingOpen = false; }},
      {DialogID::Blame, false, [](const App& a) { return a.blameOpen; },
       [](App& a) { a.closeBlame(); }},
      {DialogID::CommandPalette, false, [](const App& a) { return a.paletteOpen; },
       [](App& a) { a.paletteOpen = false; }},
      {DialogID::QuickOpen, false, [](const App& a) { return a.quickOpen; },
       [](App& a) { a.quickOpen = false; }},
      // The Branches tab's dialogs.
      {DialogID::BranchCreate, false, [](const App& a) { return a.branchCreateOpen; },
       [](App& a) { a.cancelCreateBranch(); }},
      {DialogID::BranchRename, false, [](const App& a) { return a.branchRenameOpen; },
       [](App& a) { a.cancelRenameBranch(); }},
      {DialogID::MergePreview, false, [](const App& a) { return a.mergePreviewOpen; },
       [](App& a) { a.closeMergePreview(); }},
      // The stash detail's modals: closed, their fields stay for the next open.
      {DialogID::StashBranch, false, [](const App& a) { return a.stashBranchOpen; },
       [](App& a) { a.closeStashBranch(); }},
      {DialogID::StashHunks, false, [](const App& a) { return a.stashHunksOpen; },
       [](App& a) { a.closeStashHunks(); }},
      // The push dialogs: the preflight's own close keeps its plan.
      {DialogID::PushAs, false, [](const App& a) { return a.pushAsOpen; },
       [](App& a) { a.closePushAs(); }},
      {DialogID::PushPreflight, false, [](const App& a) { return a.pushPreflightOpen; },
       [](App& a) { a.closePushPreflight(); }},
      // The pull-from modal: closed, its fields stay for the next open.
      // The Files tab's path dialog: its draft stays for the next open.
      {DialogID::FilesPath, false, [](const App& a) { return a.filesPathDialogOpen; },
       [](App& a) { a.closeFilesPathDialog(); }},
      {DialogID::PullFrom, false, [](const App& a) { return a.pullFromOpen; },
       [](App& a) { a.closePullFrom(); }},
      {DialogID::Reword, false, [](const App& a) { return a.rebaseRewordOpen; },
       [](App& a) { a.closeRewordModal(); }},
      // The block resolver's frame keeps its blocks and drafts; the editor's
      // frame closes it without going back to the resolver.
      {DialogID::ConflictBlocks, false, [](const App& a) { return a.conflictOpen; },
       [](App& a) { a.closeConflictBlocks(); }},
      {DialogID::ConflictEditor, false, [](const App& a) { return a.conflictEditorOpen; },
       [](App& a) { a.closeConflictEditor(); }},
      {DialogID::Rerere, false, [](const App& a) { return a.rerereOpen; },
       [](App& a) { a.closeRerere(); }},
      {DialogID::Rewrites, false, [](const App& a) { return a.rewritesOpen; },
       [](App& a) { a.closeRewrites(); }},
      // The split composer: its frame only hides it; its ticks and messages
      // stay until it is opened again or cancelled.
      {DialogID::SplitCommit, false, [](const App& a) { return a.splitOpen; },
       [](App& a) { a.splitOpen = false; }},
      {DialogID::ThreeWay, false, [](const App& a) { return a.threeWayOpen; },
       [](App& a) { a.closeThreeWay(); }},
      // Last of the ordinary dialogs: a confirmation is asked from somewhere,
      // so when it opens in the same frame as the dialog that asked, it lies
      // above it. Settings-window kinds are not drawn here.
      {DialogID::Confirm, false, [](const App& a) { return confirmDrawnBy(a, false); },
       [](App& a) { a.confirmCancel(); }},
      // Dismissing a prompt answers it: rejected, denied.
      {DialogID::Permission, true, [](const App& a) { return a.permissionOpen; },
       [](App& a) {
         a.permissionOpen = false;
         a.settlePrompts();
       }},
      {DialogID::MCPApproval, true, [](const App& a) { return a.mcpApprovalOpen; },
       [](App& a) {
         a.mcpApprovalOpen = false;
         a.settlePrompts();
       }},
  };
  return table;
}

const DialogEntry* dialogEntry(DialogID id) {
  for (const auto& e : dialogTable()) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

std::vector<DialogID> stackDialogs(const App& app, const std::vector<DialogID>& previous) {
  auto isOpen = [&app](const DialogEntry* e) { return e && e->isOpen(app); };
  std::vector<DialogID> out;
  // Two passes: ordinary dialogs, then the prompts above them all.
  for (bool prompts : {false, true}) {
    for (DialogID id : previous) {
      const DialogEntry* e = dialogEntry(id);
      if (isOpen(e) && e->prompt == prompts && std::find(out.begin(), out.end(), id) == out.end()) {
        out.push_back(id);
      }
    }
    for (const auto& e : dialogTable()) {
      if (e.prompt == prompts && e.isOpen(app) &&
          std::find(out.begin(), out.end(), e.id) == out.end()) {
        out.push_back(e.id);
      }
    }
  }
  return out;
}

bool closeTopDialog(App& app, const std::vector<DialogID>& order) {
  if (order.empty()) return false;
  const DialogEntry* e = dialogEntry(order.back());
  if (!e) return false;
  e->close(app);
  app.refresh();
  return true;
}

}  // namespace larkspire::views
