#pragma once

// The working-tree and history operations of open repositories: status,
// diffs and comparisons, staging, commits, fetch, pull and push, branches,
// merges and other integrations, history and commit details, stashes,
// resets, operations in progress and bisect.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/branch.h"
#include "model/commit.h"
#include "model/diff.h"
#include "model/history.h"
#include "model/repo.h"
#include "model/snapshot.h"
#include "model/staging.h"
#include "model/stash.h"
#include "model/stash_selection.h"
#include "model/status.h"
#include "model/sync.h"
#include "service/core/operation_group.h"
#include "service/pushsafety/push_safety.h"
#include "service/recovery/snapshot_store.h"
#include "service/worktree/history_view.h"

namespace larkspire::service {

class WorkingTree : public OperationGroup {
 public:
  WorkingTree(const Env& env, std::shared_ptr<SnapshotStore> snapshots,
              std::shared_ptr<PushSafety> pushSafety);

  // ---- Status, diff and comparison ----------------------------------------
  base::Result<model::Worktree> Status(const base::Context& ctx, std::string_view id);
  // Fills line counts, binary, LFS and modification times into a copy of
  // changes; on an unknown id the list comes back unchanged with the error.
  model::EnrichedChanges EnrichChangeStats(const base::Context& ctx, std::string_view id,
                                           const std::vector<model::Change>& changes,
                                           bool worktreeCounts = true);
  base::Err PrimeStagedCounts(const base::Context& ctx, std::string_view id,
                              const std::vector<std::string>& paths);
  base::Result<model::Diff> Diff(const base::Context& ctx, const model::DiffRequest& req);
  base::Result<std::string> RefDiff(const base::Context& ctx, std::string_view id,
                                    std::string_view oldRev, std::string_view newRev);
  base::Result<std::vector<model::CommitCompareFile>> CompareCommits(const base::Context& ctx,
                                                                     std::string_view id,
                                                                     std::string_view oldRev,
                                                                     std::string_view newRev);
  base::Result<model::CompareStats> CompareStats(const base::Context& ctx, std::string_view id,
                                                 std::string_view oldRev, std::string_view newRev);
  base::Result<model::ImageDiff> ImageDiff(const base::Context& ctx, const model::DiffRequest& req);

  // ---- Staging ------------------------------------------------------------
  // Stages (or with Unstage takes out of the index) a whole file, one hunk of
  // its diff, or chosen lines of that hunk.
  base::Err Stage(const base::Context& ctx, const model::StageRequest& req);
  // Stages or unstages several hunk and line picks of one file as one patch.
  base::Err StagePlan(const base::Context& ctx, const model::StagePlanRequest& req);
  // Stages or unstages whole files with an outcome per path. The error is set
  // only when the batch could not run (repository not open, status
  // unreadable, cancelled); the outcome then holds what was decided so far.
  model::BatchResult BatchStage(const base::Context& ctx, std::string_view id,
                                const std::vector<std::string>& paths, bool unstage,
                                const model::BatchProgress& progress = {},
                                const model::SeenStatus* seen = nullptr);

  // ---- Commit -------------------------------------------------------------
  base::Result<model::Commit> Commit(const base::Context& ctx, const model::CommitRequest& req);
  // The full messages of the last count commits (20 unless 1 to 20), newest
  // first; none for a folder without Git.
  base::Result<std::vector<std::string>> RecentMessages(const base::Context& ctx,
                                                        std::string_view id, int64_t count);
  // The first 64 KiB of the file "commit.template" names; empty when unset.
  base::Result<std::string> CommitTemplate(const base::Context& ctx, std::string_view id);

