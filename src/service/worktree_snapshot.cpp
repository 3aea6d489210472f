// Work-tree snapshots (kind "abort"): the copies of many files taken before a
// hard reset, an abort or a batch discard, and the state the files had after
// the action.

#include "service/git.h"

namespace larkspire::service {

base::Result<Git::WorktreeSnapshot> Git::snapshotWorktreeMode(
    const base::Context&, repoState&, std::string_view, std::string_view, std::string_view,
    const std::vector<std::string>&, bool) {
  return WorktreeSnapshot{};
}

void Git::recordAbortSnapshotState(const std::string&, const std::string&) {}

void Git::removeWorktreeSnapshot(const WorktreeSnapshot&) {}

}  // namespace larkspire::service
