#pragma once

// What screens and the automation server ask of one window's repository
// service: opening repositories, status, staging, commits, synchronisation,
// branches, history, stashes, resets, discards and recovery snapshots.
// Every operation that runs Git takes the caller's context first; a
// repository is named by its id, the path it was opened under.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/admin.h"
#include "model/branch.h"
#include "model/commit.h"
#include "model/conflict.h"
#include "model/diff.h"
#include "model/doctor.h"
#include "model/exchange.h"
#include "model/history.h"
#include "model/push_safety.h"
#include "model/remote.h"
#include "model/rewrite.h"
#include "model/repo.h"
#include "model/snapshot.h"
#include "model/staging.h"
#include "model/stash.h"
#include "model/stash_selection.h"
#include "model/status.h"
#include "model/sync.h"
#include "model/tag.h"

namespace larkspire::service {

class GitAPI {
 public:
  // Called with the id of the repository that changed, on the watcher's
  // thread, with no lock of the service held.
  using RepoChangeFunc = std::function<void(const std::string& repoID)>;

  virtual ~GitAPI() = default;

  // ---- Core -------------------------------------------------------------
  virtual base::Result<model::Repo> Open(const base::Context& ctx, std::string_view path) = 0;
  virtual void Activate(std::string_view id) = 0;
  virtual void Close() = 0;
  // Probes candidate (or searches when it is blank) without changing the
  // executable the service uses.
  virtual base::Result<model::GitBinary> DetectBinary(const base::Context& ctx,
                                                      std::string_view candidate) = 0;
  // The last n command records of the repository (all when n <= 0), oldest
  // first.
  virtual base::Result<std::vector<model::CommandRecord>> Output(const base::Context& ctx,
                                                                 std::string_view id,
                                                                 int64_t n) = 0;
  // The callback for changes of the active repository (none to stop).
  virtual void SetOnRepoChange(RepoChangeFunc onChange) = 0;

  // ---- Status, diff and comparison ----------------------------------------
  virtual base::Result<model::Worktree> Status(const base::Context& ctx, std::string_view id) = 0;
  // Fills line counts, binary, LFS and modification times into a copy of
  // changes; on an error the list comes back as it was given.
  virtual model::EnrichedChanges EnrichChangeStats(const base::Context& ctx, std::string_view id,
                                                   const std::vector<model::Change>& changes) = 0;
  virtual base::Result<model::Diff> Diff(const base::Context& ctx,
                                         const model::DiffRequest& req) = 0;
  virtual base::Result<std::string> RefDiff(const base::Context& ctx, std::string_view id,
                                            std::string_view oldRev, std::string_view newRev) = 0;
  virtual base::Result<std::vector<model::CommitCompareFile>> CompareCommits(
      const base::Context& ctx, std::string_view id, std::string_view oldRev,
      std::string_view newRev) = 0;
  virtual base::Result<model::CompareStats> CompareStats(const base::Context& ctx,
                                                         std::string_view id,
                                                         std::string_view oldRev,
                                                         std::string_view newRev) = 0;
  virtual base::Result<model::ImageDiff> ImageDiff(const base::Context& ctx,
                                                   const model::DiffRequest& req) = 0;

  // ---- Staging ------------------------------------------------------------
  // A whole file, one hunk, or chosen lines of a hunk, into or out of the
  // index.
  virtual base::Err Stage(const base::Context& ctx, const model::StageRequest& req) = 0;
  // Several hunk and line picks of one file as one patch.
  virtual base::Err StagePlan(const base::Context& ctx, const model::StagePlanRequest& req) = 0;
  // Whole files with an outcome per path; the error only when the batch
  // could not run.
  virtual model::BatchResult BatchStage(const base::Context& ctx, std::string_view id,
                                        const std::vector<std::string>& paths, bool unstage) = 0;

  // ---- Commit -------------------------------------------------------------
  virtual base::Result<model::Commit> Commit(const base::Context& ctx,
                                             const model::CommitRequest& req) = 0;
  // The full messages of the last count commits, newest first.
  virtual base::Result<std::vector<std::string>> RecentMessages(const base::Context& ctx,
                                                                std::string_view id,
                                                                int64_t count) = 0;
  // The start of the file "commit.template" names; empty when unset.
  virtual base::Result<std::string> CommitTemplate(const base::Context& ctx,
                                                   std::string_view id) = 0;

