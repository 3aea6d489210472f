// Work that replies with its result through an executor.

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "task/runner.h"
#include "testing/executor.h"
#include "testing/log_capture.h"

namespace larkspire::task {
namespace {

using namespace std::chrono_literals;

// An upper bound, not a delay: Close returns as soon as the last task ends, so only a hang takes
// this long.
constexpr auto kGenerousClose = 30s;

// Hands every callable to inner and tells the test once the first was handed over.
struct Announcing final : Executor {
  explicit Announcing(std::shared_ptr<Executor> e) : inner(std::move(e)) {}
  bool Post(std::function<void()> fn) override {
    // The announcement follows the hand-over, so when the test wakes, the callable has already
    // been through inner. Only the first call may set the promise, as a second set_value would
    // throw.
    bool accepted = inner->Post(std::move(fn));
    std::call_once(once, [this] { posted.set_value(); });
    return accepted;
  }
  std::shared_ptr<Executor> inner;
  std::once_flag once;
  std::promise<void> posted;
};

std::string describe(const base::Result<int>& r) {
  return r ? std::to_string(*r) : "error: " + r.error().what();
}

TEST(TaskReplyTest, ResultReachesDoneOnTheExecutorsThread) {
  struct Case {
    std::string name;
    std::function<base::Result<int>(const base::Context&)> work;
    std::string want;  // the whole reply, or the first line of a panic's
  };
  const std::vector<Case> cases = {
      {"value", [](const base::Context&) -> base::Result<int> { return 42; }, "42"},
      {"failure",
       [](const base::Context&) -> base::Result<int> {
         return base::Fail(base::New("remote hung up"));
       },
       "error: remote hung up"},
      {"panic",
       [](const base::Context&) -> base::Result<int> {
         // Thrown on the task's thread, where goAndReply catches it and turns it into an error for
         // done.
         throw std::out_of_range("index 7 out of range");
       },
       "error: panic: index 7 out of range"},
      {"panic without a standard exception",
       [](const base::Context&) -> base::Result<int> { throw 7; },
       "error: panic: unknown exception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RecordingLogger log;
    auto runner = Runner::New(log.logger);
    auto main = std::make_shared<testing::QueueExecutor>();
    std::thread::id workThread, doneThread;
    std::string got;
    int calls = 0;
    runner->GoAndReply(
        "git.fetch",
        [&](const base::Context& ctx) {
          workThread = std::this_thread::get_id();
          return c.work(ctx);
        },
        main,
        [&](base::Result<int> r) {
          doneThread = std::this_thread::get_id();
          got = describe(r);
          ++calls;
        });
    // Has to come before Close: the task waits for its reply to run, and this thread is the one
    // that runs it.
    ASSERT_TRUE(main->RunNext());
    EXPECT_FALSE(runner->Close(kGenerousClose));

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(doneThread, std::this_thread::get_id());
    EXPECT_NE(workThread, doneThread);
    // A panic's text goes on with the call stack after the message, so only its first line can be
    // compared.
    const auto firstLine = got.substr(0, got.find('\n'));
    EXPECT_EQ(firstLine, c.want);
    if (got.starts_with("error: panic: ")) {
      EXPECT_GT(got.size(), firstLine.size() + 1) << "a panic carries its call stack";
    }
    // A failure or panic is done's to report, never the runner's log.
    EXPECT_TRUE(log.handler->Records().empty());
  }
}

TEST(TaskReplyTest, CancelledWorkRepliesWithItsContextsError) {
  struct Case {
    std::string name;
    std::function<void(Runner&, const base::CancelFunc&)> cancel;
  };
  // Closing waits for the task to end, which works from this thread because the inline executor
  // runs done on the task's own thread; a reply queued for this thread would keep Close waiting.
  const std::vector<Case> cases = {
      {"its cancel function", [](Runner&, const base::CancelFunc& cancel) { cancel(); }},
      {"closing the runner",
       [](Runner& runner, const base::CancelFunc&) { EXPECT_FALSE(runner.Close(kGenerousClose)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto runner = Runner::New(logging::SLogger());
    std::promise<void> started;
    std::promise<base::Err> replied;
    auto cancel = runner->GoAndReply(
        "git.clone",
        [&started](const base::Context& ctx) {
          started.set_value();
          // Blocks until this task's context is cancelled, either by its own function or because
          // the runner's context, its parent, was.
          ctx.Wait();
          return ctx.Err();
        },
        std::make_shared<InlineExecutor>(), [&replied](base::Err err) { replied.set_value(err); });
    // Makes sure that the cancellation hits work that is already running.
    started.get_future().wait();
    c.cancel(*runner, cancel);
    EXPECT_EQ(replied.get_future().get(), base::Canceled);
    // Waits until the task has ended, since it refers to the promises that this scope destroys.
    EXPECT_FALSE(runner->Close(kGenerousClose));
    cancel();  // after the work ended: nothing happens
  }
}

TEST(TaskReplyTest, CancellingOneTaskLeavesTheOthersRunning) {
  auto runner = Runner::New(logging::SLogger());
  auto main = std::make_shared<testing::QueueExecutor>();
  auto waitForCancel = [](const base::Context& ctx) {
    ctx.Wait();
    return ctx.Err();
  };
  base::Err first, second;
  auto cancelFirst =
      runner->GoAndReply("one", waitForCancel, main, [&first](base::Err err) { first = err; });
  auto cancelSecond =
      runner->GoAndReply("two", waitForCancel, main, [&second](base::Err err) { second = err; });
  cancelFirst();
  // Only the first task can have posted a reply, as the second still waits for its own context.
  ASSERT_TRUE(main->RunNext());
  EXPECT_EQ(first, base::Canceled);
  EXPECT_FALSE(second);
  // Cancelling passes from a context down to its children, not up to the runner's.
  EXPECT_FALSE(runner->Context().Done());
  cancelSecond();
  ASSERT_TRUE(main->RunNext());
  EXPECT_EQ(second, base::Canceled);
  EXPECT_FALSE(runner->Close(kGenerousClose));
}

TEST(TaskReplyTest, InlineExecutorRunsDoneBeforeTheTaskEnds) {
  auto runner = Runner::New(logging::SLogger());
  std::thread::id workThread, doneThread;
  int calls = 0;
  std::string got;
  runner->GoAndReply(
      "git.status",
      [&workThread](const base::Context&) -> base::Result<std::string> {
        workThread = std::this_thread::get_id();
        return "clean";
      },
      std::make_shared<InlineExecutor>(),
      [&](base::Result<std::string> r) {
        doneThread = std::this_thread::get_id();
        got = r.value_or("");
        ++calls;
      });
  // Close returns once every task has ended, and a task ends only after its
  // completion ran: nothing else to wait for.
  EXPECT_FALSE(runner->Close(kGenerousClose));
  // Plain variables are enough here: Close saw the count of running tasks drop to 0 under the
  // runner's mutex, after done had written them.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got, "clean");
  EXPECT_EQ(doneThread, workThread);
}

TEST(TaskReplyTest, TaskRunsUntilItsCompletionRanOrWasDropped) {
  auto runner = Runner::New(logging::SLogger());
  auto main = std::make_shared<testing::QueueExecutor>();
  int calls = 0;
  const auto count = [&calls](base::Err) { ++calls; };
  const auto nothing = [](const base::Context&) { return base::Err(); };

  runner->GoAndReply("git.push", nothing, main, count);
  // The reply waits in the queue, so the task still counts as running.
  EXPECT_EQ(runner->Close(200ms), ErrShutdownTimeout);
  // The Close that timed out left the task waiting; running its reply lets it end, and the second
  // Close succeeds.
  ASSERT_TRUE(main->RunNext());
  EXPECT_FALSE(runner->Close(kGenerousClose));
  EXPECT_EQ(calls, 1);

  // A loop that stops drops the queued reply and refuses later ones: the
  // tasks end without their completions.
  auto later = Runner::New(logging::SLogger());
  auto announcing = std::make_shared<Announcing>(main);
  later->GoAndReply("git.pull", nothing, announcing, count);
  // Without this wait Stop could come before the post, and the first reply would be refused
  // instead of dropped from the queue.
  announcing->posted.get_future().wait();
  main->Stop();
  // Post returns false for this one, so the task ends without waiting for a completion.
  later->GoAndReply("git.fetch", nothing, main, count);
  // Destroying the queued step finished its handoff, which is what lets the git.pull task end as
  // well.
  EXPECT_FALSE(later->Close(kGenerousClose));
  EXPECT_EQ(calls, 1);
}

TEST(TaskReplyTest, WorkWithoutCompletionStillRuns) {
  auto runner = Runner::New(logging::SLogger());
  std::promise<void> ran;
  // With no completion, nothing is posted. The queue is never drained here, so a posted step would
  // keep the task running and make Close time out.
  runner->GoAndReply(
      "git.open",
      [&ran](const base::Context&) {
        ran.set_value();
        return base::Err();
      },
      std::make_shared<testing::QueueExecutor>(), nullptr);
  ran.get_future().wait();
  EXPECT_FALSE(runner->Close(kGenerousClose));
}

}  // namespace
}  // namespace larkspire::task
