// The snapshot before a forced branch delete: the tip is pinned by a backup
// ref, so its commits stay reachable until the snapshot is restored, and the
// restore makes the branch again at that commit.

#include "service/recovery/branch_snapshot.h"

#include <string>

#include "apperr/error.h"
#include "base/strings.h"
#include "git/args.h"
#include "git/branch_commands.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"

namespace larkspire::service {
namespace {

constexpr const char* kBranchSnapshotOp = "git.branch.snapshot";
constexpr const char* kRestoreOp = "git.restore.branch";

std::string backupRef(std::string_view id) {
  return std::string(kBackupRefPrefix) + std::string(id);
}

}  // namespace

base::Result<model::Snapshot> forceDeleteBranchWithSnapshot(const base::Context& ctx,
                                                            SnapshotStore& store, repoState& st,
                                                            std::string_view repoID,
                                                            std::string_view name, const char* op) {
  const git::Runner& runner = st.runner;
  const std::string branch(name);
  auto deleteBranch = [&] {
    return classify(ctx, op, git::DeleteBranch(runner, ctx, branch, true));
  };
  auto tipOut = runner.Output(ctx, {"rev-parse", "--verify", "--quiet", "refs/heads/" + branch});
  const std::string tip = tipOut ? std::string(base::TrimSpace(*tipOut)) : std::string();
  if (tip.empty()) {
    if (ctx.Err()) return base::Fail(classify(ctx, op, tipOut.error()));
    TRY(deleteBranch());  // no such branch: git's own refusal
    return model::Snapshot{};
  }

  const base::Time now = base::Time::Now().UTC();
  const std::string id = std::to_string(now.UnixNano());
  const std::string pin = backupRef(id);
  if (auto err = runner.RunOK(
          ctx, {"update-ref", "-m", "larkspire: before deleting " + branch, pin, tip, ""})) {
    return base::Fail(classify(ctx, kBranchSnapshotOp, err));
  }
  // The roll-back runs even when the caller has given up meanwhile.
  auto dropPin = [&] {
    (void)runner.RunOK(base::Context::Background(), {"update-ref", "-d", pin});
  };
  if (auto err = store.ensureDir()) {
    dropPin();
    return base::Fail(apperr::Wrap(apperr::codes::GitSnapshot, kBranchSnapshotOp, err));
  }
  const snapshotMeta meta{.ID = id,
                          .RepoID = std::string(repoID),
                          .Path = branch,
                          .Kind = model::snapshot_kind::Ref,
                          .Action = model::snapshot_action::BranchDelete,
                          .Data = tip,
                          .Expected = {},
                          .Overwrite = false,
                          .Files = 1,
                          .CreatedAt = now};
  if (auto err = store.writeSnapshotMeta(meta)) {
    dropPin();
    return base::Fail(err);
  }
  if (auto err = deleteBranch()) {
    // The branch is still there: a snapshot of it would only confuse.
    store.removeSnapshot(meta);
    dropPin();
    return base::Fail(err);
  }
  return snapshotModel(meta, store.snapshotDir());
}

base::Err restoreDeletedBranch(const base::Context& ctx, const repoState& st,
                               const snapshotMeta& meta) {
  const git::Runner& runner = st.runner;
  const std::string ref = "refs/heads/" + meta.Path;
  if (meta.Path.empty() || meta.Path.front() == '-' || !ObjectName(meta.Data) ||
      runner.RunOK(ctx, {"check-ref-format", ref})) {
    return apperr::New(apperr::codes::GitSnapshot, kRestoreOp, "unknown branch");
  }
  if (!runner.RunOK(ctx, {"rev-parse", "--verify", "--quiet", ref})) {
    return apperr::New(apperr::codes::GitRestore, kRestoreOp, "a branch of that name exists");
  }
  // The empty old value makes git refuse a branch made since the check.
  TRY(classify(ctx, kRestoreOp,
               runner.RunOK(ctx, {"update-ref", "-m", "larkspire: restore deleted branch", ref,
                                  meta.Data, ""})));
  // The backup ref has done its work; a failure to delete it only leaves it.
  (void)runner.RunOK(ctx, {"update-ref", "-d", backupRef(meta.ID)});
  return nullptr;
}

}  // namespace larkspire::service