  // ---- Push preflight scan --------------------------------------------------
  // Scans what the push would publish; a clean report comes approved.
  virtual base::Result<model::PushPlan> PreparePush(const base::Context& ctx,
                                                    std::string_view repoID,
                                                    const model::PushTarget& target) = 0;
  virtual base::Result<model::PushPreflight> PushPreflight(const base::Context& ctx,
                                                           std::string_view repoID,
                                                           std::string_view remote,
                                                           std::string_view branch) = 0;

  // ---- Push approval gate, fetch, pull and push ----------------------------
  // Rescans a reviewed plan and approves it when it is still what the user
  // saw and the confirmation covers its findings.
  virtual base::Result<model::PushApproval> ConfirmPush(const base::Context& ctx,
                                                        const model::PushPlan& plan,
                                                        const model::PushConfirm& confirm) = 0;
  virtual base::Err Fetch(const base::Context& ctx, const model::SyncRequest& req) = 0;
  virtual base::Err FetchTags(const base::Context& ctx, std::string_view id,
                              std::string_view remote) = 0;
  virtual base::Err PruneRemote(const base::Context& ctx, std::string_view id,
                                std::string_view remote) = 0;
  virtual base::Err Pull(const base::Context& ctx, const model::SyncRequest& req) = 0;
  virtual base::Err Push(const base::Context& ctx, const model::SyncRequest& req) = 0;
  virtual base::Err PushBranch(const base::Context& ctx, std::string_view id,
                               std::string_view remote, std::string_view branch,
                               const model::PushApproval& approval) = 0;
  virtual base::Err DeleteRemoteBranch(const base::Context& ctx, std::string_view id,
                                       std::string_view remote, std::string_view branch) = 0;

  // ---- Branches, merges, rebase, cherry-pick and revert ---------------------
  virtual base::Result<std::vector<model::Branch>> Branches(const base::Context& ctx,
                                                            std::string_view id) = 0;
  // The number of commits reachable from revision.
  virtual base::Result<int64_t> BranchCount(const base::Context& ctx, std::string_view id,
                                            std::string_view revision) = 0;
  // Deletes, renames, creates or switches to a branch.
  virtual base::Err Branch(const base::Context& ctx, const model::BranchRequest& req) = 0;
  virtual base::Err Merge(const base::Context& ctx, std::string_view id,
                          std::string_view revision) = 0;
  virtual base::Err MergeInto(const base::Context& ctx, std::string_view id,
                              std::string_view branch, const model::MergeOptions& opts) = 0;
  // What merging branch into the current branch would give; changes nothing.
  virtual base::Result<model::MergePreview> PreviewMerge(const base::Context& ctx,
                                                         std::string_view id,
                                                         std::string_view branch) = 0;
  virtual base::Err Rebase(const base::Context& ctx, std::string_view id,
                           std::string_view upstream) = 0;
  virtual base::Err CherryPick(const base::Context& ctx, std::string_view id,
                               std::string_view commit) = 0;
  virtual base::Err CherryPickMany(const base::Context& ctx, std::string_view id,
                                   const std::vector<std::string>& commits) = 0;
  virtual base::Err Revert(const base::Context& ctx, std::string_view id,
                           std::string_view commit) = 0;
  virtual base::Err RevertMany(const base::Context& ctx, std::string_view id,
                               const std::vector<std::string>& commits) = 0;
  virtual base::Err RevertMerge(const base::Context& ctx, std::string_view id,
                                std::string_view commit, int64_t parent) = 0;

  // ---- History and commit detail -------------------------------------------
  virtual base::Result<model::HistoryPage> History(const base::Context& ctx,
                                                   const model::HistoryRequest& req) = 0;
  virtual base::Result<model::CommitDetail> CommitDetail(const base::Context& ctx,
                                                         std::string_view id,
                                                         std::string_view revision) = 0;
  virtual base::Result<model::CommitDetail> CommitDetailWhitespace(const base::Context& ctx,
                                                                   std::string_view id,
                                                                   std::string_view revision,
                                                                   bool ignoreWhitespace) = 0;
  // The newest entries of HEAD's reflog, newest first.
  virtual base::Result<std::vector<model::ReflogEntry>> Reflog(const base::Context& ctx,
                                                               std::string_view id,
                                                               int64_t count) = 0;
  virtual base::Err CheckoutDetached(const base::Context& ctx, std::string_view id,
                                     std::string_view revision) = 0;
  // Moves the branch back one commit keeping its changes staged.
  virtual base::Err UndoCommit(const base::Context& ctx, std::string_view id) = 0;

