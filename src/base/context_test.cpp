/*
 * Exercises contexts through their public calls: ending by cancel and by deadline, the link
 * between parent and child, and callback registration. The tests run on real time, so the one that
 * waits for a deadline pairs a 30 ms timeout with a 10 s limit to leave room for a slow machine.
 */
#include "base/context.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <thread>

namespace larkspire::base {
namespace {

using namespace std::chrono_literals;

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  // A zero timeout makes poll report the present state without waiting.
  return ::poll(&p, 1, 0) == 1;
}

TEST(ContextTest, BackgroundNeverEnds) {
  auto bg = Context::Background();
  EXPECT_FALSE(bg.Err());
  EXPECT_FALSE(bg.Deadline());
  EXPECT_EQ(bg.EventFd(), -1);
  EXPECT_FALSE(bg.WaitFor(1ms));
}

TEST(ContextTest, CancelEndsTheContextOnceAndSignalsEveryWaiter) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  int fd = ctx.EventFd();
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(readable(fd));
  std::atomic<int> calls = 0;
  auto reg = ctx.OnDone([&] { ++calls; });

  std::thread waiter([&] { ctx.Wait(); });
  cancel();
  // The second call must change nothing: calls is still 1 below.
  cancel();
  waiter.join();

  EXPECT_TRUE(Is(ctx.Err(), Canceled));
  EXPECT_TRUE(readable(fd));
  EXPECT_EQ(calls, 1);
  // Registering after the end runs at once.
  auto late = ctx.OnDone([&] { ++calls; });
  EXPECT_EQ(calls, 2);
}

TEST(ContextTest, ChildrenFollowTheirParentButNotTheOtherWay) {
  auto [parent, cancelParent] = WithCancel(Context::Background());
  auto [child, cancelChild] = WithCancel(parent);
  auto [sibling, cancelSibling] = WithCancel(parent);

  cancelChild();
  EXPECT_TRUE(child.Done());
  EXPECT_FALSE(parent.Done());
  EXPECT_FALSE(sibling.Done());

  cancelParent();
  EXPECT_TRUE(Is(sibling.Err(), Canceled));
  // A child made from an ended parent is born ended, because OnDone runs the linking callback at
  // once.
  auto [late, cancelLate] = WithCancel(parent);
  EXPECT_TRUE(late.Done());
}

TEST(ContextTest, DeadlinePassesToTheContextAndItsChildren) {
  auto [ctx, cancel] = WithTimeout(Context::Background(), 30ms);
  auto [child, cancelChild] = WithCancel(ctx);
  int fd = child.EventFd();
  // The child inherits the 30 ms deadline, so this returns long before 10 s.
  EXPECT_TRUE(child.WaitFor(10s));
  EXPECT_TRUE(Is(ctx.Err(), DeadlineExceeded));
  EXPECT_TRUE(Is(child.Err(), DeadlineExceeded));
  EXPECT_TRUE(readable(fd));
  EXPECT_EQ(child.Deadline(), ctx.Deadline());
}

TEST(ContextTest, AChildCannotOutliveItsParentsDeadline) {
  auto [parent, c1] = WithTimeout(Context::Background(), 1h);
  auto [child, c2] = WithTimeout(parent, 2h);
  EXPECT_EQ(child.Deadline(), parent.Deadline());
  // A deadline already past ends the context inside WithDeadline, without the timer thread.
  auto [past, c3] = WithDeadline(Context::Background(), Clock::now() - 1s);
  EXPECT_TRUE(Is(past.Err(), DeadlineExceeded));
}

TEST(ContextTest, ReleasedRegistrationIsNotCalled) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  bool called = false;
  {
    auto reg = ctx.OnDone([&] { called = true; });
  }
  // reg has left its scope, so its destructor has already unregistered the callback.
  cancel();
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace larkspire::base
