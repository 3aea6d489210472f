// The recovery operations that the error banner starts. The recovery screens
// fill them in.

#include <chrono>

#include "views/app.h"

namespace larkspire::views {

void App::openLockRecovery() {}   // the lock recovery fills it in
void App::openRecovery() {}       // the recovery dialog fills it in
void App::prepareBatchRetry() {}  // the batch outcome dialog fills it in
void App::restoreLastSnapshot() {}  // the recovery screen fills it in

void App::restoreSnapshotNotice(const base::Time& now) {
  if (gitSnapshotAt.IsZero() || now.Sub(gitSnapshotAt) <= std::chrono::seconds(60)) return;
  gitLastSnapshot = {};
  gitSnapshotAt = {};
}

}  // namespace larkspire::views
