// The workbench's operations that the framework calls. Each body is the least
// that keeps the caller's step meaningful; the workbench screens fill them in.

#include <algorithm>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {



bool App::repoChanged(std::string_view id) {
  if (!gitRepo || gitRepo->ID != id || gitOpening) return false;
  refreshGit();
  return true;
}

// A tab's data loads for the shown repository only, and not while one opens.
bool App::repoReady() const {
  return gitRepo && !gitOpening;
}

void App::reloadFilesRoot() {  // the files tab fills it in
  if (repoReady()) seam("reloadFilesRoot");
}
void App::reloadHistory() {  // the history tab fills it in
  if (repoReady()) seam("reloadHistory");
}
void App::reloadBranches() {  // the branches tab fills it in
  if (repoReady()) seam("reloadBranches");
}
void App::reloadStashes() {  // the stashes tab fills it in
  if (repoReady()) seam("reloadStashes");
}
void App::runPush() {
  runPush(model::SyncRequest{});
}
void App::maybeAutoFetch() {}      // the synchronisation screen fills it in
void App::armAutoFetchWake() {     // the synchronisation screen fills it in
  if (gitAutoFetchMinutes > 0 && gitRepo && !autoFetchWakeArmed) seam("armAutoFetchWake");
}

void App::syncPull() {}  // the synchronisation screen fills it in

// The synchronisation screen adds its own checks before the confirmation.
void App::requestForcePush() {
  if (RepoRoot().empty()) return;
  requestConfirm("force-push");
}

void App::syncFetchRemote(std::string_view /*remote*/) {}  // the synchronisation screen fills it in
void App::loadOutput() {}                       // the Git output dialog fills it in

// Commands the window chrome calls.
void App::switchBranch(std::string /*name*/) {}  // the branches tab fills it in
void App::createBranch() {}                    // the create-branch dialog fills it in
void App::openPullFrom() {}                    // the synchronisation screen fills it in
void App::openPushAs() {}                      // the synchronisation screen fills it in

// Confirmed operations; each screen named fills its own in.
using Paths = std::vector<std::string>;
void App::discardFiles(Paths /*paths*/) {}            // the discard screen
void App::discardUnstagedChanges(Paths /*paths*/) {}  // the discard screen
void App::runCleanUntracked() {}                      // the discard screen
void App::deleteFiles(Paths /*paths*/) {}             // the file browser
void App::undoLastCommit() {}                         // the history tab
void App::runPush(const model::SyncRequest& /*request*/) {  // the synchronisation screen
  if (repoReady()) seam("runPush");
}
void App::checkoutDetached(std::string /*hash*/) {}   // the history tab
void App::runStartBisect(std::string /*hash*/) {}     // the bisect screen
void App::runInteractiveRebase() {}                   // the rebase screen
void App::squashCommits(Paths /*hashes*/) {}          // the history tab
void App::resetSoftTo(std::string /*hash*/) {}        // the reflog screen
void App::resetMixedTo(std::string /*hash*/) {}       // the history tab
void App::resetHardTo(std::string /*hash*/) {}        // the history tab
void App::deleteBranch(std::string /*name*/) {}       // the branches tab
void App::deleteBranches(Paths /*names*/) {}          // the branches tab
void App::deleteMergedBranches() {}                   // the branches tab
void App::deleteRemoteBranch(std::string /*remote*/, std::string /*branch*/) {}  // the branches tab
void App::deleteRemoteBranches(Paths /*refs*/) {}     // the branches tab
void App::deleteBranchAndRemote(std::string /*branch*/, std::string /*remote*/,
                                std::string /*remoteBranch*/) {}  // the branches tab
void App::pruneRemoteNamed(std::string /*remote*/) {}  // the repository doctor
void App::dropStash(std::string /*ref*/) {}            // the stashes tab
void App::dropStashes(Paths /*refs*/) {}               // the stashes tab
void App::createStashBranch() {}                       // the stashes tab
void App::runStashSelection() {}                       // the partial stash
void App::restoreStashFile() {}                        // the stashes tab
void App::restoreStashFiles(std::string /*ref*/, Paths /*paths*/) {}  // the stashes tab
void App::runRestoreStashHunks() {}                    // the stashes tab
void App::restoreCommitFile() {}                       // the commit detail
void App::purgeSnapshots() {}                          // the recovery screen
void App::forgetRerere(std::string /*path*/) {}        // the conflicts screen
void App::deleteTag(std::string /*name*/) {}           // the tags screen
void App::deleteTags(Paths /*names*/) {}               // the tags screen
void App::deleteRemoteTag(std::string /*remote*/, std::string /*tag*/) {}  // the tags screen
void App::deleteRemote(std::string /*name*/) {}        // the remotes screen
void App::removeWorktree(std::string /*path*/) {}      // the worktrees screen
void App::removeWorktrees(Paths /*paths*/) {}          // the worktrees screen
void App::removeSubmodule() {}                         // the submodules screen
void App::unlockLFSLock(model::LFSLock /*lock*/, bool /*force*/) {}  // the LFS screen
void App::runRepoGC() {}                               // the maintenance screen
void App::runSparseDisable() {}                        // the sparse-checkout screen
void App::runApplyMailbox() {}                         // the patch exchange screen
void App::runApplyClipboardPatch() {}                  // the patch exchange screen
void App::restoreSnapshot() {}                         // the recovery screen
void App::deleteSnapshot() {}                          // the recovery screen
void App::clearGitLocks() {}                           // the recovery screen
void App::retryBatchFailed() {}                        // the recovery screen
void App::abortOperation() {}                          // the operation banner
void App::discardSelectedChanges() {}                  // the discard screen
void App::requestDiscard(const std::string& /*path*/) {}  // the discard screen
void App::requestDiscardUnstaged() {}                  // the discard screen
void App::createStashPath(const std::string& /*path*/) {}  // the stashes tab
void App::showFileHistory(const std::string& /*path*/) {}  // the history tab
void App::openConflictBlocks(const std::string& /*path*/) {}  // the conflicts screen
void App::openThreeWay(const std::string& /*path*/) {}        // the conflicts screen
void App::resolveConflictPath(const std::string& /*path*/, const std::string& /*side*/) {}
void App::openBlameRev(const std::string& /*path*/, const std::string& /*rev*/) {}  // blame
void App::openWorktrees() {}                           // the worktrees screen
void App::openRewrites() {}                            // the rewrite journal
void App::openBranchReview() {}                        // the AI branch review
void App::openRerere() {}                              // the conflicts screen
void App::selectAdjacentConflict(int /*step*/) {}      // the conflicts screen
void App::saveWorktreeDiff() {}                        // the patch exchange screen
void App::stashSelectedHunks() {}                      // the partial stash
void App::aiExplain() {}                               // the AI assistant
void App::requestAICommit() {}                         // the AI assistant
void App::runSparseApply() {}                          // the sparse-checkout screen

// The recovery screen lists each lock's path and age.
std::string lockNote(const std::vector<model::GitLock>& /*locks*/) { return {}; }
// The recovery screen adds the readable form of the messages some kinds keep.
std::string recoverySnapshotLabel(const model::Snapshot& snapshot) { return snapshot.Path; }

std::string App::operationLabel() const {
  const std::string kind = gitStatus ? gitStatus->Operation.Kind : std::string();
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

std::string App::branchLabel() const { return branchPillLabel(*this); }

}  // namespace larkspire::views
