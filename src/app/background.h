#pragma once

// The main thread's side of background work: the executor that carries
// completions into the Qt event loop.

#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "task/executor.h"

namespace larkspire::app {

// Posts to the QCoreApplication's event loop. Once stopped (the loop has
// ended, shutdown has begun) it refuses, so a completion never runs after
// the windows and the shell are gone.
class MainExecutor final : public task::Executor,
                           public std::enable_shared_from_this<MainExecutor> {
 public:
  bool Post(std::function<void()> fn) override;
  // Refuses every later post and destroys the callables still queued, so
  // the tasks waiting for them learn at once that they were dropped.
  void Stop();

 private:
  using Slot = std::shared_ptr<std::function<void()>>;
  std::mutex mu_;
  bool stopped_ = false;
  std::set<Slot> pending_;
};

}  // namespace larkspire::app
