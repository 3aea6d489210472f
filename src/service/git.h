#pragma once

// The Git service: the one object through which screens, the automation
// server and other features reach Git. It keeps the registry of open
// repositories, each with its own runner, write lock and command log. Its
// operations are grouped by feature over several source files.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/detect.h"
#include "git/diff.h"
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
#include "service/repo_state.h"
#include "service/snapshot_meta.h"
#include "service/watch.h"

namespace larkspire::config {
class Store;
}
namespace larkspire::store {
class DB;
}

namespace larkspire::service {

// The number of non-blank NUL-separated records of one Git output.
int64_t countRecords(std::string_view output);

class Git {
 public:
  // cfg and db may be null (no settings: defaults; no database: no recent
  // list, snapshots in the private temporary folder).
  static std::shared_ptr<Git> NewGit(std::shared_ptr<config::Store> cfg,
                                     std::shared_ptr<store::DB> db, logging::SLogger logger);

  Git(const Git&) = delete;
  Git& operator=(const Git&) = delete;
  // Stops the repository watcher.
  ~Git();

  // ---- Core -------------------------------------------------------------
  base::Result<model::Repo> Open(const base::Context& ctx, std::string_view path);
  void Activate(std::string_view id);
  void Close();
  base::Result<model::GitBinary> DetectBinary(const base::Context& ctx, std::string_view candidate);
  base::Result<std::vector<model::CommandRecord>> Output(const base::Context& ctx,
                                                         std::string_view id, int64_t n);
  // The callback the repository watcher calls after a change of the active
  // repository (none to stop calling); it runs on the watcher's thread.
  void SetOnRepoChange(RepoChangeFunc onChange);

  // ---- Status, diff and comparison ----------------------------------------
  base::Result<model::Worktree> Status(const base::Context& ctx, std::string_view id);
  // Fills line counts, binary, LFS and modification times into a copy of
  // changes; on an unknown id the list comes back unchanged with the error.
  std::pair<std::vector<model::Change>, base::Err> EnrichChangeStats(
      const base::Context& ctx, std::string_view id, const std::vector<model::Change>& changes);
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
  // The stale-view token of the index or work-tree diff of one path: the
  // SHA-256 of the raw and patch diffs, plus the file's size and time for
  // the work tree. Compare it under the write lock before changing the path.
  base::Result<std::string> fileFingerprint(const base::Context& ctx, repoState& st,
                                            const std::string& path, bool staged);

  // ---- Staging ------------------------------------------------------------
  // Stages (or with Unstage takes out of the index) a whole file, one hunk of
  // its diff, or chosen lines of that hunk.
  base::Err Stage(const base::Context& ctx, const model::StageRequest& req);
  // Stages or unstages several hunk and line picks of one file as one patch.
  base::Err StagePlan(const base::Context& ctx, std::string_view id, std::string_view path,
                      const std::vector<model::DiffOp>& ops, bool unstage,
                      std::string_view expected);
  // Stages or unstages whole files with an outcome per path. The error is set
  // only when the batch could not run (repository not open, status
  // unreadable, cancelled); the outcome then holds what was decided so far.
  std::pair<model::BatchOutcome, base::Err> BatchStage(const base::Context& ctx,
                                                       std::string_view id,
                                                       const std::vector<std::string>& paths,
                                                       bool unstage);
  // The diff a plan of picks is cut from: the staged or the work-tree side of
  // the path with the configured context, an untracked file as all added.
  // Failures are classified with Op "git.diff".
  base::Result<git::Diff> planDiff(const base::Context& ctx, repoState& st, const std::string& path,
                                   bool staged);
  // planDiff with the command's failure unclassified.
  base::Result<git::Diff> stagingDiff(const base::Context& ctx, repoState& st,
                                      const std::string& path, bool staged);

  // ---- Commit -------------------------------------------------------------
  base::Result<model::Commit> Commit(const base::Context& ctx, const model::CommitRequest& req);
  // The full messages of the last count commits (20 unless 1 to 20), newest
  // first; none for a folder without Git.
  base::Result<std::vector<std::string>> RecentMessages(const base::Context& ctx,
                                                        std::string_view id, int64_t count);
  // The first 64 KiB of the file "commit.template" names; empty when unset.
  base::Result<std::string> CommitTemplate(const base::Context& ctx, std::string_view id);
  // Saves one record of the rewrite journal when the rewrite moved HEAD
  // (needs the database, a Git folder, an old base and an old tip); a blank
  // newBase means the old base. A failure to save is only logged.
  void recordRewriteAfter(const base::Context& ctx, const repoState* st, std::string_view kind,
                          std::string_view oldBase, std::string_view oldTip,
                          std::string_view newBase);

