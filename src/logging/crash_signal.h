#pragma once

// The fatal-signal half of the crash log. Everything the handler does is
// async-signal-safe: the path and the zone offset are prepared at install
// time, and the report is put together in fixed buffers.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"

namespace larkspire::logging::crash {

// "YYYY-MM-DD HH:MM:SS.mmm"
inline constexpr std::size_t kStampSize = 23;

// The stamp of an instant shown at offset (seconds east of UTC) into out,
// which holds kStampSize bytes; no terminating NUL. Allocates nothing.
void FormatStamp(char* out, int64_t unixSeconds, int32_t nanos, int32_t offset);

// From now on SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT append a section
// "CRASH" with the signal and a backtrace to the file at path (created with
// mode 0600 when missing) and to the standard error stream, then end the
// process by the signal's default action.
base::Err InstallSignalHandlers(const std::string& path);

}  // namespace larkspire::logging::crash
