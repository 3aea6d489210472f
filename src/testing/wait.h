#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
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
  // Raises the signal; later calls do nothing. Everything Raise writes is
  // written before a waiter can return: the waiter needs the lock Raise
  // holds, so a test may end, and its Signal go, as soon as Wait returns
  // while the raising thread is still finishing. (A promise set through
  // call_once wrote the once flag after the waiter could already have left.)
  void Raise() {
    std::lock_guard lock(mu_);
    raised_ = true;
    cv_.notify_all();
  }
  // A hook that raises the signal; it must not outlive the Signal.
  std::function<void()> Hook() {
    return [this] { Raise(); };
  }
  // True once raised; false only when timeout passed first, which bounds a
  // test whose code never gets there instead of hanging it.
  [[nodiscard]] bool Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [this] { return raised_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool raised_ = false;
};

// True once pid no longer runs (gone, or a zombie nobody has reaped yet).
bool ProcessGone(pid_t pid);

}  // namespace larkspire::testing
