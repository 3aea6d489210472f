// The confirmation table: one row per kind with its badge, tone and texts;
// the operations the features registered; and the dialog's close, accept and
// clean-up steps.

#include <algorithm>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/framework/confirm.h"
#include "views/framework/format.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using Text = std::string (*)(const App&);

struct Row {
  std::string_view kind;
  ConfirmIcon icon;
  bool destructive;
  Text title;
  Text message;  // null: none
  Text note;     // null: none
  Text action;
};

std::string count(uint64_t n) {
  return std::to_string(n);
}

std::string trimmed(std::string_view s) {
  return std::string(base::TrimSpace(s));
}

std::string upstreamOf(const App& a) {
  return a.gitStatus ? trimmed(a.gitStatus->Upstream) : "";
}

// The last element of a path, as a file name.
std::string baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos || path.size() == 1 ? path
                                                                         : path.substr(slash + 1));
}

// A hash or revision as the confirmation shows it: blanks trimmed, at most
// 12 bytes.
std::string shortRev(std::string_view rev) {
  std::string_view t = base::TrimSpace(rev);
  return std::string(t.substr(0, std::min<size_t>(t.size(), 12)));
}

// A force push's backup of a remote tip; a deleted branch's pin is worded as
// a branch.
bool isRefSnapshot(const App& a) {
  const auto s = a.selectedSnapshot();
  return s && s->Kind == "ref" && !recoveryIsBranchSnapshot(*s);
}

bool isBranchSnapshot(const App& a) {
  const auto s = a.selectedSnapshot();
  return s && recoveryIsBranchSnapshot(*s);
}

std::string snapshotLabel(const App& a) {
  const auto s = a.selectedSnapshot();
  return s ? recoverySnapshotLabel(*s) : std::string();
}

constexpr auto I = [](auto f) { return +f; };  // lambda to function pointer