  // ---- Fetch, pull and push ---------------------------------------------------
  // Fetches one remote, or every remote when the request names none.
  base::Err Fetch(const base::Context& ctx, const model::SyncRequest& req);
  // Fetches the tags of one remote, or of every remote when it is blank.
  base::Err FetchTags(const base::Context& ctx, std::string_view id, std::string_view remote);
  // Removes the remote-tracking branches whose branch is gone from remote.
  base::Err PruneRemote(const base::Context& ctx, std::string_view id, std::string_view remote);
  // Pulls the request's remote and branch, or the upstream, with the
  // configured pull mode.
  base::Err Pull(const base::Context& ctx, const model::SyncRequest& req);
  // Pushes a branch (the current one unless the request names one) after
  // the approval gate: exactly the commit the gate approved is published.
  base::Err Push(const base::Context& ctx, const model::SyncRequest& req);
  // Pushes the current commit to a named branch of a remote, after the gate.
  base::Err PushBranch(const base::Context& ctx, std::string_view id, std::string_view remote,
                       std::string_view branch, const model::PushApproval& approval);
  // Deletes a branch on a remote.
  base::Err DeleteRemoteBranch(const base::Context& ctx, std::string_view id,
                               std::string_view remote, std::string_view branch);

  // ---- Branches, merges, rebase, cherry-pick and revert ---------------------
  // The local and remote-tracking branches; none for a folder without Git.
  base::Result<std::vector<model::Branch>> Branches(const base::Context& ctx, std::string_view id);
  // The number of commits reachable from revision.
  base::Result<int64_t> BranchCount(const base::Context& ctx, std::string_view id,
                                    std::string_view revision);
  // Deletes, renames, creates or switches to a branch, the first that the
  // request asks for. Switching to a remote-tracking branch makes or reuses
  // the matching local branch.
  base::Err Branch(const base::Context& ctx, const model::BranchRequest& req);
  // Merges revision into the current branch with git's default message.
  base::Err Merge(const base::Context& ctx, std::string_view id, std::string_view revision);
  // Merges branch into the current branch: squashed without a commit, with a
  // merge commit always (noFF), or fast-forwarding when possible.
  base::Err MergeInto(const base::Context& ctx, std::string_view id, std::string_view branch,
                      const model::MergeOptions& opts);
  // What merging branch into the current branch would give; changes nothing.
  base::Result<model::MergePreview> PreviewMerge(const base::Context& ctx, std::string_view id,
                                                 std::string_view branch);
  // Rebases the current branch onto upstream and records the rewrite.
  base::Err Rebase(const base::Context& ctx, std::string_view id, std::string_view upstream);
  base::Err CherryPick(const base::Context& ctx, std::string_view id, std::string_view commit);
  // Cherry-picks commits in the order given, in one git run.
  base::Err CherryPickMany(const base::Context& ctx, std::string_view id,
                           const std::vector<std::string>& commits);
  base::Err Revert(const base::Context& ctx, std::string_view id, std::string_view commit);
  // Reverts commits in the order given, in one git run.
  base::Err RevertMany(const base::Context& ctx, std::string_view id,
                       const std::vector<std::string>& commits);
  // Reverts the merge commit relative to its parent number parent (1 or more).
  base::Err RevertMerge(const base::Context& ctx, std::string_view id, std::string_view commit,
                        int64_t parent);

  // ---- History and commit detail -------------------------------------------
  // One page of the log, children before parents, with its lane graph. Pages
  // read one after another continue one another's lanes, and a page far down
  // a long history does not walk again the commits above it (see
  // history_view.h). A page holds at most kMaxHistoryPage commits: a larger
  // Limit is refused when more than that many commits remain. A folder
  // without Git, or a branch without commits, gives an empty page.
  base::Result<model::HistoryPage> History(const base::Context& ctx,
                                           const model::HistoryRequest& req);
  // One commit with its files and per-file diffs (each cut at the diff line
  // limit, Truncated then set); the line counts of Files cover the whole
  // file. The variant can leave white-space changes out of the patch.
  base::Result<model::CommitDetail> CommitDetail(const base::Context& ctx, std::string_view id,
                                                 std::string_view revision);
  base::Result<model::CommitDetail> CommitDetailWhitespace(const base::Context& ctx,
                                                           std::string_view id,
                                                           std::string_view revision,
                                                           bool ignoreWhitespace);
  // The newest entries of HEAD's reflog (40 when count is not positive, at
  // most 200), newest first.
  base::Result<std::vector<model::ReflogEntry>> Reflog(const base::Context& ctx,
                                                       std::string_view id, int64_t count);
  // Detaches HEAD at revision, under the write lock.
  base::Err CheckoutDetached(const base::Context& ctx, std::string_view id,
                             std::string_view revision);
  // Moves the branch back one commit keeping its changes staged; the only
  // commit of a branch leaves the branch unborn. Under the write lock.
  base::Err UndoCommit(const base::Context& ctx, std::string_view id);

