#pragma once

// The Git service: the one object through which screens, the automation
// server and other features reach Git. It is a front over its parts: the
// registry of open repositories, the recent list, the snapshot store, the
// batch journal and the push approvals, and the operation groups built on
// them (working tree and history, recovery, push safety).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "logging/slog.h"
#include "model/branch.h"
#include "model/commit.h"
#include "model/diff.h"
#include "model/history.h"
#include "model/push_safety.h"
#include "model/repo.h"
#include "model/snapshot.h"
#include "model/staging.h"
#include "model/stash.h"
#include "model/status.h"
#include "model/sync.h"
#include "model/tag.h"
#include "service/api/git_api.h"
#include "service/api/workspace_api.h"
#include "service/core/limits.h"
#include "service/core/watch.h"

namespace larkspire::config {
class Store;
}
namespace larkspire::store {
class DB;
}

namespace larkspire::service {

class Registry;
class RecentRepos;
class SnapshotStore;
class BatchJournalStore;
class PushApprovals;
class PushSafety;
class Recovery;
class WorkingTree;
class Admin;
class Rewriting;
class Conflicts;
class Workspace;

// The parts a Git service is built over. Tests build their own to look
// inside; the program takes the defaults.
struct GitParts {
  std::shared_ptr<Registry> Repos;
  std::shared_ptr<RecentRepos> Recent;
  std::shared_ptr<SnapshotStore> Snapshots;
  std::shared_ptr<BatchJournalStore> Journal;
  std::shared_ptr<PushApprovals> Approvals;
  service::Limits Limits;
};

// The default parts: the snapshot and journal folders beside the database
// file, or private per-user folders without one.
GitParts DefaultGitParts(const std::shared_ptr<config::Store>& cfg,
                         const std::shared_ptr<store::DB>& db, const logging::SLogger& logger);

class Git : public GitAPI, public WorkspaceAPI {
 public:
  // cfg and db may be null (no settings: defaults; no database: no recent
  // list, snapshots in the private temporary folder).
  static std::shared_ptr<Git> NewGit(std::shared_ptr<config::Store> cfg,
                                     std::shared_ptr<store::DB> db, logging::SLogger logger);
  static std::shared_ptr<Git> NewGit(std::shared_ptr<config::Store> cfg,
                                     std::shared_ptr<store::DB> db, logging::SLogger logger,
                                     GitParts parts);

  Git(const Git&) = delete;
  Git& operator=(const Git&) = delete;
  // Stops the repository watcher.
  ~Git() override;

  // ---- Core -------------------------------------------------------------
  base::Result<model::Repo> Open(const base::Context& ctx, std::string_view path) override;
  void Activate(std::string_view id) override;
  void Close() override;
  base::Result<model::GitBinary> DetectBinary(const base::Context& ctx,
                                              std::string_view candidate) override;
  // The last n commands run on the repository (all when n <= 0).
  base::Result<std::vector<model::CommandRecord>> Output(const base::Context& ctx,
                                                         std::string_view id, int64_t n) override;
  // The callback the repository watcher calls after a change of the active
  // repository (none to stop calling) override; it runs on the watcher's thread.
  void SetOnRepoChange(RepoChangeFunc onChange) override;

  // ---- Status, diff and comparison ----------------------------------------
  base::Result<model::Worktree> Status(const base::Context& ctx, std::string_view id) override;
  // Fills line counts, binary, LFS and modification times into a copy of
  // changes; on an unknown id the list comes back unchanged with the error.
  model::EnrichedChanges EnrichChangeStats(const base::Context& ctx, std::string_view id,
                                           const std::vector<model::Change>& changes,
                                           bool worktreeCounts = true) override;
  base::Err PrimeStagedCounts(const base::Context& ctx, std::string_view id,
                              const std::vector<std::string>& paths) override;
  base::Result<model::Diff> Diff(const base::Context& ctx, const model::DiffRequest& req) override;
  base::Result<std::string> RefDiff(const base::Context& ctx, std::string_view id,
                                    std::string_view oldRev, std::string_view newRev) override;
  base::Result<std::vector<model::CommitCompareFile>> CompareCommits(
      const base::Context& ctx, std::string_view id, std::string_view oldRev,
      std::string_view newRev) override;
  base::Result<model::CompareStats> CompareStats(const base::Context& ctx, std::string_view id,
                                                 std::string_view oldRev,
                                                 std::string_view newRev) override;
  base::Result<model::ImageDiff> ImageDiff(const base::Context& ctx,
                                           const model::DiffRequest& req) override;

