#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/framework/test_fakes.h"

namespace larkspire::views {
namespace {

TEST(QuietTasks, ExactCaseSensitiveNames) {
  struct Case {
    const char* name;
    bool quiet;
  } cases[] = {
      {"git.status", true},        {"git.status.watch", true}, {"diagnostics.info", true},
      {"ai.detect", true},         {"git.autofetch.wake", true}, {"workspace.code.search", true},
      {"Git.Status", false},       {"git.status.x", false},    {"git.statu", false},
      {"git.commit", false},       {"git.recent.forget", false}, {"", false},
      {"git.fetch", false},        {"git.clone", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isQuietTask(c.name), c.quiet) << c.name;
}

TEST(Background, QuietTaskNeitherCountsNorRedraws) {
  FakeHost host;
  auto app = newTestApp(&host);
  host.refreshes = 0;
  app->background("git.status", [](const base::Context&) { return base::Err(); });
  EXPECT_EQ(app->busy.load(), 0);
  EXPECT_EQ(host.refreshes, 0);
  EXPECT_EQ(host.Drain(), 1);
  EXPECT_EQ(app->busy.load(), 0);
}

TEST(Background, BusyFallsBeforeTheCallersCompletion) {
  FakeHost host;
  auto app = newTestApp(&host);
  host.refreshes = 0;
  int busySeen = -1;
  base::Err errSeen;
  app->background(
      "git.commit", [](const base::Context&) { return base::New("boom"); },
      [&](const base::Err& err) {
        busySeen = app->busy.load();
        errSeen = err;
      });
  EXPECT_EQ(app->busy.load(), 1);
  EXPECT_EQ(host.refreshes, 1);  // the busy state shows at once
  host.Drain();
  EXPECT_EQ(busySeen, 0);
  ASSERT_TRUE(errSeen);
  EXPECT_EQ(errSeen->what(), "boom");
}

TEST(Background, SyncNamesKeepTheirCancelUntilTheCompletion) {
  const char* names[] = {"git.fetch",         "git.pull",          "git.push", "git.push.force",
                         "git.push.upstream", "git.push.preflight"};
  for (const char* name : names) {
    FakeHost host;
    auto app = newTestApp(&host);
    std::string opSeen = "unset";
    bool cancelSeen = true;
    app->background(name, [](const base::Context&) { return base::Err(); },
                    [&](const base::Err&) {
                      opSeen = app->syncOp;
                      cancelSeen = static_cast<bool>(app->syncCancel);
                    });
    EXPECT_EQ(app->syncOp, name);
    EXPECT_TRUE(app->syncCancel) << name;
    EXPECT_EQ(app->busy.load(), 1) << name;
    host.Drain();
    EXPECT_EQ(opSeen, "") << name;
    EXPECT_FALSE(cancelSeen) << name;
  }
}

TEST(Background, NearSyncNameIsNoSync) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->background("git.push.branch", [](const base::Context&) { return base::Err(); });
  EXPECT_FALSE(app->syncCancel);
  EXPECT_EQ(app->syncOp, "");
}

TEST(Background, CloneBusyClearsBeforeTheDialogSeesTheResult) {
  FakeHost host;
  auto app = newTestApp(&host);
  bool busySeen = true;
  bool cancelSeen = true;
  app->background("git.clone", [](const base::Context&) { return base::Err(); },
                  [&](const base::Err&) {
                    busySeen = app->cloneBusy;
                    cancelSeen = static_cast<bool>(app->cloneCancel);
                  });
  EXPECT_TRUE(app->cloneBusy);
  EXPECT_TRUE(app->cloneCancel);
  host.Drain();
  EXPECT_FALSE(busySeen);
  EXPECT_FALSE(cancelSeen);
}

TEST(Background, CancelSyncToastsAndTheFetchSeesTheCancellation) {
  FakeHost host(FakeHost::Run::Threads);
  auto app = newTestApp(&host);
  base::Err errSeen;
  app->background(
      "git.fetch",
      [](const base::Context& ctx) {
        ctx.Wait();
        return ctx.Err();
      },
      [&](const base::Err& err) { errSeen = err; });
  int before = host.refreshes;
  app->cancelSync();
  EXPECT_EQ(app->toastMsg, locales::WorkbenchSyncCanceled());
  EXPECT_FALSE(app->toastMsg.empty());
  EXPECT_EQ(host.refreshes, before + 1);
  EXPECT_TRUE(app->syncCancel);  // until the task has really ended
  host.Drain();
  EXPECT_TRUE(base::Is(errSeen, base::Canceled));
  EXPECT_FALSE(app->syncCancel);
  EXPECT_EQ(app->busy.load(), 0);
}

TEST(Background, CancelSyncWithoutSyncDoesNothing) {
  FakeHost host;
  auto app = newTestApp(&host);
  int before = host.refreshes;
  app->cancelSync();
  EXPECT_EQ(app->toastMsg, "");
  EXPECT_EQ(host.refreshes, before);
}

TEST(Background, ClosedWindowDropsTheCompletion) {
  FakeHost host(FakeHost::Run::Threads);
  auto app = newTestApp(&host);
  bool called = false;
  app->background(
      "git.fetch",
      [](const base::Context& ctx) {
        ctx.Wait();
        return ctx.Err();
      },
      [&](const base::Err&) { called = true; });
  host.Close();
  EXPECT_EQ(host.Drain(), 0);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace larkspire::views
