/*
 * Checks where a Load delivers its result, on the done step or on the late one, and how running()
 * and generation() move meanwhile. The tests start work on a bare session over a FakeHost, some
 * then cancel, interrupt, outdate or replace the load or change the shown repository, and draining
 * the host lets the completion land. Seen records what came out on either step. Work that has to
 * be still going when it is disturbed gets a host with Run::Threads.
 */
#include "views/framework/load.h"

#include <gtest/gtest.h>

#include <atomic>

#include "views/framework/framework_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

// What reached a load's done and late steps: results as text, errors as
// "error: " and their message.
struct Seen {
  std::vector<std::string> done, late;
  // The step holds a pointer to this Seen, which therefore has to stay in place until the host is
  // drained.
  Load<std::string>::Done toDone() {
    return [this](base::Result<std::string> got) { done.push_back(text(got)); };
  }
  Load<std::string>::Done toLate() {
    return [this](base::Result<std::string> got) { late.push_back(text(got)); };
  }
  static std::string text(const base::Result<std::string>& got) {
    return got ? *got : std::string("error: ") + got.error()->what();
  }
};

Load<std::string>::Work value(std::string v) {
  // The lambda owns its copy of v, since the work may run after value() has returned.
  return [v](const base::Context&) -> base::Result<std::string> { return v; };
}

// Work that runs until it is cancelled; ran counts how many ended so.
Load<std::string>::Work untilCancelled(std::atomic<int>& ran) {
  return [&ran](const base::Context& ctx) -> base::Result<std::string> {
    // Blocks the thread it runs on until ctx ends, so it needs a host with threads. The count is
    // raised on that thread, hence the atomic, and before the error is returned, so a completion
    // that has landed is already counted.
    ctx.Wait();
    ++ran;
    return std::unexpected(ctx.Err());
  };
}

void show(SessionPart& app, const std::string& id) {
  app.gitRepo = model::Repo{};
  app.gitRepo->ID = id;
}

TEST(Load, ANewerStartDropsTheOlderCompletionAndCancelsItsWork) {
  FakeHost host(FakeHost::Run::Threads);
  auto app = newBareSession(&host);
  Load<std::string> load;
  Seen seen;
  std::atomic<int> cancelled{0};
  // This work can end only by cancellation, so a count of 1 after the drain shows that the second
  // start cancelled it.
  load.start(*app, "first", TaskKind::Quiet, "", untilCancelled(cancelled), seen.toDone(),
             seen.toLate());
  load.start(*app, "second", TaskKind::Quiet, "", value("second"), seen.toDone(), seen.toLate());
  EXPECT_TRUE(load.running());
  host.Drain();
  EXPECT_EQ(cancelled.load(), 1);
  EXPECT_EQ(seen.done, std::vector<std::string>{"second"});
  // The replaced load's error is not lost: it goes to late, while done sees the newest result
  // alone.
  ASSERT_EQ(seen.late.size(), 1u);
  EXPECT_TRUE(seen.late[0].starts_with("error: ")) << seen.late[0];
  EXPECT_FALSE(load.running());
  EXPECT_EQ(host.tasks, (std::vector<std::string>{"first", "second"}));
}