  // ---- Stashes --------------------------------------------------------------
  virtual base::Result<std::vector<model::Stash>> Stashes(const base::Context& ctx,
                                                          std::string_view id) = 0;
  virtual base::Result<std::vector<model::CommitFile>> StashFiles(const base::Context& ctx,
                                                                  std::string_view id,
                                                                  std::string_view ref) = 0;
  virtual base::Result<int64_t> StashFileCount(const base::Context& ctx, std::string_view id,
                                               std::string_view ref) = 0;
  virtual base::Err StashBranch(const base::Context& ctx, std::string_view id, std::string_view ref,
                                std::string_view branch) = 0;
  // Creates, drops (after a snapshot), applies or pops an entry.
  virtual base::Err Stash(const base::Context& ctx, const model::StashRequest& req) = 0;

  // ---- Partial stash, restoring from stashes and commits ---------------------
  // Stashes only the chosen files, hunks and lines of the unstaged changes,
  // after a snapshot; a failure puts everything back.
  virtual base::Result<model::StashSelectionResult> StashSelection(
      const base::Context& ctx, std::string_view id, const model::StashSelectionRequest& req) = 0;
  // One path of a stash against its base, with a fingerprint; reads only.
  virtual base::Result<model::Diff> StashDiff(const base::Context& ctx, std::string_view id,
                                              std::string_view ref, std::string_view path) = 0;
  // Chosen files, hunks and lines of a stash into the work tree, after a
  // snapshot; Err set on failure, with what was done.
  virtual model::RestoreStashSelectionResult RestoreStashSelection(
      const base::Context& ctx, std::string_view id, std::string_view ref,
      const model::RestoreStashSelectionRequest& req) = 0;
  // Whole files of a stash into the work tree; one snapshot per file saved.
  virtual base::Result<std::vector<model::Snapshot>> RestoreStashPaths(
      const base::Context& ctx, std::string_view id, std::string_view ref,
      const std::vector<std::string>& paths) = 0;
  // One whole file of a stash or of a commit; the snapshot of the file it
  // replaced (empty when there was none).
  virtual base::Result<model::Snapshot> RestoreStashPath(const base::Context& ctx,
                                                         std::string_view id, std::string_view ref,
                                                         std::string_view path) = 0;
  virtual base::Result<model::Snapshot> RestoreRevisionPath(const base::Context& ctx,
                                                            std::string_view id,
                                                            std::string_view revision,
                                                            std::string_view path) = 0;

  // ---- Cleaning untracked files and deleting merged branches ----------------
  // Removes the untracked files after a snapshot of them; the snapshot comes
  // back also when the removal failed (Err set).
  virtual model::CleanResult CleanUntracked(const base::Context& ctx, std::string_view id) = 0;
  // Deletes the local branches merged into HEAD but the current one.
  virtual base::Result<std::vector<std::string>> DeleteMergedBranches(const base::Context& ctx,
                                                                      std::string_view id) = 0;

  // ---- Resets and operations in progress -------------------------------------
  virtual base::Err ResetSoft(const base::Context& ctx, std::string_view id,
                              std::string_view target) = 0;
  // Returns the snapshot of the index saved first when the reset would lose
  // a staged version the work tree does not hold (zero otherwise).
  virtual base::Result<model::Snapshot> ResetMixed(const base::Context& ctx, std::string_view id,
                                                   std::string_view target) = 0;
  // Returns the snapshot saved first (zero when there was nothing to save).
  virtual base::Result<model::Snapshot> ResetHard(const base::Context& ctx, std::string_view id,
                                                  std::string_view target) = 0;
  virtual base::Err ContinueOperation(const base::Context& ctx, std::string_view id) = 0;
  virtual base::Err SkipOperation(const base::Context& ctx, std::string_view id) = 0;
  // Returns the snapshot saved before the abort.
  virtual base::Result<model::Snapshot> AbortOperation(const base::Context& ctx,
                                                       std::string_view id) = 0;
  virtual base::Err StartBisect(const base::Context& ctx, std::string_view id,
                                std::string_view badRevision) = 0;
  // mark: "good", "bad" or "skip".
  virtual base::Err BisectMark(const base::Context& ctx, std::string_view id,
                               std::string_view mark) = 0;
  virtual base::Err BisectMarkRev(const base::Context& ctx, std::string_view id,
                                  std::string_view revision, std::string_view mark) = 0;

