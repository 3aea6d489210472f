/*
 * A mutex-guarded queue that passes callables from whichever threads post them to the thread that
 * calls RunNext, in posting order.
 */
#include "testing/executor.h"

#include <utility>

namespace larkspire::testing {

bool QueueExecutor::Post(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    if (stopped_) return false;
    queue_.push_back(std::move(fn));
  }
  posted_.notify_all();
  return true;
}

bool QueueExecutor::RunNext(std::chrono::milliseconds timeout) {
  std::function<void()> fn;
  {
    std::unique_lock lock(mu_);
    if (!posted_.wait_for(lock, timeout, [this] { return !queue_.empty(); })) return false;
    fn = std::move(queue_.front());
    queue_.pop_front();
  }
  // Runs without the lock, so fn may itself call Post or Stop, which take mu_.
  fn();
  return true;
}

void QueueExecutor::Stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
    dropped.swap(queue_);
  }
  // Destroyed outside the lock: a callable's captures may post again.
}

}  // namespace larkspire::testing
