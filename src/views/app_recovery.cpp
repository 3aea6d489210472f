// The recovery operations that the error banner starts. The recovery screens
// fill them in.

#include "views/app.h"

namespace larkspire::views {

void App::openLockRecovery() {}   // the lock recovery fills it in
void App::openRecovery() {}       // the recovery dialog fills it in
void App::prepareBatchRetry() {}  // the batch outcome dialog fills it in

}  // namespace larkspire::views
