// The snapshot before a forced branch delete: the tip is pinned by a backup
// ref, so its commits stay reachable until the snapshot is restored, and
// what git drops with the branch (its settings and reflog) by the snapshot's
// pin ref; the restore makes the branch again at that commit with both.

#include "service/recovery/branch_snapshot.h"

#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/strings.h"
#include "git/args.h"
#include "git/branch_commands.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"
#include "service/recovery/branch_keep.h"
#include "service/recovery/reflog_file.h"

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
    (void)runner.RunOK(base::Context::Background(), {"update-ref", "-d", snapshotPinRef(id)});
  };
  // What the delete drops beside the tip (the settings and the reflog) is
  // kept under the snapshot's pin ref; with nothing to keep, no pin.
  auto keep = [&]() -> base::Result<std::string> {
    const keptBranch kept = TRY(readKeptBranch(ctx, runner, branch));
    if (kept.empty()) return std::string();
    std::string tree = TRY(storeKeptBranch(ctx, runner, kept));
    TRY(runner.RunOK(ctx, {"update-ref", snapshotPinRef(id), tree, ""}));
    return tree;
  };
  auto keptTree = keep();
  if (!keptTree) {
    dropPin();
    return base::Fail(classify(ctx, kBranchSnapshotOp, keptTree.error()));
  }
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
                          .Expected = *keptTree,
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
      (!meta.Expected.empty() && !ObjectName(meta.Expected)) ||
      runner.RunOK(ctx, {"check-ref-format", ref})) {
    return apperr::New(apperr::codes::GitSnapshot, kRestoreOp, "unknown branch");
  }
  if (!runner.RunOK(ctx, {"rev-parse", "--verify", "--quiet", ref})) {
    return apperr::New(apperr::codes::GitRestore, kRestoreOp, "a branch of that name exists");
  }
  // Snapshots taken before the settings and reflog were kept have none.
  keptBranch kept;
  if (!meta.Expected.empty()) {
    auto loaded = loadKeptBranch(ctx, runner, meta.Expected);
    if (!loaded) {
      if (ctx.Err()) return classify(ctx, kRestoreOp, loaded.error());
      return apperr::Wrapf(apperr::codes::GitSnapshot, kRestoreOp, loaded.error(),
                           "the branch's saved settings and reflog are gone");
    }
    kept = std::move(*loaded);
  }
  // Settings that name the branch since are the user's: added to, they
  // would mix with the saved ones.
  bool settingsDue = false;
  if (!kept.settings.empty()) {
    auto now = branchSettings(ctx, runner, meta.Path);
    if (!now) return classify(ctx, kRestoreOp, now.error());
    if (!now->empty() && *now != kept.settings) {
      return apperr::New(apperr::codes::GitRestore, kRestoreOp,
                         "settings of a branch of that name exist");
    }
    settingsDue = now->empty();
  }
  if (!kept.reflog.empty()) {
    auto files = refsKeptInFiles(ctx, runner);
    if (!files) return classify(ctx, kRestoreOp, files.error());
    if (!*files) {
      return apperr::New(apperr::codes::GitRestore, kRestoreOp,
                         "this repository does not keep its refs in files, so the branch's "
                         "reflog cannot be written back");
    }
  }
  const std::string reflogMessage = "larkspire: restore deleted branch";
  // The empty old value makes git refuse a branch made since the check. With
  // a saved reflog git writes none of its own: the saved one goes back whole.
  std::vector<std::string> create = {"update-ref", "-m", reflogMessage, ref, meta.Data, ""};
  if (!kept.reflog.empty()) {
    create.insert(create.begin(), {"-c", "core.logAllRefUpdates=false"});
  }
  TRY(classify(ctx, kRestoreOp, runner.RunOK(ctx, create)));
  // Anything that fails from here takes the branch away again, so the
  // restore can be tried once more; the roll-back runs even when the caller
  // has given up meanwhile.
  auto undo = [&](base::Err err, bool settingsWritten) {
    const base::Context bg = base::Context::Background();
    if (settingsWritten) {
      (void)runner.RunOK(bg, {"config", "--local", "--remove-section", "branch." + meta.Path});
    }
    (void)runner.RunOK(bg, {"update-ref", "-d", ref, meta.Data});
    return err;
  };
  if (!kept.reflog.empty()) {
    auto rewrite = reflogRewrite::begin(ctx, runner, ref, kRestoreOp);
    if (!rewrite) return undo(rewrite.error(), false);
    // Entries written since the branch was made again follow the saved ones.
    auto since = rewrite->read();
    if (!since) return undo(apperr::Wrap(apperr::codes::IO, kRestoreOp, since.error()), false);
    if (auto err = rewrite->commitLog(kept.reflog + *since)) return undo(err, false);
  }
  if (settingsDue) {
    if (auto err = writeBranchSettings(ctx, runner, kept.settings)) {
      return undo(classify(ctx, kRestoreOp, err), true);
    }
  }
  // The pins have done their work; a failure to delete them only leaves them.
  (void)runner.RunOK(ctx, {"update-ref", "-d", backupRef(meta.ID)});
  if (!meta.Expected.empty())
    (void)runner.RunOK(ctx, {"update-ref", "-d", snapshotPinRef(meta.ID)});
  return nullptr;
}

}  // namespace larkspire::service
