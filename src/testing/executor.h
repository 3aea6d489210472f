#pragma once

// An executor for tests that stands in for the main thread's event loop:
// posted callables wait in a queue until the test runs them on its own thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "task/executor.h"

namespace larkspire::testing {

class QueueExecutor final : public task::Executor {
 public:
  // Queues fn; refused once Stop was called.
  bool Post(std::function<void()> fn) override;

  // Waits until a callable is queued, at most timeout, and runs it on this
  // thread. False when none came.
  bool RunNext(std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Like a loop that has stopped: refuses every later post and destroys the
  // queued callables unrun.
  void Stop();

 private:
  std::mutex mu_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
  bool stopped_ = false;
};

}  // namespace larkspire::testing