  // ---- Staging ------------------------------------------------------------
  // Stages (or with Unstage takes out of the index) a whole file, one hunk of
  // its diff, or chosen lines of that hunk.
  base::Err Stage(const base::Context& ctx, const model::StageRequest& req) override;
  // Stages or unstages several hunk and line picks of one file as one patch.
  base::Err StagePlan(const base::Context& ctx, const model::StagePlanRequest& req) override;
  // Stages or unstages whole files with an outcome per path. The error is set
  // only when the batch could not run (repository not open, status
  // unreadable, cancelled) override; the outcome then holds what was decided so far.
  model::BatchResult BatchStage(const base::Context& ctx, std::string_view id,
                                const std::vector<std::string>& paths, bool unstage,
                                const BatchProgress& progress = {},
                                const model::SeenStatus* seen = nullptr) override;

  // ---- Commit -------------------------------------------------------------
  base::Result<model::Commit> Commit(const base::Context& ctx,
                                     const model::CommitRequest& req) override;
  // The full messages of the last count commits (20 unless 1 to 20), newest
  // first; none for a folder without Git.
  base::Result<std::vector<std::string>> RecentMessages(const base::Context& ctx,
                                                        std::string_view id,
                                                        int64_t count) override;
  // The first 64 KiB of the file "commit.template" names; empty when unset.
  base::Result<std::string> CommitTemplate(const base::Context& ctx, std::string_view id) override;

  // ---- Push preflight scan and approval -------------------------------------
  // Resolves the target, scans what the push would publish and returns the
  // plan; a clean report comes with an approval of level "clean".
  base::Result<model::PushPlan> PreparePush(const base::Context& ctx, std::string_view repoID,
                                            const model::PushTarget& target) override;
  // The report alone of a "branch" push.
  base::Result<model::PushPreflight> PushPreflight(const base::Context& ctx,
                                                   std::string_view repoID, std::string_view remote,
                                                   std::string_view branch) override;
  // Rescans a reviewed plan and, when it is still what the user saw and the
  // confirmation covers its findings, returns an approval of level
  // "confirmed" ("clean" when the fresh scan found nothing).
  base::Result<model::PushApproval> ConfirmPush(const base::Context& ctx,
                                                const model::PushPlan& plan,
                                                const model::PushConfirm& confirm) override;

  // ---- Fetch, pull and push ---------------------------------------------------
  // Fetches one remote, or every remote when the request names none.
  base::Err Fetch(const base::Context& ctx, const model::SyncRequest& req) override;
  // Fetches the tags of one remote, or of every remote when it is blank.
  base::Err FetchTags(const base::Context& ctx, std::string_view id,
                      std::string_view remote) override;
  // Removes the remote-tracking branches whose branch is gone from remote.
  base::Err PruneRemote(const base::Context& ctx, std::string_view id,
                        std::string_view remote) override;
  // Pulls the request's remote and branch, or the upstream, with the
  // configured pull mode.
  base::Err Pull(const base::Context& ctx, const model::SyncRequest& req) override;
  // Pushes a branch (the current one unless the request names one) after
  // the approval gate: exactly the commit the gate approved is published.
  base::Err Push(const base::Context& ctx, const model::SyncRequest& req) override;
  // Pushes the current commit to a named branch of a remote, after the gate.
  base::Err PushBranch(const base::Context& ctx, std::string_view id, std::string_view remote,
                       std::string_view branch, const model::PushApproval& approval) override;
  // Deletes a branch on a remote.
  base::Err DeleteRemoteBranch(const base::Context& ctx, std::string_view id,
                               std::string_view remote, std::string_view branch) override;

