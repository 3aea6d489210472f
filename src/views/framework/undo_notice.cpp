// How long the commit bar offers the undo of the last snapshot.

#include <chrono>

#include "views/framework/framework_part.h"

namespace larkspire::views {

void FrameworkPart::restoreSnapshotNotice(const base::Time& now) {
  if (gitSnapshotAt_.IsZero() || now.Sub(gitSnapshotAt_) <= std::chrono::seconds(60)) return;
  clearUndoTarget();
}

}  // namespace larkspire::views
