// The toast list on a fake clock.

#include "views/framework/toasts.h"

#include <gtest/gtest.h>

namespace larkspire::views {
namespace {

using namespace std::chrono_literals;

// Time stands still until a test moves it. advance also expires toasts, while assigning now
// directly leaves them listed, so that ages and fades can be read at a chosen moment.
class ToastListTest : public ::testing::Test {
 protected:
  ToastTime now{};
  // The clock reads the fixture's now on each call, so one assignment ages the whole list.
  ToastList list{[this] { return now; }};
  std::vector<std::string> closed;

  void add(const std::string& msg, std::chrono::milliseconds timeout = 0ms) {
    ToastSpec s;
    s.ID = s.Title = msg;
    s.Timeout = timeout;
    s.OnClose = [this, msg] { closed.push_back(msg); };
    list.Add(std::move(s));
  }
  // Moves the clock and removes what expired, as the layer does on waking.
  void advance(std::chrono::milliseconds d) {
    now += d;
    list.Expire();
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const auto* e : list.Shown()) out.push_back(e->spec.Title);
    return out;
  }
};

TEST_F(ToastListTest, TheSameMessageFiveTimesIsOneToastWhoseLifetimeRestarts) {
  for (int i = 0; i < 5; ++i) {
    add("Copied");
    advance(3s);
  }
  ASSERT_EQ(list.Entries().size(), 1u);
  // The adds fall at 0, 3, 6, 9 and 12 s and the clock ends at 15 s, so the last one is 3 s into
  // its 4 s. Had the lifetime not restarted, the first toast would have expired at the second
  // advance.
  EXPECT_EQ(*list.Remaining(list.Entries()[0]), 1s);
  advance(1s);
  EXPECT_TRUE(list.Entries().empty());
  EXPECT_EQ(closed, std::vector<std::string>{"Copied"});  // replacing is not closing
}

TEST_F(ToastListTest, OnlyTheThreeNewestShowAndAnOlderOneReturnsWhenANewerCloses) {
  add("a");
  add("b");
  add("c");
  add("d");
  // Four entries less the three shown make index 1 the first one drawn, which hides "a" without
  // removing it.
  EXPECT_EQ(shown(), (std::vector<std::string>{"b", "c", "d"}));
  advance(1s);
  ASSERT_TRUE(list.Close("c"));
  // Three entries are left, so drawing starts at index 0 again.
  EXPECT_EQ(shown(), (std::vector<std::string>{"a", "b", "d"}));
  // Counting went on while it was not shown.
  EXPECT_EQ(*list.Remaining(*list.Find("a")), 3s);
  EXPECT_EQ(closed, std::vector<std::string>{"c"});

  // A replaced toast keeps its place.
  add("b");
  EXPECT_EQ(shown(), (std::vector<std::string>{"a", "b", "d"}));
}

TEST_F(ToastListTest, LifetimesByTimeout) {
  struct Case {
    std::chrono::milliseconds timeout;
    std::chrono::milliseconds alive;  // still listed just before this
  };
  // A timeout of 0 stands for the 4 s default; the others are taken as given.
  for (auto [timeout, alive] : {Case{0ms, 4s}, Case{8s, 8s}, Case{1500ms, 1500ms}}) {
    SCOPED_TRACE(timeout.count());
    add("t", timeout);
    advance(alive - 1ms);
    EXPECT_EQ(list.Entries().size(), 1u);
    // At exactly the timeout nothing is left, and Expire removes a toast whose time left is zero.
    advance(1ms);
    EXPECT_TRUE(list.Entries().empty());
  }
  add("forever", -1ms);
  advance(24h);
  EXPECT_EQ(list.Entries().size(), 1u);
  EXPECT_FALSE(list.Remaining(list.Entries()[0]));
  // A toast without an expiry offers no wake time, and it is the only one listed.
  EXPECT_FALSE(list.NextWake(true));
}

TEST_F(ToastListTest, TheFrameHandOffSetsLifetimeActionAndKind) {
  int runs = 0;
  ToastSpec plain = ToastOf(Toast{"Saved", "", nullptr, ""});
  ToastSpec action = ToastOf(Toast{"Push failed", "Retry", [&] { ++runs; }, "error"});
  EXPECT_EQ(plain.ID, "Saved");
  EXPECT_EQ(plain.Timeout, 0ms);
  EXPECT_FALSE(IsErrorToast(plain));
  EXPECT_EQ(action.ID, "Push failed");
  EXPECT_EQ(action.Timeout, 8s);
  EXPECT_EQ(action.Action, "Retry");
  EXPECT_TRUE(IsErrorToast(action));
  // The type alone decides the colour: having an action does not make a toast an error.
  EXPECT_FALSE(IsErrorToast(ToastOf(Toast{"Done", "Open", [] {}, "success"})));

  list.Add(std::move(action));
  add("other");
  ASSERT_TRUE(list.RunAction("Push failed"));
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(list.Find("Push failed"));
  // The first call took the entry out, so a second press finds nothing and the action cannot run
  // twice.
  EXPECT_FALSE(list.RunAction("Push failed"));
  EXPECT_EQ(runs, 1);
}

TEST_F(ToastListTest, AgeStandsStillWhilePaused) {
  add("a");
  advance(1s);
  list.SetPaused(true);
  EXPECT_FALSE(list.NextWake(true));
  // Expire runs here as well, but 10 s of paused time adds nothing to the age.
  advance(10s);
  ASSERT_EQ(list.Entries().size(), 1u);
  EXPECT_EQ(list.Age(list.Entries()[0]), 1s);
  add("b");  // added while paused: it does not age either
  advance(10s);
  // Both running periods begin now, "a" with 1 s accumulated and "b" with none. Two seconds later
  // their ages are 3 s and 2 s, which leaves 1 s and 2 s of the default 4 s.
  list.SetPaused(false);
  advance(2s);
  EXPECT_EQ(*list.Remaining(*list.Find("a")), 1s);
  EXPECT_EQ(*list.Remaining(*list.Find("b")), 2s);
  advance(1s);
  EXPECT_EQ(shown(), std::vector<std::string>{"b"});
}

TEST_F(ToastListTest, FadesOverTheLastTwoHundredMilliseconds) {
  add("a");
  const auto& e = [&]() -> const ToastList::Entry& { return list.Entries()[0]; };
  struct Case {
    std::chrono::milliseconds at;
    double opacity;
  };
  // The default lifetime is 4 s, so at 3850 ms there are 150 of the 200 fading milliseconds left,
  // giving 0.75.
  for (auto [at, opacity] :
       {Case{0ms, 1.0}, Case{3800ms, 1.0}, Case{3850ms, 0.75}, Case{3950ms, 0.25}}) {
    // Set directly instead of through advance, so nothing expires and the clock can be turned back
    // afterwards.
    now = ToastTime{} + at;
    EXPECT_DOUBLE_EQ(list.Opacity(e()), opacity) << at.count();
  }
  now = ToastTime{};
  EXPECT_EQ(list.NextWake(true), 3800ms);  // the fade begins
  EXPECT_EQ(list.NextWake(false), 4s);     // no fade: expiry only
  now += 3850ms;
  // The expiry is still 150 ms away, so the shorter tick decides.
  EXPECT_EQ(list.NextWake(true), ToastList::FadeTick);
  advance(150ms);
  EXPECT_TRUE(list.Entries().empty());
}

TEST_F(ToastListTest, OnlyShownToastsAskForFadeTicks) {
  add("a", 1s);
  add("b", 10s);
  add("c", 10s);
  add("d", 10s);
  now += 900ms;  // "a" is fading, unseen
  // "a" has 100 ms left but is the oldest of four, so it counts for its expiry and not for 16 ms
  // ticks. The shown toasts have 9.1 s left and would start fading in 8.9 s, which is later.
  EXPECT_EQ(list.NextWake(true), 100ms);
}

}  // namespace
}  // namespace larkspire::views