  // ---- Branches, merges, rebase, cherry-pick and revert ---------------------
  // The local and remote-tracking branches; none for a folder without Git.
  base::Result<std::vector<model::Branch>> Branches(const base::Context& ctx,
                                                    std::string_view id) override;
  // The number of commits reachable from revision.
  base::Result<int64_t> BranchCount(const base::Context& ctx, std::string_view id,
                                    std::string_view revision) override;
  // Deletes, renames, creates or switches to a branch, the first that the
  // request asks for. Switching to a remote-tracking branch makes or reuses
  // the matching local branch.
  base::Err Branch(const base::Context& ctx, const model::BranchRequest& req) override;
  // Merges revision into the current branch with git's default message.
  base::Err Merge(const base::Context& ctx, std::string_view id,
                  std::string_view revision) override;
  // Merges branch into the current branch: squashed without a commit, with a
  // merge commit always (noFF), or fast-forwarding when possible.
  base::Err MergeInto(const base::Context& ctx, std::string_view id, std::string_view branch,
                      const model::MergeOptions& opts) override;
  // What merging branch into the current branch would give; changes nothing.
  base::Result<model::MergePreview> PreviewMerge(const base::Context& ctx, std::string_view id,
                                                 std::string_view branch) override;
  // Rebases the current branch onto upstream and records the rewrite.
  base::Err Rebase(const base::Context& ctx, std::string_view id,
                   std::string_view upstream) override;
  base::Err CherryPick(const base::Context& ctx, std::string_view id,
                       std::string_view commit) override;
  // Cherry-picks commits in the order given, in one git run.
  base::Err CherryPickMany(const base::Context& ctx, std::string_view id,
                           const std::vector<std::string>& commits) override;
  base::Err Revert(const base::Context& ctx, std::string_view id, std::string_view commit) override;
  // Reverts commits in the order given, in one git run.
  base::Err RevertMany(const base::Context& ctx, std::string_view id,
                       const std::vector<std::string>& commits) override;
  // Reverts the merge commit relative to its parent number parent (1 or more).
  base::Err RevertMerge(const base::Context& ctx, std::string_view id, std::string_view commit,
                        int64_t parent) override;

  // ---- History and commit detail -------------------------------------------
  // One page of the log with its lane graph, computed from that page alone.
  // Git is asked for one commit beyond the page to tell whether more follow.
  // A folder without Git, or a branch without commits, gives an empty page.
  base::Result<model::HistoryPage> History(const base::Context& ctx,
                                           const model::HistoryRequest& req) override;
  // One commit with its files and per-file diffs (each cut at the diff line
  // limit, Truncated then set) override; the line counts of Files cover the whole
  // file. The variant can leave white-space changes out of the patch.
  base::Result<model::CommitDetail> CommitDetail(const base::Context& ctx, std::string_view id,
                                                 std::string_view revision) override;
  base::Result<model::CommitDetail> CommitDetailWhitespace(const base::Context& ctx,
                                                           std::string_view id,
                                                           std::string_view revision,
                                                           bool ignoreWhitespace) override;
  // The newest entries of HEAD's reflog (40 when count is not positive, at
  // most 200), newest first.
  base::Result<std::vector<model::ReflogEntry>> Reflog(const base::Context& ctx,
                                                       std::string_view id, int64_t count) override;
  // Detaches HEAD at revision, under the write lock.
  base::Err CheckoutDetached(const base::Context& ctx, std::string_view id,
                             std::string_view revision) override;
  // Moves the branch back one commit keeping its changes staged; the only
  // commit of a branch leaves the branch unborn. Under the write lock.
  base::Err UndoCommit(const base::Context& ctx, std::string_view id) override;

  // ---- Stashes --------------------------------------------------------------
  // The stash entries, newest first; none for a folder without Git.
  base::Result<std::vector<model::Stash>> Stashes(const base::Context& ctx,
                                                  std::string_view id) override;
  // The files of one entry, its untracked part included, sorted by path.
  base::Result<std::vector<model::CommitFile>> StashFiles(const base::Context& ctx,
                                                          std::string_view id,
                                                          std::string_view ref) override;
  base::Result<int64_t> StashFileCount(const base::Context& ctx, std::string_view id,
                                       std::string_view ref) override;
  // Makes branch at the entry's base commit, applies the entry and drops it.
  base::Err StashBranch(const base::Context& ctx, std::string_view id, std::string_view ref,
                        std::string_view branch) override;
  // Creates an entry (empty Ref), drops one after saving a snapshot of it
  // (Drop), or applies or pops one.
  base::Err Stash(const base::Context& ctx, const model::StashRequest& req) override;

