/*
 * Checks FrameworkPart::background for each task kind: the busy count, the refreshes and the sync
 * and clone state, first while the task runs and then once it has ended. The plain FakeHost holds
 * a completion back until Drain, so a test can look at the state before and after it. Tests whose
 * work waits for a cancellation use Run::Threads.
 */
#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

TEST(Background, EachKindsEffectsWhileRunningAndAfter) {
  struct Case {
    TaskKind kind;
    int busy;       // while it runs
    int refreshes;  // when it starts
    bool sync, clone;
  } cases[] = {
      {TaskKind::Normal, 1, 1, false, false},
      {TaskKind::Quiet, 0, 0, false, false},
      {TaskKind::Sync, 1, 1, true, false},
      {TaskKind::Clone, 1, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    FakeHost host;
    auto app = newBareSession(&host);
    // Zeroed after the session is built, so only the refreshes background() asks for are counted.
    host.refreshes = 0;
    // Each field starts unlike the value expected later, so a completion that never ran would fail
    // the checks.
    struct Seen {
      int busy = -1;
      bool syncCancel = true, cloneBusy = true, cloneCancel = true;
      std::string syncOp = "unset";
    } seen;
    app->background(
        "task.name", c.kind, [](const base::Context&) { return base::Err(); },
        [&](const base::Err&) {
          seen = {app->busy(), bool(app->syncCancel()), app->cloneBusy(), bool(app->cloneCancel()),
                  app->syncOp()};
        });
    EXPECT_EQ(app->busy(), c.busy);
    EXPECT_EQ(host.refreshes, c.refreshes);
    EXPECT_EQ(bool(app->syncCancel()), c.sync);
    EXPECT_EQ(app->syncOp(), c.sync ? "task.name" : "");
    EXPECT_EQ(app->cloneBusy(), c.clone);
    EXPECT_EQ(bool(app->cloneCancel()), c.clone);
    EXPECT_EQ(host.Drain(), 1);
    // The bookkeeping ends before the caller's completion sees the window.
    EXPECT_EQ(seen.busy, 0);
    EXPECT_FALSE(seen.syncCancel);
    EXPECT_EQ(seen.syncOp, "");
    EXPECT_FALSE(seen.cloneBusy);
    EXPECT_FALSE(seen.cloneCancel);
    // The count goes up and down in pairs: a Quiet task adds nothing and must take nothing off, so
    // it stays at 0 throughout.
    EXPECT_EQ(app->busy(), 0);
  }
}

TEST(Background, BusyFallsBeforeTheCallersCompletion) {
  FakeHost host;
  auto app = newBareSession(&host);
  host.refreshes = 0;
  int busySeen = -1;
  base::Err errSeen;
  app->background(
      "git.commit", TaskKind::Normal, [](const base::Context&) { return base::New("boom"); },
      [&](const base::Err& err) {
        busySeen = app->busy();
        errSeen = err;
      });
  EXPECT_EQ(app->busy(), 1);
  EXPECT_EQ(host.refreshes, 1);  // the busy state shows at once
  host.Drain();
  EXPECT_EQ(busySeen, 0);
  ASSERT_TRUE(errSeen);
  EXPECT_EQ(errSeen->what(), "boom");
}

// The names suggest a sync and a clone, but only the kind counts: Normal adds 1 to the busy count
// and 1 refresh, Quiet adds neither, so both totals are 1.
TEST(Background, TheNameDecidesNothing) {
  FakeHost host;
  auto app = newBareSession(&host);
  host.refreshes = 0;
  app->background("git.fetch", TaskKind::Normal, [](const base::Context&) { return base::Err(); });
  app->background("git.clone", TaskKind::Quiet, [](const base::Context&) { return base::Err(); });
  EXPECT_FALSE(app->syncCancel());
  EXPECT_EQ(app->syncOp(), "");
  EXPECT_FALSE(app->cloneBusy());
  EXPECT_EQ(app->busy(), 1);
  EXPECT_EQ(host.refreshes, 1);
}

TEST(Background, CancelSyncToastsAndTheFetchSeesTheCancellation) {
  FakeHost host(FakeHost::Run::Threads);
  auto app = newBareSession(&host);
  base::Err errSeen;
  app->background(
      "git.fetch", TaskKind::Sync,
      [](const base::Context& ctx) {
        // Blocks until the context is cancelled, which is why this work needs a thread of its own
        // while the test goes on to cancelSync().
        ctx.Wait();
        return ctx.Err();
      },
      [&](const base::Err& err) { errSeen = err; });
  // Read after the start's own refresh, so the one more expected below is cancelSync()'s.
  int before = host.refreshes;
  app->cancelSync();
  EXPECT_EQ(app->toastMsg(), locales::WorkbenchSyncCanceled());
  EXPECT_FALSE(app->toastMsg().empty());
  EXPECT_EQ(host.refreshes, before + 1);
  EXPECT_TRUE(app->syncCancel());  // until the task has really ended
  host.Drain();
  EXPECT_TRUE(base::Is(errSeen, base::Canceled));
  EXPECT_FALSE(app->syncCancel());
  EXPECT_EQ(app->busy(), 0);
}

TEST(Background, CancelSyncWithoutSyncDoesNothing) {
  FakeHost host;
  auto app = newBareSession(&host);
  int before = host.refreshes;
  app->cancelSync();
  EXPECT_EQ(app->toastMsg(), "");
  EXPECT_EQ(host.refreshes, before);
}

TEST(Background, ClosedWindowDropsTheCompletion) {
  FakeHost host(FakeHost::Run::Threads);
  auto app = newBareSession(&host);
  bool called = false;
  app->background(
      "git.fetch", TaskKind::Sync,
      [](const base::Context& ctx) {
        ctx.Wait();
        return ctx.Err();
      },
      [&](const base::Err&) { called = true; });
  host.Close();
  EXPECT_EQ(host.Drain(), 0);
  // The wrapper itself is dropped, so the bookkeeping it does before calling done does not run
  // either.
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace larkspire::views
