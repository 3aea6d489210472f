#pragma once

// Test-only: the permission and approval prompts of a window, askers on
// threads of their own, time limits on a fake clock. Written once for both
// records: Window is BareWindow (views/session/part_fixture.h) for the
// framework's own tests, WholeWindow (test_fakes.h) for those of the frame.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"

namespace larkspire::views {

// Time moves only when the test says so; waiters look at it every
// millisecond of real time.
class FakeClock final : public PromptClock {
 public:
  TimePoint Now() override { return TimePoint(std::chrono::nanoseconds(now_.load())); }
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 TimePoint deadline, const std::function<bool()>& ready) override {
    ++waiters;
    while (!ready()) {
      if (Now() >= deadline) return false;
      cv.wait_for(lock, std::chrono::milliseconds(1));
    }
    return true;
  }
  void Advance(std::chrono::seconds d) {
    now_ += std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  }
  std::atomic<int> waiters{0};

 private:
  std::atomic<int64_t> now_{0};
};

template <class Window>
class PromptsOn : public ::testing::Test {
 protected:
  void SetUp() override { FrameworkFixture::prompts(*app).promptClock = &clock; }
  void TearDown() override { app.reset(); }  // releases askers still waiting

  std::future<base::Result<std::string>> askPermission(
      std::string title, std::vector<model::PermissionOption> o = {},
      base::Context ctx = base::Context::Background()) {
    int before = clock.waiters;
    auto f = std::async(std::launch::async, [this, title, o, ctx] {
      return app->AskPermission(ctx, title, "edit", {"/repo/a.txt"}, o);
    });
    awaitWaiters(before + 1);
    return f;
  }
  std::future<base::Result<bool>> askApproval(std::string id, std::string action = "git.fetch",
                                              base::Context ctx = base::Context::Background()) {
    int before = clock.waiters;
    auto f = std::async(std::launch::async, [this, id, action, ctx] {
      return app->AskMCPApproval(ctx, id, action, "r1", "", "origin", "fetch origin");
    });
    awaitWaiters(before + 1);
    return f;
  }
  // An asker has posted its request and waits on its channel; the posted
  // step runs.
  void awaitWaiters(int n) {
    while (clock.waiters < n) std::this_thread::yield();
    host.Drain();
  }

  FakeClock clock;
  FakeHost host;
  std::unique_ptr<typename Window::Record> app = Window::make(&host);
};

}  // namespace larkspire::views
