/*
 * Drives Stream through a fake host whose mode decides when the work runs: inside start by
 * default, during Drain when Deferred, or on a real thread with Threads. Steps posted to the main
 * thread wait for Drain, so a test can start, cancel or switch repositories between an emit and
 * its delivery. Events and the end go into one StreamSeen list, so comparing that list checks what
 * arrived, what was dropped and the order.
 */
#include "views/framework/stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "views/framework/framework_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

// What reached a stream's onEvent and done, in order: events as they are,
// the end as "done" or "done: " and the error's message.
struct StreamSeen {
  std::vector<std::string> got;
  // The returned function holds this, so the StreamSeen must stay in place for as long as the
  // stream may call it.
  Stream<std::string>::OnEvent toEvent() {
    return [this](std::string e) { got.push_back(std::move(e)); };
  }
  Stream<std::string>::Done toDone() {
    return [this](const base::Err& err) {
      got.push_back(err ? std::string("done: ") + err->what() : "done");
    };
  }
};

// Work that emits each event, then ends.
Stream<std::string>::Work emitsAll(std::vector<std::string> events) {
  // The events are captured by copy because the work can run long after emitsAll has returned.
  return [events](const base::Context&, const Stream<std::string>::Emit& emit) -> base::Err {
    for (const std::string& e : events) emit(e);
    return nullptr;
  };
}

// Sets only the ID, which is what a run's repoID is matched against when its events land.
void showStreamRepo(SessionPart& app, const std::string& id) {
  app.gitRepo = model::Repo{};
  app.gitRepo->ID = id;
}

TEST(Stream, EventsArriveInOrderInOneStepThenDone) {
  FakeHost host;
  auto app = newBareSession(&host);
  Stream<std::string> stream;
  StreamSeen seen;
  std::vector<std::string> many;
  for (int i = 0; i < 1000; ++i) many.push_back(std::to_string(i));
  stream.start(*app, "run", TaskKind::Quiet, "", emitsAll(many), seen.toEvent(), seen.toDone());
  EXPECT_TRUE(stream.running());
  // The first emit sets the inbox's posted flag and posts the step; the other 999 find the flag
  // set and only join the inbox.
  EXPECT_EQ(host.Posted(), 1u) << "a thousand events wait behind one posted step";
  host.Drain();
  many.push_back("done");
  EXPECT_EQ(seen.got, many);
  EXPECT_FALSE(stream.running());
  EXPECT_EQ(host.tasks, std::vector<std::string>{"run"});
}

TEST(Stream, AFailedRunStillHandsOverItsEventsBeforeDone) {
  FakeHost host;
  auto app = newBareSession(&host);
  Stream<std::string> stream;
  StreamSeen seen;
  stream.start(
      *app, "run", TaskKind::Quiet, "",
      [](const base::Context&, const Stream<std::string>::Emit& emit) -> base::Err {
        emit("a");
        emit("b");
        return base::New("boom");
      },
      seen.toEvent(), seen.toDone());
  host.Drain();
  // An error does not discard what was emitted: finish takes any waiting events before it calls
  // done.
  EXPECT_EQ(seen.got, (std::vector<std::string>{"a", "b", "done: boom"}));
}

TEST(Stream, ANewerStartDropsTheOlderRunsEventsAndEnd) {
  // Deferred: the older run's work emits only after the newer start, as a
  // late worker does.
  FakeHost host(FakeHost::Run::Deferred);
  auto app = newBareSession(&host);
  Stream<std::string> stream;
  StreamSeen seen;
  bool olderCancelled = false;
  stream.start(
      *app, "first", TaskKind::Quiet, "",
      [&olderCancelled](const base::Context& ctx, const Stream<std::string>::Emit& emit) {
        // Runs during Drain, after the second start has cancelled this run's context.
        olderCancelled = bool(ctx.Err());
        // The inbox already belongs to the second run's generation, so this emit returns without
        // storing anything.
        emit("old");
        return base::Err{};
      },
      seen.toEvent(), seen.toDone());
  stream.start(*app, "second", TaskKind::Quiet, "", emitsAll({"new 1", "new 2"}), seen.toEvent(),
               seen.toDone());
  host.Drain();
  EXPECT_TRUE(olderCancelled);
  EXPECT_EQ(seen.got, (std::vector<std::string>{"new 1", "new 2", "done"}));
  EXPECT_FALSE(stream.running());
}

TEST(Stream, CancelDropsEventsAlreadyWaitingAndLaterOnes) {
  FakeHost host(FakeHost::Run::Threads);
  auto app = newBareSession(&host);
  Stream<std::string> stream;
  StreamSeen seen;
  // Atomic because the worker sets it while the test thread polls it.
  std::atomic<bool> emitted{false};
  stream.start(
      *app, "run", TaskKind::Normal, "",
      [&emitted](const base::Context& ctx, const Stream<std::string>::Emit& emit) {
        emit("before");
        // Set only once the emit has returned, so the cancel below is sure to find "before"
        // waiting in the inbox.
        emitted = true;
        ctx.Wait();
        // The cancel ends the context first and renews the inbox second. This event may slip in
        // between, and is then cleared with the rest, or come later and be refused because the
        // inbox's run has moved on; it is dropped either way.
        emit("after");
        return ctx.Err();
      },
      seen.toEvent(), seen.toDone());
  while (!emitted) std::this_thread::yield();
  const uint64_t before = stream.generation();
  stream.cancel();
  EXPECT_FALSE(stream.running());
  // The newer generation is what makes the late completion return early instead of calling done.
  EXPECT_GT(stream.generation(), before);
  host.Drain();
  // The streamed front() is evaluated only when the expectation fails, and then the list has an
  // element.
  EXPECT_TRUE(seen.got.empty()) << seen.got.front();
  EXPECT_EQ(app->busy(), 0) << "the task still ends in the window's busy count";
  stream.cancel();  // nothing runs: nothing happens
}

