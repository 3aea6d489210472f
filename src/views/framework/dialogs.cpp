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
      // The change review: its frame only hides it; a running review goes
      // on and its outcome still lands.
      {DialogID::Review, false, [](const App& a) { return a.reviewOpen; },
       [](App& a) { a.dismissReview(); }},
      // The branch review of the shown repository; Escape and the backdrop
      // hide it and leave a running review going (its result still lands).
      {DialogID::BranchReview, false,
       [](const App& a) {
         return a.branchReviewOpen && a.gitRepo && a.gitRepo->ID == a.branchReviewRepoID;
       },
       [](App& a) { a.dismissBranchReview(); }},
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
       [](App& a) { a.closeQuickOpen(); }},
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
      // The AI proposals lie above the conflict view that asked for them; the
      // dialog's own dismissal hides them and leaves a running request going.
      {DialogID::ConflictAI, false, [](const App& a) { return a.conflictAIShown(); },
       [](App& a) { a.dismissConflictAIModal(); }},
      // Dismissing the clone dialog while Git runs only hides it: the clone
      // goes on and still opens its result.
      {DialogID::Clone, false, [](const App& a) { return a.cloneOpen; },
       [](App& a) { a.closeClone(); }},
      {DialogID::NewRepository, false, [](const App& a) { return a.initRepoOpen; },
       [](App& a) { a.closeNewRepository(); }},
      {DialogID::Remotes, false, [](const App& a) { return a.remotesOpen; },
       [](App& a) { a.closeRemotes(); }},
      {DialogID::RemoteRename, false, [](const App& a) { return a.remoteRenameOpen; },
       [](App& a) { a.cancelRemoteRename(); }},
      // The bundle dialogs: closed, the export's scope and branch and the
      // import's prefix stay until the next opening sets them.
      {DialogID::BundleExport, false, [](const App& a) { return a.bundleExportOpen; },
       [](App& a) { a.closeBundleExport(); }},
      {DialogID::BundleImport, false, [](const App& a) { return a.bundleImportOpen; },
       [](App& a) { a.closeBundleImport(); }},
      {DialogID::BundleImportResult, false,
       [](const App& a) { return a.bundleImportResultOpen && a.bundleImportResult; },
       [](App& a) { a.closeBundleImportResult(); }},
      {DialogID::Tags, false, [](const App& a) { return a.tagsOpen; },
       [](App& a) { a.closeTags(); }},
      // The rename dialog does not depend on the Tags dialog being open.
      {DialogID::TagRename, false, [](const App& a) { return a.tagRenameOpen; },
       [](App& a) {
         if (!a.tagRenameBusy) a.closeTagRename();
       }},
      {DialogID::Worktrees, false, [](const App& a) { return a.worktreesOpen; },
       [](App& a) { a.closeWorktrees(); }},
      // The repair dialog, opened from the Worktrees dialog, lies above it.
      {DialogID::WorktreeRepair, false, [](const App& a) { return a.worktreeRepairOpen; },
       [](App& a) { a.closeWorktreeRepair(); }},
      {DialogID::Submodules, false, [](const App& a) { return a.submodulesOpen; },
       [](App& a) { a.closeSubmodules(); }},
      {DialogID::Hooks, false, [](const App& a) { return a.hooksOpen; },
       [](App& a) { a.closeHooks(); }},
      // The editor's frame only hides it: its name and text stay until the
      // next read replaces them.
      {DialogID::HookEditor, false, [](const App& a) { return a.hookEditorOpen; },
       [](App& a) { a.closeHookEditor(); }},
      // The LFS panel's frame hides it without cancelling a locks load.
      {DialogID::LFSPanel, false, [](const App& a) { return a.lfsPanelOpen; },
       [](App& a) { a.lfsPanelOpen = false; }},
      {DialogID::GitConfig, false, [](const App& a) { return a.gitConfigOpen; },
       [](App& a) { a.closeGitConfig(); }},
      {DialogID::Sparse, false, [](const App& a) { return a.sparseOpen; },
       [](App& a) { a.closeSparseCheckout(); }},
      {DialogID::GitOutput, false, [](const App& a) { return a.outputOpen; },
       [](App& a) { a.closeOutput(); }},
      // Repository health: closing keeps a running scan, whose report is
      // stored when it arrives.
      {DialogID::Maintenance, false, [](const App& a) { return a.maintenanceOpen; },
       [](App& a) { a.closeMaintenance(); }},
      // The automated bisect: closing leaves a run going (the operation
      // banner offers its cancel).
      {DialogID::BisectRun, false, [](const App& a) { return a.bisectRunOpen; },
       [](App& a) { a.closeBisectRun(); }},
      // The pull request list; the create dialog opened from it lies above.
      // Dismissing the list keeps its listing and checks for the next look.
      {DialogID::PullRequests, false, [](const App& a) { return a.forgeOpen; },
       [](App& a) { a.forgeOpen = false; }},
      // The detail dialog, opened from a row, lies above the list; its frame
      // only hides it, and the next opening starts it over.
      {DialogID::PullRequestDetail, false, [](const App& a) { return a.forgeDetailOpen; },
       [](App& a) { a.forgeDetailOpen = false; }},
      {DialogID::CreatePullRequest, false, [](const App& a) { return a.forgeCreateOpen; },
       [](App& a) { a.closeCreatePullRequest(); }},
      // The agent's explanation: the frame's ×, Escape and the backdrop hide
      // it and leave a running turn going; its result still lands.
      {DialogID::AIExplain, false, [](const App& a) { return a.aiOpen; },
       [](App& a) { a.dismissAIModal(); }},
      {DialogID::WorkspaceBulkResult, false,
       [](const App& a) { return a.bulkSyncOpen && a.bulkSyncReport.has_value(); },
       [](App& a) { a.closeWorkspaceBulkResult(); }},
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
