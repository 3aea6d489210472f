#pragma once

// The run lock: run.lock in the user-data folder exists while the program
// runs, so a lock found at start-up means the previous run never reached its
// shutdown.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/time.h"
#include "logging/slog.h"

namespace larkspire::app {

// One line of JSON without spaces or a final line break:
// {"pid":N,"version":"…","startedAt":"RFC 3339, whole seconds"}.
std::string RunLockContent(int64_t pid, std::string_view version, const base::Time& startedAt);

// Logs a lock left by an earlier run ("previous session did not exit
// cleanly", with its whole text), then writes content over it in one call
// with mode 0600. Failures are logged; start-up goes on. Returns true when a
// stale lock was found.
bool DetectAndWriteRunLock(const std::string& path, std::string_view content,
                           const logging::SLogger& logger);

}  // namespace larkspire::app
