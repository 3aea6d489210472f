// The window's undo target: the recovery snapshots the last destructive action left.

#include "views/app.h"

namespace larkspire::views {

bool FrameworkPart::setUndoTarget(const std::string& repoID, std::vector<model::Snapshot> snapshots,
                                  base::Time now) {
  if (!app().gitRepo || app().gitRepo->ID != repoID) return false;
  std::erase_if(snapshots, [](const model::Snapshot& s) { return s.ID.empty(); });
  if (snapshots.empty()) return false;
  for (auto& s : snapshots)
    if (s.RepoID.empty()) s.RepoID = repoID;
  gitLastSnapshot = std::move(snapshots.back());
  snapshots.pop_back();
  gitUndoEarlier = std::move(snapshots);
  gitSnapshotAt = now;
  return true;
}

void FrameworkPart::clearUndoTarget() {
  gitLastSnapshot = {};
  gitUndoEarlier.clear();
  gitSnapshotAt = {};
}

}  // namespace larkspire::views