  // ---- Push preflight scan --------------------------------------------------
  // A push target as resolved and the commit the push publishes (for "tags"
  // the tag fingerprint).
  struct ResolvedPush {
    model::PushTarget Target;
    std::string Head;
  };
  // One scan: the resolved target, its head and the report.
  struct PushScan {
    model::PushTarget Target;
    std::string Head;
    model::PushPreflight Report;
  };
  // Resolves the target, scans what the push would publish and returns the
  // plan; a clean report comes with an approval of level "clean".
  base::Result<model::PushPlan> PreparePush(const base::Context& ctx, std::string_view repoID,
                                            const model::PushTarget& target);
  // The report alone of a "branch" push.
  base::Result<model::PushPreflight> PushPreflight(const base::Context& ctx,
                                                   std::string_view repoID, std::string_view remote,
                                                   std::string_view branch);
  // The whole scan for one open repository (what ConfirmPush and the gate
  // rerun). Reads only and takes no lock. Errors carry Op
  // "git.push.preflight"; on error nothing of the scan is returned.
  base::Result<PushScan> pushPreflightReport(const base::Context& ctx, repoState& st,
                                             const model::PushTarget& target);
  // Resolves a target without scanning: kind, remote ("origin" when empty),
  // branch or tag trimmed and checked, and the head commit.
  static base::Result<ResolvedPush> preflightResolveTarget(const base::Context& ctx,
                                                           const git::Runner& runner,
                                                           const model::PushTarget& target);
  // The fingerprint (64 hex digits) of a report that approvals bind; empty
  // only when the digest library fails, which must count as a mismatch.
  static std::string pushReportDigest(const model::PushPreflight& report);
  // The large-file threshold in bytes from the settings (10 MiB without).
  int64_t preflightLargeFileBytes() const;

  // ---- Push approval gate, fetch, pull and push ----------------------------
  // Rescans a reviewed plan and, when it is still what the user saw and the
  // confirmation covers its findings, returns an approval of level
  // "confirmed" ("clean" when the fresh scan found nothing).
  base::Result<model::PushApproval> ConfirmPush(const base::Context& ctx,
                                                const model::PushPlan& plan,
                                                const model::PushConfirm& confirm);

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

  // The gate every push passes before it takes the write lock: resolves the
  // target, then accepts a valid approval token for exactly that target and
  // head, or, without a token, a fresh scan that found nothing at all.
  // Returns the resolved target and the commit the push must publish.
  base::Result<ResolvedPush> pushGate(const base::Context& ctx, repoState& st,
                                      std::string_view repoID, const model::PushTarget& target,
                                      std::string_view token);
  // A signed approval of level "clean" or "confirmed" for one repository,
  // resolved target, head and report; empty when the key cannot be made.
  std::string mintPushApproval(std::string_view repoID, const model::PushTarget& target,
                               std::string_view head, const model::PushPreflight& report,
                               std::string_view level);
  // Whether token is a fresh approval, signed by this service, for exactly
  // this repository, resolved target and head.
  bool verifyPushApproval(std::string_view token, std::string_view repoID,
                          const model::PushTarget& target, std::string_view head);
  // The approval key of this service, made from the system's random source
  // on first use; it lives in memory only.
  base::Result<std::array<uint8_t, 32>> pushApprovalKey();
  // Before a push with lease (caller holds the write lock): pins the remote
  // branch's last fetched tip under "refs/larkspire/backup/<id>" and records
  // a snapshot of kind "ref". pushed is the commit about to be published
  // (HEAD when empty). Nothing is saved when the remote-tracking ref is
  // missing or already equals that commit (zero Snapshot).
  base::Result<model::Snapshot> snapshotForcePush(const base::Context& ctx, repoState& st,
                                                  std::string_view repoID, std::string_view remote,
                                                  std::string_view branch,
                                                  std::string_view pushed = {});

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
                      bool noFF, bool squash);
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
  // One page of the log with its lane graph, computed from that page alone.
  // Git is asked for one commit beyond the page to tell whether more follow.
  // A folder without Git, or a branch without commits, gives an empty page.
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

