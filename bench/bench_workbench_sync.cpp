// The workbench's change list at 100,000 changes in a real window, offscreen:
// the whole window's update after a status refresh (flat and as a tree), the
// first show of such a list, and, for comparison, reading the status of a work
// tree with 100,000 changed files through the Git service.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "base/context.h"
#include "bench_env.h"
#include "service_repo.h"
#include "synthetic_changes.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"
#include "views/kit/theme.h"
#include "views/session/session_part.h"
#include "views/window/window_view.h"
#include "views/workbench/widgets/change_list.h"
#include "views/workbench/widgets/queue_card.h"
#include "views/workbench/widgets/workbench_main.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace model = larkspire::model;
namespace service = larkspire::service;
namespace views = larkspire::views;

constexpr int kChanges = 100'000;

model::Worktree statusOf(std::vector<model::Change> changes) {
  model::Worktree wt;
  wt.RepoID = "/r";
  wt.Branch = "main";
  wt.Changes = std::move(changes);
  return wt;
}

// The same status after a refresh in which ten unstaged files (one of them
// untracked) were staged and then deleted in the work tree: ten rows appear in
// the staged section and ten change their letter.
model::Worktree refreshed(model::Worktree wt) {
  for (size_t i = 4'999; i < wt.Changes.size(); i += 10'000) {
    model::Change& c = wt.Changes[i];
    c.Untracked = false;
    c.Staged = true;
    c.StatusLetter = "D";
  }
  return wt;
}

// The workbench's tabs a benchmark shows, as its arguments number them.
constexpr int kFilesTab = static_cast<int>(views::WorkbenchTab::Files);
constexpr int kChangesTab = static_cast<int>(views::WorkbenchTab::Changes);

model::Repo repoAt(const std::string& root) {
  model::Repo repo;
  repo.ID = repo.Root = repo.GitRoot = root;
  repo.Name = root.substr(1);
  return repo;
}

// A shown main window on a workbench tab (the Changes tab unless told) of a
// repository without a Git service, as the window stands before its first
// status arrives.
struct Window {
  explicit Window(bool tree, views::WorkbenchTab tab = views::WorkbenchTab::Changes,
                  views::FakeHost::Run run = views::FakeHost::Run::Inline)
      : host(run) {
    views::FrameworkFixture::settings(*app).Motion = "off";
    app->gitRecentLoaded = true;
    app->gitTreeMode = tree;
    app->gitRepo = repoAt("/r");
    app->showWorkbenchTab(tab);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(1300, 900);
    view.show();
    settle();
  }

  void settle() {
    while (host.Drain() > 0) {
    }
    QApplication::processEvents();
    view.sync();
  }

  int listRows() {
    auto* main = dynamic_cast<views::WorkbenchMain*>(view.findChild<QWidget*>("workbenchMain"));
    if (!main) return -1;
    return main->queueCard()->changeList()->model()->rowCount();
  }

  views::FakeHost host;
  std::unique_ptr<views::App> app = views::New(&host, "bench", false, true, {});
  views::WindowView view{*app};
};

// False, with the benchmark stopped, when the list does not show every row.
bool showsEveryRow(benchmark::State& state, Window& w) {
  if (w.app->gitRows.size() <= static_cast<size_t>(kChanges) ||
      w.listRows() != static_cast<int>(w.app->gitRows.size())) {
    state.SkipWithError(
        fmt::format("the list shows {} of {} rows", w.listRows(), w.app->gitRows.size()).c_str());
    return false;
  }
  return true;
}

// One status refresh as the window takes it: the new status applied (with the
// rows the read built beside it, when given), the window synced and the event
// loop's turn (layout). Offscreen the window's frame is asked for on a timer
// that this turn does not reach; painted, the whole window is painted at
// once, as the first frame after a status that changed most of it would be.
void update(Window& w, model::Worktree status, views::preparedChangeRows rows = {},
            bool painted = false) {
  w.app->applyWorktree(std::move(status), std::move(rows));
  w.view.sync();
  QApplication::processEvents();
  if (painted) w.view.repaint();
}