  // ---- Partial stash, restoring from stashes and commits ---------------------
  base::Result<model::StashSelectionResult> StashSelection(
      const base::Context& ctx, std::string_view id,
      const model::StashSelectionRequest& req) override;
  base::Result<model::Diff> StashDiff(const base::Context& ctx, std::string_view id,
                                      std::string_view ref, std::string_view path) override;
  model::RestoreStashSelectionResult RestoreStashSelection(
      const base::Context& ctx, std::string_view id, std::string_view ref,
      const model::RestoreStashSelectionRequest& req) override;
  base::Result<std::vector<model::Snapshot>> RestoreStashPaths(
      const base::Context& ctx, std::string_view id, std::string_view ref,
      const std::vector<std::string>& paths) override;
  base::Result<model::Snapshot> RestoreStashPath(const base::Context& ctx, std::string_view id,
                                                 std::string_view ref,
                                                 std::string_view path) override;
  base::Result<model::Snapshot> RestoreRevisionPath(const base::Context& ctx, std::string_view id,
                                                    std::string_view revision,
                                                    std::string_view path) override;

  // ---- Cleaning untracked files and deleting merged branches ----------------
  model::CleanResult CleanUntracked(const base::Context& ctx, std::string_view id) override;
  base::Result<std::vector<std::string>> DeleteMergedBranches(const base::Context& ctx,
                                                              std::string_view id) override;

  // ---- Resets and operations in progress -------------------------------------
  base::Err ResetSoft(const base::Context& ctx, std::string_view id,
                      std::string_view target) override;
  // Saves the index first when the reset would lose a staged version the
  // work tree does not hold, and returns that snapshot (zero otherwise).
  base::Result<model::Snapshot> ResetMixed(const base::Context& ctx, std::string_view id,
                                           std::string_view target) override;
  // Saves every changed, staged, untracked or conflicted file first and
  // returns that snapshot (zero when there was nothing to save).
  base::Result<model::Snapshot> ResetHard(const base::Context& ctx, std::string_view id,
                                          std::string_view target) override;
  base::Err ContinueOperation(const base::Context& ctx, std::string_view id) override;
  base::Err SkipOperation(const base::Context& ctx, std::string_view id) override;
  // Saves the work tree like ResetHard, then aborts the operation in
  // progress.
  base::Result<model::Snapshot> AbortOperation(const base::Context& ctx,
                                               std::string_view id) override;
  base::Err StartBisect(const base::Context& ctx, std::string_view id,
                        std::string_view badRevision) override;
  // mark: "good", "bad" or "skip".
  base::Err BisectMark(const base::Context& ctx, std::string_view id,
                       std::string_view mark) override;
  base::Err BisectMarkRev(const base::Context& ctx, std::string_view id, std::string_view revision,
                          std::string_view mark) override;

  // ---- Interactive rebase, reword, squash, split and the rewrite journal -----
  base::Err StartInteractiveRebase(const base::Context& ctx, std::string_view id,
                                   std::string_view base, bool root) override;
  base::Result<std::string> RewordRebaseHead(const base::Context& ctx, std::string_view id,
                                             std::string_view message) override;
  base::Err SetRebaseTodo(const base::Context& ctx, std::string_view id, int64_t index,
                          std::string_view command) override;
  // SetRebaseTodo with "drop" and with "pick".
  base::Err DropRebaseTodo(const base::Context& ctx, std::string_view id, int64_t index) override;
  base::Err KeepRebaseTodo(const base::Context& ctx, std::string_view id, int64_t index) override;
  base::Err MoveRebaseTodo(const base::Context& ctx, std::string_view id, int64_t index,
                           int64_t delta) override;
  base::Err ReorderRebaseTodo(const base::Context& ctx, std::string_view id, int64_t source,
                              int64_t target) override;
  base::Result<int64_t> AutosquashRebaseTodo(const base::Context& ctx,
                                             std::string_view id) override;
  base::Result<std::string> RewordCommit(const base::Context& ctx, std::string_view id,
                                         std::string_view commit,
                                         std::string_view message) override;
  base::Result<std::string> SquashCommits(const base::Context& ctx, std::string_view id,
                                          const std::vector<std::string>& commits) override;
  model::SplitResult SplitHeadCommit(const base::Context& ctx, std::string_view id,
                                     const model::SplitPlan& plan) override;
  base::Result<std::vector<model::Rewrite>> Rewrites(const base::Context& ctx,
                                                     std::string_view id) override;
  base::Result<model::RangeDiff> RangeDiffFor(const base::Context& ctx, std::string_view id,
                                              int64_t rewriteID) override;
  base::Err DeleteRewrite(const base::Context& ctx, std::string_view id,
                          int64_t rewriteID) override;