  // ---- Interactive rebase, reword, squash, split and the rewrite journal -----
  // Starts "rebase -i" onto base (or from the root) paused before its first
  // step, so that the todo list can be edited.
  virtual base::Err StartInteractiveRebase(const base::Context& ctx, std::string_view id,
                                           std::string_view base, bool root) = 0;
  // New message for the commit where the rebase stopped, then continues;
  // returns that commit's hash before the change.
  virtual base::Result<std::string> RewordRebaseHead(const base::Context& ctx, std::string_view id,
                                                     std::string_view message) = 0;
  // Edits of the paused rebase's todo list; index counts its entries from 0.
  // command: pick, reword, edit, squash, fixup or drop (or one letter).
  virtual base::Err SetRebaseTodo(const base::Context& ctx, std::string_view id, int64_t index,
                                  std::string_view command) = 0;
  virtual base::Err DropRebaseTodo(const base::Context& ctx, std::string_view id,
                                   int64_t index) = 0;
  virtual base::Err KeepRebaseTodo(const base::Context& ctx, std::string_view id,
                                   int64_t index) = 0;
  // delta: -1 or +1.
  virtual base::Err MoveRebaseTodo(const base::Context& ctx, std::string_view id, int64_t index,
                                   int64_t delta) = 0;
  // Moves an entry before the one at target (the entry count: the end).
  virtual base::Err ReorderRebaseTodo(const base::Context& ctx, std::string_view id,
                                      int64_t source, int64_t target) = 0;
  // Puts "fixup!"/"squash!" commits after their targets; how many moved.
  virtual base::Result<int64_t> AutosquashRebaseTodo(const base::Context& ctx,
                                                     std::string_view id) = 0;
  // Both return a commit's hash as it was before the rewrite.
  virtual base::Result<std::string> RewordCommit(const base::Context& ctx, std::string_view id,
                                                 std::string_view commit,
                                                 std::string_view message) = 0;
  // commits oldest first and contiguous, folded into the oldest.
  virtual base::Result<std::string> SquashCommits(const base::Context& ctx, std::string_view id,
                                                  const std::vector<std::string>& commits) = 0;
  // Err set on failure, with how far the split got (it was rolled back).
  virtual model::SplitResult SplitHeadCommit(const base::Context& ctx, std::string_view id,
                                             const model::SplitPlan& plan) = 0;
  // The journal of rewrites, newest first.
  virtual base::Result<std::vector<model::Rewrite>> Rewrites(const base::Context& ctx,
                                                             std::string_view id) = 0;
  virtual base::Result<model::RangeDiff> RangeDiffFor(const base::Context& ctx,
                                                      std::string_view id, int64_t rewriteID) = 0;
  virtual base::Err DeleteRewrite(const base::Context& ctx, std::string_view id,
                                  int64_t rewriteID) = 0;

  // ---- Lock recovery and batch discard ----------------------------------------
  virtual base::Result<std::vector<model::GitLock>> Locks(const base::Context& ctx,
                                                          std::string_view id) = 0;
  virtual model::ClearedLocks ClearLocks(const base::Context& ctx, std::string_view id) = 0;
  // Discards whole files after one snapshot of them all.
  virtual model::BatchDiscardResult BatchDiscard(const base::Context& ctx, std::string_view id,
                                                 const std::vector<std::string>& paths) = 0;

  // ---- Discard of files, hunks and lines ---------------------------------------
  // Each returns the snapshot saved first.
  virtual base::Result<model::Snapshot> Discard(const base::Context& ctx, std::string_view id,
                                                std::string_view path) = 0;
  virtual base::Result<model::Snapshot> DiscardHunk(const base::Context& ctx, std::string_view id,
                                                    std::string_view path, int64_t hunk,
                                                    std::string_view expected) = 0;
  virtual base::Result<model::Snapshot> DiscardLines(const base::Context& ctx, std::string_view id,
                                                     std::string_view path, int64_t hunk,
                                                     const std::vector<int64_t>& lines,
                                                     std::string_view expected) = 0;
  virtual base::Result<model::Snapshot> DiscardPlan(const base::Context& ctx, std::string_view id,
                                                    std::string_view path,
                                                    const std::vector<model::DiffOp>& ops,
                                                    std::string_view expected) = 0;