  // ---- Stashes --------------------------------------------------------------
  // The stash entries, newest first; none for a folder without Git.
  base::Result<std::vector<model::Stash>> Stashes(const base::Context& ctx, std::string_view id);
  // The files of one entry, its untracked part included, sorted by path.
  base::Result<std::vector<model::CommitFile>> StashFiles(const base::Context& ctx,
                                                          std::string_view id,
                                                          std::string_view ref);
  base::Result<int64_t> StashFileCount(const base::Context& ctx, std::string_view id,
                                       std::string_view ref);
  // Makes branch at the entry's base commit, applies the entry and drops it.
  base::Err StashBranch(const base::Context& ctx, std::string_view id, std::string_view ref,
                        std::string_view branch);
  // Creates an entry (empty Ref), drops one after saving a snapshot of it
  // (Drop), or applies or pops one.
  base::Err Stash(const base::Context& ctx, const model::StashRequest& req);

  // ---- Partial stash and restoring from stashes and commits -------------------
  // Stashes only the chosen files, hunks and lines of the unstaged changes
  // (the index must hold no staged change), after a work-tree snapshot of
  // the chosen files; any failure puts the repository back as it was.
  base::Result<model::StashSelectionResult> StashSelection(const base::Context& ctx,
                                                           std::string_view id,
                                                           const model::StashSelectionRequest& req);
  // The diff of one path of a stash against the commit it was made on, with
  // its fingerprint, cut at the diff line limit. Reads only.
  base::Result<model::Diff> StashDiff(const base::Context& ctx, std::string_view id,
                                      std::string_view ref, std::string_view path);
  // Writes chosen files whole and chosen hunks and lines of others from a
  // stash into the work tree, after one work-tree snapshot. Every patch is
  // checked first: one that neither applies nor is present already stops
  // the restore before anything changes. Err is set on failure; the record
  // then tells what was done.
  model::RestoreStashSelectionResult RestoreStashSelection(
      const base::Context& ctx, std::string_view id, std::string_view ref,
      const model::RestoreStashSelectionRequest& req);
  // Writes whole files of a stash into the work tree, each file standing
  // there saved first; one snapshot per saved file, in path order.
  base::Result<std::vector<model::Snapshot>> RestoreStashPaths(
      const base::Context& ctx, std::string_view id, std::string_view ref,
      const std::vector<std::string>& paths);
  // Writes one whole file of a stash, or of a commit, into the work tree,
  // the file standing there saved first (an empty snapshot when there was
  // none).
  base::Result<model::Snapshot> RestoreStashPath(const base::Context& ctx, std::string_view id,
                                                 std::string_view ref, std::string_view path);
  base::Result<model::Snapshot> RestoreRevisionPath(const base::Context& ctx, std::string_view id,
                                                    std::string_view revision,
                                                    std::string_view path);

  // ---- Housekeeping -------------------------------------------------------------
  // Removes the untracked files (not ignored ones) after a work-tree
  // snapshot of them; exactly the files the snapshot copied are removed.
  // The snapshot comes back also when the removal then failed.
  model::CleanResult CleanUntracked(const base::Context& ctx, std::string_view id);
  // Deletes the local branches merged into HEAD but the current one; a
  // branch git refuses to delete is passed over. The deleted names come back
  // in git's order.
  base::Result<std::vector<std::string>> DeleteMergedBranches(const base::Context& ctx,
                                                              std::string_view id);