  // ---- Lock recovery and batch discard ----------------------------------------
  // The lock files of the Git folder, sorted by relative path.
  base::Result<std::vector<model::GitLock>> Locks(const base::Context& ctx,
                                                  std::string_view id) override;
  // Removes them, waiting first for the repository's own changing operation.
  // The removed ones come back also with an error.
  model::ClearedLocks ClearLocks(const base::Context& ctx, std::string_view id) override;
  // Discards whole files after one snapshot of them all, with an outcome per
  // path and a journal on disk while the loop runs. The snapshot list holds
  // that one snapshot, or nothing when no path needed discarding or the
  // batch stopped with an error.
  model::BatchDiscardResult BatchDiscard(const base::Context& ctx, std::string_view id,
                                         const std::vector<std::string>& paths) override;

  // ---- Discard of files, hunks and lines ---------------------------------------
  // Each saves a snapshot first and returns it.
  base::Result<model::Snapshot> Discard(const base::Context& ctx, std::string_view id,
                                        std::string_view path) override;
  base::Result<model::Snapshot> DiscardHunk(const base::Context& ctx, std::string_view id,
                                            std::string_view path, int64_t hunk,
                                            std::string_view expected) override;
  base::Result<model::Snapshot> DiscardLines(const base::Context& ctx, std::string_view id,
                                             std::string_view path, int64_t hunk,
                                             const std::vector<int64_t>& lines,
                                             std::string_view expected) override;
  base::Result<model::Snapshot> DiscardPlan(const base::Context& ctx, std::string_view id,
                                            std::string_view path,
                                            const std::vector<model::DiffOp>& ops,
                                            std::string_view expected) override;

  // ---- Batch journal -----------------------------------------------------------
  // The journal left by a batch discard that did not finish, if any.
  base::Result<model::PendingJournal> PendingBatch(std::string_view repoID) override;
  base::Err ClearBatchJournal(std::string_view repoID) override;

  // ---- Recent repositories ----------------------------------------------
  base::Result<std::vector<model::RecentRepo>> Recent(const base::Context& ctx) override;
  base::Err ForgetRecent(const base::Context& ctx, std::string_view path) override;
  base::Err ClearRecent(const base::Context& ctx) override;

  // ---- Recovery snapshots ------------------------------------------------
  base::Result<std::vector<model::Snapshot>> Snapshots(std::string_view repoID) override;
  base::Result<model::SnapshotDetail> SnapshotDetail(std::string_view repoID,
                                                     std::string_view snapshotID) override;
  base::Err DeleteSnapshot(std::string_view repoID, std::string_view snapshotID) override;
  base::Result<int64_t> PurgeExpiredSnapshots(std::string_view repoID) override;
  base::Err ExportSnapshot(std::string_view repoID, std::string_view snapshotID,
                           std::string_view destination) override;
  // Undoes one snapshot of the repository and removes it.
  base::Err Restore(const base::Context& ctx, std::string_view repoID,
                    std::string_view snapshotID) override;

  // ---- Clone and new repository -------------------------------------------
  base::Result<model::Repo> Clone(const base::Context& ctx,
                                  const model::CloneRequest& req) override;
  base::Result<model::Repo> Init(const base::Context& ctx, std::string_view path) override;

