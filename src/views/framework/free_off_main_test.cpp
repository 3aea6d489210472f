// Freeing off the main thread: what is handed over is freed on another
// thread, in the order handed, and nothing is freed twice.

#include "views/framework/free_off_main.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace larkspire::views {
namespace {

// Records, when destroyed, the thread and its number; the last one fulfils done.
struct FreedMarker {
  struct Log {
    std::mutex mu;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::promise<void> done;
  };
  Log* log = nullptr;
  int number = 0;
  bool last = false;

  FreedMarker(Log* l, int n, bool isLast) : log(l), number(n), last(isLast) {}
  FreedMarker(FreedMarker&& o) noexcept
      : log(std::exchange(o.log, nullptr)), number(o.number), last(o.last) {}
  FreedMarker(const FreedMarker&) = delete;
  ~FreedMarker() {
    if (!log) return;  // moved from
    std::lock_guard lock(log->mu);
    log->order.push_back(number);
    log->threads.push_back(std::this_thread::get_id());
    if (last) log->done.set_value();
  }
};

TEST(FreeOffMainThreadTest, FreesOnAnotherThreadInTheOrderHanded) {
  FreedMarker::Log log;
  std::future<void> done = log.done.get_future();
  for (int i = 0; i < 5; ++i) {
    std::vector<FreedMarker> rows;
    rows.emplace_back(&log, i, i == 4);
    freeOffMainThread(std::move(rows));
  }
  done.wait();
  std::lock_guard lock(log.mu);
  EXPECT_EQ(log.order, (std::vector<int>{0, 1, 2, 3, 4}));
  for (const std::thread::id& t : log.threads) EXPECT_NE(t, std::this_thread::get_id());
}

}  // namespace
}  // namespace larkspire::views
