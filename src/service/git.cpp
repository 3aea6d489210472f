/*
 * Puts one Git object in front of the helpers that carry out repository work. Construction gathers
 * the shared parts (registry, recent list, snapshot store, batch journal, push approvals) and
 * gives each helper the ones it needs, so state changed through one helper is seen by the others.
 * A call then usually checks whether its context has already ended, and if not, goes with its
 * arguments unchanged to a single helper or part. Opening, cloning and exporting a snapshot do
 * more and depend on the order of their steps. A repository has to go through Open, directly or by
 * Clone or Init, before the front watches it.
 */
#include "service/git.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <type_traits>

#include "base/file.h"
#include "base/path.h"
#include "service/admin/admin.h"
#include "service/conflict/conflicts.h"
#include "service/core/classify.h"
#include "service/core/recent.h"
#include "service/core/registry.h"
#include "service/pushsafety/push_safety.h"
#include "service/recovery/batch_journal.h"
#include "service/recovery/export_destination.h"
#include "service/recovery/recovery.h"
#include "service/recovery/snapshot_store.h"
#include "service/rewrite/rewriting.h"
#include "service/workspace/workspace.h"
#include "service/worktree/working_tree.h"
#include "store/db.h"

namespace larkspire::service {
namespace {

// The folder name beside the database file; without a database file, a
// folder private to this user (never a fixed name in the shared temporary
// folder). The flag tells the private fallback.
std::pair<std::string, bool> dataFolder(const std::shared_ptr<store::DB>& db,
                                        const std::string& name) {
  // The null test has to come first, as db may be empty and Path() is called on it next.
  // ":memory:" is SQLite's name for a database without a file, so it has no folder to sit beside.
  // With a database at /data/app.db and the name "trash", the answer is /data/trash and false.
  if (db && !db->Path().empty() && db->Path() != ":memory:") {
    return {base::JoinPath(base::DirName(db->Path()), name), false};
  }
  // Only an absolute value counts: a relative one would make the folder depend on the current
  // directory of the process. An unset variable stops at the null test and an empty one at the '/'
  // test, since its first character is the terminator. With /run/user/1000 and "trash" the folder
  // becomes /run/user/1000/larkspire-trash. No user id is added, because the XDG runtime directory
  // already belongs to one user.
  if (const char* runtime = ::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    return {base::JoinPath(runtime, "larkspire-" + name), true};
  }
  const char* tmp = ::getenv("TMPDIR");
  // An empty TMPDIR is treated like an unset one, otherwise the joined path would lose its base
  // folder.
  std::string base = tmp && *tmp ? tmp : "/tmp";
  // The effective user id keeps two users of the same temporary folder apart: for user 1000 and
  // "journal" the last part is larkspire-journal-1000. It is the effective id, not the real one,
  // so a process running under another identity gets that identity's folder.
  return {base::JoinPath(base, "larkspire-" + name + "-" + std::to_string(::geteuid())), true};
}

}  // namespace

// Builds the parts a Git uses when its caller supplies none. The arguments are taken by const
// reference and not moved from, so NewGit can still hand the same cfg, db and logger to the
// constructor afterwards. A null or in-memory db is allowed here: both folders then come from the
// per-user fallback.
GitParts DefaultGitParts(const std::shared_ptr<config::Store>& cfg,
                         const std::shared_ptr<store::DB>& db, const logging::SLogger& logger) {
  // The flag travels with its folder into the store, so the store can tell a folder beside the
  // database from a fallback one. Both calls see the same db and the same environment rules, hence
  // snapshots and journal land beside each other: with /data/app.db they are /data/trash and
  // /data/journal.
  auto [snapshots, snapshotsFallback] = dataFolder(db, "trash");
  auto [journal, journalFallback] = dataFolder(db, "journal");
  // Designated initializers must follow the order in which GitParts declares its fields, so a
  // field moved in the struct has to move here too. Limits is left at the defaults of its own
  // type.
  return GitParts{
      .Repos = std::make_shared<Registry>(cfg, logger),
      .Recent = std::make_shared<RecentRepos>(db, logger),
      .Snapshots = std::make_shared<SnapshotStore>(snapshots, snapshotsFallback, logger),
      .Journal = std::make_shared<BatchJournalStore>(journal, journalFallback, logger),
      .Approvals = std::make_shared<PushApprovals>(),
      .Limits = {},
  };
}

std::shared_ptr<Git> Git::NewGit(std::shared_ptr<config::Store> cfg, std::shared_ptr<store::DB> db,
                                 logging::SLogger logger) {
  // Building the parts is a statement of its own because the next call moves cfg, db and logger
  // away. Inside one argument list the order of evaluation is not fixed, and DefaultGitParts could
  // then be given pointers that are already empty.
  GitParts parts = DefaultGitParts(cfg, db, logger);
  return NewGit(std::move(cfg), std::move(db), std::move(logger), std::move(parts));
}

// Takes ready-made parts, so a caller can bring its own stores or limits. Repos, Recent, Snapshots
// and Journal are used later without a null test, which means parts passed in here must have them
// set. The parts are shared pointers, and a caller that keeps copies goes on sharing those objects
// with the new Git.
std::shared_ptr<Git> Git::NewGit(std::shared_ptr<config::Store> cfg, std::shared_ptr<store::DB> db,
                                 logging::SLogger logger, GitParts parts) {
  return std::shared_ptr<Git>(
      new Git(std::move(cfg), std::move(db), std::move(logger), std::move(parts)));
}

namespace {

// Makes the Env that a helper works in. Each call builds a new Env, but the pointers in it lead to
// the same registry, configuration store and database, and this is what lets separate helpers
// agree about an open repository. cfg, db and logger are taken by value so that the caller's own
// copies stay usable for the next helper.
Env envOf(const GitParts& parts, std::shared_ptr<config::Store> cfg, std::shared_ptr<store::DB> db,
          logging::SLogger logger) {
  return Env{parts.Repos, std::move(cfg), std::move(db), std::move(logger), parts.Limits};
}

// The cancelled error of op when ctx ended before the call; null otherwise.
base::Err endedBefore(const base::Context& ctx, std::string_view op) {
  // Err() is read once and the answer kept, so the value tested is also the value reported, even
  // if the context ends in between. The raw context error goes through classify together with op,
  // just as Open does for its late check, and a caller therefore sees the same kind of error from
  // both places.
  base::Err err = ctx.Err();
  return err ? classify(ctx, op, err) : nullptr;
}

// Every operation answers a context that ended before the call with its
// cancelled error, before it looks at an argument: a caller that gave up
// learns that, not what was wrong with the request it no longer wants.
template <typename Call>
std::invoke_result_t<Call> unlessEnded(const base::Context& ctx, std::string_view op, Call&& call) {
  // The context is looked at once, before the call. If it ends while the call is running, noticing
  // that is up to the method that received ctx. The callable runs at most once and before this
  // function returns, so the callers can capture their arguments by reference, string views
  // included; storing it for later would leave those references dangling.
  base::Err err = endedBefore(ctx, op);
  if (!err) return call();
  // A result type of base::Err can take the error directly, while base::Result needs it wrapped by
  // base::Fail. The choice must be made at compile time, as only one of the two returns fits a
  // given type. Plain result structs that carry their own error field fit neither branch in
  // general, so methods returning them call endedBefore and fill in the struct themselves.
  if constexpr (std::is_same_v<std::invoke_result_t<Call>, base::Err>) {
    return err;
  } else {
    return base::Fail(std::move(err));
  }
}

}  // namespace

// parts_ takes over the parameter first and the other initializers read parts_, because the
// parameter is empty after the move. Members are initialized in the order the class declares them,
// not in the order listed here: parts_ must be declared before the helpers, and pushSafety_ before
// workingTree_, which stores it. cfg, db and logger are copied for each helper, so none may be
// moved. Workspace gets no Env, just a lookup of the git binary that runs anew on each use and
// holds the registry itself, not this Git.
Git::Git(std::shared_ptr<config::Store> cfg, std::shared_ptr<store::DB> db, logging::SLogger logger,
         GitParts parts)
    : parts_(std::move(parts)),
      pushSafety_(std::make_shared<PushSafety>(envOf(parts_, cfg, db, logger), parts_.Approvals)),
      recovery_(std::make_shared<Recovery>(envOf(parts_, cfg, db, logger), parts_.Snapshots,
                                           parts_.Journal)),
      workingTree_(std::make_shared<WorkingTree>(envOf(parts_, cfg, db, logger), parts_.Snapshots,
                                                 pushSafety_)),
      admin_(std::make_shared<Admin>(envOf(parts_, cfg, db, logger), parts_.Snapshots)),
      rewriting_(std::make_shared<Rewriting>(envOf(parts_, cfg, db, logger))),
      conflicts_(std::make_shared<Conflicts>(envOf(parts_, cfg, db, logger), parts_.Snapshots)),
      workspace_(std::make_shared<Workspace>(
          [repos = parts_.Repos](const base::Context& ctx) { return repos->binary(ctx); },
          logger)) {}

// The registry is closed explicitly because dropping parts_ alone would not end it at a known
// moment: the helpers and the workspace lookup hold it too. The body runs before the members are
// destroyed, so the helpers still exist during the close. After an explicit Close this is the
// second call on the same registry, so Registry::Close has to accept being repeated.
Git::~Git() {
  parts_.Repos->Close();
}

// Opening runs in order: the registry registers the repository, the
// housekeeping of an opened repository follows, and only then may the
// watcher follow it.
base::Result<model::Repo> Git::Open(const base::Context& ctx, std::string_view path) {
  constexpr const char* op = "git.open";
  // The guard is written out here, not through unlessEnded, because op is needed again for the
  // second check below.
  if (auto err = endedBefore(ctx, op)) return base::Fail(std::move(err));
  // If the registry refuses the path, TRY returns its error and none of the following steps run,
  // so a failed open is neither remembered nor watched.
  model::Repo repo = TRY(parts_.Repos->Open(ctx, path));
  // Recording the recent entry answers nothing that is looked at here, so it does not decide
  // whether the open succeeds. It uses the ID, name and branch the registry just returned, which
  // is why it cannot run earlier.
  parts_.Recent->remember(ctx, repo.ID, repo.Name, repo.Branch);
  // This cleanup takes no repository ID and so is not tied to the repository being opened, unlike
  // the pruning after it.
  parts_.Snapshots->cleanupSnapshots();
  // The state is looked up again by ID, since Open returned just the model of the repository. When
  // the registry no longer has it, pruning is skipped and the open goes on; the test also protects
  // the double dereference, first of the lookup result and then of the pointer in it.
  if (auto st = parts_.Repos->state(repo.ID)) parts_.Snapshots->pruneSnapshotRefs(ctx, **st);
  // The housekeeping steps hand no error back, so a context that ended during them would go
  // unnoticed without this second check. The caller then receives the cancelled error and the
  // watcher is not started. The registration made above is not taken back here, so the repository
  // can still be known to the registry after this return.
  if (auto err = ctx.Err()) return base::Fail(classify(ctx, op, err));
  parts_.Repos->WatchOpened(repo.ID);
  return repo;
}

// The context serves just for the check: the registry call takes the ID and n and cannot be
// cancelled once it has begun. n is passed on as it came, zero and negative values included.
base::Result<std::vector<model::CommandRecord>> Git::Output(const base::Context& ctx,
                                                            std::string_view id, int64_t n) {
  return unlessEnded(ctx, "git.output", [&] { return parts_.Repos->Output(id, n); });
}

// Takes no context and returns nothing, so a caller learns nothing here about an ID the registry
// doesn't know.
void Git::Activate(std::string_view id) {
  parts_.Repos->Activate(id);
}

// Closes the registry and leaves the helpers in place, still holding it. The destructor closes the
// same registry again.
void Git::Close() {
  parts_.Repos->Close();
}

// Needs no repository ID, so it can be used before a repository has been opened. The candidate
// goes to the registry, which is also where the workspace helper asks for the binary.
base::Result<model::GitBinary> Git::DetectBinary(const base::Context& ctx,
                                                 std::string_view candidate) {
  return unlessEnded(ctx, "git.detect", [&] { return parts_.Repos->DetectBinary(ctx, candidate); });
}

// The callback is kept by the registry and not by Git, so anything it captures must stay valid for
// as long as the registry may call it.
void Git::SetOnRepoChange(RepoChangeFunc onChange) {
  parts_.Repos->SetOnRepoChange(onChange);
}

base::Result<model::Worktree> Git::Status(const base::Context& ctx, std::string_view id) {
  return unlessEnded(ctx, "git.status", [&] { return workingTree_->Status(ctx, id); });
}

// When the context has already ended, the answer holds the caller's own changes, unenriched, next
// to the error. A caller can thus go on showing the list it had and must look at the error to know
// that the counts were not filled in. The operation name is that of the statistics step, so a
// cancelled enrichment can be told from a cancelled Status.
model::EnrichedChanges Git::EnrichChangeStats(const base::Context& ctx, std::string_view id,
                                              const std::vector<model::Change>& changes,
                                              bool worktreeCounts) {
  if (auto err = endedBefore(ctx, "git.status.stats")) return {changes, std::move(err)};
  return workingTree_->EnrichChangeStats(ctx, id, changes, worktreeCounts);
}

// Shares its operation name with EnrichChangeStats, so an ended context is classified the same way
// for both. An error is the only thing returned; this front passes back no counts.
base::Err Git::PrimeStagedCounts(const base::Context& ctx, std::string_view id,
                                 const std::vector<std::string>& paths) {
  if (auto err = endedBefore(ctx, "git.status.stats")) return err;
  return workingTree_->PrimeStagedCounts(ctx, id, paths);
}

base::Result<model::Diff> Git::Diff(const base::Context& ctx, const model::DiffRequest& req) {
  return unlessEnded(ctx, "git.diff", [&] { return workingTree_->Diff(ctx, req); });
}

// oldRev and newRev have the same type, and swapping them compiles while turning the comparison
// around. CompareCommits and CompareStats take the pair in the same order, old before new.
base::Result<std::string> Git::RefDiff(const base::Context& ctx, std::string_view id,
                                       std::string_view oldRev, std::string_view newRev) {
  return unlessEnded(ctx, "git.diff-refs",
                     [&] { return workingTree_->RefDiff(ctx, id, oldRev, newRev); });
}

base::Result<std::vector<model::CommitCompareFile>> Git::CompareCommits(const base::Context& ctx,
                                                                        std::string_view id,
                                                                        std::string_view oldRev,
                                                                        std::string_view newRev) {
  return unlessEnded(ctx, "git.compare",
                     [&] { return workingTree_->CompareCommits(ctx, id, oldRev, newRev); });
}

base::Result<model::CompareStats> Git::CompareStats(const base::Context& ctx, std::string_view id,
                                                    std::string_view oldRev,
                                                    std::string_view newRev) {
  return unlessEnded(ctx, "git.compare.stats",
                     [&] { return workingTree_->CompareStats(ctx, id, oldRev, newRev); });
}

base::Result<model::ImageDiff> Git::ImageDiff(const base::Context& ctx,
                                              const model::DiffRequest& req) {
  return unlessEnded(ctx, "git.image-diff", [&] { return workingTree_->ImageDiff(ctx, req); });
}

// Stage returns a bare base::Err, so unlessEnded hands back the cancelled error without wrapping
// it. A null error means success throughout these methods.
base::Err Git::Stage(const base::Context& ctx, const model::StageRequest& req) {
  return unlessEnded(ctx, "git.stage", [&] { return workingTree_->Stage(ctx, req); });
}

base::Err Git::StagePlan(const base::Context& ctx, const model::StagePlanRequest& req) {
  return unlessEnded(ctx, "git.stage.plan", [&] { return workingTree_->StagePlan(ctx, req); });
}

// progress isn't called when the context ended beforehand, so a caller must not wait for a first
// progress event to learn that the batch is over. seen is a plain pointer and may be null as far
// as this method is concerned: it is passed on without being read, and must stay valid until the
// call returns.
model::BatchResult Git::BatchStage(const base::Context& ctx, std::string_view id,
                                   const std::vector<std::string>& paths, bool unstage,
                                   const BatchProgress& progress, const model::SeenStatus* seen) {
  if (auto err = endedBefore(ctx, "git.batch.stage")) {
    // Even a batch that never began says which repository and action it was for, so the receiver
    // can match the outcome to its request. The remaining fields keep their initial values. The ID
    // is copied into a string because the result may outlive the text behind the view. With
    // unstage true the action is Unstage, otherwise Stage.
    model::BatchOutcome started;
    started.RepoID = std::string(id);
    started.Action = unstage ? model::batch_action::Unstage : model::batch_action::Stage;
    return {std::move(started), std::move(err)};
  }
  return workingTree_->BatchStage(ctx, id, paths, unstage, progress, seen);
}

base::Result<model::Commit> Git::Commit(const base::Context& ctx, const model::CommitRequest& req) {
  return unlessEnded(ctx, "git.commit", [&] { return workingTree_->Commit(ctx, req); });
}

base::Result<std::vector<std::string>> Git::RecentMessages(const base::Context& ctx,
                                                           std::string_view id, int64_t count) {
  return unlessEnded(ctx, "git.recent-messages",
                     [&] { return workingTree_->RecentMessages(ctx, id, count); });
}

base::Result<std::string> Git::CommitTemplate(const base::Context& ctx, std::string_view id) {
  return unlessEnded(ctx, "git.commit-template",
                     [&] { return workingTree_->CommitTemplate(ctx, id); });
}

// First step of an approved push: the plan returned here goes into ConfirmPush together with the
// user's confirmation, and the approval from there goes into PushBranch, PushTag or PushAllTags.
// Plan and approval are values held by the caller in between, so the three calls can be far apart
// in time.
base::Result<model::PushPlan> Git::PreparePush(const base::Context& ctx, std::string_view repoID,
                                               const model::PushTarget& target) {
  return unlessEnded(ctx, "git.push.preflight",
                     [&] { return pushSafety_->PreparePush(ctx, repoID, target); });
}

// Shares the operation name of PreparePush, but takes remote and branch as separate views and
// returns a preflight, not a plan. ConfirmPush does not accept its result.
base::Result<model::PushPreflight> Git::PushPreflight(const base::Context& ctx,
                                                      std::string_view repoID,
                                                      std::string_view remote,
                                                      std::string_view branch) {
  return unlessEnded(ctx, "git.push.preflight",
                     [&] { return pushSafety_->PushPreflight(ctx, repoID, remote, branch); });
}

// Turns a plan into the approval whose token the push gate later receives. PushSafety was built
// with parts_.Approvals, and the same PushSafety object serves the working tree and the tag
// pushes, so an approval issued here is looked at by the object that issued it.
base::Result<model::PushApproval> Git::ConfirmPush(const base::Context& ctx,
                                                   const model::PushPlan& plan,
                                                   const model::PushConfirm& confirm) {
  return unlessEnded(ctx, "git.push.gate",
                     [&] { return pushSafety_->ConfirmPush(ctx, plan, confirm); });
}

base::Err Git::Fetch(const base::Context& ctx, const model::SyncRequest& req) {
  return unlessEnded(ctx, "git.fetch", [&] { return workingTree_->Fetch(ctx, req); });
}

base::Err Git::FetchTags(const base::Context& ctx, std::string_view id, std::string_view remote) {
  return unlessEnded(ctx, "git.fetch-tags",
                     [&] { return workingTree_->FetchTags(ctx, id, remote); });
}

base::Err Git::PruneRemote(const base::Context& ctx, std::string_view id, std::string_view remote) {
  return unlessEnded(ctx, "git.remote.prune",
                     [&] { return workingTree_->PruneRemote(ctx, id, remote); });
}

base::Err Git::Pull(const base::Context& ctx, const model::SyncRequest& req) {
  return unlessEnded(ctx, "git.pull", [&] { return workingTree_->Pull(ctx, req); });
}

// Goes to the working tree and not to push safety, although the working tree was given push safety
// when it was built. Unlike PushBranch it has no approval parameter of its own; whatever the push
// needs must be inside the request.
base::Err Git::Push(const base::Context& ctx, const model::SyncRequest& req) {
  return unlessEnded(ctx, "git.push", [&] { return workingTree_->Push(ctx, req); });
}

// Expects the approval obtained from ConfirmPush and passes it on unread. remote comes before
// branch, as in PushPreflight and DeleteRemoteBranch, and since both are string views the compiler
// will not notice an exchange.
base::Err Git::PushBranch(const base::Context& ctx, std::string_view id, std::string_view remote,
                          std::string_view branch, const model::PushApproval& approval) {
  return unlessEnded(ctx, "git.push.branch",
                     [&] { return workingTree_->PushBranch(ctx, id, remote, branch, approval); });
}

// Takes no approval, unlike PushBranch. Its operation name still belongs to the push family, so
// code that groups errors by the git.push prefix will include it.
base::Err Git::DeleteRemoteBranch(const base::Context& ctx, std::string_view id,
                                  std::string_view remote, std::string_view branch) {
  return unlessEnded(ctx, "git.push.delete-branch",
                     [&] { return workingTree_->DeleteRemoteBranch(ctx, id, remote, branch); });
}

base::Result<std::vector<model::Branch>> Git::Branches(const base::Context& ctx,
                                                       std::string_view id) {
  return unlessEnded(ctx, "git.branches", [&] { return workingTree_->Branches(ctx, id); });
}

base::Result<int64_t> Git::BranchCount(const base::Context& ctx, std::string_view id,
                                       std::string_view revision) {
  return unlessEnded(ctx, "git.branch-count",
                     [&] { return workingTree_->BranchCount(ctx, id, revision); });
}

// A singular name with a request struct acts and returns just an error, while the plural beside it
// reads a list. Remote and Remotes, Tag and Tags, Stash and Stashes, Worktree and Worktrees follow
// the same pattern, so one letter decides between reading and changing.
base::Err Git::Branch(const base::Context& ctx, const model::BranchRequest& req) {
  return unlessEnded(ctx, "git.branch", [&] { return workingTree_->Branch(ctx, req); });
}

base::Err Git::Merge(const base::Context& ctx, std::string_view id, std::string_view revision) {
  return unlessEnded(ctx, "git.merge", [&] { return workingTree_->Merge(ctx, id, revision); });
}

// Uses the operation name of Merge, so a cancelled error does not tell the two apart. PreviewMerge
// has a name of its own, which keeps a cancelled preview from being reported as a cancelled merge.
base::Err Git::MergeInto(const base::Context& ctx, std::string_view id, std::string_view branch,
                         const model::MergeOptions& opts) {
  return unlessEnded(ctx, "git.merge",
                     [&] { return workingTree_->MergeInto(ctx, id, branch, opts); });
}

base::Result<model::MergePreview> Git::PreviewMerge(const base::Context& ctx, std::string_view id,
                                                    std::string_view branch) {
  return unlessEnded(ctx, "git.merge.preview",
                     [&] { return workingTree_->PreviewMerge(ctx, id, branch); });
}

base::Err Git::Rebase(const base::Context& ctx, std::string_view id, std::string_view upstream) {
  return unlessEnded(ctx, "git.rebase", [&] { return workingTree_->Rebase(ctx, id, upstream); });
}

base::Err Git::CherryPick(const base::Context& ctx, std::string_view id, std::string_view commit) {
  return unlessEnded(ctx, "git.cherry-pick",
                     [&] { return workingTree_->CherryPick(ctx, id, commit); });
}

// An empty list is not caught here and reaches the working tree as it is. The commits are passed
// in the order given, which matters for a cherry-pick because each commit is applied on top of the
// one before it.
base::Err Git::CherryPickMany(const base::Context& ctx, std::string_view id,
                              const std::vector<std::string>& commits) {
  return unlessEnded(ctx, "git.cherry-pick",
                     [&] { return workingTree_->CherryPickMany(ctx, id, commits); });
}

base::Err Git::Revert(const base::Context& ctx, std::string_view id, std::string_view commit) {
  return unlessEnded(ctx, "git.revert", [&] { return workingTree_->Revert(ctx, id, commit); });
}

base::Err Git::RevertMany(const base::Context& ctx, std::string_view id,
                          const std::vector<std::string>& commits) {
  return unlessEnded(ctx, "git.revert", [&] { return workingTree_->RevertMany(ctx, id, commits); });
}

// Git needs to know which parent of a merge is the mainline before it can revert it, hence the
// extra argument that Revert lacks. The number isn't checked against the commit here. The three
// revert methods share one operation name.
base::Err Git::RevertMerge(const base::Context& ctx, std::string_view id, std::string_view commit,
                           int64_t parent) {
  return unlessEnded(ctx, "git.revert",
                     [&] { return workingTree_->RevertMerge(ctx, id, commit, parent); });
}

base::Result<model::HistoryPage> Git::History(const base::Context& ctx,
                                              const model::HistoryRequest& req) {
  return unlessEnded(ctx, "git.history", [&] { return workingTree_->History(ctx, req); });
}

base::Result<model::CommitDetail> Git::CommitDetail(const base::Context& ctx, std::string_view id,
                                                    std::string_view revision) {
  return unlessEnded(ctx, "git.commit-detail",
                     [&] { return workingTree_->CommitDetail(ctx, id, revision); });
}

// Does the work of CommitDetail with the whitespace choice made explicit, and under the same
// operation name. The views and the flag are captured by reference, which holds because the lambda
// finishes before this method returns.
base::Result<model::CommitDetail> Git::CommitDetailWhitespace(const base::Context& ctx,
                                                              std::string_view id,
                                                              std::string_view revision,
                                                              bool ignoreWhitespace) {
  return unlessEnded(ctx, "git.commit-detail", [&] {
    return workingTree_->CommitDetailWhitespace(ctx, id, revision, ignoreWhitespace);
  });
}

base::Result<std::vector<model::ReflogEntry>> Git::Reflog(const base::Context& ctx,
                                                          std::string_view id, int64_t count) {
  return unlessEnded(ctx, "git.reflog", [&] { return workingTree_->Reflog(ctx, id, count); });
}

base::Err Git::CheckoutDetached(const base::Context& ctx, std::string_view id,
                                std::string_view revision) {
  return unlessEnded(ctx, "git.checkout.detach",
                     [&] { return workingTree_->CheckoutDetached(ctx, id, revision); });
}

base::Err Git::UndoCommit(const base::Context& ctx, std::string_view id) {
  return unlessEnded(ctx, "git.undo-commit", [&] { return workingTree_->UndoCommit(ctx, id); });
}

base::Result<std::vector<model::Stash>> Git::Stashes(const base::Context& ctx,
                                                     std::string_view id) {
  return unlessEnded(ctx, "git.stash.list", [&] { return workingTree_->Stashes(ctx, id); });
}

base::Result<std::vector<model::CommitFile>> Git::StashFiles(const base::Context& ctx,
                                                             std::string_view id,
                                                             std::string_view ref) {
  return unlessEnded(ctx, "git.stash.files",
                     [&] { return workingTree_->StashFiles(ctx, id, ref); });
}

// Shares the operation name of StashFiles, as both ask about the files of one stash entry. Callers
// that need just the number get an int64_t and no list.
base::Result<int64_t> Git::StashFileCount(const base::Context& ctx, std::string_view id,
                                          std::string_view ref) {
  return unlessEnded(ctx, "git.stash.files",
                     [&] { return workingTree_->StashFileCount(ctx, id, ref); });
}

base::Err Git::StashBranch(const base::Context& ctx, std::string_view id, std::string_view ref,
                           std::string_view branch) {
  return unlessEnded(ctx, "git.stash.branch",
                     [&] { return workingTree_->StashBranch(ctx, id, ref, branch); });
}

base::Err Git::Stash(const base::Context& ctx, const model::StashRequest& req) {
  return unlessEnded(ctx, "git.stash", [&] { return workingTree_->Stash(ctx, req); });
}

base::Result<model::StashSelectionResult> Git::StashSelection(
    const base::Context& ctx, std::string_view id, const model::StashSelectionRequest& req) {
  return unlessEnded(ctx, "git.stash.selection",
                     [&] { return workingTree_->StashSelection(ctx, id, req); });
}

base::Result<model::Diff> Git::StashDiff(const base::Context& ctx, std::string_view id,
                                         std::string_view ref, std::string_view path) {
  return unlessEnded(ctx, "git.stash.diff",
                     [&] { return workingTree_->StashDiff(ctx, id, ref, path); });
}

// Built by hand when the context has ended, because the result struct carries its error in the Err
// field. Every field other than Err then has its initial value, so a caller must look at Err
// before reading an empty result as nothing having been restored.
model::RestoreStashSelectionResult Git::RestoreStashSelection(
    const base::Context& ctx, std::string_view id, std::string_view ref,
    const model::RestoreStashSelectionRequest& req) {
  if (auto err = endedBefore(ctx, "git.stash.restore-selection")) {
    model::RestoreStashSelectionResult out;
    out.Err = std::move(err);
    return out;
  }
  return workingTree_->RestoreStashSelection(ctx, id, ref, req);
}

// Returns several snapshots where RestoreStashPath returns one. The working tree was built with
// the same snapshot store that Snapshots, SnapshotDetail and Restore reach, so the IDs of what it
// saves belong to the store those methods use.
base::Result<std::vector<model::Snapshot>> Git::RestoreStashPaths(
    const base::Context& ctx, std::string_view id, std::string_view ref,
    const std::vector<std::string>& paths) {
  return unlessEnded(ctx, "git.stash.restore-paths",
                     [&] { return workingTree_->RestoreStashPaths(ctx, id, ref, paths); });
}

base::Result<model::Snapshot> Git::RestoreStashPath(const base::Context& ctx, std::string_view id,
                                                    std::string_view ref, std::string_view path) {
  return unlessEnded(ctx, "git.stash.restore-path",
                     [&] { return workingTree_->RestoreStashPath(ctx, id, ref, path); });
}

base::Result<model::Snapshot> Git::RestoreRevisionPath(const base::Context& ctx,
                                                       std::string_view id,
                                                       std::string_view revision,
                                                       std::string_view path) {
  return unlessEnded(ctx, "git.commit.restore-path",
                     [&] { return workingTree_->RestoreRevisionPath(ctx, id, revision, path); });
}

// The struct is used instead of a base::Result so that an answer can hold an error next to other
// fields. If the context ended first, just Err is set and the working tree is not touched.
model::CleanResult Git::CleanUntracked(const base::Context& ctx, std::string_view id) {
  if (auto err = endedBefore(ctx, "git.clean")) {
    model::CleanResult out;
    out.Err = std::move(err);
    return out;
  }
  return workingTree_->CleanUntracked(ctx, id);
}

base::Result<std::vector<std::string>> Git::DeleteMergedBranches(const base::Context& ctx,
                                                                 std::string_view id) {
  return unlessEnded(ctx, "git.branch.cleanup",
                     [&] { return workingTree_->DeleteMergedBranches(ctx, id); });
}

// In Git a soft reset moves the branch and leaves index and files as they are. It accordingly
// returns just an error, while ResetMixed, which also resets the index, and ResetHard, which also
// overwrites tracked files, hand back a snapshot.
base::Err Git::ResetSoft(const base::Context& ctx, std::string_view id, std::string_view target) {
  return unlessEnded(ctx, "git.reset.soft",
                     [&] { return workingTree_->ResetSoft(ctx, id, target); });
}

base::Result<model::Snapshot> Git::ResetMixed(const base::Context& ctx, std::string_view id,
                                              std::string_view target) {
  return unlessEnded(ctx, "git.reset.mixed",
                     [&] { return workingTree_->ResetMixed(ctx, id, target); });
}

// The snapshot is the caller's handle for going back: its ID together with the repository ID is
// what Restore takes. A caller that drops it can still look for it through Snapshots.
base::Result<model::Snapshot> Git::ResetHard(const base::Context& ctx, std::string_view id,
                                             std::string_view target) {
  return unlessEnded(ctx, "git.reset.hard",
                     [&] { return workingTree_->ResetHard(ctx, id, target); });
}

base::Err Git::ContinueOperation(const base::Context& ctx, std::string_view id) {
  return unlessEnded(ctx, "git.operation.continue",
                     [&] { return workingTree_->ContinueOperation(ctx, id); });
}

base::Err Git::SkipOperation(const base::Context& ctx, std::string_view id) {
  return unlessEnded(ctx, "git.operation.skip",
                     [&] { return workingTree_->SkipOperation(ctx, id); });
}

// Of the three ways to go on with a stopped operation, this one alone returns a snapshot;
// ContinueOperation and SkipOperation return just an error. All three leave it to the working tree
// to find out which operation is in progress, since the caller does not name it.
base::Result<model::Snapshot> Git::AbortOperation(const base::Context& ctx, std::string_view id) {
  return unlessEnded(ctx, "git.operation.abort",
                     [&] { return workingTree_->AbortOperation(ctx, id); });
}

base::Err Git::StartBisect(const base::Context& ctx, std::string_view id,
                           std::string_view badRevision) {
  return unlessEnded(ctx, "git.bisect.start",
                     [&] { return workingTree_->StartBisect(ctx, id, badRevision); });
}

// The operation name depends on the mark, so bisectMarkOp runs before the context is checked and
// before anything has validated the mark. It must therefore cope with whatever text a caller
// sends. A string it returns by value would live until the whole call expression ends, long enough
// for the view that unlessEnded receives.
base::Err Git::BisectMark(const base::Context& ctx, std::string_view id, std::string_view mark) {
  return unlessEnded(ctx, bisectMarkOp(mark),
                     [&] { return workingTree_->BisectMark(ctx, id, mark); });
}

// Differs from BisectMark in naming the revision to mark. revision comes before mark, and both are
// views, so exchanging them would compile and feed the revision to bisectMarkOp.
base::Err Git::BisectMarkRev(const base::Context& ctx, std::string_view id,
                             std::string_view revision, std::string_view mark) {
  return unlessEnded(ctx, bisectMarkOp(mark),
                     [&] { return workingTree_->BisectMarkRev(ctx, id, revision, mark); });
}

base::Err Git::StartInteractiveRebase(const base::Context& ctx, std::string_view id,
                                      std::string_view base, bool root) {
  return unlessEnded(ctx, "git.rebase.start",
                     [&] { return rewriting_->StartInteractiveRebase(ctx, id, base, root); });
}

base::Result<std::string> Git::RewordRebaseHead(const base::Context& ctx, std::string_view id,
                                                std::string_view message) {
  return unlessEnded(ctx, "git.rebase.reword",
                     [&] { return rewriting_->RewordRebaseHead(ctx, id, message); });
}

base::Err Git::SetRebaseTodo(const base::Context& ctx, std::string_view id, int64_t index,
                             std::string_view command) {
  return unlessEnded(ctx, "git.rebase.todo." + std::string(command),
                     [&] { return rewriting_->SetRebaseTodo(ctx, id, index, command); });
}

// Goes through SetRebaseTodo of this class and not straight to the rewriting helper, so the
// context check and the operation name come from there. A second guard here would just repeat the
// check.
base::Err Git::DropRebaseTodo(const base::Context& ctx, std::string_view id, int64_t index) {
  return SetRebaseTodo(ctx, id, index, "drop");
}

base::Err Git::KeepRebaseTodo(const base::Context& ctx, std::string_view id, int64_t index) {
  return SetRebaseTodo(ctx, id, index, "pick");
}

// index and delta are both int64_t, so exchanged arguments compile. Neither is range-checked here,
// and delta may be negative. ReorderRebaseTodo takes two positions instead, and has its own
// operation name.
base::Err Git::MoveRebaseTodo(const base::Context& ctx, std::string_view id, int64_t index,
                              int64_t delta) {
  return unlessEnded(ctx, "git.rebase.todo.move",
                     [&] { return rewriting_->MoveRebaseTodo(ctx, id, index, delta); });
}

base::Err Git::ReorderRebaseTodo(const base::Context& ctx, std::string_view id, int64_t source,
                                 int64_t target) {
  return unlessEnded(ctx, "git.rebase.todo.reorder",
                     [&] { return rewriting_->ReorderRebaseTodo(ctx, id, source, target); });
}

base::Result<int64_t> Git::AutosquashRebaseTodo(const base::Context& ctx, std::string_view id) {
  return unlessEnded(ctx, "git.rebase.todo.autosquash",
                     [&] { return rewriting_->AutosquashRebaseTodo(ctx, id); });
}

base::Result<std::string> Git::RewordCommit(const base::Context& ctx, std::string_view id,
                                            std::string_view commit, std::string_view message) {
  return unlessEnded(ctx, "git.commit.reword",
                     [&] { return rewriting_->RewordCommit(ctx, id, commit, message); });
}

// The commits are passed on in the given order and an empty list or a single entry is not caught
// here. A string is returned on success, so unlessEnded wraps a cancelled error with base::Fail.
base::Result<std::string> Git::SquashCommits(const base::Context& ctx, std::string_view id,
                                             const std::vector<std::string>& commits) {
  return unlessEnded(ctx, "git.commit.squash",
                     [&] { return rewriting_->SquashCommits(ctx, id, commits); });
}

// The error has to sit inside SplitResult, next to what the split may have to report, so the ended
// case fills in Err alone. The plan is not looked at in that case, and a faulty plan with an ended
// context is answered as cancelled.
model::SplitResult Git::SplitHeadCommit(const base::Context& ctx, std::string_view id,
                                        const model::SplitPlan& plan) {
  if (auto err = endedBefore(ctx, "git.commit.split")) {
    model::SplitResult ended;
    ended.Err = std::move(err);
    return ended;
  }
  return rewriting_->SplitHeadCommit(ctx, id, plan);
}

base::Result<std::vector<model::Rewrite>> Git::Rewrites(const base::Context& ctx,
                                                        std::string_view id) {
  return unlessEnded(ctx, "git.rewrites", [&] { return rewriting_->Rewrites(ctx, id); });
}

// rewriteID names a rewrite of the given repository, so both IDs are needed. DeleteRewrite uses
// the same pair; the numbers aren't checked here, so one that no longer exists reaches the
// rewriting helper.
base::Result<model::RangeDiff> Git::RangeDiffFor(const base::Context& ctx, std::string_view id,
                                                 int64_t rewriteID) {
  return unlessEnded(ctx, "git.range-diff",
                     [&] { return rewriting_->RangeDiffFor(ctx, id, rewriteID); });
}

base::Err Git::DeleteRewrite(const base::Context& ctx, std::string_view id, int64_t rewriteID) {
  return unlessEnded(ctx, "git.rewrite.delete",
                     [&] { return rewriting_->DeleteRewrite(ctx, id, rewriteID); });
}

// Asks the recovery helper about Git's own lock files, as GitLock values. LFSLocks further down is
// a different matter: it goes to the admin helper and returns locks of Git LFS.
base::Result<std::vector<model::GitLock>> Git::Locks(const base::Context& ctx,
                                                     std::string_view id) {
  return unlessEnded(ctx, "git.locks", [&] { return recovery_->Locks(ctx, id); });
}

// The brace list follows the field order of ClearedLocks: an empty first field, then the error. A
// field added to the struct ahead of the error would shift the positions here.
model::ClearedLocks Git::ClearLocks(const base::Context& ctx, std::string_view id) {
  if (auto err = endedBefore(ctx, "git.locks.clear")) return {{}, std::move(err)};
  return recovery_->ClearLocks(ctx, id);
}

// Two empty fields come before the error, again by position. Recovery was built with both the
// snapshot store and the journal store of parts_, the same journal that PendingBatch and
// ClearBatchJournal reach.
model::BatchDiscardResult Git::BatchDiscard(const base::Context& ctx, std::string_view id,
                                            const std::vector<std::string>& paths) {
  if (auto err = endedBefore(ctx, "git.batch.discard")) return {{}, {}, std::move(err)};
  return recovery_->BatchDiscard(ctx, id, paths);
}

base::Result<model::Snapshot> Git::Discard(const base::Context& ctx, std::string_view id,
                                           std::string_view path) {
  return unlessEnded(ctx, "git.discard", [&] { return recovery_->Discard(ctx, id, path); });
}

// expected is handed to recovery together with the hunk number, so the number isn't the only thing
// that identifies what is to be discarded. DiscardLines and DiscardPlan take expected as well, in
// both cases as the last argument.
base::Result<model::Snapshot> Git::DiscardHunk(const base::Context& ctx, std::string_view id,
                                               std::string_view path, int64_t hunk,
                                               std::string_view expected) {
  return unlessEnded(ctx, "git.discard.hunk",
                     [&] { return recovery_->DiscardHunk(ctx, id, path, hunk, expected); });
}

// lines belong to the one hunk given before them, so a selection that spans two hunks does not fit
// into a single call. The vector may be empty as far as this method is concerned.
base::Result<model::Snapshot> Git::DiscardLines(const base::Context& ctx, std::string_view id,
                                                std::string_view path, int64_t hunk,
                                                const std::vector<int64_t>& lines,
                                                std::string_view expected) {
  return unlessEnded(ctx, "git.discard.lines",
                     [&] { return recovery_->DiscardLines(ctx, id, path, hunk, lines, expected); });
}

base::Result<model::Snapshot> Git::DiscardPlan(const base::Context& ctx, std::string_view id,
                                               std::string_view path,
                                               const std::vector<model::DiffOp>& ops,
                                               std::string_view expected) {
  return unlessEnded(ctx, "git.discard.plan",
                     [&] { return recovery_->DiscardPlan(ctx, id, path, ops, expected); });
}

// Reads the journal store directly and takes no context, so there is nothing to cancel and no
// cancelled error to expect. The recovery helper shares this store, hence a record left by it can
// be asked for here, with the repository ID as the key.
base::Result<model::PendingJournal> Git::PendingBatch(std::string_view repoID) {
  return parts_.Journal->PendingBatch(repoID);
}

// Acts on the same store and key as PendingBatch. Calling it first would take away what
// PendingBatch could have reported, so a caller interested in the pending batch has to read it
// before clearing.
base::Err Git::ClearBatchJournal(std::string_view repoID) {
  return parts_.Journal->ClearBatchJournal(repoID);
}

base::Result<std::vector<model::RecentRepo>> Git::Recent(const base::Context& ctx) {
  return unlessEnded(ctx, "git.recent", [&] { return parts_.Recent->Recent(ctx); });
}

// Takes the path of a recent entry and not a repository ID, so it needs no open repository.
// Opening the same path again later runs remember again.
base::Err Git::ForgetRecent(const base::Context& ctx, std::string_view path) {
  return unlessEnded(ctx, "git.recent.forget",
                     [&] { return parts_.Recent->ForgetRecent(ctx, path); });
}

base::Err Git::ClearRecent(const base::Context& ctx) {
  return unlessEnded(ctx, "git.recent.clear", [&] { return parts_.Recent->ClearRecent(ctx); });
}

// The snapshot methods without a context go straight to the store and skip the check for an ended
// context. They need just IDs, and the repository's state isn't looked up in the registry on the
// way.
base::Result<std::vector<model::Snapshot>> Git::Snapshots(std::string_view repoID) {
  return parts_.Snapshots->Snapshots(repoID);
}

base::Result<model::SnapshotDetail> Git::SnapshotDetail(std::string_view repoID,
                                                        std::string_view snapshotID) {
  return parts_.Snapshots->SnapshotDetail(repoID, snapshotID);
}

base::Err Git::DeleteSnapshot(std::string_view repoID, std::string_view snapshotID) {
  return parts_.Snapshots->DeleteSnapshot(repoID, snapshotID);
}

// Works on one repository, while the cleanup that Open starts takes no ID. The count type is
// signed, so zero is an ordinary answer and failure comes through the Result.
base::Result<int64_t> Git::PurgeExpiredSnapshots(std::string_view repoID) {
  return parts_.Snapshots->PurgeExpiredSnapshots(repoID);
}

base::Err Git::ExportSnapshot(std::string_view repoID, std::string_view snapshotID,
                              std::string_view destination) {
  constexpr const char* op = "git.snapshot.export";
  // The destination is settled first, and a refused one returns before anything is saved or
  // written. Both later steps use dest and not the caller's text, so the file that gets saved is
  // the very file that the export replaces.
  const std::string dest = TRY(exportDestination(op, destination));
  // A file of the open repository's work tree with uncommitted work is
  // saved before the export replaces it.
  if (auto st = parts_.Repos->state(repoID)) {
    // A failed save returns here and the export doesn't run, so the target keeps its content. The
    // method has no context, so the save runs under Background, which does not end. When the
    // repository isn't open the state lookup is empty, this step is skipped, and the export goes
    // ahead without it.
    TRY(saveExportTarget(base::Context::Background(), *parts_.Snapshots, **st, repoID, op, dest));
  }
  return parts_.Snapshots->ExportSnapshot(repoID, snapshotID, dest);
}

// Goes to the recovery helper, although listing, deleting and exporting go to the snapshot store
// directly: the helper has the store as well as the Env with the registry. This one also takes a
// context and can be refused as cancelled.
base::Err Git::Restore(const base::Context& ctx, std::string_view repoID,
                       std::string_view snapshotID) {
  return unlessEnded(ctx, "git.restore",
                     [&] { return recovery_->Restore(ctx, repoID, snapshotID); });
}

// ---- Clone and new repository -------------------------------------------

// The new repository is opened as any other: registered, remembered and
// housekept by the front.
base::Result<model::Repo> Git::Clone(const base::Context& ctx, const model::CloneRequest& req) {
  return unlessEnded(ctx, "git.clone", [&] {
    // Admin has the registry but not the recent list, and Git alone knows the full opening order,
    // so it is handed a callback into Open. The callback uses the context it is given, and Open
    // checks that one again: a context that ends after the clone itself can be reported under
    // git.open and not git.clone. It captures this, so it may be called only while this Git
    // exists.
    return admin_->Clone(
        ctx, req, [this](const base::Context& c, std::string_view path) { return Open(c, path); });
  });
}

base::Result<model::Repo> Git::Init(const base::Context& ctx, std::string_view path) {
  return unlessEnded(ctx, "git.init", [&] {
    // Uses the same callback as Clone, so a fresh repository also passes through registration, the
    // recent list, housekeeping and the watcher, in that order.
    return admin_->Init(ctx, path,
                        [this](const base::Context& c, std::string_view p) { return Open(c, p); });
  });
}

// ---- Remotes, upstream and web links ------------------------------------
base::Result<std::vector<model::Remote>> Git::Remotes(const base::Context& ctx,
                                                      std::string_view id) {
  return unlessEnded(ctx, "git.remotes", [&] { return admin_->Remotes(ctx, id); });
}

base::Err Git::Remote(const base::Context& ctx, const model::RemoteRequest& req) {
  return unlessEnded(ctx, "git.remote", [&] { return admin_->Remote(ctx, req); });
}

// The old name comes before the new one, as in RenameTag with from and to. An exchanged pair
// compiles and would ask for the opposite renaming.
base::Err Git::RenameRemote(const base::Context& ctx, std::string_view id, std::string_view oldName,
                            std::string_view newName) {
  return unlessEnded(ctx, "git.remote.rename",
                     [&] { return admin_->RenameRemote(ctx, id, oldName, newName); });
}

base::Err Git::SetUpstream(const base::Context& ctx, std::string_view id, std::string_view branch,
                           std::string_view upstream) {
  return unlessEnded(ctx, "git.branch.upstream",
                     [&] { return admin_->SetUpstream(ctx, id, branch, upstream); });
}

// Shares its operation name with SetUpstream. Removing has a method of its own, so callers need
// not express it through a special upstream value.
base::Err Git::UnsetUpstream(const base::Context& ctx, std::string_view id,
                             std::string_view branch) {
  return unlessEnded(ctx, "git.branch.upstream",
                     [&] { return admin_->UnsetUpstream(ctx, id, branch); });
}

// ---- Tags, tag verification and release notes ---------------------------

namespace {

// The push gate of a tag push: push safety's gate with the caller's approval.
Admin::PushGate tagPushGate(PushSafety& safety, const base::Context& ctx, std::string_view id,
                            const model::PushApproval& approval) {
  // safety, ctx and approval are captured by reference and id as a view, so the gate is valid only
  // during the PushTag or PushAllTags call that made it, and Admin must not store it. The gate can
  // be called more than once in that time; each call presents the same approval. The return type
  // is spelled out because the body returns both failures and an ApprovedPush, and both have to
  // convert to one Result.
  return [&safety, &ctx, id, &approval](
             repoState& st, const model::PushTarget& target) -> base::Result<Admin::ApprovedPush> {
    // The repository state comes from whoever calls the gate, so the check runs on the state Admin
    // is working with at that moment. If push safety refuses, TRY returns its error and Admin gets
    // no ApprovedPush.
    ResolvedPush resolved = TRY(safety.pushGate(ctx, st, id, target, approval.Token));
    // Admin receives the target and head as push safety resolved them, not the target it asked
    // about. Moving them out is fine because resolved ends here.
    return Admin::ApprovedPush{std::move(resolved.Target), std::move(resolved.Head)};
  };
}

}  // namespace

base::Result<std::vector<model::Tag>> Git::Tags(const base::Context& ctx, std::string_view id) {
  return unlessEnded(ctx, "git.tags", [&] { return admin_->Tags(ctx, id); });
}

base::Err Git::Tag(const base::Context& ctx, const model::TagRequest& req) {
  return unlessEnded(ctx, "git.tag", [&] { return admin_->Tag(ctx, req); });
}

base::Err Git::RenameTag(const base::Context& ctx, std::string_view id, std::string_view from,
                         std::string_view to) {
  return unlessEnded(ctx, "git.tag.rename", [&] { return admin_->RenameTag(ctx, id, from, to); });
}

// Follows the same approval path as a branch push, but the check is carried out inside Admin's
// work through the gate, not before it. tag comes before remote, as in DeleteRemoteTag.
base::Err Git::PushTag(const base::Context& ctx, std::string_view id, std::string_view tag,
                       std::string_view remote, const model::PushApproval& approval) {
  return unlessEnded(ctx, "git.tag.push", [&] {
    return admin_->PushTag(ctx, id, tag, remote, tagPushGate(*pushSafety_, ctx, id, approval));
  });
}

// A single approval covers the whole push, since the gate keeps presenting the one token it was
// made with. There is no tag argument, so the target to be checked is the one Admin passes to the
// gate.
base::Err Git::PushAllTags(const base::Context& ctx, std::string_view id, std::string_view remote,
                           const model::PushApproval& approval) {
  return unlessEnded(ctx, "git.tag.push-all", [&] {
    return admin_->PushAllTags(ctx, id, remote, tagPushGate(*pushSafety_, ctx, id, approval));
  });
}

// Has no approval parameter and builds no gate, unlike the two tag pushes above it.
base::Err Git::DeleteRemoteTag(const base::Context& ctx, std::string_view id, std::string_view tag,
                               std::string_view remote) {
  return unlessEnded(ctx, "git.tag.push-delete",
                     [&] { return admin_->DeleteRemoteTag(ctx, id, tag, remote); });
}

base::Result<std::string> Git::ReleaseNotes(const base::Context& ctx, std::string_view id,
                                            std::string_view revision) {
  return unlessEnded(ctx, "git.release-notes",
                     [&] { return admin_->ReleaseNotes(ctx, id, revision); });
}

base::Result<model::TagVerification> Git::VerifyTag(const base::Context& ctx, std::string_view id,
                                                    std::string_view tag) {
  return unlessEnded(ctx, "git.tag.verify", [&] { return admin_->VerifyTag(ctx, id, tag); });
}

// ---- Blame and containing branches --------------------------------------

base::Result<bool> Git::BlameIgnoreRevs(const base::Context& ctx, std::string_view id) {
  // Returns a bool inside a Result, so a plain "no" and a failed question stay distinct. Test the
  // Result first: treating an error as false would hide it.
  return unlessEnded(ctx, "git.blame", [&] { return admin_->BlameIgnoreRevs(ctx, id); });
}

// The last two arguments are both bool, so swapping them compiles: whitespace first, then the
// ignored revisions. BlameAt keeps this order.
base::Result<std::vector<model::BlameLine>> Git::Blame(const base::Context& ctx,
                                                       std::string_view id, std::string_view path,
                                                       bool ignoreWhitespace, bool useIgnoreRevs) {
  return unlessEnded(ctx, "git.blame",
                     [&] { return admin_->Blame(ctx, id, path, ignoreWhitespace, useIgnoreRevs); });
}

// Adds a revision, placed before the path. Both are views, and a path in the revision's place
// would be caught at run time at best. The operation name is the same as for Blame.
base::Result<std::vector<model::BlameLine>> Git::BlameAt(
    const base::Context& ctx, std::string_view id, std::string_view revision, std::string_view path,
    bool ignoreWhitespace, bool useIgnoreRevs) {
  return unlessEnded(ctx, "git.blame", [&] {
    return admin_->BlameAt(ctx, id, revision, path, ignoreWhitespace, useIgnoreRevs);
  });
}

base::Result<std::vector<std::string>> Git::ContainingBranches(const base::Context& ctx,
                                                               std::string_view id,
                                                               std::string_view commit) {
  return unlessEnded(ctx, "git.branch.containing",
                     [&] { return admin_->ContainingBranches(ctx, id, commit); });
}

// ---- Identity, signing configuration and commit signatures --------------

base::Result<model::GitIdentity> Git::Identity(const base::Context& ctx, std::string_view repoID) {
  return unlessEnded(ctx, "git.identity", [&] { return admin_->Identity(ctx, repoID); });
}

// global is passed on with the repository ID still present, so a call that changes the global
// setting also names a repository. Reading and writing the identity share one operation name.
base::Err Git::SetIdentity(const base::Context& ctx, std::string_view repoID, std::string_view name,
                           std::string_view email, bool global) {
  return unlessEnded(ctx, "git.identity",
                     [&] { return admin_->SetIdentity(ctx, repoID, name, email, global); });
}

base::Result<model::CommitSigning> Git::SigningConfig(const base::Context& ctx,
                                                      std::string_view repoID) {
  return unlessEnded(ctx, "git.signing", [&] { return admin_->SigningConfig(ctx, repoID); });
}

// Takes the same type that SigningConfig returns, so a caller can read the settings, change one
// field and write the whole back. The entire struct is passed on, and fields left at their initial
// values go with it.
base::Err Git::SetSigningConfig(const base::Context& ctx, std::string_view repoID,
                                const model::CommitSigning& signing, bool global) {
  return unlessEnded(ctx, "git.signing",
                     [&] { return admin_->SetSigningConfig(ctx, repoID, signing, global); });
}

base::Result<model::CommitSignature> Git::CommitSignature(const base::Context& ctx,
                                                          std::string_view repoID,
                                                          std::string_view revision) {
  return unlessEnded(ctx, "git.signature",
                     [&] { return admin_->CommitSignature(ctx, repoID, revision); });
}

// ---- Git LFS --------------------------------------------------------------

base::Result<model::LFSHealth> Git::LFSHealth(const base::Context& ctx, std::string_view id) {
  return unlessEnded(ctx, "git.lfs.health", [&] { return admin_->LFSHealth(ctx, id); });
}

base::Err Git::LFSPull(const base::Context& ctx, std::string_view id) {
  return unlessEnded(ctx, "git.lfs.pull", [&] { return admin_->LFSPull(ctx, id); });
}

base::Result<std::vector<std::string>> Git::LFSPatterns(const base::Context& ctx,
                                                        std::string_view id) {
  return unlessEnded(ctx, "git.lfs.patterns", [&] { return admin_->LFSPatterns(ctx, id); });
}

// The pattern is passed on as text and neither expanded nor checked here. UntrackLFS takes a
// pattern too, and LFSPatterns returns them as strings, so an entry from that list can be handed
// over as it is.
base::Err Git::TrackLFS(const base::Context& ctx, std::string_view id, std::string_view pattern) {
  return unlessEnded(ctx, "git.lfs.track", [&] { return admin_->TrackLFS(ctx, id, pattern); });
}

base::Err Git::UntrackLFS(const base::Context& ctx, std::string_view id, std::string_view pattern) {
  return unlessEnded(ctx, "git.lfs.untrack", [&] { return admin_->UntrackLFS(ctx, id, pattern); });
}

base::Result<std::vector<model::LFSLock>> Git::LFSLocks(const base::Context& ctx,
                                                        std::string_view id) {
  return unlessEnded(ctx, "git.lfs.locks", [&] { return admin_->LFSLocks(ctx, id); });
}

// Returns the lock that was made, while UnlockLFS returns just an error. Both address the lock by
// file path and not by a lock ID, so a caller need not keep the returned value in order to unlock.
base::Result<model::LFSLock> Git::LockLFS(const base::Context& ctx, std::string_view id,
                                          std::string_view path) {
  return unlessEnded(ctx, "git.lfs.lock", [&] { return admin_->LockLFS(ctx, id, path); });
}

base::Err Git::UnlockLFS(const base::Context& ctx, std::string_view id, std::string_view path,
                         bool force) {
  return unlessEnded(ctx, "git.lfs.unlock",
                     [&] { return admin_->UnlockLFS(ctx, id, path, force); });
}

// ---- Maintenance, statistics and the repository doctor -------------------

base::Result<model::RepoStats> Git::RepoStats(const base::Context& ctx, std::string_view id) {
  return unlessEnded(ctx, "git.maintenance.stats", [&] { return admin_->RepoStats(ctx, id); });
}

base::Err Git::RunGC(const base::Context& ctx, std::string_view id) {
  return unlessEnded(ctx, "git.maintenance.gc", [&] { return admin_->RunGC(ctx, id); });
}

// The result has room for text and an error side by side, so it can't go through unlessEnded. When
// the context has ended first, the text is empty and the error is set; an empty text alone is
// therefore no sign of a finished check.
model::FSCKResult Git::FSCK(const base::Context& ctx, std::string_view id) {
  if (auto err = endedBefore(ctx, "git.maintenance.fsck")) return {"", std::move(err)};
  return admin_->FSCK(ctx, id);
}

base::Result<model::DoctorReport> Git::RepoDoctor(const base::Context& ctx, std::string_view id) {
  return unlessEnded(ctx, "git.doctor", [&] { return admin_->RepoDoctor(ctx, id); });
}

// ---- Git configuration view ---------------------------------------------

base::Result<std::vector<model::GitConfigEntry>> Git::ConfigEntries(const base::Context& ctx,
                                                                    std::string_view id) {
  return unlessEnded(ctx, "git.config.list", [&] { return admin_->ConfigEntries(ctx, id); });
}

// ---- Patches, mailboxes, archives and file exports ------------------------

base::Err Git::ExportCommitPatch(const base::Context& ctx, std::string_view id,
                                 std::string_view commit, std::string_view destination) {
  return unlessEnded(ctx, "git.patch.export",
                     [&] { return admin_->ExportCommitPatch(ctx, id, commit, destination); });
}

base::Result<std::string> Git::CommitPatch(const base::Context& ctx, std::string_view id,
                                           std::string_view commit) {
  return unlessEnded(ctx, "git.patch.copy", [&] { return admin_->CommitPatch(ctx, id, commit); });
}

// start and end are both views, and their order decides the range, so an exchange compiles and
// asks for a different set of commits. Whether the range is empty is not looked at here.
base::Result<std::string> Git::CommitRangePatch(const base::Context& ctx, std::string_view id,
                                                std::string_view start, std::string_view end) {
  return unlessEnded(ctx, "git.patch.range",
                     [&] { return admin_->CommitRangePatch(ctx, id, start, end); });
}

base::Err Git::ExportCommitArchive(const base::Context& ctx, std::string_view id,
                                   std::string_view commit, std::string_view destination) {
  return unlessEnded(ctx, "git.patch.archive",
                     [&] { return admin_->ExportCommitArchive(ctx, id, commit, destination); });
}

// Four views follow one another: repository, commit, path in the commit, and destination. The path
// before the last is read from and the last is written to, so their order matters more than the
// types can show.
base::Err Git::SaveCommitFile(const base::Context& ctx, std::string_view id,
                              std::string_view commit, std::string_view path,
                              std::string_view destination) {
  return unlessEnded(ctx, "git.file.commit",
                     [&] { return admin_->SaveCommitFile(ctx, id, commit, path, destination); });
}

base::Result<model::CommitFilePreview> Git::CommitFilePreview(const base::Context& ctx,
                                                              std::string_view id,
                                                              std::string_view commit,
                                                              std::string_view path) {
  return unlessEnded(ctx, "git.file.commit",
                     [&] { return admin_->CommitFilePreview(ctx, id, commit, path); });
}

base::Err Git::ExportWorktreePatch(const base::Context& ctx, std::string_view id,
                                   std::string_view path, std::string_view destination) {
  return unlessEnded(ctx, "git.patch.worktree",
                     [&] { return admin_->ExportWorktreePatch(ctx, id, path, destination); });
}

base::Err Git::ApplyPatch(const base::Context& ctx, std::string_view id, std::string_view file) {
  return unlessEnded(ctx, "git.patch.apply", [&] { return admin_->ApplyPatch(ctx, id, file); });
}

// Takes the patch itself where ApplyPatch takes the name of a file holding it. Both are views and
// both methods use one operation name, so a file name given here compiles and would be treated as
// patch text.
base::Err Git::ApplyPatchText(const base::Context& ctx, std::string_view id,
                              std::string_view text) {
  return unlessEnded(ctx, "git.patch.apply", [&] { return admin_->ApplyPatchText(ctx, id, text); });
}

// Takes a mailbox file, and its operation name follows git am. In Git, am makes commits out of the
// mails, whereas apply changes files without committing.
base::Err Git::ApplyMailbox(const base::Context& ctx, std::string_view id, std::string_view file) {
  return unlessEnded(ctx, "git.patch.am", [&] { return admin_->ApplyMailbox(ctx, id, file); });
}

// ---- Bundles ----------------------------------------------------------------

base::Result<model::BundleInfo> Git::ExportBundle(const base::Context& ctx, std::string_view id,
                                                  std::string_view destination,
                                                  const model::BundleSpec& spec) {
  return unlessEnded(ctx, "git.bundle.export",
                     [&] { return admin_->ExportBundle(ctx, id, destination, spec); });
}

base::Result<std::vector<model::BundleRef>> Git::InspectBundle(const base::Context& ctx,
                                                               std::string_view id,
                                                               std::string_view path) {
  return unlessEnded(ctx, "git.bundle.inspect",
                     [&] { return admin_->InspectBundle(ctx, id, path); });
}

// path and prefix are both views, in this order. InspectBundle takes the same repository and path
// and can be called first to see which refs the bundle holds.
base::Result<model::BundleImport> Git::ImportBundle(const base::Context& ctx, std::string_view id,
                                                    std::string_view path,
                                                    std::string_view prefix) {
  return unlessEnded(ctx, "git.bundle.import",
                     [&] { return admin_->ImportBundle(ctx, id, path, prefix); });
}

// ---- Automated bisect run -------------------------------------------------

model::BisectRunResult Git::BisectRun(const base::Context& ctx, std::string_view id,
                                      std::string_view good, std::string_view bad,
                                      std::string_view command, const BisectEventFunc& onEvent) {
  // onEvent gets no call when the context ended beforehand; the returned Err is the only notice.
  // The run goes to Admin, while the single bisect steps go to the working tree.
  if (base::Err err = endedBefore(ctx, "git.bisect.run")) {
    model::BisectRunResult ended;
    ended.Err = std::move(err);
    return ended;
  }
  return admin_->BisectRun(ctx, id, good, bad, command, onEvent);
}

// ---- Hooks ----------------------------------------------------------------

base::Result<std::vector<model::Hook>> Git::Hooks(const base::Context& ctx, std::string_view id) {
  return unlessEnded(ctx, "git.hooks", [&] { return admin_->Hooks(ctx, id); });
}

base::Result<std::vector<std::string>> Git::HookSamples(const base::Context& ctx,
                                                        std::string_view id) {
  return unlessEnded(ctx, "git.hooks", [&] { return admin_->HookSamples(ctx, id); });
}

// sample is one of the names that HookSamples can list. Listing, installing and enabling share the
// name git.hooks, whereas reading and saving the text have names of their own.
base::Result<std::string> Git::InstallHookSample(const base::Context& ctx, std::string_view id,
                                                 std::string_view sample) {
  return unlessEnded(ctx, "git.hooks", [&] { return admin_->InstallHookSample(ctx, id, sample); });
}

base::Err Git::SetHookEnabled(const base::Context& ctx, std::string_view id, std::string_view name,
                              bool enabled) {
  return unlessEnded(ctx, "git.hooks",
                     [&] { return admin_->SetHookEnabled(ctx, id, name, enabled); });
}

base::Result<std::string> Git::HookContent(const base::Context& ctx, std::string_view id,
                                           std::string_view name) {
  return unlessEnded(ctx, "git.hooks.content", [&] { return admin_->HookContent(ctx, id, name); });
}

// name and text are neighbouring views, so an exchange compiles and would use the hook's text as
// its name. The text is passed on whole and an empty one is not refused here.
base::Err Git::SaveHookContent(const base::Context& ctx, std::string_view id, std::string_view name,
                               std::string_view text) {
  return unlessEnded(ctx, "git.hooks.save",
                     [&] { return admin_->SaveHookContent(ctx, id, name, text); });
}

// ---- Worktrees --------------------------------------------------------------

base::Result<std::vector<model::WorktreeInfo>> Git::Worktrees(const base::Context& ctx,
                                                              std::string_view id) {
  return unlessEnded(ctx, "git.worktrees", [&] { return admin_->Worktrees(ctx, id); });
}

// The request is passed on complete, and there is no separate ID argument. RepairWorktree is kept
// apart with its own operation name and takes the repository and the worktree path directly.
base::Err Git::Worktree(const base::Context& ctx, const model::WorktreeRequest& req) {
  return unlessEnded(ctx, "git.worktree", [&] { return admin_->Worktree(ctx, req); });
}

base::Err Git::RepairWorktree(const base::Context& ctx, std::string_view id,
                              std::string_view path) {
  return unlessEnded(ctx, "git.worktree.repair",
                     [&] { return admin_->RepairWorktree(ctx, id, path); });
}

// ---- Submodules -------------------------------------------------------------

base::Result<std::vector<model::Submodule>> Git::Submodules(const base::Context& ctx,
                                                            std::string_view id) {
  return unlessEnded(ctx, "git.submodules", [&] { return admin_->Submodules(ctx, id); });
}

// url, path and branch are three views in a row, and none is checked for being empty here.
base::Err Git::AddSubmodule(const base::Context& ctx, std::string_view id, std::string_view url,
                            std::string_view path, std::string_view branch) {
  return unlessEnded(ctx, "git.submodule.add",
                     [&] { return admin_->AddSubmodule(ctx, id, url, path, branch); });
}

base::Err Git::RemoveSubmodule(const base::Context& ctx, std::string_view id,
                               std::string_view path) {
  return unlessEnded(ctx, "git.submodule.remove",
                     [&] { return admin_->RemoveSubmodule(ctx, id, path); });
}

base::Err Git::SyncSubmodules(const base::Context& ctx, std::string_view id) {
  return unlessEnded(ctx, "git.submodule.sync", [&] { return admin_->SyncSubmodules(ctx, id); });
}

base::Err Git::UpdateSubmodules(const base::Context& ctx, std::string_view id,
                                std::string_view path) {
  return unlessEnded(ctx, "git.submodule.update",
                     [&] { return admin_->UpdateSubmodules(ctx, id, path); });
}

// Differs from UpdateSubmodules as Git's --remote does: it follows the submodule's remote branch,
// not the commit recorded in the parent repository. merge is passed on to say how the new state is
// taken in. Separate operation names keep the two kinds of update apart in errors.
base::Err Git::UpdateSubmodulesRemote(const base::Context& ctx, std::string_view id,
                                      std::string_view path, bool merge) {
  return unlessEnded(ctx, "git.submodule.update-remote",
                     [&] { return admin_->UpdateSubmodulesRemote(ctx, id, path, merge); });
}

// ---- Sparse checkout --------------------------------------------------------

base::Result<model::SparseCheckout> Git::SparseCheckout(const base::Context& ctx,
                                                        std::string_view id) {
  return unlessEnded(ctx, "git.sparse", [&] { return admin_->SparseCheckout(ctx, id); });
}

// Answers with the same type that SparseCheckout reads, so a caller can take over the new state
// without asking again. DisableSparseCheckout returns just an error, so after it the state has to
// be read anew.
base::Result<model::SparseCheckout> Git::SetSparseCheckout(const base::Context& ctx,
                                                           std::string_view id,
                                                           const std::vector<std::string>& patterns,
                                                           bool cone) {
  return unlessEnded(ctx, "git.sparse",
                     [&] { return admin_->SetSparseCheckout(ctx, id, patterns, cone); });
}

base::Err Git::DisableSparseCheckout(const base::Context& ctx, std::string_view id) {
  return unlessEnded(ctx, "git.sparse", [&] { return admin_->DisableSparseCheckout(ctx, id); });
}

// ---- Conflict blocks and conflict files -------------------------------------

base::Result<std::string> Git::ConflictFile(const base::Context& ctx, std::string_view id,
                                            std::string_view path) {
  return unlessEnded(ctx, "git.conflict.file",
                     [&] { return conflicts_->ConflictFile(ctx, id, path); });
}

base::Result<std::vector<model::ConflictBlock>> Git::ConflictBlocks(const base::Context& ctx,
                                                                    std::string_view id,
                                                                    std::string_view path) {
  return unlessEnded(ctx, "git.conflict.blocks",
                     [&] { return conflicts_->ConflictBlocks(ctx, id, path); });
}

base::Result<model::ConflictInfo> Git::ConflictInfo(const base::Context& ctx, std::string_view id,
                                                    std::string_view path) {
  return unlessEnded(ctx, "git.conflict.info",
                     [&] { return conflicts_->ConflictInfo(ctx, id, path); });
}

base::Result<model::ConflictSides> Git::ConflictSides(const base::Context& ctx, std::string_view id,
                                                      std::string_view path) {
  return unlessEnded(ctx, "git.conflict.sides",
                     [&] { return conflicts_->ConflictSides(ctx, id, path); });
}

// Shares its operation name with ConflictFile, which reads the text that is written back here. The
// whole content is passed, and an empty one is a valid value as far as this method goes, since it
// can be a real resolution.
base::Result<model::ConflictResult> Git::SaveConflictFile(const base::Context& ctx,
                                                          std::string_view id,
                                                          std::string_view path,
                                                          std::string_view content) {
  return unlessEnded(ctx, "git.conflict.file",
                     [&] { return conflicts_->SaveConflictFile(ctx, id, path, content); });
}

// The map holds at most one choice per key and passes them in sorted key order, not in the order
// in which they were made. An empty map is handed on too. ApplyConflictResult instead takes free
// text for a single block, named by its ID.
base::Result<model::ConflictResult> Git::ApplyConflictChoices(
    const base::Context& ctx, std::string_view id, std::string_view path,
    const std::map<std::string, std::string>& choices) {
  return unlessEnded(ctx, "git.conflict.blocks",
                     [&] { return conflicts_->ApplyConflictChoices(ctx, id, path, choices); });
}

base::Result<model::ConflictResult> Git::ApplyConflictResult(const base::Context& ctx,
                                                             std::string_view id,
                                                             std::string_view path,
                                                             std::string_view blockID,
                                                             std::string_view text) {
  return unlessEnded(ctx, "git.conflict.result",
                     [&] { return conflicts_->ApplyConflictResult(ctx, id, path, blockID, text); });
}

base::Err Git::ResolveConflict(const base::Context& ctx, const model::ResolveRequest& req) {
  return unlessEnded(ctx, "git.conflict", [&] { return conflicts_->ResolveConflict(ctx, req); });
}

// ---- Conflict memory ----------------------------------------------------------

base::Result<model::RerereStatus> Git::RerereStatus(const base::Context& ctx, std::string_view id) {
  return unlessEnded(ctx, "git.rerere.status", [&] { return conflicts_->RerereStatus(ctx, id); });
}

// Two bools follow each other, enabled before autoUpdate, and an exchange compiles. Both values
// are passed on even when enabled is false.
base::Err Git::SetRerereEnabled(const base::Context& ctx, std::string_view id, bool enabled,
                                bool autoUpdate) {
  return unlessEnded(ctx, "git.rerere.config",
                     [&] { return conflicts_->SetRerereEnabled(ctx, id, enabled, autoUpdate); });
}

base::Err Git::ApplyRerere(const base::Context& ctx, std::string_view id) {
  return unlessEnded(ctx, "git.rerere.apply", [&] { return conflicts_->ApplyRerere(ctx, id); });
}

// The bool answers the question and the Result tells whether it could be asked at all, so false is
// not an error and must be kept apart from one.
base::Result<bool> Git::ForgetRererePath(const base::Context& ctx, std::string_view id,
                                         std::string_view path) {
  return unlessEnded(ctx, "git.rerere.forget",
                     [&] { return conflicts_->ForgetRererePath(ctx, id, path); });
}

base::Result<std::string> Git::RerereDiff(const base::Context& ctx, std::string_view id) {
  return unlessEnded(ctx, "git.rerere.diff", [&] { return conflicts_->RerereDiff(ctx, id); });
}

// ---- Many repositories at once -------------------------------------------------

base::Result<std::vector<model::WorkspaceRepo>> Git::WorkspaceOverview(
    const base::Context& ctx, const std::vector<std::string>& paths, int64_t limit) {
  // The calls for many repositories pass ctx on without the check used above, so answering an
  // ended context is left to Workspace. They name repositories by path and not by ID, and
  // Workspace was given the binary lookup but no registry state, so the front doesn't require
  // these repositories to be opened first. limit is passed on unchecked, zero and negative values
  // included.
  return workspace_->WorkspaceOverview(ctx, paths, limit);
}

base::Result<model::WorkspaceActivity> Git::WorkspaceActivity(const base::Context& ctx,
                                                              const std::vector<std::string>& paths,
                                                              std::string_view query,
                                                              int64_t limit) {
  return workspace_->WorkspaceActivity(ctx, paths, query, limit);
}

base::Result<model::WorkspaceCodeSearch> Git::WorkspaceCodeSearch(
    const base::Context& ctx, const std::vector<std::string>& paths, std::string_view query,
    const model::WorkspaceCodeSearchOptions& opts) {
  return workspace_->WorkspaceCodeSearch(ctx, paths, query, opts);
}

// op is the caller's choice of what to run and goes to Workspace as an argument; elsewhere here op
// names the operation for error reports. The outcome is a plain struct and not a base::Result, so
// the return type alone does not force a caller to check for failure.
model::BulkSyncOutcome Git::BulkSync(const base::Context& ctx,
                                     const std::vector<std::string>& paths, std::string_view op) {
  return workspace_->BulkSync(ctx, paths, op);
}

}  // namespace larkspire::service