  // ---- Batch journal -----------------------------------------------------------
  // The journal of a batch discard that did not finish, if any.
  virtual base::Result<model::PendingJournal> PendingBatch(std::string_view repoID) = 0;
  virtual base::Err ClearBatchJournal(std::string_view repoID) = 0;

  // ---- Recent repositories ----------------------------------------------
  virtual base::Result<std::vector<model::RecentRepo>> Recent(const base::Context& ctx) = 0;
  virtual base::Err ForgetRecent(const base::Context& ctx, std::string_view path) = 0;
  virtual base::Err ClearRecent(const base::Context& ctx) = 0;

  // ---- Recovery snapshots ------------------------------------------------
  virtual base::Result<std::vector<model::Snapshot>> Snapshots(std::string_view repoID) = 0;
  virtual base::Result<model::SnapshotDetail> SnapshotDetail(std::string_view repoID,
                                                             std::string_view snapshotID) = 0;
  virtual base::Err DeleteSnapshot(std::string_view repoID, std::string_view snapshotID) = 0;
  // The number of snapshots removed.
  virtual base::Result<int64_t> PurgeExpiredSnapshots(std::string_view repoID) = 0;
  virtual base::Err ExportSnapshot(std::string_view repoID, std::string_view snapshotID,
                                   std::string_view destination) = 0;
  // Undoes one snapshot of the repository and removes it.
  virtual base::Err Restore(const base::Context& ctx, std::string_view repoID,
                            std::string_view snapshotID) = 0;
  // ---- Clone and new repository -------------------------------------------
  // Clones into a missing or empty folder and opens the clone; a failed or
  // cancelled clone leaves nothing of its own behind.
  virtual base::Result<model::Repo> Clone(const base::Context& ctx,
                                          const model::CloneRequest& req) = 0;
  // Makes a repository on branch main in a missing or empty folder and opens
  // it.
  virtual base::Result<model::Repo> Init(const base::Context& ctx, std::string_view path) = 0;

  // ---- Remotes, upstream and web links ------------------------------------
  // URLs come without credentials.
  virtual base::Result<std::vector<model::Remote>> Remotes(const base::Context& ctx,
                                                           std::string_view id) = 0;
  // Adds, re-points or removes one remote.
  virtual base::Err Remote(const base::Context& ctx, const model::RemoteRequest& req) = 0;
  virtual base::Err RenameRemote(const base::Context& ctx, std::string_view id,
                                 std::string_view oldName, std::string_view newName) = 0;
  virtual base::Err SetUpstream(const base::Context& ctx, std::string_view id,
                                std::string_view branch, std::string_view upstream) = 0;
  virtual base::Err UnsetUpstream(const base::Context& ctx, std::string_view id,
                                  std::string_view branch) = 0;

  // ---- Tags, tag verification and release notes ---------------------------
  // Every tag in git's order.
  virtual base::Result<std::vector<model::Tag>> Tags(const base::Context& ctx,
                                                     std::string_view id) = 0;
  // Creates a lightweight, annotated or signed tag, or deletes one.
  virtual base::Err Tag(const base::Context& ctx, const model::TagRequest& req) = 0;
  // Re-creates a tag under a new name on the same commit and deletes the old
  // one; an annotated tag keeps its message but not its signature.
  virtual base::Err RenameTag(const base::Context& ctx, std::string_view id, std::string_view from,
                              std::string_view to) = 0;
  // Pushes one tag to remote ("origin" when blank) once the push gate
  // accepts the approval.
  virtual base::Err PushTag(const base::Context& ctx, std::string_view id, std::string_view tag,
                            std::string_view remote, const model::PushApproval& approval) = 0;
  // Pushes every tag to remote once the push gate accepts the approval.
  virtual base::Err PushAllTags(const base::Context& ctx, std::string_view id,
                                std::string_view remote, const model::PushApproval& approval) = 0;
  // Deletes a tag on remote ("origin" when blank).
  virtual base::Err DeleteRemoteTag(const base::Context& ctx, std::string_view id,
                                    std::string_view tag, std::string_view remote) = 0;
  // The subjects of the commits since the tag before revision (HEAD when
  // blank), one "- <subject> (<short hash>)" line each; empty when none.
  virtual base::Result<std::string> ReleaseNotes(const base::Context& ctx, std::string_view id,
                                                 std::string_view revision) = 0;
  virtual base::Result<model::TagVerification> VerifyTag(const base::Context& ctx,
                                                         std::string_view id,
                                                         std::string_view tag) = 0;

