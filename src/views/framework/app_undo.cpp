// The window's undo target: the recovery snapshots the last destructive action left.

#include "views/framework/framework_part.h"

namespace larkspire::views {

void FrameworkPart::clearUndoTarget() {
  gitLastSnapshot = {};
  gitUndoEarlier.clear();
  gitSnapshotAt = {};
}

}  // namespace larkspire::views
