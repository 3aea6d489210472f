#pragma once

// What screens and the automation server ask of one window's repository
// service: opening repositories, status, staging, commits, synchronisation,
// branches, history, stashes, resets, discards and recovery snapshots.
// Every operation that runs Git takes the caller's context first; a
// repository is named by its id, the path it was opened under.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/admin.h"
#include "model/branch.h"
#include "model/commit.h"
#include "model/diff.h"
#include "model/history.h"
#include "model/push_safety.h"
#include "model/remote.h"
#include "model/repo.h"
#include "model/snapshot.h"
#include "model/staging.h"
#include "model/stash.h"
#include "model/status.h"
#include "model/sync.h"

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

  // ---- Remotes, upstream and web links ------------------------------------

  // ---- Tags, tag verification and release notes ---------------------------

  // ---- Blame and containing branches --------------------------------------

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

  // ---- Maintenance, statistics and the repository doctor -------------------
};

}  // namespace larkspire::service