const std::vector<Row>& rows() {
  using C = ConfirmIcon;
  static const std::vector<Row> table = {
      {"run-gc", C::Refresh, false, I([](const App&) { return L::WorkbenchMaintenanceGCTitle(); }),
       I([](const App&) { return L::WorkbenchMaintenanceGCMessage(); }),
       I([](const App&) { return L::WorkbenchMaintenanceNote(); }),
       I([](const App&) { return L::WorkbenchMaintenanceRunGC(); })},
      {"discard", C::Trash, true, I([](const App&) { return L::WorkbenchDiscardTitle(); }),
       I([](const App& a) {
         if (a.confirmDiscardPaths.size() < 2) return L::WorkbenchDiscardMessage(a.confirmDiscard);
         return L::WorkbenchDiscardManyMessage(static_cast<int64_t>(a.confirmDiscardPaths.size()));
       }),
       I([](const App&) { return L::ModalSnapshotNote(); }),
       I([](const App&) { return L::WorkbenchDiscard(); })},
      {"ai-commit", C::Sparkle, false, I([](const App&) { return L::WorkbenchAIPreviewTitle(); }),
       I([](const App& a) {
         if (!a.aiScopeReady) return L::WorkbenchAIScopeMeasuring();
         return L::WorkbenchAIPreviewMessage(a.aiScope.Files, formatBytes(a.aiScope.Bytes));
       }),
       I([](const App& a) { return a.aiScopeReady ? aiScopeNote(a.aiScope) : std::string(); }),
       I([](const App&) { return L::WorkbenchAIGenerate(); })},
      {"force-push", C::Warning, true, I([](const App&) { return L::WorkbenchForcePushTitle(); }),
       I([](const App& a) { return L::WorkbenchForcePushMessage(a.branchLabel()); }), nullptr,
       I([](const App&) { return L::WorkbenchForcePushAction(); })},
      {"lfs-unlock", C::Warning, false, I([](const App&) { return L::WorkbenchLFSUnlockTitle(); }),
       I([](const App& a) { return L::WorkbenchLFSUnlockMessage(a.confirmLFSLock.Path); }), nullptr,
       I([](const App&) { return L::WorkbenchLFSUnlock(); })},
      {"skip-hooks", C::Warning, true, I([](const App&) { return L::WorkbenchHookSkipTitle(); }),
       I([](const App&) { return L::WorkbenchHookSkipMessage(); }), nullptr,
       I([](const App&) { return L::WorkbenchHookSkipConfirm(); })},
      {"commit-lfs", C::Warning, true, I([](const App&) { return L::WorkbenchCommitLFSTitle(); }),
       I([](const App&) { return L::WorkbenchCommitLFSMessage(); }), nullptr,
       I([](const App&) { return L::WorkbenchCommit(); })},
      {"delete-tag", C::Trash, true, I([](const App&) { return L::WorkbenchDeleteTagTitle(); }),
       I([](const App& a) { return L::WorkbenchDeleteTagMessage(a.confirmTag); }), nullptr,
       I([](const App&) { return L::WorkbenchDeleteTag(); })},
      {"drop-stash", C::Trash, true, I([](const App&) { return L::WorkbenchDropStashTitle(); }),
       I([](const App& a) { return L::WorkbenchDropStashMessage(a.confirmStash); }),
       I([](const App&) { return L::ModalSnapshotNote(); }),
       I([](const App&) { return L::WorkbenchDrop(); })},
      {"clear-notes", C::Trash, true, I([](const App&) { return L::SettingsClearNotesTitle(); }),
       I([](const App&) { return L::SettingsClearNotesMessage(); }), nullptr,
       I([](const App&) { return L::ActionDelete(); })},
      {"delete-tags", C::Trash, true, I([](const App&) { return L::WorkbenchDeleteTagsTitle(); }),
       I([](const App& a) {
         return L::WorkbenchDeleteTagsMessage(count(a.confirmDiscardPaths.size()));
       }),
       I([](const App&) { return L::WorkbenchDeleteTagsNote(); }),
       I([](const App&) { return L::WorkbenchDeleteTagsAction(); })},
      {"undo-commit", C::Undo, true, I([](const App&) { return L::WorkbenchUndoCommitTitle(); }),
       I([](const App& a) {
         if (!a.confirmCommitSubject.empty()) {
           return L::WorkbenchUndoCommitMessageSubject(a.confirmResetHash, a.confirmCommitSubject,
                                                       a.branchLabel());
         }
         return L::WorkbenchUndoCommitMessage(a.confirmResetHash, a.branchLabel());
       }),
       I([](const App& a) {
         // A commit that is already on the upstream needs a force push after.
         std::string upstream = upstreamOf(a);
         if (!upstream.empty() && a.gitStatus->Ahead == 0) {
           return L::WorkbenchUndoCommitPushedNote(upstream);
         }
         return L::WorkbenchUndoCommitNote();
       }),
       I([](const App&) { return L::WorkbenchUndoCommitConfirm(); })},
      {"start-bisect", C::Branch, false,
       I([](const App&) { return L::WorkbenchStartBisectTitle(); }),
       I([](const App& a) { return L::WorkbenchStartBisectMessage(a.confirmResetHash); }),
       I([](const App&) { return L::WorkbenchStartBisectNote(); }),
       I([](const App&) { return L::WorkbenchStartBisect(); })},
      {"stash-branch", C::Branch, false,
       I([](const App&) { return L::WorkbenchStashBranchTitle(); }), I([](const App& a) {
         return L::WorkbenchStashBranchMessage(a.stashBranchName,
                                               a.selectedStash ? a.selectedStash->Ref : "");
       }),
       I([](const App&) { return L::WorkbenchStashBranchNote(); }),
       I([](const App&) { return L::WorkbenchStashBranchAction(); })},
      {"delete-files", C::Trash, true, I([](const App&) { return L::WorkbenchFilesDeleteTitle(); }),
       I([](const App& a) { return L::WorkbenchFilesDeleteMessage(a.confirmDiscard); }),
       I([](const App&) { return L::WorkbenchFilesDeleteNote(); }),
       I([](const App&) { return L::WorkbenchFilesDelete(); })},
      {"drop-stashes", C::Trash, true, I([](const App&) { return L::WorkbenchDropStashesTitle(); }),
       I([](const App& a) {
         return L::WorkbenchDropStashesMessage(count(a.confirmDiscardPaths.size()));
       }),
       I([](const App&) { return L::ModalSnapshotNote(); }),
       I([](const App&) { return L::WorkbenchDropStashesAction(); })},
      {"push-upstream", C::Cloud, false,
       I([](const App&) { return L::WorkbenchSetUpstreamTitle(); }),
       I([](const App& a) { return L::WorkbenchSetUpstreamMessage(a.branchLabel()); }), nullptr,
       I([](const App&) { return L::WorkbenchSetUpstreamAction(); })},
      {"push-tracked", C::Cloud, false,
       I([](const App& a) { return L::WorkbenchPushTrackedTitle(a.trackedUpstream()); }),
       I([](const App& a) {
         return L::WorkbenchPushTrackedMessage(a.branchLabel(), a.trackedUpstream());
       }),
       nullptr, I([](const App&) { return L::WorkbenchPush(); })},
      {"rerere-forget", C::Warning, true,
       I([](const App&) { return L::WorkbenchRerereForgetTitle(); }),
       I([](const App& a) { return L::WorkbenchRerereForgetMessage(a.confirmRererePath); }),
       nullptr, I([](const App&) { return L::WorkbenchRerereForgetAction(); })},
      {"apply-mailbox", C::Warning, true,
       I([](const App&) { return L::WorkbenchApplyMailboxTitle(); }), I([](const App& a) {
         return L::WorkbenchApplyMailboxMessage(baseName(a.pendingMailboxPath));
       }),
       I([](const App&) { return L::WorkbenchApplyMailboxNote(); }),
       I([](const App&) { return L::WorkbenchApplyMailbox(); })},
      {"delete-branch", C::Trash, true,
       I([](const App&) { return L::WorkbenchDeleteBranchTitle(); }),
       I([](const App& a) { return L::WorkbenchDeleteBranchMessage(a.confirmBranch); }),
       I([](const App&) { return L::ModalBranchNote(); }),
       I([](const App&) { return L::ActionDelete(); })},
      {"delete-remote", C::Trash, true,
       I([](const App&) { return L::WorkbenchDeleteRemoteTitle(); }),
       I([](const App& a) { return L::WorkbenchDeleteRemoteMessage(a.confirmRemote); }),
       I([](const App& a) {
         // Only a branch tracking this very remote ("origin/", not "origin2/").
         std::string upstream = upstreamOf(a);
         if (!a.confirmRemote.empty() && upstream.starts_with(a.confirmRemote + "/")) {
           return L::WorkbenchDeleteRemoteUpstreamNote(upstream);
         }
         return std::string();
       }),
       I([](const App&) { return L::WorkbenchDeleteRemote(); })},
      {"disable-sparse", C::Warning, true,
       I([](const App&) { return L::WorkbenchSparseDisableTitle(); }),
       I([](const App&) { return L::WorkbenchSparseDisableMessage(); }),
       I([](const App&) { return L::WorkbenchSparseWarning(); }),
       I([](const App&) { return L::WorkbenchSparseDisableConfirm(); })},
      {"reset-settings", C::Warning, true, I([](const App&) { return L::SettingsResetTitle(); }),
       I([](const App&) { return L::SettingsResetMessage(); }), nullptr,
       I([](const App&) { return L::ActionReset(); })},
      {"squash-commits", C::Warning, true,
       I([](const App&) { return L::WorkbenchSquashCommitsTitle(); }), I([](const App& a) {
         return L::WorkbenchSquashCommitsMessage(count(a.confirmDiscardPaths.size()));
       }),
       I([](const App&) { return L::WorkbenchSquashCommitsNote(); }),
       I([](const App&) { return L::WorkbenchSquashCommitsAction(); })},
      {"purge-snapshots", C::Trash, true,
       I([](const App&) { return L::WorkbenchRecoveryPurgeTitle(); }),
       I([](const App&) { return L::WorkbenchRecoveryPurgeMessage(); }), nullptr,
       I([](const App&) { return L::WorkbenchRecoveryPurge(); })},
      {"remove-worktree", C::Trash, true,
       I([](const App&) { return L::WorkbenchWorktreeRemoveTitle(); }),
       I([](const App& a) { return L::WorkbenchWorktreeRemoveMessage(a.confirmWorktree); }),
       nullptr, I([](const App&) { return L::WorkbenchWorktreeRemove(); })},
      {"stash-selection", C::Branch, false,
       I([](const App&) { return L::WorkbenchStashSelectionTitle(); }), I([](const App& a) {
         return L::WorkbenchStashSelectionMessage(count(a.confirmStashHunks),
                                                  count(a.confirmStashFiles)) +
                "\n" + L::WorkbenchStashSelectionMessageLine(a.confirmStashMessage);
       }),
       I([](const App&) { return L::WorkbenchStashSelectionNote(); }),
       I([](const App&) { return L::WorkbenchStashSelectionAction(); })},
      {"delete-branches", C::Trash, true,
       I([](const App&) { return L::WorkbenchDeleteBranchesTitle(); }), I([](const App& a) {
         return L::WorkbenchDeleteBranchesMessage(count(a.confirmDiscardPaths.size()));
       }),
       I([](const App&) { return L::WorkbenchDeleteBranchesNote(); }),
       I([](const App&) { return L::WorkbenchDeleteBranchesAction(); })},
      {"clean-untracked", C::Trash, true,
       I([](const App&) { return L::WorkbenchCleanUntrackedTitle(); }),
       I([](const App&) { return L::WorkbenchCleanUntrackedMessage(); }),
       I([](const App&) { return L::ModalSnapshotNote(); }),
       I([](const App&) { return L::WorkbenchCleanUntracked(); })},
      {"checkout-detach", C::Branch, true,
       I([](const App&) { return L::WorkbenchCheckoutDetachTitle(); }),
       I([](const App& a) { return L::WorkbenchCheckoutDetachMessage(a.confirmResetHash); }),
       I([](const App&) { return L::WorkbenchCheckoutDetachNote(); }),
       I([](const App&) { return L::WorkbenchCheckoutDetachConfirm(); })},
      {"remove-submodule", C::Trash, true,
       I([](const App&) { return L::WorkbenchRemoveSubmoduleTitle(); }),
       I([](const App& a) { return L::WorkbenchRemoveSubmoduleMessage(a.confirmSubmodulePath); }),
       I([](const App&) { return L::WorkbenchRemoveSubmoduleNote(); }),
       I([](const App&) { return L::WorkbenchRemove(); })},
      {"remove-worktrees", C::Trash, true,
       I([](const App&) { return L::WorkbenchRemoveWorktreesTitle(); }), I([](const App& a) {
         return L::WorkbenchRemoveWorktreesMessage(count(a.confirmDiscardPaths.size()));
       }),
       I([](const App&) { return L::WorkbenchRemoveWorktreesNote(); }),
       I([](const App&) { return L::WorkbenchWorktreeRemove(); })},
      {"discard-unstaged", C::Warning, true,
       I([](const App&) { return L::WorkbenchDiscardUnstagedTitle(); }), I([](const App& a) {
         return L::WorkbenchDiscardUnstagedMessage(count(a.confirmDiscardPaths.size()));
       }),
       I([](const App& a) {
         std::string note = L::ModalSnapshotNote();
         if (a.confirmConflicts >= 1) {
           note += ' ';
           note += L::WorkbenchDiscardUnstagedConflicts(count(a.confirmConflicts));
         }
         return note;
       }),
       I([](const App&) { return L::WorkbenchDiscardUnstagedAction(); })},
      {"lfs-unlock-force", C::Warning, true,
       I([](const App&) { return L::WorkbenchLFSForceUnlockTitle(); }), I([](const App& a) {
         std::string owner = trimmed(a.confirmLFSLock.Owner);
         if (owner.empty()) return L::WorkbenchLFSForceUnlockUnknownOwner(a.confirmLFSLock.Path);
         return L::WorkbenchLFSForceUnlockMessage(a.confirmLFSLock.Path, owner);
       }),
       I([](const App& a) { return a.confirmLFSLock.Path; }),
       I([](const App&) { return L::WorkbenchLFSForceUnlock(); })},
      {"reflog-soft-reset", C::Undo, true,
       I([](const App&) { return L::WorkbenchReflogResetTitle(); }),
       I([](const App& a) { return L::WorkbenchReflogResetMessage(a.confirmResetHash); }),
       I([](const App&) { return L::WorkbenchReflogResetNote(); }),
       I([](const App&) { return L::WorkbenchReflogResetConfirm(); })},
      {"ai-explain-secret", C::Warning, true,
       I([](const App&) { return L::WorkbenchAISecretTitle(); }),
       I([](const App& a) { return L::WorkbenchAISecretMessage(a.gitSelectedPath); }), nullptr,
       I([](const App&) { return L::WorkbenchAISecretSend(); })},
      {"delete-ai-profile", C::Trash, true,
       I([](const App&) { return L::SettingsAIProfileDeleteTitle(); }),
       I([](const App& a) { return L::SettingsAIProfileDeleteMessage(a.aiProfileName); }), nullptr,
       I([](const App&) { return L::SettingsAIProfileDelete(); })},
      {"delete-remote-tag", C::Trash, true,
       I([](const App&) { return L::WorkbenchDeleteRemoteTagTitle(); }), I([](const App& a) {
         return L::WorkbenchDeleteRemoteTagMessage(a.confirmRemote + "/" + a.confirmTag);
       }),
       I([](const App&) { return L::WorkbenchDeleteRemoteTagNote(); }),
       I([](const App&) { return L::WorkbenchDeleteRemoteTagConfirm(); })},
      {"restore-stash-file", C::Undo, false,
       I([](const App&) { return L::WorkbenchRestoreStashFileTitle(); }), I([](const App& a) {
         return L::WorkbenchRestoreStashFileMessage(a.confirmDiscard, a.confirmStash);
       }),
       I([](const App&) { return L::ModalSnapshotNote(); }),
       I([](const App&) { return L::WorkbenchRestoreStashFile(); })},
      {"history-hard-reset", C::Warning, true,
       I([](const App&) { return L::WorkbenchHardResetTitle(); }),
       I([](const App& a) { return L::WorkbenchHardResetMessage(a.confirmResetHash); }),
       I([](const App&) { return L::WorkbenchHardResetNote(); }),
       I([](const App&) { return L::WorkbenchHardResetConfirm(); })},
      {"interactive-rebase", C::Warning, true,
       I([](const App&) { return L::WorkbenchInteractiveRebaseTitle(); }), I([](const App& a) {
         if (a.rebaseStartRoot) return L::WorkbenchInteractiveRebaseRootMessage();
         return L::WorkbenchInteractiveRebaseMessage(shortRev(a.rebaseStartBase));
       }),
       I([](const App&) { return L::WorkbenchInteractiveRebaseNote(); }),
       I([](const App&) { return L::WorkbenchInteractiveRebaseAction(); })},
      {"history-mixed-reset", C::Undo, true,
       I([](const App&) { return L::WorkbenchMixedResetTitle(); }),
       I([](const App& a) { return L::WorkbenchMixedResetMessage(a.confirmResetHash); }),
       I([](const App&) { return L::WorkbenchMixedResetNote(); }),
       I([](const App&) { return L::WorkbenchMixedResetConfirm(); })},
      {"workspace-bulk-pull", C::Cloud, false,
       I([](const App&) { return L::WorkspaceBulkPullTitle(); }), I([](const App& a) {
         return L::WorkspaceBulkPullMessage(static_cast<int64_t>(a.bulkSyncPending.size()));
       }),
       I([](const App&) { return L::WorkspaceBulkPullNote(); }),
       I([](const App&) { return L::WorkspaceBulkPullAction(); })},
      {"create-pull-request", C::Cloud, false,
       I([](const App&) { return L::WorkbenchCreatePullRequestTitle(); }), I([](const App& a) {
         return L::WorkbenchCreatePullRequestConfirmMessage(a.forgeCreateSource,
                                                            a.forgeCreateTarget);
       }),
       I([](const App&) { return L::WorkbenchCreatePullRequestNote(); }),
       I([](const App&) { return L::WorkbenchCreatePullRequest(); })},
      {"doctor-prune-remote", C::Refresh, false,
       I([](const App&) { return L::WorkbenchDoctorPruneTitle(); }),
       I([](const App& a) { return L::WorkbenchDoctorPruneMessage(a.confirmRemote); }),
       I([](const App&) { return L::WorkbenchDoctorPruneNote(); }),
       I([](const App&) { return L::WorkbenchDoctorPruneAction(); })},
      {"restore-stash-files", C::Undo, false,
       I([](const App&) { return L::WorkbenchRestoreStashFilesTitle(); }), I([](const App& a) {
         return L::WorkbenchRestoreStashFilesMessage(count(a.confirmDiscardPaths.size()),
                                                     a.confirmStash);
       }),
       I([](const App&) { return L::ModalSnapshotNote(); }),
       I([](const App&) { return L::WorkbenchRestoreStashFile(); })},
      {"restore-stash-hunks", C::Undo, false,
       I([](const App& a) { return L::WorkbenchStashHunksTitle(a.confirmStash); }),
       I([](const App& a) {
         return L::WorkbenchStashRestoreHunksMessage(count(a.confirmStashHunks),
                                                     count(a.confirmStashFiles), a.confirmStash);
       }),
       I([](const App&) { return L::ModalSnapshotNote(); }),
       I([](const App&) { return L::WorkbenchStashHunksAction(); })},
      {"restore-commit-file", C::Undo, false,
       I([](const App&) { return L::WorkbenchRestoreCommitFileTitle(); }), I([](const App& a) {
         return L::WorkbenchRestoreCommitFileMessage(a.confirmDiscard, a.confirmStash);
       }),
       I([](const App&) { return L::ModalSnapshotNote(); }),
       I([](const App&) { return L::WorkbenchRestoreCommitFile(); })},
      {"delete-remote-branch", C::Trash, true,
       I([](const App&) { return L::WorkbenchDeleteRemoteBranchTitle(); }), I([](const App& a) {
         return L::WorkbenchDeleteRemoteBranchMessage(a.confirmRemote + "/" + a.confirmBranch);
       }),
       I([](const App&) { return L::WorkbenchDeleteRemoteBranchNote(); }),
       I([](const App&) { return L::WorkbenchDeleteRemoteBranchConfirm(); })},
      {"apply-clipboard-patch", C::Warning, true,
       I([](const App&) { return L::WorkbenchApplyClipboardTitle(); }), I([](const App& a) {
         return L::WorkbenchApplyClipboardMessage(
             formatBytes(static_cast<int64_t>(a.pendingPatchText.size())));
       }),
       I([](const App&) { return L::WorkbenchApplyPatchNote(); }),
       I([](const App&) { return L::WorkbenchApplyPatch(); })},
      {"delete-merged-branches", C::Trash, true,
       I([](const App&) { return L::WorkbenchDeleteMergedTitle(); }),
       I([](const App&) { return L::WorkbenchDeleteMergedMessage(); }),
       I([](const App&) { return L::WorkbenchDeleteMergedNote(); }),
       I([](const App&) { return L::WorkbenchDeleteMerged(); })},
      {"delete-remote-branches", C::Trash, true,
       I([](const App&) { return L::WorkbenchDeleteRemoteBranchesTitle(); }), I([](const App& a) {
         return L::WorkbenchDeleteRemoteBranchesMessage(count(a.confirmDiscardPaths.size()));
       }),
       I([](const App&) { return L::WorkbenchDeleteRemoteBranchesNote(); }),
       I([](const App&) { return L::WorkbenchDeleteBranchesAction(); })},
      {"delete-branch-and-remote", C::Trash, true,
       I([](const App&) { return L::WorkbenchDeleteBranchAndRemoteTitle(); }), I([](const App& a) {
         return L::WorkbenchDeleteBranchAndRemoteMessage(a.confirmBranch,
                                                         a.confirmRemote + "/" + a.confirmTag);
       }),
       I([](const App&) { return L::WorkbenchDeleteBranchAndRemoteNote(); }),
       I([](const App&) { return L::WorkbenchDeleteBranchAndRemoteAction(); })},
      {"abort-operation", C::Warning, true, I([](const App&) { return L::WorkbenchAbortTitle(); }),
       I([](const App& a) { return L::WorkbenchAbortMessage(a.operationLabel()); }),
       I([](const App&) { return L::ModalSnapshotNote(); }),
       I([](const App&) { return L::WorkbenchAbort(); })},
      {"apply-sparse", C::Warning, true,
       I([](const App&) { return L::WorkbenchSparseApplyTitle(); }), I([](const App& a) {
         return L::WorkbenchSparseApplyMessage(count(splitSparsePatterns(a.sparseText).size()));
       }),
       I([](const App&) { return L::WorkbenchSparseWarning(); }),
       I([](const App&) { return L::WorkbenchSparseApply(); })},
      {"clear-git-locks", C::Warning, true, I([](const App&) { return L::WorkbenchLockTitle(); }),
       I([](const App& a) { return L::WorkbenchLockMessage(count(a.gitLocks.size())); }),
       I([](const App& a) { return lockNote(a.gitLocks); }),
       I([](const App&) { return L::WorkbenchLockClear(); })},
      {"retry-batch-locks", C::Warning, true,
       I([](const App&) { return L::WorkbenchBatchRetryTitle(); }), I([](const App& a) {
         std::string failed = count(a.gitBatchOutcome ? a.gitBatchOutcome->Failed.size() : 0);
         if (a.gitLocks.empty()) return L::WorkbenchBatchRetryNoLocks(failed);
         return L::WorkbenchBatchRetryMessage(count(a.gitLocks.size()), failed);
       }),
       I([](const App& a) { return lockNote(a.gitLocks); }),
       I([](const App&) { return L::WorkbenchBatchRetryAction(); })},
      {"restore-snapshot", C::Undo, false, I([](const App& a) {
         return isRefSnapshot(a) ? L::WorkbenchRecoveryRefRestoreTitle()
                                 : L::WorkbenchRecoveryRestoreTitle();
       }),
       I([](const App& a) { return L::WorkbenchRecoveryRestoreMessage(snapshotLabel(a)); }),
       I([](const App& a) {
         if (isBranchSnapshot(a)) return L::WorkbenchRecoveryBranchNote();
         return isRefSnapshot(a) ? L::WorkbenchRecoveryRefRestoreNote()
                                 : L::WorkbenchRecoveryRestoreNote();
       }),
       I([](const App&) { return L::WorkbenchRecoveryRestore(); })},
      {"delete-snapshot", C::Trash, true,
       I([](const App&) { return L::WorkbenchRecoveryDeleteTitle(); }),
       I([](const App& a) { return L::WorkbenchRecoveryDeleteMessage(snapshotLabel(a)); }), nullptr,
       I([](const App&) { return L::WorkbenchRecoveryDelete(); })},
      {"merge-pull-request", C::Cloud, false,
       I([](const App&) { return L::WorkbenchPullRequestMergeConfirmTitle(); }),
       I([](const App& a) {
         return L::WorkbenchPullRequestMergeConfirmMessage(
             a.forgeDetail.Title, count(a.forgeDetailFor), a.forgeDetail.Target);
       }),
       I([](const App&) { return L::WorkbenchPullRequestMergeNote(); }),
       I([](const App&) { return L::WorkbenchPullRequestMergeConfirmAction(); })},
      {"review-pull-request", C::Cloud, false,
       I([](const App&) { return L::WorkbenchPullRequestReviewConfirmTitle(); }),
       I([](const App& a) {
         return L::WorkbenchPullRequestReviewConfirmMessage(
             reviewEventLabel(a.forgeReviewEvent), a.forgeDetail.Title, count(a.forgeDetailFor));
       }),
       I([](const App&) { return L::WorkbenchPullRequestReviewNote(); }),
       I([](const App& a) { return reviewEventLabel(a.forgeReviewEvent); })},
  };
  return table;
}