TEST(Stream, InterruptStopsTheWorkAndItsEventsAndEndStillLand) {
  FakeHost host(FakeHost::Run::Threads);
  auto app = newBareSession(&host);
  Stream<std::string> stream;
  StreamSeen seen;
  stream.start(
      *app, "run", TaskKind::Normal, "",
      [](const base::Context& ctx, const Stream<std::string>::Emit& emit) {
        // Unlike a cancel, the interrupt ends the context but leaves the generation as it is, so
        // the event and the error that follow still belong to the newest run.
        ctx.Wait();
        emit("stopping");
        return base::New("cancelled");
      },
      seen.toEvent(), seen.toDone());
  stream.interrupt();
  EXPECT_TRUE(stream.running()) << "until the interrupted run reports";
  host.Drain();
  EXPECT_EQ(seen.got, (std::vector<std::string>{"stopping", "done: cancelled"}));
  EXPECT_FALSE(stream.running());
}

TEST(Stream, OutdateLetsTheWorkFinishUnseen) {
  FakeHost host(FakeHost::Run::Deferred);
  auto app = newBareSession(&host);
  Stream<std::string> stream;
  StreamSeen seen;
  bool ran = false;
  stream.start(
      *app, "run", TaskKind::Quiet, "",
      [&ran](const base::Context& ctx, const Stream<std::string>::Emit& emit) {
        // Read during Drain, after both the outdate and the next start, so a context without an
        // error shows that neither of them cancelled it.
        ran = !ctx.Err();
        emit("late");
        return base::Err{};
      },
      seen.toEvent(), seen.toDone());
  stream.outdate();
  EXPECT_FALSE(stream.running());
  // This run emits nothing, so the single "done" expected below can only be its own; "late" or a
  // second "done" would show that the outdated run leaked through.
  stream.start(*app, "next", TaskKind::Quiet, "", emitsAll({}), seen.toEvent(), seen.toDone());
  host.Drain();
  EXPECT_TRUE(ran) << "a later start does not cancel an outdated run";
  EXPECT_EQ(seen.got, std::vector<std::string>{"done"});
}

TEST(Stream, ARunForARepositoryNoLongerShownIsDropped) {
  struct Case {
    const char* name;
    std::string repoID;                // the run's
    std::optional<std::string> shown;  // when its events land; none: no repository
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
    showStreamRepo(*app, "r1");
    Stream<std::string> stream;
    StreamSeen seen;
    stream.start(*app, "run", TaskKind::Quiet, c.repoID, emitsAll({"e"}), seen.toEvent(),
                 seen.toDone());
    // The shown repository changes between the emit and Drain because the rule is checked on
    // delivery, not at the start.
    if (c.shown) {
      showStreamRepo(*app, *c.shown);
    } else {
      app->gitRepo.reset();
    }
    host.Drain();
    EXPECT_EQ(seen.got,
              c.delivered ? (std::vector<std::string>{"e", "done"}) : std::vector<std::string>{});
    // finish ends the run before it checks the repository, so a withheld done does not leave the
    // stream running.
    EXPECT_FALSE(stream.running()) << "the newest run has ended either way";
  }
}

TEST(Stream, AStartFromAnEventDropsTheRestOfTheBatch) {
  FakeHost host;
  auto app = newBareSession(&host);
  Stream<std::string> stream;
  StreamSeen seen;
  stream.start(
      *app, "first", TaskKind::Quiet, "", emitsAll({"a", "b", "c"}),
      [&](std::string e) {
        seen.got.push_back(e);
        if (e == "a") {
          stream.start(*app, "second", TaskKind::Quiet, "", emitsAll({"x"}), seen.toEvent(),
                       seen.toDone());
        }
      },
      seen.toDone());
  host.Drain();
  // One take holds "a", "b" and "c" as its batch. The start made while "a" is handled moves the
  // generation on, so the loop stops before "b" and the first run's done is skipped; "x" then
  // arrives through a step of its own.
  EXPECT_EQ(seen.got, (std::vector<std::string>{"a", "x", "done"}));
}

TEST(Stream, AStepPostedForAStreamThatIsGoneDoesNothing) {
  FakeHost host;
  auto app = newBareSession(&host);
  StreamSeen seen;
  auto stream = std::make_unique<Stream<std::string>>();
  stream->start(*app, "run", TaskKind::Quiet, "", emitsAll({"e"}), seen.toEvent(), seen.toDone());
  host.Close();  // the window goes: its completions are dropped, posted steps are not
  // Destroys the only strong reference to self_, so the step still queued fails to lock its weak
  // pointer and never touches the dead stream.
  stream.reset();
  host.Drain();
  EXPECT_TRUE(seen.got.empty());

  // Without a window nothing starts, and nothing stays running.
  FakeHost other;
  auto orphanApp = newBareSession(&other);
  FrameworkPart& framework = *orphanApp;
  FrameworkFixture::putHost(framework, nullptr);
  Stream<std::string> orphan;
  orphan.start(*orphanApp, "run", TaskKind::Quiet, "", emitsAll({"e"}), seen.toEvent(),
               seen.toDone());
  EXPECT_FALSE(orphan.running());
}

}  // namespace
}  // namespace larkspire::views
