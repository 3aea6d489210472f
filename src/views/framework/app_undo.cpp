// The window's undo target: the recovery snapshots the last destructive action left.

#include "views/framework/framework_part.h"

namespace larkspire::views {

void FrameworkPart::clearUndoTarget() {
  gitLastSnapshot_ = {};
  gitUndoEarlier_.clear();
  gitSnapshotAt_ = {};
}

void FrameworkPart::replaceUndoTarget(std::vector<model::Snapshot> snapshots, base::Time at) {
  if (snapshots.empty()) return;
  gitLastSnapshot_ = std::move(snapshots.back());
  snapshots.pop_back();
  gitUndoEarlier_ = std::move(snapshots);
  gitSnapshotAt_ = at;
}

void FrameworkPart::revealSnapshot(model::Snapshot snapshot) {
  gitRevealSnapshot_ = std::move(snapshot);
}

}  // namespace larkspire::views