  // ---- Resets and operations in progress -------------------------------------
  base::Err ResetSoft(const base::Context& ctx, std::string_view id, std::string_view target);
  base::Err ResetMixed(const base::Context& ctx, std::string_view id, std::string_view target);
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

  // ---- Lock recovery and batch discard ----------------------------------------
  // The lock files of the Git folder, sorted by relative path.
  base::Result<std::vector<model::GitLock>> Locks(const base::Context& ctx, std::string_view id);
  // Removes them, waiting first for the repository's own changing operation.
  // The removed ones come back also with an error.
  std::pair<std::vector<model::GitLock>, base::Err> ClearLocks(const base::Context& ctx,
                                                               std::string_view id);
  // Discards whole files after one snapshot of them all, with an outcome per
  // path and a journal on disk while the loop runs. The snapshot list holds
  // that one snapshot, or nothing when no path needed discarding or the
  // batch stopped with an error.
  struct BatchDiscardResult {
    model::BatchOutcome Outcome;
    std::vector<model::Snapshot> Snapshots;
    base::Err Err;
  };
  BatchDiscardResult BatchDiscard(const base::Context& ctx, std::string_view id,
                                  const std::vector<std::string>& paths);

  // ---- Discard of files, hunks and lines ---------------------------------------
  // Each saves a snapshot first and returns it.
  base::Result<model::Snapshot> Discard(const base::Context& ctx, std::string_view id,
                                        std::string_view path);
  base::Result<model::Snapshot> DiscardHunk(const base::Context& ctx, std::string_view id,
                                            std::string_view path, int64_t hunk,
                                            std::string_view expected);
  base::Result<model::Snapshot> DiscardLines(const base::Context& ctx, std::string_view id,
                                             std::string_view path, int64_t hunk,
                                             const std::vector<int64_t>& lines,
                                             std::string_view expected);
  base::Result<model::Snapshot> DiscardPlan(const base::Context& ctx, std::string_view id,
                                            std::string_view path,
                                            const std::vector<model::DiffOp>& ops,
                                            std::string_view expected);
  // Discards every change of one path under the write lock; with snapshot
  // false nothing is saved and the zero Snapshot comes back.
  base::Result<model::Snapshot> discardPath(const base::Context& ctx, std::string_view id,
                                            std::string_view path, bool snapshot);

  // ---- Batch journal -----------------------------------------------------------
  // The journal left by a batch discard that did not finish, if any.
  struct PendingJournal {
    model::BatchJournal Journal;
    bool Found = false;
  };
  base::Result<PendingJournal> PendingBatch(std::string_view repoID);
  base::Err ClearBatchJournal(std::string_view repoID);
  const std::string& journalDir() const { return journalDir_; }
  bool journalDirIsFallback() const { return journalFallback_; }
  std::string journalPath(std::string_view repoID) const;
  base::Result<model::BatchJournal> startBatchJournal(std::string_view repoID,
                                                      const std::vector<std::string>& paths);
  base::Err writeBatchJournal(const model::BatchJournal& journal);
  // A failed write is only logged.
  void updateBatchJournal(model::BatchJournal& journal, const std::string& path,
                          const std::string& state);

  // ---- Recent repositories ----------------------------------------------
  base::Result<std::vector<model::RecentRepo>> Recent(const base::Context& ctx);
  base::Err ForgetRecent(const base::Context& ctx, std::string_view path);
  base::Err ClearRecent(const base::Context& ctx);

  // ---- Recovery snapshots ------------------------------------------------
  base::Result<std::vector<model::Snapshot>> Snapshots(std::string_view repoID);
  base::Result<model::SnapshotDetail> SnapshotDetail(std::string_view repoID,
                                                     std::string_view snapshotID);
  base::Err DeleteSnapshot(std::string_view repoID, std::string_view snapshotID);
  base::Result<int64_t> PurgeExpiredSnapshots(std::string_view repoID);
  base::Err ExportSnapshot(std::string_view repoID, std::string_view snapshotID,
                           std::string_view destination);
  // Undoes one snapshot of the repository and removes it.
  base::Err Restore(const base::Context& ctx, std::string_view repoID, std::string_view snapshotID);