  // ---- Remotes, upstream and web links ------------------------------------
  base::Result<std::vector<model::Remote>> Remotes(const base::Context& ctx,
                                                   std::string_view id) override;
  base::Err Remote(const base::Context& ctx, const model::RemoteRequest& req) override;
  base::Err RenameRemote(const base::Context& ctx, std::string_view id, std::string_view oldName,
                         std::string_view newName) override;
  base::Err SetUpstream(const base::Context& ctx, std::string_view id, std::string_view branch,
                        std::string_view upstream) override;
  base::Err UnsetUpstream(const base::Context& ctx, std::string_view id,
                          std::string_view branch) override;

  // ---- Tags, tag verification and release notes ---------------------------
  base::Result<std::vector<model::Tag>> Tags(const base::Context& ctx,
                                             std::string_view id) override;
  base::Err Tag(const base::Context& ctx, const model::TagRequest& req) override;
  base::Err RenameTag(const base::Context& ctx, std::string_view id, std::string_view from,
                      std::string_view to) override;
  base::Err PushTag(const base::Context& ctx, std::string_view id, std::string_view tag,
                    std::string_view remote, const model::PushApproval& approval) override;
  base::Err PushAllTags(const base::Context& ctx, std::string_view id, std::string_view remote,
                        const model::PushApproval& approval) override;
  base::Err DeleteRemoteTag(const base::Context& ctx, std::string_view id, std::string_view tag,
                            std::string_view remote) override;
  base::Result<std::string> ReleaseNotes(const base::Context& ctx, std::string_view id,
                                         std::string_view revision) override;
  base::Result<model::TagVerification> VerifyTag(const base::Context& ctx, std::string_view id,
                                                 std::string_view tag) override;

  // ---- Blame and containing branches --------------------------------------
  base::Result<bool> BlameIgnoreRevs(const base::Context& ctx, std::string_view id) override;
  base::Result<std::vector<model::BlameLine>> Blame(const base::Context& ctx, std::string_view id,
                                                    std::string_view path, bool ignoreWhitespace,
                                                    bool useIgnoreRevs) override;
  base::Result<std::vector<model::BlameLine>> BlameAt(const base::Context& ctx, std::string_view id,
                                                      std::string_view revision,
                                                      std::string_view path, bool ignoreWhitespace,
                                                      bool useIgnoreRevs) override;
  base::Result<std::vector<std::string>> ContainingBranches(const base::Context& ctx,
                                                            std::string_view id,
                                                            std::string_view commit) override;

  // ---- Identity, signing configuration and commit signatures --------------
  base::Result<model::GitIdentity> Identity(const base::Context& ctx,
                                            std::string_view repoID) override;
  base::Err SetIdentity(const base::Context& ctx, std::string_view repoID, std::string_view name,
                        std::string_view email, bool global) override;
  base::Result<model::CommitSigning> SigningConfig(const base::Context& ctx,
                                                   std::string_view repoID) override;
  base::Err SetSigningConfig(const base::Context& ctx, std::string_view repoID,
                             const model::CommitSigning& signing, bool global) override;
  base::Result<model::CommitSignature> CommitSignature(const base::Context& ctx,
                                                       std::string_view repoID,
                                                       std::string_view revision) override;

  // ---- Git LFS --------------------------------------------------------------
  base::Result<model::LFSHealth> LFSHealth(const base::Context& ctx, std::string_view id) override;
  base::Err LFSPull(const base::Context& ctx, std::string_view id) override;
  base::Result<std::vector<std::string>> LFSPatterns(const base::Context& ctx,
                                                     std::string_view id) override;
  base::Err TrackLFS(const base::Context& ctx, std::string_view id,
                     std::string_view pattern) override;
  base::Err UntrackLFS(const base::Context& ctx, std::string_view id,
                       std::string_view pattern) override;
  base::Result<std::vector<model::LFSLock>> LFSLocks(const base::Context& ctx,
                                                     std::string_view id) override;
  base::Result<model::LFSLock> LockLFS(const base::Context& ctx, std::string_view id,
                                       std::string_view path) override;
  base::Err UnlockLFS(const base::Context& ctx, std::string_view id, std::string_view path,
                      bool force) override;

  // ---- Maintenance, statistics and the repository doctor -------------------
  base::Result<model::RepoStats> RepoStats(const base::Context& ctx, std::string_view id) override;
  base::Err RunGC(const base::Context& ctx, std::string_view id) override;
  model::FSCKResult FSCK(const base::Context& ctx, std::string_view id) override;
  base::Result<model::DoctorReport> RepoDoctor(const base::Context& ctx,
                                               std::string_view id) override;