const Row* rowOf(std::string_view kind) {
  for (const Row& r : rows()) {
    if (r.kind == kind) return &r;
  }
  return nullptr;
}

// A kind runs only once its feature registered the operation; the AI
// preview also waits until the scope is measured.
bool actionEnabled(const App& a) {
  if (!a.confirmActions.has(a.confirmKind)) return false;
  return a.confirmKind != "ai-commit" || a.aiScopeReady;
}

}  // namespace

void ConfirmActions::add(std::string kind, Operation operation) {
  if (!operation) {
    operations_.erase(kind);
    return;
  }
  operations_[std::move(kind)] = std::move(operation);
}

bool ConfirmActions::has(std::string_view kind) const {
  return operations_.find(kind) != operations_.end();
}

bool ConfirmActions::run(std::string_view kind, App& app) const {
  auto it = operations_.find(kind);
  if (it == operations_.end()) return false;
  // A copy: the operation may register another one for its own kind.
  Operation operation = it->second;
  operation(app);
  return true;
}

bool isSettingsConfirmKind(std::string_view kind) {
  return kind == "clear-notes" || kind == "reset-settings";
}

std::vector<std::string_view> confirmKinds() {
  std::vector<std::string_view> out;
  for (const Row& r : rows()) out.push_back(r.kind);
  return out;
}

