// The window chrome: a full sync of a main window whose title bar, toolbar,
// status bar and both popovers show everything they can (a repository open
// with ahead and behind counts, the shallow and detached badges, the LFS and
// interrupted-batch notices, the Git version, busy work) against a sync of
// an idle window with nothing open. Nothing changes between iterations, so
// this is the cost of the comparisons every redraw pays.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"
#include "views/kit/theme.h"
#include "views/window/window_view.h"

namespace {

namespace views = larkspire::views;
namespace model = larkspire::model;

QApplication& application() {
  static int argc = 1;
  static char name[] = "bench_chrome";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    views::prepareApplication();
    auto* a = new QApplication(argc, argv);
    views::setApplicationFont();
    return a;
  }();
  return *app;
}

void fill(views::App& app) {
  model::Repo repo;
  repo.ID = repo.Root = "/home/ada/src/larkspire";
  repo.Name = "larkspire";
  repo.GitDir = repo.Root + "/.git";
  repo.Head = "0123456789abcdef0123456789abcdef01234567";
  repo.Shallow = true;
  repo.GitVersion = "2.39.5";
  app.gitRepo = repo;
  model::Worktree status;
  status.Ahead = 2;
  status.Behind = 3;
  status.Detached = true;
  app.gitStatus = status;
  app.lastFetchAt = larkspire::base::Time::Now();
  for (int i = 0; i < 40; ++i) {
    model::Branch b;
    b.Name = (i % 4 == 3 ? "origin/topic-" : "topic-") + std::to_string(i);
    b.Remote = i % 4 == 3;
    b.LastSubject = "Change number " + std::to_string(i);
    b.Ahead = i % 3;
    b.Behind = i % 5;
    app.gitBranches.push_back(b);
  }
  app.gitRemotes = {{"origin", "u", "u"}, {"mirror", "v", "v"}};
  for (int i = 0; i < 8; ++i) {
    views::FrameworkFixture::recent(app).push_back(
        {"/home/ada/src/repo-" + std::to_string(i), "repo-" + std::to_string(i), "main", {}});
  }
  app.lfsUsed = true;
  app.lfsInstalled = true;
  app.lfsPending = 12;
  app.pendingBatch.ID = "1";
  app.pendingBatch.Paths = {"a", "b", "c"};
  app.pendingBatch.Status = {{"a", "done"}, {"b", "pending"}};
  views::FrameworkFixture::putBusy(app, 1);
  app.branchPopoverOpen = true;
}

// A shown window over a fake host, with the chrome filled or not.
struct Window {
  explicit Window(bool full) {
    views::FrameworkFixture::settings(*app).Motion = "off";
    if (full) fill(*app);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(1300, 900);
    view.show();
    view.sync();
    QApplication::processEvents();
  }
  QApplication& qapp = application();  // before any widget
  views::FakeHost host;
  std::unique_ptr<views::App> app = views::New(&host, "bench", false, true, {});
  views::WindowView view{*app};
};

void BM_SyncIdleWindow(benchmark::State& state) {
  Window w(false);
  for (auto _ : state) w.view.sync();
}

void BM_SyncFullChrome(benchmark::State& state) {
  Window w(true);
  for (auto _ : state) w.view.sync();
}

// Each sync after a change: the open popover switches between the two.
void BM_SyncSwitchingPopovers(benchmark::State& state) {
  Window w(true);
  for (auto _ : state) {
    w.app->repoPopoverOpen = !w.app->repoPopoverOpen;
    w.app->branchPopoverOpen = !w.app->repoPopoverOpen;
    w.view.sync();
  }
}

BENCHMARK(BM_SyncIdleWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SyncFullChrome)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SyncSwitchingPopovers)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