  // ---- Inside the service (used by the other operation groups) ------------
  base::Result<std::shared_ptr<repoState>> state(std::string_view id);
  base::Result<git::Executable> binary(const base::Context& ctx);
  void remember(const base::Context& ctx, const std::string& path, const std::string& name,
                const std::string& branch);

  const std::string& snapshotDir() const { return snapshotDir_; }
  // The snapshot folder is the private per-user fallback (no database file).
  bool snapshotDirIsFallback() const { return snapshotFallback_; }
  const logging::SLogger& logger() const { return logger_; }
  base::Result<model::Snapshot> savePatchSnapshot(std::string_view repoID, std::string_view path,
                                                  std::string_view action, std::string_view patch);
  base::Result<model::Snapshot> saveFileSnapshot(std::string_view repoID, std::string_view path,
                                                 std::string_view action, const std::string& source,
                                                 bool overwrite);
  base::Result<model::Snapshot> saveBytesSnapshot(std::string_view repoID, std::string_view path,
                                                  std::string_view action, std::string_view bytes);
  void recordSnapshotState(const model::Snapshot& snapshot, const std::string& changedFile);
  base::Err writeSnapshotMeta(const snapshotMeta& meta);
  base::Result<snapshotMeta> readSnapshot(std::string_view snapshotID);
  void removeSnapshot(const snapshotMeta& meta);
  void cleanupSnapshots();
  // A work-tree snapshot (kind "abort") of every staged, changed, untracked
  // or conflicted path, or only of paths when given; includeGiven also takes
  // given paths that exist as files though the status does not list them.
  // The caller holds the write lock where it needs one. Nothing saved: the
  // zero Snapshot and an empty folder.
  struct WorktreeSnapshot {
    model::Snapshot Snapshot;
    std::string Folder;
  };
  base::Result<WorktreeSnapshot> snapshotWorktreeMode(
      const base::Context& ctx, repoState& st, std::string_view repoID, std::string_view message,
      std::string_view action, const std::vector<std::string>& paths, bool includeGiven);
  // Records in the snapshot folder the state each saved file has now, after
  // the action; a failure is only logged.
  void recordAbortSnapshotState(const std::string& root, const std::string& folder);
  // Removes a work-tree snapshot: its folder and its metadata.
  void removeWorktreeSnapshot(const WorktreeSnapshot& snap);
  base::Result<model::Snapshot> saveStashSnapshot(std::string_view repoID, std::string_view message,
                                                  std::string_view commit);
  // Caller holds the write lock.
  base::Result<model::Snapshot> dropStashWithSnapshot(const base::Context& ctx, repoState& st,
                                                      std::string_view repoID,
                                                      std::string_view ref);

 private:
  Git(std::shared_ptr<config::Store> cfg, std::shared_ptr<store::DB> db, logging::SLogger logger);
  // snapshots, journal: the snapshot and journal folders, each with whether
  // it is the private fallback.
  Git(std::shared_ptr<config::Store> cfg, std::shared_ptr<store::DB> db, logging::SLogger logger,
      std::pair<std::string, bool> snapshots, std::pair<std::string, bool> journal);

  // The watcher of the active repository: started for one with a Git folder
  // that is not bare (replacing a watcher of another), stopped otherwise.
  void startRepoWatch(const std::string& root, const std::string& gitDir, const std::string& id);
  void stopRepoWatch();

  std::string configuredBinary() const;

  const std::shared_ptr<config::Store> cfg_;
  const std::shared_ptr<store::DB> db_;
  const logging::SLogger logger_;
  const std::string snapshotDir_;
  const bool snapshotFallback_;
  const std::string journalDir_;
  const bool journalFallback_;

  // Serialises starting and stopping the watcher; taken before mu_.
  std::mutex watchMu_;
  // Guards the fields below it; held briefly, never while Git runs.
  std::mutex mu_;
  git::Executable bin_;
  std::string binValue_;
  std::map<std::string, std::shared_ptr<repoState>, std::less<>> repos_;
  std::string activeID_;
  std::shared_ptr<repoWatch> activeWatch_;
  RepoChangeFunc onRepoChange_;
  std::array<uint8_t, 32> pushKey_{};
};

}  // namespace larkspire::service
