#include "task/runner.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/log_capture.h"
#include "testing/wait.h"

namespace larkspire::task {
namespace {

using namespace std::chrono_literals;

// Long enough that a Close expected to succeed never gives up first.
constexpr auto kGenerous = 30s;

// Each record as "LEVEL message key=value …"; a stack trace is shown only as
// "stack=<trace>" when it is present.
std::vector<std::string> describe(const std::vector<logging::Record>& records) {
  std::vector<std::string> lines;
  for (const logging::Record& r : records) {
    std::string line = logging::LevelName(r.Level) + " " + r.Message;
    for (const logging::Attr& a : r.Attrs) {
      line += " " + a.Key + "=";
      if (a.Key == "stack") {
        const auto* s = std::get_if<std::string>(&a.Val);
        line += s && !s->empty() ? "<trace>" : "<none>";
      } else if (const auto* s = std::get_if<std::string>(&a.Val)) {
        line += *s;
      } else if (const auto* e = std::get_if<base::Err>(&a.Val)) {
        line += e->what();
      }
    }
    lines.push_back(line);
  }
  return lines;
}

// A gate a task blocks on, ignoring its context, until the test opens it.
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
};

TEST(TaskRunnerTest, LogsFailuresAndPanicsButNotCancellation) {
  struct Case {
    std::string name;
    Work work;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"success", [](const base::Context&) -> base::Err { return nullptr; }, {}},
      {"failure",
       [](const base::Context&) { return base::New("remote hung up"); },
       {"ERROR background task failed op=git.fetch err=remote hung up"}},
      {"cancellation",
       [](const base::Context& ctx) {
         ctx.Wait();
         return ctx.Err();
       },
       {}},
      {"wrapped cancellation",
       [](const base::Context& ctx) {
         ctx.Wait();
         return base::Wrap(ctx.Err(), "fetch origin");
       },
       {}},
      {"deadline",
       [](const base::Context&) { return base::Wrap(base::DeadlineExceeded, "fetch origin"); },
       {"ERROR background task failed op=git.fetch err=fetch origin: context deadline exceeded"}},
      {"panic",
       [](const base::Context&) -> base::Err { throw std::out_of_range("index 7 out of range"); },
       {"ERROR panic recovered op=git.fetch panic=index 7 out of range stack=<trace>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RecordingLogger log;
    auto runner = Runner::New(log.logger);
    runner->Go("git.fetch", c.work);
    // Close cancels the waiting tasks and returns once every task has ended,
    // its records written.
    EXPECT_FALSE(runner->Close(kGenerous));
    EXPECT_EQ(describe(log.handler->Records()), c.want);
  }
}

TEST(TaskRunnerTest, WithoutLoggerFailuresAndPanicsAreSilent) {
  auto runner = Runner::New(logging::SLogger());
  runner->Go("git.push", [](const base::Context&) { return base::New("rejected"); });
  runner->Go("git.pull", [](const base::Context&) -> base::Err { throw 42; });
  EXPECT_FALSE(runner->Close(kGenerous));
}

TEST(TaskRunnerTest, TaskMayStartAndAwaitAnotherTask) {
  testing::RecordingLogger log;
  auto runner = Runner::New(log.logger);
  std::promise<std::string> result;
  runner->Go("outer", [runner, &result](const base::Context&) {
    auto inner = std::make_shared<std::promise<std::string>>();
    auto innerDone = inner->get_future();
    runner->Go("inner", [inner](const base::Context&) {
      inner->set_value("from inner");
      return base::Err();
    });
    result.set_value(innerDone.get());
    return base::Err();
  });
  EXPECT_EQ(result.get_future().get(), "from inner");
  EXPECT_FALSE(runner->Close(kGenerous));
  EXPECT_TRUE(log.handler->Records().empty());
}

TEST(TaskRunnerTest, CloseWithoutTasksReturnsAtOnce) {
  auto runner = Runner::New(logging::SLogger());
  EXPECT_FALSE(runner->Close(0s));
  EXPECT_TRUE(runner->Context().Done());
}

TEST(TaskRunnerTest, CloseGivesUpOnStuckTaskAndLaterClosesWaitAgain) {
  testing::RecordingLogger log;
  auto runner = Runner::New(log.logger);
  Gate gate;
  runner->Go("stuck", [opened = gate.opened](const base::Context&) {
    opened.wait();
    return base::Err();
  });
  EXPECT_EQ(runner->Close(200ms), ErrShutdownTimeout);
  EXPECT_TRUE(runner->Context().Done());
  // A second Close waits for the same task as the first did.
  EXPECT_EQ(runner->Close(200ms), ErrShutdownTimeout);

  // A task started after Close receives a cancelled context at once.
  std::promise<base::Err> seen;
  runner->Go("late", [&seen](const base::Context& ctx) {
    seen.set_value(ctx.Err());
    return ctx.Err();
  });
  EXPECT_EQ(seen.get_future().get(), base::Canceled);

  gate.open.set_value();
  EXPECT_FALSE(runner->Close(kGenerous));
  EXPECT_TRUE(log.handler->Records().empty());
}

TEST(TaskRunnerTest, TaskOutlivingGivenUpCloseAndRunnerEndsSafely) {
  testing::RecordingLogger log;
  auto runner = Runner::New(log.logger);
  Gate gate;
  runner->Go("git.clone", [opened = gate.opened](const base::Context&) {
    opened.wait();
    return base::New("late failure");
  });
  EXPECT_EQ(runner->Close(200ms), ErrShutdownTimeout);
  runner.reset();

  // Released after its runner is gone, the task still logs through the
  // runner's state, which it frees when it ends (the logger's handler is then
  // held by this test alone).
  gate.open.set_value();
  EXPECT_TRUE(testing::WaitUntil([&] { return log.logger.handler().use_count() == 1; }));
  EXPECT_EQ(describe(log.handler->Records()),
            std::vector<std::string>{"ERROR background task failed op=git.clone err=late failure"});
}

}  // namespace
}  // namespace larkspire::task