  // ---- Resets and operations in progress -------------------------------------
  base::Err ResetSoft(const base::Context& ctx, std::string_view id, std::string_view target);
  // Saves the index first when the reset would lose a staged version the
  // work tree does not hold, and returns that snapshot (zero otherwise).
  base::Result<model::Snapshot> ResetMixed(const base::Context& ctx, std::string_view id,
                                           std::string_view target);
  // Saves every changed, staged, untracked or conflicted file first and
  // returns that snapshot (zero when there was nothing to save).
  base::Result<model::Snapshot> ResetHard(const base::Context& ctx, std::string_view id,
                                          std::string_view target);
  base::Err ContinueOperation(const base::Context& ctx, std::string_view id);
  base::Err SkipOperation(const base::Context& ctx, std::string_view id);
  // Saves the work tree like ResetHard, then aborts the operation in
  // progress.
  base::Result<model::Snapshot> AbortOperation(const base::Context& ctx, std::string_view id);
  base::Err StartBisect(const base::Context& ctx, std::string_view id,
                        std::string_view badRevision);
  // mark: "good", "bad" or "skip".
  base::Err BisectMark(const base::Context& ctx, std::string_view id, std::string_view mark);
  base::Err BisectMarkRev(const base::Context& ctx, std::string_view id, std::string_view revision,
                          std::string_view mark);

  // The number of context lines of the diffs a plan of picks is cut from.
  int64_t diffContext() const { return settings().Git.DiffContext; }

 private:
  // git_stash_unsupported with op unless the Git in use is at least
  // major.minor: "<what> requires Git <major>.<minor> or newer; found <v>".
  base::Err requireGitVersion(const base::Context& ctx, int major, int minor, const char* op,
                              std::string_view what);
  base::Err requirePartialStashSupport(const base::Context& ctx);
  // A whole file into and out of the index.
  base::Err stageWhole(const base::Context& ctx, repoState& st, const std::string& path);
  base::Err unstageWhole(const base::Context& ctx, repoState& st, const model::StageRequest& req);
  base::Err requireStashRestoreSupport(const base::Context& ctx);
  void rollbackStashSelection(const repoState& st, const std::vector<std::string>& paths,
                              const std::string& folder, std::optional<size_t> stashesBefore);
  base::Err restoreStashSelection(const base::Context& ctx, std::string_view id,
                                  std::string_view ref,
                                  const model::RestoreStashSelectionRequest& req,
                                  model::RestoreStashSelectionResult& result);
  base::Result<SnapshotStore::WorktreeSnapshot> saveRestoreTarget(const base::Context& ctx,
                                                                  repoState& st,
                                                                  std::string_view id,
                                                                  const std::string& path,
                                                                  const std::string& action);
  void recordRestoreTarget(const repoState& st, const SnapshotStore::WorktreeSnapshot& saved,
                           const std::string& path);
  base::Result<model::Snapshot> restorePathFrom(const base::Context& ctx, std::string_view id,
                                                std::string_view revision, std::string_view path,
                                                bool fromStash);
  base::Err cleanUntracked(const base::Context& ctx, repoState& st, std::string_view id,
                           model::CleanResult& out);
  void recordRewriteAfter(const base::Context& ctx, const repoState* st, std::string_view kind,
                          std::string_view oldBase, std::string_view oldTip,
                          std::string_view newBase, bool fromRoot);
  // Journals a merge-based rebase that started from oldTip onto onto (read
  // before a continue or skip) once nothing is in progress any more.
  void recordFinishedRebase(const base::Context& ctx, const repoState& st,
                            const std::string& oldTip, const std::string& onto);

  const std::shared_ptr<SnapshotStore> snapshots_;
  const std::shared_ptr<PushSafety> pushSafety_;
  const std::shared_ptr<HistoryViews> historyViews_ = std::make_shared<HistoryViews>();
};

// The Op of a bisect mark: "git.bisect." and the mark for good, bad and skip;
// "git.bisect.mark" for any other value, which never shows in an Op.
std::string bisectMarkOp(std::string_view mark);

}  // namespace larkspire::service