  // ---- Blame and containing branches --------------------------------------
  // Whether the repository has a ".git-blame-ignore-revs" file to offer.
  virtual base::Result<bool> BlameIgnoreRevs(const base::Context& ctx, std::string_view id) = 0;
  // Blame of the work-tree file path.
  virtual base::Result<std::vector<model::BlameLine>> Blame(const base::Context& ctx,
                                                            std::string_view id,
                                                            std::string_view path,
                                                            bool ignoreWhitespace,
                                                            bool useIgnoreRevs) = 0;
  // Blame of path as it is at revision.
  virtual base::Result<std::vector<model::BlameLine>> BlameAt(
      const base::Context& ctx, std::string_view id, std::string_view revision,
      std::string_view path, bool ignoreWhitespace, bool useIgnoreRevs) = 0;
  // The local and remote-tracking branches that contain commit.
  virtual base::Result<std::vector<std::string>> ContainingBranches(const base::Context& ctx,
                                                                    std::string_view id,
                                                                    std::string_view commit) = 0;

  // ---- Identity, signing configuration and commit signatures --------------
  // Git's effective user name and e-mail; empty where unset.
  virtual base::Result<model::GitIdentity> Identity(const base::Context& ctx,
                                                    std::string_view repoID) = 0;
  // Writes the identity to the repository's configuration, or to the user's
  // when global.
  virtual base::Err SetIdentity(const base::Context& ctx, std::string_view repoID,
                                std::string_view name, std::string_view email, bool global) = 0;
  virtual base::Result<model::CommitSigning> SigningConfig(const base::Context& ctx,
                                                           std::string_view repoID) = 0;
  // Writes the signing format, key and sign-by-default to the repository's
  // configuration, or to the user's when global.
  virtual base::Err SetSigningConfig(const base::Context& ctx, std::string_view repoID,
                                     const model::CommitSigning& signing, bool global) = 0;
  virtual base::Result<model::CommitSignature> CommitSignature(const base::Context& ctx,
                                                               std::string_view repoID,
                                                               std::string_view revision) = 0;

  // ---- Git LFS --------------------------------------------------------------
  // Whether the repository uses Git LFS, whether git-lfs runs, and how many
  // LFS files (of the first 200) are still pointer files.
  virtual base::Result<model::LFSHealth> LFSHealth(const base::Context& ctx,
                                                   std::string_view id) = 0;
  // Downloads the LFS content into the work tree.
  virtual base::Err LFSPull(const base::Context& ctx, std::string_view id) = 0;
  // The patterns Git LFS tracks (they live in .gitattributes).
  virtual base::Result<std::vector<std::string>> LFSPatterns(const base::Context& ctx,
                                                             std::string_view id) = 0;
  virtual base::Err TrackLFS(const base::Context& ctx, std::string_view id,
                             std::string_view pattern) = 0;
  virtual base::Err UntrackLFS(const base::Context& ctx, std::string_view id,
                               std::string_view pattern) = 0;
  // The file locks of the remote's LFS server, sorted by path.
  virtual base::Result<std::vector<model::LFSLock>> LFSLocks(const base::Context& ctx,
                                                             std::string_view id) = 0;
  virtual base::Result<model::LFSLock> LockLFS(const base::Context& ctx, std::string_view id,
                                               std::string_view path) = 0;
  // Releases the lock of path; force releases another user's lock.
  virtual base::Err UnlockLFS(const base::Context& ctx, std::string_view id,
                              std::string_view path, bool force) = 0;

  // ---- Maintenance, statistics and the repository doctor -------------------
  virtual base::Result<model::RepoStats> RepoStats(const base::Context& ctx,
                                                   std::string_view id) = 0;
  virtual base::Err RunGC(const base::Context& ctx, std::string_view id) = 0;
  // The output comes back also when the check fails.
  virtual model::FSCKResult FSCK(const base::Context& ctx, std::string_view id) = 0;
  virtual base::Result<model::DoctorReport> RepoDoctor(const base::Context& ctx,
                                                       std::string_view id) = 0;

  // ---- Git configuration view ---------------------------------------------
  // The effective configuration with origins, credentials masked.
  virtual base::Result<std::vector<model::GitConfigEntry>> ConfigEntries(
      const base::Context& ctx, std::string_view id) = 0;