  // ---- Git configuration view ---------------------------------------------
  base::Result<std::vector<model::GitConfigEntry>> ConfigEntries(const base::Context& ctx,
                                                                 std::string_view id) override;

  // ---- Patches, mailboxes, archives and file exports ------------------------
  base::Err ExportCommitPatch(const base::Context& ctx, std::string_view id,
                              std::string_view commit, std::string_view destination) override;
  base::Result<std::string> CommitPatch(const base::Context& ctx, std::string_view id,
                                        std::string_view commit) override;
  base::Result<std::string> CommitRangePatch(const base::Context& ctx, std::string_view id,
                                             std::string_view start, std::string_view end) override;
  base::Err ExportCommitArchive(const base::Context& ctx, std::string_view id,
                                std::string_view commit, std::string_view destination) override;
  base::Err SaveCommitFile(const base::Context& ctx, std::string_view id, std::string_view commit,
                           std::string_view path, std::string_view destination) override;
  base::Result<model::CommitFilePreview> CommitFilePreview(const base::Context& ctx,
                                                           std::string_view id,
                                                           std::string_view commit,
                                                           std::string_view path) override;
  base::Err ExportWorktreePatch(const base::Context& ctx, std::string_view id,
                                std::string_view path, std::string_view destination) override;
  base::Err ApplyPatch(const base::Context& ctx, std::string_view id,
                       std::string_view file) override;
  base::Err ApplyPatchText(const base::Context& ctx, std::string_view id,
                           std::string_view text) override;
  base::Err ApplyMailbox(const base::Context& ctx, std::string_view id,
                         std::string_view file) override;

  // ---- Bundles ----------------------------------------------------------------
  base::Result<model::BundleInfo> ExportBundle(const base::Context& ctx, std::string_view id,
                                               std::string_view destination,
                                               const model::BundleSpec& spec) override;
  base::Result<std::vector<model::BundleRef>> InspectBundle(const base::Context& ctx,
                                                            std::string_view id,
                                                            std::string_view path) override;
  base::Result<model::BundleImport> ImportBundle(const base::Context& ctx, std::string_view id,
                                                 std::string_view path,
                                                 std::string_view prefix) override;

  // ---- Automated bisect run -------------------------------------------------
  model::BisectRunResult BisectRun(const base::Context& ctx, std::string_view id,
                                   std::string_view good, std::string_view bad,
                                   std::string_view command,
                                   const BisectEventFunc& onEvent) override;

  // ---- Hooks ----------------------------------------------------------------
  base::Result<std::vector<model::Hook>> Hooks(const base::Context& ctx,
                                               std::string_view id) override;
  base::Result<std::vector<std::string>> HookSamples(const base::Context& ctx,
                                                     std::string_view id) override;
  base::Result<std::string> InstallHookSample(const base::Context& ctx, std::string_view id,
                                              std::string_view sample) override;
  base::Err SetHookEnabled(const base::Context& ctx, std::string_view id, std::string_view name,
                           bool enabled) override;
  base::Result<std::string> HookContent(const base::Context& ctx, std::string_view id,
                                        std::string_view name) override;
  base::Err SaveHookContent(const base::Context& ctx, std::string_view id, std::string_view name,
                            std::string_view text) override;

  // ---- Worktrees --------------------------------------------------------------
  base::Result<std::vector<model::WorktreeInfo>> Worktrees(const base::Context& ctx,
                                                           std::string_view id) override;
  base::Err Worktree(const base::Context& ctx, const model::WorktreeRequest& req) override;
  base::Err RepairWorktree(const base::Context& ctx, std::string_view id,
                           std::string_view path) override;

  // ---- Submodules -------------------------------------------------------------
  base::Result<std::vector<model::Submodule>> Submodules(const base::Context& ctx,
                                                         std::string_view id) override;
  base::Err AddSubmodule(const base::Context& ctx, std::string_view id, std::string_view url,
                         std::string_view path, std::string_view branch) override;
  base::Err RemoveSubmodule(const base::Context& ctx, std::string_view id,
                            std::string_view path) override;
  base::Err SyncSubmodules(const base::Context& ctx, std::string_view id) override;
  base::Err UpdateSubmodules(const base::Context& ctx, std::string_view id,
                             std::string_view path) override;
  base::Err UpdateSubmodulesRemote(const base::Context& ctx, std::string_view id,
                                   std::string_view path, bool merge) override;