TEST(Load, ACompletionForARepositoryNoLongerShownIsDropped) {
  struct Case {
    const char* name;
    std::string repoID;                // the load's
    std::optional<std::string> shown;  // at the completion; none: no repository
    bool delivered;
  } cases[] = {
      {"still shown", "r1", "r1", true},
      {"another shown", "r1", "r2", false},
      {"none shown", "r1", std::nullopt, false},
      {"no repository rule", "", "r2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    auto app = newBareSession(&host);
    show(*app, "r1");
    Load<std::string> load;
    Seen seen;
    load.start(*app, "load", TaskKind::Quiet, c.repoID, value("v"), seen.toDone(), seen.toLate());
    // The repository changes after the start and before the drain, so the completion meets the new
    // state: a load for r1 that finds r2 shown gives no done and one late.
    if (c.shown) {
      show(*app, *c.shown);
    } else {
      app->gitRepo.reset();
    }
    host.Drain();
    EXPECT_EQ(seen.done.size(), c.delivered ? 1u : 0u);
    EXPECT_EQ(seen.late.size(), c.delivered ? 0u : 1u);
    // The newest load has ended either way.
    EXPECT_FALSE(load.running());
  }
}

TEST(Load, CancelStopsTheWorkAndDropsItsCompletion) {
  FakeHost host(FakeHost::Run::Threads);
  auto app = newBareSession(&host);
  Load<std::string> load;
  Seen seen;
  std::atomic<int> cancelled{0};
  const uint64_t before = load.generation();
  load.start(*app, "load", TaskKind::Normal, "", untilCancelled(cancelled), seen.toDone());
  EXPECT_EQ(app->busy(), 1);
  load.cancel();
  EXPECT_FALSE(load.running());
  // The start accounts for one step, as the interrupt test shows, and cancel has to add another:
  // from 0, the start gives 1 and the cancel at least 2.
  EXPECT_GT(load.generation(), before + 1);
  host.Drain();
  EXPECT_EQ(cancelled.load(), 1);
  EXPECT_TRUE(seen.done.empty());
  EXPECT_EQ(app->busy(), 0) << "the task still ends in the window's busy count";
  load.cancel();  // nothing runs: nothing happens
}

TEST(Load, InterruptStopsTheWorkAndItsCompletionStillLands) {
  FakeHost host(FakeHost::Run::Threads);
  auto app = newBareSession(&host);
  Load<std::string> load;
  Seen seen;
  std::atomic<int> cancelled{0};
  const uint64_t before = load.generation();
  load.start(*app, "load", TaskKind::Normal, "", untilCancelled(cancelled), seen.toDone(),
             seen.toLate());
  load.interrupt();
  EXPECT_TRUE(load.running()) << "until the interrupted run reports";
  // Only the start has raised the generation. The interrupted run still counts as the newest,
  // which is why its error reaches done and not late.
  EXPECT_EQ(load.generation(), before + 1);
  host.Drain();
  EXPECT_EQ(cancelled.load(), 1);
  ASSERT_EQ(seen.done.size(), 1u);
  EXPECT_TRUE(seen.done[0].starts_with("error: ")) << seen.done[0];
  EXPECT_TRUE(seen.late.empty());
  EXPECT_FALSE(load.running());
  load.interrupt();  // nothing runs: nothing happens
}

TEST(Load, OutdateLetsTheWorkFinishIntoLate) {
  FakeHost host;
  auto app = newBareSession(&host);
  Load<std::string> load;
  Seen seen;
  load.start(*app, "load", TaskKind::Quiet, "", value("old"), seen.toDone(), seen.toLate());
  // Disowns the result before it lands: running() falls at once, and the value itself, not an
  // error, comes out on late.
  load.outdate();
  EXPECT_FALSE(load.running());
  host.Drain();
  EXPECT_TRUE(seen.done.empty());
  EXPECT_EQ(seen.late, std::vector<std::string>{"old"});
}

TEST(Load, ErrorsReachDone) {
  FakeHost host;
  auto app = newBareSession(&host);
  Load<std::string> load;
  Seen seen;
  load.start(
      *app, "load", TaskKind::Quiet, "",
      [](const base::Context&) -> base::Result<std::string> {
        return std::unexpected(base::New("boom"));
      },
      seen.toDone());
  host.Drain();
  EXPECT_EQ(seen.done, std::vector<std::string>{"error: boom"});
}

TEST(Load, RunningFromTheStartUntilTheNewestCompletion) {
  FakeHost host;
  auto app = newBareSession(&host);
  Load<std::string> load;
  // Starts as true so that the check below also fails if done never runs.
  bool runningInDone = true;
  EXPECT_FALSE(load.running());
  load.start(*app, "load", TaskKind::Quiet, "", value("v"),
             [&](base::Result<std::string>) { runningInDone = load.running(); });
  EXPECT_TRUE(load.running());
  host.Drain();
  EXPECT_FALSE(runningInDone) << "the flag falls before done runs";

  // Without a window nothing starts, and nothing stays running.
  Load<std::string> orphan;
  FrameworkPart& framework = *app;
  // Takes the host away from the same window, so the next start has nothing to run its work on.
  FrameworkFixture::putHost(framework, nullptr);
  orphan.start(*app, "load", TaskKind::Quiet, "", value("v"), {});
  EXPECT_FALSE(orphan.running());
}

}  // namespace
}  // namespace larkspire::views