  // ---- Patches, mailboxes, archives and file exports ------------------------
  // Exports write the chosen destination whole or not at all.
  virtual base::Err ExportCommitPatch(const base::Context& ctx, std::string_view id,
                                      std::string_view commit, std::string_view destination) = 0;
  virtual base::Result<std::string> CommitPatch(const base::Context& ctx, std::string_view id,
                                                std::string_view commit) = 0;
  // The patches of start through end, oldest first.
  virtual base::Result<std::string> CommitRangePatch(const base::Context& ctx,
                                                     std::string_view id, std::string_view start,
                                                     std::string_view end) = 0;
  // A ZIP archive of the commit's tree.
  virtual base::Err ExportCommitArchive(const base::Context& ctx, std::string_view id,
                                        std::string_view commit,
                                        std::string_view destination) = 0;
  virtual base::Err SaveCommitFile(const base::Context& ctx, std::string_view id,
                                   std::string_view commit, std::string_view path,
                                   std::string_view destination) = 0;
  virtual base::Result<model::CommitFilePreview> CommitFilePreview(const base::Context& ctx,
                                                                   std::string_view id,
                                                                   std::string_view commit,
                                                                   std::string_view path) = 0;
  // The uncommitted changes of path (all when blank) as a binary patch.
  virtual base::Err ExportWorktreePatch(const base::Context& ctx, std::string_view id,
                                        std::string_view path,
                                        std::string_view destination) = 0;
  // A patch that does not apply leaves the work tree and index unchanged.
  virtual base::Err ApplyPatch(const base::Context& ctx, std::string_view id,
                               std::string_view file) = 0;
  virtual base::Err ApplyPatchText(const base::Context& ctx, std::string_view id,
                                   std::string_view text) = 0;
  virtual base::Err ApplyMailbox(const base::Context& ctx, std::string_view id,
                                 std::string_view file) = 0;

  // ---- Bundles ----------------------------------------------------------------
  virtual base::Result<model::BundleInfo> ExportBundle(const base::Context& ctx,
                                                       std::string_view id,
                                                       std::string_view destination,
                                                       const model::BundleSpec& spec) = 0;
  virtual base::Result<std::vector<model::BundleRef>> InspectBundle(const base::Context& ctx,
                                                                    std::string_view id,
                                                                    std::string_view path) = 0;
  // Branches under "refs/remotes/bundle/<prefix>/", missing tags as tags.
  virtual base::Result<model::BundleImport> ImportBundle(const base::Context& ctx,
                                                         std::string_view id,
                                                         std::string_view path,
                                                         std::string_view prefix) = 0;

  // ---- Automated bisect run -------------------------------------------------
  // Called with each output line, on the thread running the bisect.
  using BisectEventFunc = std::function<void(const model::BisectEvent&)>;
  // Bisects good..bad running command on every candidate; the bisect is
  // ended before it returns.
  virtual base::Result<model::BisectRunResult> BisectRun(const base::Context& ctx,
                                                         std::string_view id,
                                                         std::string_view good,
                                                         std::string_view bad,
                                                         std::string_view command,
                                                         const BisectEventFunc& onEvent) = 0;

  // ---- Hooks ----------------------------------------------------------------
  // The hooks of the hooks folder (samples and hidden files left out), sorted
  // by name.
  virtual base::Result<std::vector<model::Hook>> Hooks(const base::Context& ctx,
                                                       std::string_view id) = 0;
  // The names of the sample scripts, sorted.
  virtual base::Result<std::vector<std::string>> HookSamples(const base::Context& ctx,
                                                             std::string_view id) = 0;
  // Creates the hook of a sample, executable, never over an existing entry;
  // returns the hook's name.
  virtual base::Result<std::string> InstallHookSample(const base::Context& ctx,
                                                      std::string_view id,
                                                      std::string_view sample) = 0;
  virtual base::Err SetHookEnabled(const base::Context& ctx, std::string_view id,
                                   std::string_view name, bool enabled) = 0;
  virtual base::Result<std::string> HookContent(const base::Context& ctx, std::string_view id,
                                                std::string_view name) = 0;
  // Replaces the text atomically; the hook keeps its permission bits.
  virtual base::Err SaveHookContent(const base::Context& ctx, std::string_view id,
                                    std::string_view name, std::string_view text) = 0;

