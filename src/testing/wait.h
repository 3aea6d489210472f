#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace larkspire::testing {

// Polls pred every few milliseconds until it holds or timeout passes; returns
// its last value. For waiting on another process, never for timing.
bool WaitUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// True once pid no longer runs (gone, or a zombie nobody has reaped yet).
bool ProcessGone(pid_t pid);

}  // namespace larkspire::testing
