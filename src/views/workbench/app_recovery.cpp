// The recovery operations that the error banner starts. The recovery screens
// fill them in.

#include <chrono>

#include "views/app.h"

namespace larkspire::views {

void WorkbenchPart::openLockRecovery() {}   // the lock recovery fills it in
void WorkbenchPart::openRecovery() {}       // the recovery dialog fills it in
void WorkbenchPart::prepareBatchRetry() {}  // the batch outcome dialog fills it in
void WorkbenchPart::restoreLastSnapshot() {}  // the recovery screen fills it in

void WorkbenchPart::restoreSnapshotNotice(const base::Time& now) {
  if (app().gitSnapshotAt.IsZero() || now.Sub(app().gitSnapshotAt) <= std::chrono::seconds(60)) return;
  app().gitLastSnapshot = {};
  app().gitSnapshotAt = {};
}

}  // namespace larkspire::views