  // ---- Worktrees --------------------------------------------------------------
  virtual base::Result<std::vector<model::WorktreeInfo>> Worktrees(const base::Context& ctx,
                                                                   std::string_view id) = 0;
  // One change: prune, unlock, lock, move, remove or add.
  virtual base::Err Worktree(const base::Context& ctx, const model::WorktreeRequest& req) = 0;
  // Mends the links of a worktree whose folder was moved to path.
  virtual base::Err RepairWorktree(const base::Context& ctx, std::string_view id,
                                   std::string_view path) = 0;

  // ---- Submodules -------------------------------------------------------------
  virtual base::Result<std::vector<model::Submodule>> Submodules(const base::Context& ctx,
                                                                 std::string_view id) = 0;
  virtual base::Err AddSubmodule(const base::Context& ctx, std::string_view id,
                                 std::string_view url, std::string_view path,
                                 std::string_view branch) = 0;
  // Deinitialises, then removes from the index and the work tree.
  virtual base::Err RemoveSubmodule(const base::Context& ctx, std::string_view id,
                                    std::string_view path) = 0;
  virtual base::Err SyncSubmodules(const base::Context& ctx, std::string_view id) = 0;
  // A blank path updates every submodule.
  virtual base::Err UpdateSubmodules(const base::Context& ctx, std::string_view id,
                                     std::string_view path) = 0;
  virtual base::Err UpdateSubmodulesRemote(const base::Context& ctx, std::string_view id,
                                           std::string_view path, bool merge) = 0;

  // ---- Sparse checkout --------------------------------------------------------
  virtual base::Result<model::SparseCheckout> SparseCheckout(const base::Context& ctx,
                                                             std::string_view id) = 0;
  // Sets the patterns (cleaned), switching sparse checkout on; returns the
  // state set.
  virtual base::Result<model::SparseCheckout> SetSparseCheckout(
      const base::Context& ctx, std::string_view id, const std::vector<std::string>& patterns,
      bool cone) = 0;
  virtual base::Err DisableSparseCheckout(const base::Context& ctx, std::string_view id) = 0;

  // ---- Conflict blocks and conflict files -------------------------------------
  // Paths are relative to the work tree and stay inside it (links included);
  // a link as the file itself is refused. Writers replace the file atomically
  // with its permission bits and stage it once no block is left.
  virtual base::Result<std::string> ConflictFile(const base::Context& ctx, std::string_view id,
                                                 std::string_view path) = 0;
  virtual base::Result<std::vector<model::ConflictBlock>> ConflictBlocks(
      const base::Context& ctx, std::string_view id, std::string_view path) = 0;
  virtual base::Result<model::ConflictInfo> ConflictInfo(const base::Context& ctx,
                                                         std::string_view id,
                                                         std::string_view path) = 0;
  virtual base::Result<model::ConflictSides> ConflictSides(const base::Context& ctx,
                                                           std::string_view id,
                                                           std::string_view path) = 0;
  virtual base::Result<model::ConflictResult> SaveConflictFile(const base::Context& ctx,
                                                               std::string_view id,
                                                               std::string_view path,
                                                               std::string_view content) = 0;
  // choices: block id → "ours", "theirs", "both" or "base".
  virtual base::Result<model::ConflictResult> ApplyConflictChoices(
      const base::Context& ctx, std::string_view id, std::string_view path,
      const std::map<std::string, std::string>& choices) = 0;
  virtual base::Result<model::ConflictResult> ApplyConflictResult(const base::Context& ctx,
                                                                  std::string_view id,
                                                                  std::string_view path,
                                                                  std::string_view blockID,
                                                                  std::string_view text) = 0;
  virtual base::Err ResolveConflict(const base::Context& ctx,
                                    const model::ResolveRequest& req) = 0;

  // ---- Conflict memory ----------------------------------------------------------
  virtual base::Result<model::RerereStatus> RerereStatus(const base::Context& ctx,
                                                         std::string_view id) = 0;
  virtual base::Err SetRerereEnabled(const base::Context& ctx, std::string_view id, bool enabled,
                                     bool autoUpdate) = 0;
  virtual base::Err ApplyRerere(const base::Context& ctx, std::string_view id) = 0;
  // False when Git had no recorded resolution of the path to forget.
  virtual base::Result<bool> ForgetRererePath(const base::Context& ctx, std::string_view id,
                                              std::string_view path) = 0;
  virtual base::Result<std::string> RerereDiff(const base::Context& ctx, std::string_view id) = 0;
};

}  // namespace larkspire::service
