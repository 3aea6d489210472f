// The commit bar's recovery hint: how long the last snapshot stays offered.

#include <chrono>

#include "views/app.h"

namespace larkspire::views {

void WorkbenchPart::restoreSnapshotNotice(const base::Time& now) {
  if (app().gitSnapshotAt.IsZero() || now.Sub(app().gitSnapshotAt) <= std::chrono::seconds(60))
    return;
  app().clearUndoTarget();
}

}  // namespace larkspire::views
