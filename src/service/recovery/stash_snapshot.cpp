// The snapshot of a dropped stash entry: its commit and where it sat in the
// stash list, which a restore puts it back at.

#include "apperr/error.h"
#include "base/strings.h"
#include "git/log.h"
#include "git/stash_commands.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"
#include "service/recovery/snapshot_store.h"
#include "service/recovery/stash_reflog.h"

namespace larkspire::service {

// Nothing is copied here: the metadata alone is the snapshot, so Bytes and Files stay 0. Data
// carries the commit and Expected the encoded place, which is empty when the entry's place could
// not be read.
base::Result<model::Snapshot> SnapshotStore::saveStashSnapshot(std::string_view repoID,
                                                               std::string_view message,
                                                               std::string_view commit,
                                                               std::string_view place) {
  if (auto err = ensureDir()) {
    return base::Fail(apperr::Wrap(apperr::codes::GitSnapshot, "git.snapshot.mkdir", err));
  }
  // One reading of the clock gives both the ID, its nanoseconds in decimal, and CreatedAt, so the
  // two agree.
  const base::Time now = base::Time::Now().UTC();
  const snapshotMeta meta{.ID = std::to_string(now.UnixNano()),
                          .RepoID = std::string(repoID),
                          .Path = std::string(message),
                          .Kind = model::snapshot_kind::Stash,
                          .Action = model::snapshot_action::StashDrop,
                          .Data = std::string(commit),
                          .Expected = std::string(place),
                          .Overwrite = false,
                          .Files = 0,
                          .CreatedAt = now};
  // A failed write ends here, so no caller gets the ID of a snapshot that was not recorded.
  TRY(writeSnapshotMeta(meta));
  return model::Snapshot{.ID = meta.ID,
                         .RepoID = meta.RepoID,
                         .Path = meta.Path,
                         .Kind = meta.Kind,
                         .Action = meta.Action,
                         .Bytes = 0,
                         .Files = 0,
                         .CreatedAt = now};
}

// Everything about the entry is gathered and saved before the drop, as dropping shifts the list:
// once stash@{1} is gone, the former stash@{2} answers to that name and the old reflog line is no
// longer there to read.
base::Result<model::Snapshot> SnapshotStore::dropStashWithSnapshot(const base::Context& ctx,
                                                                   repoState& st,
                                                                   std::string_view repoID,
                                                                   std::string_view rawRef) {
  constexpr const char* op = "git.stash.drop";
  const std::string ref(base::TrimSpace(rawRef));
  if (ref.empty()) return base::Fail(Invalid(op, "missing stash ref"));
  // Git would take a leading dash for an option instead of a ref.
  if (ref.front() == '-') {
    return base::Fail(Invalid(op, "invalid stash ref"));
  }
  auto commit = git::StashOID(st.runner, ctx, ref);
  if (!commit) return base::Fail(classify(ctx, op, commit.error()));

  // The message is only a label, so a list that cannot be read, or an entry with a blank message,
  // leaves the ref text in its place and does not stop the drop.
  std::string message = ref;
  if (auto list = git::Stashes(st.runner, ctx)) {
    for (const git::Stash& entry : *list) {
      if (entry.Ref == ref && !base::TrimSpace(entry.Message).empty()) {
        message = entry.Message;
        break;
      }
    }
  }
  // No place is no error: the snapshot is then saved with an empty one. When saving fails, the
  // function returns before the drop and the stash list is untouched.
  const std::optional<stashPlace> place = readStashPlace(ctx, st.runner, ref);
  model::Snapshot snap = TRY(saveStashSnapshot(repoID, message, *commit,
                                               place ? encodeStashPlace(*place) : std::string()));
  if (auto err = git::DropStash(st.runner, ctx, ref)) {
    // The entry is still there: a snapshot of it would only confuse.
    if (auto meta = readSnapshot(snap.ID)) removeSnapshot(*meta);
    return base::Fail(classify(ctx, op, err));
  }
  return snap;
}

}  // namespace larkspire::service
