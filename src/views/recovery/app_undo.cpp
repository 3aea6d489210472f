// The commit bar's undo: the last snapshot and the older ones of the same
// action come back.

#include <algorithm>
#include <memory>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/recovery/events.h"
#include "views/recovery/recovery_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

namespace L = locales;

namespace {

// One snapshot of the undo that did not come back, with why.
struct UndoFailure {
  model::Snapshot snapshot;
  base::Err err;
};

// A snapshot's label on one line of the banner: quoted when it holds a line
// break, another control character or bytes that are not UTF-8.
std::string oneLine(const std::string& label) {
  const bool plain = base::ValidUTF8(label) && std::ranges::none_of(label, [](char c) {
                       return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
                     });
  return plain ? label : base::Quote(label);
}

}  // namespace

void RecoveryPart::restoreLastSnapshot() {
  if (!session().gitRepo || session().RepoRoot().empty() ||
      session().gitLastSnapshot().ID.empty() || !session().services().Recovery()) {
    return;
  }
  const std::string shown = session().gitRepo->ID;
  // Newest first: the target, then the older snapshots of the same action
  // from the back, so files written twice end at their oldest saved state.
  std::vector<model::Snapshot> order{session().gitLastSnapshot()};
  order.insert(order.end(), session().gitUndoEarlier().rbegin(), session().gitUndoEarlier().rend());
  const model::Snapshot target = session().gitLastSnapshot();
  auto failed = std::make_shared<std::vector<UndoFailure>>();
  session().background(
      "git.restore", TaskKind::Normal,
      [recovery = session().services().Recovery(), shown, order,
       failed](const base::Context& ctx) -> base::Err {
        for (const model::Snapshot& s : order) {
          // A snapshot is restored in the repository it was taken in.
          const std::string& repo = s.RepoID.empty() ? shown : s.RepoID;
          if (base::Err err = recovery->Restore(ctx, repo, s.ID)) failed->push_back({s, err});
        }
        if (failed->empty()) return nullptr;
        return failed->front().err;
      },
      [this, shown, target, order, failed, several = order.size() > 1](const base::Err& err) {
        if (!session().gitRepo || session().gitRepo->ID != shown) return;
        // Another action may have replaced the target meanwhile: only this
        // one is forgotten or narrowed.
        const bool same = session().gitLastSnapshot().ID == target.ID;
        if (err) {
          if (same) {
            // What did not come back stays the target, newest last.
            std::vector<model::Snapshot> left;
            for (auto it = failed->rbegin(); it != failed->rend(); ++it)
              left.push_back(it->snapshot);
            session().replaceUndoTarget(std::move(left), session().gitSnapshotAt());
          }
          session().reportError(err);
          if (several) {
            // Name every snapshot that did not come back, one per line.
            std::string text = session().errorMsg() + "\n" + L::WorkbenchUndoNotRestored();
            for (const UndoFailure& f : *failed) {
              text += "\n" + oneLine(recoverySnapshotLabel(f.snapshot));
            }
            session().ShowError(text);
          }
          // Older snapshots may have come back before one failed.
          std::vector<std::string> back;
          for (const model::Snapshot& s : order) {
            if (std::ranges::none_of(*failed,
                                     [&](const UndoFailure& f) { return f.snapshot.ID == s.ID; }))
              back.push_back(s.ID);
          }
          session().events.publish(recovery::SnapshotsRestored{std::move(back)});
          session().repoWritten(kSnapshotRestored);
          session().refresh();
          return;
        }
        session().clearError();
        if (same) session().clearUndoTarget();
        // The snapshot as the recovery list names it: a file's path, or what
        // the action was ("Abort · merge"), never the message stored with it.
        session().ShowToast(L::WorkbenchRestored(recoverySnapshotLabel(target)));
        std::vector<std::string> back;
        for (const model::Snapshot& s : order) back.push_back(s.ID);
        session().events.publish(recovery::SnapshotsRestored{std::move(back)});
        session().repoWritten(kSnapshotRestored);
        session().refresh();
      });
}

}  // namespace larkspire::views
