#include "views/framework/free_off_main.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>

#include "base/memory.h"

namespace larkspire::views {
namespace {

// One thread for the whole program, started at the first use; its
// destruction at exit frees what is left and joins it.
class Freer {
 public:
  void add(std::function<void()> release) {
    {
      std::lock_guard lock(mu_);
      queue_.push_back(std::move(release));
    }
    cv_.notify_one();
  }

 private:
  void loop(const std::stop_token& stop) {
    std::unique_lock lock(mu_);
    for (;;) {
      cv_.wait(lock, stop, [this] { return !queue_.empty(); });
      if (queue_.empty()) return;  // stopped with nothing left
      std::function<void()> release = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      release();
      release = nullptr;  // whatever it captured goes here too
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable_any cv_;
  std::deque<std::function<void()>> queue_;
  std::jthread thread_{[this](std::stop_token stop) { loop(stop); }};
};

}  // namespace

void runOffMainThread(std::function<void()> release) {
  static Freer freer;
  freer.add(std::move(release));
}

void returnFreedMemoryOffMain() {
  runOffMainThread([] { base::ReturnFreedMemory(); });
}

}  // namespace larkspire::views
