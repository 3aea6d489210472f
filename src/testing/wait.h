#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>

namespace larkspire::testing {

// Polls pred every few milliseconds until it holds or timeout passes; returns
// its last value. For waiting on another process, never for timing.
bool WaitUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A one-shot signal that the code under test reached a state, raised from
// any thread through a test hook: a test waits for it instead of sleeping.
class Signal {
 public:
  // Raises the signal; later calls do nothing.
  void Raise() {
    std::call_once(once_, [this] { raised_.set_value(); });
  }
  // A hook that raises the signal; it must not outlive the Signal.
  std::function<void()> Hook() {
    return [this] { Raise(); };
  }
  // True once raised; false only when timeout passed first, which bounds a
  // test whose code never gets there instead of hanging it.
  [[nodiscard]] bool Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return raised_future_.wait_for(timeout) == std::future_status::ready;
  }

 private:
  std::once_flag once_;
  std::promise<void> raised_;
  std::shared_future<void> raised_future_ = raised_.get_future().share();
};

// True once pid no longer runs (gone, or a zombie nobody has reaped yet).
bool ProcessGone(pid_t pid);

}  // namespace larkspire::testing
