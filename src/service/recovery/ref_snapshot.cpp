// The snapshot before a push with lease: the remote branch's last fetched tip,
// pinned by a backup ref in the repository.

#include "apperr/error.h"
#include "base/strings.h"
#include "model/snapshot.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/recovery/snapshot_store.h"

namespace larkspire::service {
namespace {

constexpr const char* kPushSnapshotOp = "git.push.snapshot";

}  // namespace

// Pins the tip first and writes the metadata last, so a saved snapshot has its backup ref in
// place. An empty model::Snapshot is a success that means there is nothing to bring back; pushed
// may be empty, and HEAD then stands for the pushed commit.
base::Result<model::Snapshot> SnapshotStore::snapshotForcePush(
    const base::Context& ctx, repoState& st, std::string_view repoID, std::string_view remote,
    std::string_view branch, std::string_view pushed) {
  const std::string tracking = "refs/remotes/" + std::string(remote) + "/" + std::string(branch);
  auto tipOut = st.runner.Output(ctx, {"rev-parse", "--verify", "--quiet", tracking});
  std::string tip = tipOut ? std::string(base::TrimSpace(*tipOut)) : std::string();
  // A lookup that fails counts as no tip, as for a branch that was never fetched.
  if (tip.empty()) return model::Snapshot{};

  std::string head(base::TrimSpace(pushed));
  if (head.empty()) {
    auto headOut = st.runner.Output(ctx, {"rev-parse", "HEAD"});
    if (!headOut) return base::Fail(classify(ctx, kPushSnapshotOp, headOut.error()));
    head = std::string(base::TrimSpace(*headOut));
  }
  if (head.empty() || head == tip) return model::Snapshot{};

  const base::Time now = base::Time::Now().UTC();
  // The nanosecond time names both the metadata and the backup ref; restoreForcePush rebuilds the
  // ref's name from the ID to delete it.
  const std::string id = std::to_string(now.UnixNano());
  const std::string backupRef = std::string(kBackupRefPrefix) + id;
  // The ref keeps the old tip reachable, so a garbage collection cannot drop it once the push has
  // moved the tracking ref.
  if (auto err = st.runner.RunOK(ctx, {"update-ref", backupRef, tip})) {
    return base::Fail(classify(ctx, kPushSnapshotOp, err));
  }
  // The roll-back runs even when the caller has given up meanwhile.
  auto dropBackup = [&] {
    (void)st.runner.RunOK(base::Context::Background(), {"update-ref", "-d", backupRef});
  };

  if (auto err = ensureDir()) {
    dropBackup();
    return base::Fail(apperr::Wrap(apperr::codes::GitSnapshot, kPushSnapshotOp, err));
  }
  // Data is the commit a restore pushes back, and Expected what the remote must still hold for
  // that. Path joins both names, as in "team/one/feature/x", and the restore splits it by the
  // configured remotes.
  snapshotMeta meta{.ID = id,
                    .RepoID = std::string(repoID),
                    .Path = std::string(remote) + "/" + std::string(branch),
                    .Kind = model::snapshot_kind::Ref,
                    .Action = model::snapshot_action::ForcePush,
                    .Data = tip,
                    .Expected = head,
                    .Overwrite = false,
                    .Files = 1,
                    .CreatedAt = now};
  if (auto err = writeSnapshotMeta(meta)) {
    dropBackup();
    return base::Fail(err);
  }
  return snapshotModel(meta, snapshotDir());
}

}  // namespace larkspire::service
