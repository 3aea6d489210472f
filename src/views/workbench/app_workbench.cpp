// The workbench's operations that the framework calls. Each body is the least
// that keeps the caller's step meaningful; the workbench screens fill them in.

#include <algorithm>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {



bool WorkbenchPart::repoChanged(std::string_view id) {
  if (!app().gitRepo || app().gitRepo->ID != id || app().gitOpening) return false;
  refreshGit();
  return true;
}

// A tab's data loads for the shown repository only, and not while one opens.
bool WorkbenchPart::repoReady() const {
  return app().gitRepo && !app().gitOpening;
}

void WorkbenchPart::reloadFilesRoot() {  // the files tab fills it in
  if (repoReady()) app().seam("reloadFilesRoot");
}
void WorkbenchPart::reloadHistory() {  // the history tab fills it in
  if (repoReady()) app().seam("reloadHistory");
}
void WorkbenchPart::reloadBranches() {  // the branches tab fills it in
  if (repoReady()) app().seam("reloadBranches");
}
void WorkbenchPart::reloadStashes() {  // the stashes tab fills it in
  if (repoReady()) app().seam("reloadStashes");
}
void WorkbenchPart::runPush() {
  runPush(model::SyncRequest{});
}
void WorkbenchPart::maybeAutoFetch() {}      // the synchronisation screen fills it in
void WorkbenchPart::armAutoFetchWake() {     // the synchronisation screen fills it in
  if (gitAutoFetchMinutes > 0 && app().gitRepo && !app().autoFetchWakeArmed) app().seam("armAutoFetchWake");
}

void WorkbenchPart::syncPull() {}  // the synchronisation screen fills it in

// The synchronisation screen adds its own checks before the confirmation.
void WorkbenchPart::requestForcePush() {
  if (app().RepoRoot().empty()) return;
  app().requestConfirm("force-push");
}

void WorkbenchPart::syncFetchRemote(std::string_view /*remote*/) {}  // the synchronisation screen fills it in
void WorkbenchPart::loadOutput() {}                       // the Git output dialog fills it in

// Commands the window chrome calls.
void WorkbenchPart::switchBranch(std::string /*name*/) {}  // the branches tab fills it in
void WorkbenchPart::createBranch() {}                    // the create-branch dialog fills it in
void WorkbenchPart::openPullFrom() {}                    // the synchronisation screen fills it in
void WorkbenchPart::openPushAs() {}                      // the synchronisation screen fills it in

// Confirmed operations; each screen named fills its own in.
using Paths = std::vector<std::string>;
void WorkbenchPart::discardFiles(Paths /*paths*/) {}            // the discard screen
void WorkbenchPart::discardUnstagedChanges(Paths /*paths*/) {}  // the discard screen
void WorkbenchPart::runCleanUntracked() {}                      // the discard screen
void WorkbenchPart::deleteFiles(Paths /*paths*/) {}             // the file browser
void WorkbenchPart::undoLastCommit() {}                         // the history tab
void WorkbenchPart::runPush(const model::SyncRequest& /*request*/) {  // the synchronisation screen
  if (repoReady()) app().seam("runPush");
}
void WorkbenchPart::checkoutDetached(std::string /*hash*/) {}   // the history tab
void WorkbenchPart::runStartBisect(std::string /*hash*/) {}     // the bisect screen
void WorkbenchPart::runInteractiveRebase() {}                   // the rebase screen
void WorkbenchPart::squashCommits(Paths /*hashes*/) {}          // the history tab
void WorkbenchPart::resetSoftTo(std::string /*hash*/) {}        // the reflog screen
void WorkbenchPart::resetMixedTo(std::string /*hash*/) {}       // the history tab
void WorkbenchPart::resetHardTo(std::string /*hash*/) {}        // the history tab
void WorkbenchPart::deleteBranch(std::string /*name*/) {}       // the branches tab
void WorkbenchPart::deleteBranches(Paths /*names*/) {}          // the branches tab
void WorkbenchPart::deleteMergedBranches() {}                   // the branches tab
void WorkbenchPart::deleteRemoteBranch(std::string /*remote*/, std::string /*branch*/) {}  // the branches tab
void WorkbenchPart::deleteRemoteBranches(Paths /*refs*/) {}     // the branches tab
void WorkbenchPart::deleteBranchAndRemote(std::string /*branch*/, std::string /*remote*/,
                                std::string /*remoteBranch*/) {}  // the branches tab