  // ---- Sparse checkout --------------------------------------------------------
  base::Result<model::SparseCheckout> SparseCheckout(const base::Context& ctx,
                                                     std::string_view id) override;
  base::Result<model::SparseCheckout> SetSparseCheckout(const base::Context& ctx,
                                                        std::string_view id,
                                                        const std::vector<std::string>& patterns,
                                                        bool cone) override;
  base::Err DisableSparseCheckout(const base::Context& ctx, std::string_view id) override;

  // ---- Conflict blocks and conflict files -------------------------------------
  base::Result<std::string> ConflictFile(const base::Context& ctx, std::string_view id,
                                         std::string_view path) override;
  base::Result<std::vector<model::ConflictBlock>> ConflictBlocks(const base::Context& ctx,
                                                                 std::string_view id,
                                                                 std::string_view path) override;
  base::Result<model::ConflictInfo> ConflictInfo(const base::Context& ctx, std::string_view id,
                                                 std::string_view path) override;
  base::Result<model::ConflictSides> ConflictSides(const base::Context& ctx, std::string_view id,
                                                   std::string_view path) override;
  base::Result<model::ConflictResult> SaveConflictFile(const base::Context& ctx,
                                                       std::string_view id, std::string_view path,
                                                       std::string_view content) override;
  base::Result<model::ConflictResult> ApplyConflictChoices(
      const base::Context& ctx, std::string_view id, std::string_view path,
      const std::map<std::string, std::string>& choices) override;
  base::Result<model::ConflictResult> ApplyConflictResult(const base::Context& ctx,
                                                          std::string_view id,
                                                          std::string_view path,
                                                          std::string_view blockID,
                                                          std::string_view text) override;
  base::Err ResolveConflict(const base::Context& ctx, const model::ResolveRequest& req) override;

  // ---- Conflict memory ----------------------------------------------------------
  base::Result<model::RerereStatus> RerereStatus(const base::Context& ctx,
                                                 std::string_view id) override;
  base::Err SetRerereEnabled(const base::Context& ctx, std::string_view id, bool enabled,
                             bool autoUpdate) override;
  base::Err ApplyRerere(const base::Context& ctx, std::string_view id) override;
  base::Result<bool> ForgetRererePath(const base::Context& ctx, std::string_view id,
                                      std::string_view path) override;
  base::Result<std::string> RerereDiff(const base::Context& ctx, std::string_view id) override;

  // ---- Many repositories at once, each read by a runner of its own ----------
  base::Result<std::vector<model::WorkspaceRepo>> WorkspaceOverview(
      const base::Context& ctx, const std::vector<std::string>& paths, int64_t limit) override;
  base::Result<model::WorkspaceActivity> WorkspaceActivity(const base::Context& ctx,
                                                           const std::vector<std::string>& paths,
                                                           std::string_view query,
                                                           int64_t limit) override;
  base::Result<model::WorkspaceCodeSearch> WorkspaceCodeSearch(
      const base::Context& ctx, const std::vector<std::string>& paths, std::string_view query,
      const model::WorkspaceCodeSearchOptions& opts) override;
  model::BulkSyncOutcome BulkSync(const base::Context& ctx, const std::vector<std::string>& paths,
                                  std::string_view op) override;

 private:
  Git(std::shared_ptr<config::Store> cfg, std::shared_ptr<store::DB> db, logging::SLogger logger,
      GitParts parts);

  const GitParts parts_;
  const std::shared_ptr<PushSafety> pushSafety_;
  const std::shared_ptr<Recovery> recovery_;
  const std::shared_ptr<WorkingTree> workingTree_;
  const std::shared_ptr<Admin> admin_;
  const std::shared_ptr<Rewriting> rewriting_;
  const std::shared_ptr<Conflicts> conflicts_;
  const std::shared_ptr<Workspace> workspace_;
};

}  // namespace larkspire::service