void BM_WindowSyncAfterRefresh(benchmark::State& state) {
  const model::Worktree a = statusOf(bench::SyntheticChanges(static_cast<int>(state.range(0))));
  const model::Worktree b = refreshed(a);
  Window w(state.range(1) != 0);
  // The rows as the status read builds them off the main thread (untimed),
  // with the list's update from the rows it shows.
  const bool prepared = state.range(2) != 0;
  auto rowsOf = [&](const model::Worktree& wt) {
    return prepared
               ? views::prepareChangeRows(wt.Changes, w.app->gitRowSettings(), w.app->gitRowsDigest)
               : views::preparedChangeRows{};
  };
  update(w, a, rowsOf(a));
  w.settle();
  if (!showsEveryRow(state, w)) return;
  bool useB = true;
  for (auto _ : state) {
    state.PauseTiming();
    model::Worktree next = useB ? b : a;
    views::preparedChangeRows rows = rowsOf(next);
    state.ResumeTiming();
    update(w, std::move(next), std::move(rows), state.range(3) != 0);
    state.PauseTiming();
    w.settle();
    useB = !useB;
    state.ResumeTiming();
  }
  showsEveryRow(state, w);
}
BENCHMARK(BM_WindowSyncAfterRefresh)
    ->ArgsProduct({{kChanges}, {0, 1}, {0, 1}, {0}})
    ->Args({kChanges, 0, 1, 1})
    ->ArgNames({"", "tree", "prepared", "painted"})
    ->MinTime(2)  // steady state: the first passes only pay for fresh pages
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// From a shown window with no status yet to the first sync with every row:
// the main thread's share of the first status of a fresh window (the status
// taken, the rows, the list model filled and laid out for the first time, the
// widgets that show only beside changes shown, and, painted, the frame).
void BM_FirstShow(benchmark::State& state) {
  const model::Worktree status =
      statusOf(bench::SyntheticChanges(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<Window>(false);
    model::Worktree next = status;
    views::preparedChangeRows rows;
    if (state.range(1) != 0)
      rows = views::prepareChangeRows(next.Changes, w->app->gitRowSettings());
    state.ResumeTiming();
    update(*w, std::move(next), std::move(rows), state.range(2) != 0);
    state.PauseTiming();
    w->settle();
    const bool shown = showsEveryRow(state, *w);
    w.reset();
    state.ResumeTiming();
    if (!shown) break;
  }
}
BENCHMARK(BM_FirstShow)
    ->ArgsProduct({{kChanges}, {0, 1}, {0}})
    ->Args({kChanges, 1, 1})
    ->ArgNames({"", "prepared", "painted"})
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The Files tab's tree as the listings of the synthetic changes' folders fill
// it: "src" open on its 37 modules, every row with a badge.
void listFiles(Window& w) {
  auto folder = [](std::string path, std::string name) {
    model::FileEntry e;
    e.Path = std::move(path);
    e.Name = std::move(name);
    e.Dir = true;
    return e;
  };
  w.app->filesRepoID = w.app->gitRepo->ID;
  w.app->filesChildren[""] = {folder("src", "src")};
  for (int i = 0; i < 37; ++i)
    w.app->filesChildren["src"].push_back(
        folder(fmt::format("src/module{}", i), fmt::format("module{}", i)));
  w.app->filesExpanded["src"] = true;
  w.app->rebuildFilesRows();
}

// A status as a read brings it: the shares made as the read starts, then,
// on a thread of its own as the read does (so that what it allocates is
// freed as in the window), the status and what the shares work out beside
// it; untimed by the caller. The read's completion is arrive().
struct Arriving {
  model::Worktree status;
  std::shared_ptr<views::StatusReadShare> share;
};
Arriving readOf(Window& w, const model::Worktree& wt) {
  Arriving read{{}, w.app->statusShares()};
  std::thread([&] {
    read.status = wt;
    read.status.ScannedAt = base::Time::Now();  // each read is a new scan
    if (read.share) read.share->prepare(base::Context::Background(), read.status);
  }).join();
  return read;
}
void arrive(Window& w, Arriving read, bool painted) {
  w.app->finishGitStatus(w.app->gitRepo->ID, false, std::move(read.status), std::move(read.share));
  w.view.sync();
  QApplication::processEvents();
  if (painted) w.view.repaint();
}

// A status refresh of 100,000 changes with the Files tab shown, as the read
// brings it: the share of the read prepared as the read does, off the main
// thread (untimed), then the read's completion, the window's sync, the event
// loop's turn and, painted, the frame. The two statuses differ as above.
void BM_FilesTabAfterRefresh(benchmark::State& state) {
  const model::Worktree a = statusOf(bench::SyntheticChanges(static_cast<int>(state.range(0))));
  const model::Worktree b = refreshed(a);
  Window w(false, views::WorkbenchTab::Files);
  listFiles(w);
  arrive(w, readOf(w, a), false);
  w.settle();
  if (w.app->shownFilesBadges().count("src/module0") == 0) {
    state.SkipWithError("the tree shows no badges");
    return;
  }
  bool useB = true;
  for (auto _ : state) {
    state.PauseTiming();
    Arriving next = readOf(w, useB ? b : a);
    state.ResumeTiming();
    arrive(w, std::move(next), state.range(1) != 0);
    state.PauseTiming();
    w.settle();
    useB = !useB;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FilesTabAfterRefresh)
    ->ArgsProduct({{kChanges}, {0, 1}})
    ->ArgNames({"", "painted"})
    ->Iterations(20)  // the statuses prepared untimed take longer than the refresh
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Switching the window between two repository tabs it remembers, each with a
// status of N changes, on the workbench tab given (the window opens on the
// Files tab): the switch, the window's sync, the event loop's turn and the
// first frame after it, painted whole. The Git service's own share of a
// switch (Activate) is bench_repo_switch's.
void BM_WindowRepoSwitch(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto tab = static_cast<views::WorkbenchTab>(state.range(1));
  // Background work runs on threads of its own, as in the window.
  Window w(false, tab, views::FakeHost::Run::Threads);
  const std::string roots[2] = {"/r", "/s"};
  // The second repository shown first, then remembered as a switch leaves it.
  w.app->gitRepo = repoAt(roots[1]);
  listFiles(w);
  arrive(w, readOf(w, statusOf(bench::SyntheticChanges(n))), false);
  w.settle();
  w.app->repoMemory[roots[1]] = w.app->captureRepoRecord();
  w.app->gitRepo = repoAt(roots[0]);
  listFiles(w);
  arrive(w, readOf(w, statusOf(bench::SyntheticChanges(n))), false);
  w.settle();
  int shown = 0;
  for (auto _ : state) {
    shown = 1 - shown;
    w.app->openRepo(roots[shown]);
    w.view.sync();
    QApplication::processEvents();
    w.view.repaint();
    state.PauseTiming();
    w.settle();
    const bool switched =
        w.app->gitRepo && w.app->gitRepo->Root == roots[shown] && w.app->gitStatus &&
        w.app->gitStatus->Changes.size() == static_cast<size_t>(n) && w.app->workbenchTab() == tab;
    state.ResumeTiming();
    if (!switched) {
      state.SkipWithError("the window did not show the other repository");
      break;
    }
  }
}
BENCHMARK(BM_WindowRepoSwitch)
    ->ArgsProduct({{1'000, kChanges}, {kFilesTab, kChangesTab}})
    ->ArgNames({"", "tab"})
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A cached synthetic repository whose 100,000 tracked files are all modified
// in the work tree, opened by the Git service; made at the first use. The
// index is refreshed once, untimed, as in any repository in use.
const bench::ServiceRepo& statusSetup() {
  static const bench::ServiceRepo s = [] {
    bench::ServiceRepo made = bench::OpenCachedRepo(
        {.Dir = fmt::format("{}/status-{}-all-changed", bench::CacheDir(), kChanges),
         .Git = {},  // git on $PATH
         .Commits = 1,
         .Files = kChanges,
         .Changed = kChanges,
         .Seed = 1,
         .MergeEvery = 0},
        "bench_workbench_sync");
    if (made.Error.empty()) {
      auto err =
          bench::SettleIndex(base::Context::Background(), bench::RepoRunner(made.Git, made.Repo));
      if (err) made.Error = "index refresh: " + err.what();
    }
    return made;
  }();
  return s;
}

// What the window receives on a refresh: Status of the Git service (the
// read, its parse and the operation markers); the line counts follow later on
// a background thread and are not part of it.
void BM_ServiceStatusAllChanged(benchmark::State& state) {
  const bench::ServiceRepo& s = statusSetup();
  if (!s.Error.empty()) {
    state.SkipWithError(s.Error.c_str());
    return;
  }
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    auto wt = s.Service->Status(ctx, s.ID);
    if (!wt) {
      state.SkipWithError(wt.error().what().c_str());
      break;
    }
    if (wt->Changes.size() != static_cast<size_t>(kChanges)) {
      state.SkipWithError(fmt::format("the status lists {} changes", wt->Changes.size()).c_str());
      break;
    }
    benchmark::DoNotOptimize(wt->Changes.data());
  }
}
BENCHMARK(BM_ServiceStatusAllChanged)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  views::prepareApplication();
  QApplication qapp(argc, argv);
  views::setApplicationFont();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