void WorkbenchPart::pruneRemoteNamed(std::string /*remote*/) {}  // the repository doctor
void WorkbenchPart::dropStash(std::string /*ref*/) {}            // the stashes tab
void WorkbenchPart::dropStashes(Paths /*refs*/) {}               // the stashes tab
void WorkbenchPart::createStashBranch() {}                       // the stashes tab
void WorkbenchPart::runStashSelection() {}                       // the partial stash
void WorkbenchPart::restoreStashFile() {}                        // the stashes tab
void WorkbenchPart::restoreStashFiles(std::string /*ref*/, Paths /*paths*/) {}  // the stashes tab
void WorkbenchPart::runRestoreStashHunks() {}                    // the stashes tab
void WorkbenchPart::restoreCommitFile() {}                       // the commit detail
void WorkbenchPart::purgeSnapshots() {}                          // the recovery screen
void WorkbenchPart::forgetRerere(std::string /*path*/) {}        // the conflicts screen
void WorkbenchPart::deleteTag(std::string /*name*/) {}           // the tags screen
void WorkbenchPart::deleteTags(Paths /*names*/) {}               // the tags screen
void WorkbenchPart::deleteRemoteTag(std::string /*remote*/, std::string /*tag*/) {}  // the tags screen
void WorkbenchPart::deleteRemote(std::string /*name*/) {}        // the remotes screen
void WorkbenchPart::removeWorktree(std::string /*path*/) {}      // the worktrees screen
void WorkbenchPart::removeWorktrees(Paths /*paths*/) {}          // the worktrees screen
void WorkbenchPart::removeSubmodule() {}                         // the submodules screen
void WorkbenchPart::unlockLFSLock(model::LFSLock /*lock*/, bool /*force*/) {}  // the LFS screen
void WorkbenchPart::runRepoGC() {}                               // the maintenance screen
void WorkbenchPart::runSparseDisable() {}                        // the sparse-checkout screen
void WorkbenchPart::runApplyMailbox() {}                         // the patch exchange screen
void WorkbenchPart::runApplyClipboardPatch() {}                  // the patch exchange screen
void WorkbenchPart::restoreSnapshot() {}                         // the recovery screen
void WorkbenchPart::deleteSnapshot() {}                          // the recovery screen
void WorkbenchPart::clearGitLocks() {}                           // the recovery screen
void WorkbenchPart::retryBatchFailed() {}                        // the recovery screen
void WorkbenchPart::abortOperation() {}                          // the operation banner
void WorkbenchPart::discardSelectedChanges() {}                  // the discard screen
void WorkbenchPart::requestDiscard(const std::string& /*path*/) {}  // the discard screen
void WorkbenchPart::requestDiscardUnstaged() {}                  // the discard screen
void WorkbenchPart::createStashPath(const std::string& /*path*/) {}  // the stashes tab
void WorkbenchPart::showFileHistory(const std::string& /*path*/) {}  // the history tab
void WorkbenchPart::openConflictBlocks(const std::string& /*path*/) {}  // the conflicts screen
void WorkbenchPart::openThreeWay(const std::string& /*path*/) {}        // the conflicts screen
void WorkbenchPart::resolveConflictPath(const std::string& /*path*/, const std::string& /*side*/) {}
void WorkbenchPart::openBlameRev(const std::string& /*path*/, const std::string& /*rev*/) {}  // blame
void WorkbenchPart::openWorktrees() {}                           // the worktrees screen
void WorkbenchPart::openRewrites() {}                            // the rewrite journal
void WorkbenchPart::openBranchReview() {}                        // the AI branch review
void WorkbenchPart::openRerere() {}                              // the conflicts screen
void WorkbenchPart::selectAdjacentConflict(int /*step*/) {}      // the conflicts screen
void WorkbenchPart::saveWorktreeDiff() {}                        // the patch exchange screen
void WorkbenchPart::stashSelectedHunks() {}                      // the partial stash
void WorkbenchPart::aiExplain() {}                               // the AI assistant
void WorkbenchPart::requestAICommit() {}                         // the AI assistant
void WorkbenchPart::runSparseApply() {}                          // the sparse-checkout screen

// The recovery screen lists each lock's path and age.
std::string lockNote(const std::vector<model::GitLock>& /*locks*/) { return {}; }
// The recovery screen adds the readable form of the messages some kinds keep.
std::string recoverySnapshotLabel(const model::Snapshot& snapshot) { return snapshot.Path; }

std::string WorkbenchPart::operationLabel() const {
  const std::string kind = app().gitStatus ? app().gitStatus->Operation.Kind : std::string();
  if (kind == "am") return locales::WorkbenchOperationAm();
  if (kind == "merge") return locales::WorkbenchOperationMerge();
  if (kind == "bisect") return locales::WorkbenchOperationBisect();
  if (kind == "rebase") return locales::WorkbenchOperationRebase();
  if (kind == "revert") return locales::WorkbenchOperationRevert();
  if (kind == "cherry-pick") return locales::WorkbenchOperationCherryPick();
  return {};
}

std::vector<std::string> splitSparsePatterns(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    size_t end = std::min(text.find('\n'), text.size());
    std::string pattern(base::TrimSpace(text.substr(0, end)));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (pattern.empty() || std::find(out.begin(), out.end(), pattern) != out.end()) continue;
    out.push_back(std::move(pattern));
  }
  return out;
}

std::string WorkbenchPart::branchLabel() const { return branchPillLabel(app()); }

}  // namespace larkspire::views