bool confirmDrawnBy(const App& app, bool settingsWindow) {
  return app.confirmOpen && isSettingsConfirmKind(app.confirmKind) == settingsWindow &&
         rowOf(app.confirmKind);
}

std::optional<ConfirmView> pendingConfirm(const App& app, bool settingsWindow) {
  if (!confirmDrawnBy(app, settingsWindow)) return {};
  const Row* r = rowOf(app.confirmKind);
  ConfirmView v;
  v.icon = r->icon;
  v.destructive = r->destructive;
  v.title = r->title(app);
  if (r->message) v.message = r->message(app);
  if (r->note) v.note = r->note(app);
  v.action = r->action(app);
  v.actionEnabled = actionEnabled(app);
  return v;
}

void FrameworkPart::requestConfirm(std::string_view kind) {
  confirmKind = std::string(kind);
  confirmOpen = true;
  refresh();
}

void FrameworkPart::confirmCancel() {
  confirmOpen = false;
  settleConfirm();
  refresh();
}

void FrameworkPart::confirmAccept() {
  if (!confirmOpen) return;
  const Row* r = rowOf(confirmKind);
  if (!r || !actionEnabled(app())) return;
  // Closed first, so the operation may open the next confirmation; list
  // subjects reach it as copies, so they survive the clean-up below.
  confirmOpen = false;
  confirmActions.run(r->kind, app());
  settleConfirm();
  refresh();
}

void FrameworkPart::settleConfirm() {
  if (confirmOpen) return;
  // The lock, submodule and recorded-resolution subjects stay until the next
  // request overwrites them.
  confirmKind.clear();
  confirmBranch.clear();
  confirmStash.clear();
  confirmStashPath.clear();
  confirmStashOps.clear();
  confirmStashExpected.clear();
  confirmStashMessage.clear();
  confirmStashHunks = 0;
  confirmStashFiles = 0;
  confirmDiscard.clear();
  confirmDiscardPaths.clear();
  confirmWorktree.clear();
  confirmRemote.clear();
  confirmTag.clear();
  confirmResetHash.clear();
  confirmCommitSubject.clear();
  confirmConflicts = 0;
}

}  // namespace larkspire::views
