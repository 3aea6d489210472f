// The History list of the window over the 1,000,000-commit repository of
// bench_history: the first page from reloadHistory to rows in the list model
// and through the service alone (beside git with the same format), among
// none, 1,000 or 12,650 loose refs; appending a page at 1,000, 100,000 and
// 1,000,000 loaded rows; every commit in pages of 50 through the window, its
// list model and the History pane beside the service alone; and a paint, a
// PageDown and an End press that loads the next page in the list at 600,000
// and 1,000,000 rows. A first argument 0 or 1 is without or with a
// commit-graph file.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>
#include <sys/resource.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "base/context.h"
#include "base/process.h"
#include "bench_env.h"
#include "bench_refs.h"
#include "git/log.h"
#include "service_repo.h"
#include "spawn_loop.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"
#include "views/history/widgets/history_list_view.h"
#include "views/history/widgets/history_pane.h"
#include "views/kit/theme.h"
#include "views/window/window_view.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace git = larkspire::git;
namespace model = larkspire::model;
namespace service = larkspire::service;
namespace views = larkspire::views;

constexpr int kCommits = 1'000'000;
constexpr int kPage = 50;

// The repository of bench_history: the same cache folder, made once; the
// refs a run adds are gone again at exit.
const bench::ServiceRepo& setup() {
  static const bench::SharedRepo s(bench::OpenCachedRepo(
      {.Dir = fmt::format("{}/history-{}-merge10-seed1", bench::CacheDir(), kCommits),
       .Git = {},
       .Commits = kCommits,
       .Files = 10,
       .Changed = 0,
       .Seed = 1,
       .MergeEvery = 10},
      "bench_history_list"));
  return s.s;
}

// Leaves want loose remote refs of this run (made only when the count
// changes; dropped again at exit).
bool useLooseRefs(benchmark::State& state, const bench::ServiceRepo& s, int want) {
  static int current = 0;
  if (want == current) return true;
  current = -1;
  std::string lines = bench::LooseRemoteRefLines(want);
  base::Err err = bench::DropRefs(s, {"refs/remotes/bench/"});
  if (!err && !lines.empty()) err = bench::RunGit(s, {"update-ref", "--stdin"}, lines);
  if (err) {
    state.SkipWithError(("loose refs: " + err.what()).c_str());
    return false;
  }
  current = want;
  return true;
}

// The commit-graph file as the argument asks; with newRef the run's ref
// moved, so the service's kept view is cold, as for the first page of a
// session.
bool prepare(benchmark::State& state, const bench::ServiceRepo& s, bool newRef, int refs = 0) {
  if (!s.Error.empty()) {
    state.SkipWithError(s.Error.c_str());
    return false;
  }
  namespace fs = std::filesystem;
  const fs::path info = fs::path(s.Repo) / ".git" / "objects" / "info";
  std::error_code ec;
  if (state.range(0) == 0) {
    fs::remove(info / "commit-graph", ec);
    fs::remove_all(info / "commit-graphs", ec);
  } else if (!fs::exists(info / "commit-graph", ec)) {
    if (auto err = bench::RunGit(s, {"commit-graph", "write", "--reachable"})) {
      state.SkipWithError(("commit-graph: " + err.what()).c_str());
      return false;
    }
  }
  return useLooseRefs(state, s, refs) && (!newRef || bench::MoveRefs(state, s));
}

// The process's resident memory now (VmRSS) or at its peak (VmHWM), in MB,
// from /proc/self/status; 0 where it cannot be read.
double statusMegabytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
    }
  }
  return 0;
}

double peakRSSMegabytes() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A window's view state over the service, showing the repository, with the
// History list model that follows it.
struct ListWindow {
  explicit ListWindow(const bench::ServiceRepo& s,
                      views::FakeHost::Run run = views::FakeHost::Run::Inline)
      : host(run) {
    service::Services services;
    services.Git = s.Service;
    app = views::New(&host, "bench", false, true, services);
    model::Repo repo;
    repo.ID = repo.Root = repo.GitRoot = s.ID;
    repo.Name = "history";
    app->gitRepo = repo;
    model = std::make_unique<views::HistoryModel>(*app, nullptr);
  }
  void drain() {
    while (host.Drain() > 0) {
    }
  }
  views::FakeHost host;
  std::unique_ptr<views::App> app;
  std::unique_ptr<views::HistoryModel> model;
};

// reloadHistory to the 50 rows in the list model, cold: each iteration a
// new window (made untimed) over a moved ref, so neither the window nor the
// service's kept view holds the page and it is read from git. The first
// row's detail, which the page starts loading beside the list, is not
// timed. The second argument: loose remote refs besides the branch.
void BM_ListFirstPage(benchmark::State& state) {
  const bench::ServiceRepo& s = setup();
  const int refs = static_cast<int>(state.range(1));
  if (!prepare(state, s, false, refs)) return;
  for (auto _ : state) {
    state.PauseTiming();
    if (!prepare(state, s, true, refs)) return;
    auto w = std::make_unique<ListWindow>(s, views::FakeHost::Run::Threads);
    state.ResumeTiming();
    w->app->reloadHistory();
    // Up to the page's completion; the detail it starts loads apart.
    while (!w->app->gitHistoryLoaded && w->host.RunOne()) {
    }
    w->model->follow();
    state.PauseTiming();
    w->drain();
    if (w->model->rowCount() != kPage) {
      state.SkipWithError(fmt::format("{} rows listed", w->model->rowCount()).c_str());
      return;
    }
    w.reset();
    state.ResumeTiming();
  }
}

// The service alone: Git::History's first page of 50, cold (a moved ref,
// not timed), among the loose refs the second argument gives.
void BM_ServiceFirstPage(benchmark::State& state) {
  const bench::ServiceRepo& s = setup();
  const int refs = static_cast<int>(state.range(1));
  if (!prepare(state, s, false, refs)) return;
  model::HistoryRequest req;
  req.RepoID = s.ID;
  req.Limit = kPage;
  for (auto _ : state) {
    state.PauseTiming();
    if (!prepare(state, s, true, refs)) return;
    state.ResumeTiming();
    auto page = s.Service->History(base::Context::Background(), req);
    if (!page || page->Commits.size() != static_cast<size_t>(kPage)) {
      state.SkipWithError(page ? "a short page" : page.error().what().c_str());
      return;
    }
    benchmark::DoNotOptimize(page->Commits.data());
  }
}

// git drawing the same first page with its graph, spawned bare.
void BM_GitLogGraphFirstPage(benchmark::State& state) {
  const bench::ServiceRepo& s = setup();
  if (!prepare(state, s, false)) return;
  bench::TimeBareSpawn(state, bench::GitSpec(s, {"log", "--graph", "-n", std::to_string(kPage)}));
}

// git listing the same first page in the service's own format and order
// (git::kLogFormat, --topo-order, one commit past the page), spawned bare:
// the floor of the same work, among the same loose refs (git reads them all
// to name the refs at each commit).
void BM_GitLogFormatFirstPage(benchmark::State& state) {
  const bench::ServiceRepo& s = setup();
  if (!prepare(state, s, false, static_cast<int>(state.range(1)))) return;
  bench::TimeBareSpawn(state,
                       bench::GitSpec(s, {"log", std::string(git::kLogFormat), "--topo-order",
                                          fmt::format("--max-count={}", kPage + 1), "--"}));
}

// A synthetic commit of the list; hashes are unique per index.
model::CommitInfo syntheticCommit(int i) {
  model::CommitInfo c;
  c.Hash = fmt::format("{:040x}", i + 1);
  c.Short = c.Hash.substr(0, 7);
  c.Author = "Bench Author";
  c.Subject = fmt::format("Change the parser for case {}", i);
  c.Parents = {fmt::format("{:040x}", i + 2)};
  c.Graph = "* |";
  return c;
}

// The next page of synthetic commits, from the commit next; next moves past it.
model::HistoryPage syntheticPage(int& next) {
  model::HistoryPage page;
  for (int i = 0; i < kPage; ++i) page.Commits.push_back(syntheticCommit(next++));
  page.HasMore = true;
  return page;
}

// One further page appended to a list of n rows and taken by the model:
// the overlap check, the append and the row insertion.
void BM_ListAppend(benchmark::State& state) {
  views::FakeHost host;
  auto app = views::New(&host, "bench", false, true, {});
  const int n = static_cast<int>(state.range(0));
  // Grown row by row as pages grow it, so its spare capacity is what a list
  // of n loaded rows has; a doubling of the list (amortised over the pages
  // before it) shows in the walk below, not here.
  for (int i = 0; i < n; ++i) app->gitHistory.push_back(syntheticCommit(i));
  ++app->gitHistoryRevision;
  app->historyRowOf("");  // the index as it stands after the pages that made the list
  views::HistoryModel model(*app, nullptr);
  model.follow();
  int next = n;
  for (auto _ : state) {
    state.PauseTiming();
    model::HistoryPage page = syntheticPage(next);
    state.ResumeTiming();
    app->appendHistoryPage(std::move(page));
    model.follow();
  }
  if (model.rowCount() != next) state.SkipWithError("rows missing");
}

// Every commit in pages of 50: through the window (each page's completion,
// the append and the model's insertion; with window:2 the History pane shown
// and following each page as well) or through the service alone.
// Counters: pages, peak resident memory and bytes per loaded row.
void BM_ListWalkPages(benchmark::State& state) {
  const bench::ServiceRepo& s = setup();
  if (!prepare(state, s, true)) return;
  const bool window = state.range(1) != 0;
  const double before = peakRSSMegabytes();
  int64_t pages = 0;
  for (auto _ : state) {
    pages = 0;
    if (window) {
      ListWindow w(s);
      // window:2, the History pane shown as well, following every page.
      std::unique_ptr<views::HistoryPane> pane;
      if (state.range(1) == 2) {
        pane = std::make_unique<views::HistoryPane>(*w.app);
        pane->setAttribute(Qt::WA_DontShowOnScreen);
        pane->resize(420, 900);
        pane->show();
      }
      const auto shown = [&] {
        w.model->follow();
        if (!pane) return;
        pane->sync();
        QApplication::processEvents();
      };
      w.app->reloadHistory();
      w.drain();
      shown();
      for (++pages; w.app->gitHistoryHasMore; ++pages) {
        w.app->loadMoreHistory();
        w.drain();
        shown();
        if (w.app->gitHistoryLoadMoreFailed) {
          state.SkipWithError("a page failed");
          return;
        }
      }
      if (w.model->rowCount() != kCommits) {
        state.SkipWithError(fmt::format("{} rows listed", w.model->rowCount()).c_str());
        return;
      }
      state.counters["bytes_per_row"] =
          (peakRSSMegabytes() - before) * 1024 * 1024 / static_cast<double>(kCommits);
    } else {
      model::HistoryRequest req;
      req.RepoID = s.ID;
      req.Limit = kPage;
      for (bool more = true; more; ++pages) {
        auto page = s.Service->History(base::Context::Background(), req);
        if (!page) {
          state.SkipWithError(page.error().what().c_str());
          return;
        }
        req.Skip += static_cast<int64_t>(page->Commits.size());
        more = page->HasMore;
        benchmark::DoNotOptimize(page->Commits.data());
      }
    }
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["peak_rss_MB"] = peakRSSMegabytes();
}

// The memory of the window's rows: 1,000,000 commits appended in pages of
// 50 as a walk to the end of the list appends them (the overlap check, the
// append, the model's insertion), with the texts a real history has: full
// hashes and parents, an author and e-mail, a subject line, a graph, and refs
// on some commits. No git runs, so the counters are the rows' alone: peak
// resident memory, its growth over the rows per row, and the bytes the rows'
// stores hold per row. Run it alone
// (--benchmark_filter=BM_ListRowsMemory): the peak is the process's.
void BM_ListRowsMemory(benchmark::State& state) {
  const double before = peakRSSMegabytes();
  for (auto _ : state) {
    views::FakeHost host;
    auto app = views::New(&host, "bench", false, true, {});
    model::Repo repo;
    repo.ID = repo.Root = repo.GitRoot = "/r";
    app->gitRepo = repo;
    views::HistoryModel model(*app, nullptr);
    int next = 0;
    while (next < kCommits) {
      model::HistoryPage page;
      page.Commits.reserve(kPage);
      for (int i = 0; i < kPage; ++i, ++next) {
        model::CommitInfo c = syntheticCommit(next);
        c.Author = fmt::format("Author {}", next % 40);
        c.Email = fmt::format("author{}@example.com", next % 40);
        c.Subject = fmt::format("Teach the parser case {} of the grammar's rules", next);
        c.Time = base::Time::FromUnix(1'700'000'000 - next, 0);
        if (next % 10 == 0) c.Parents.push_back(fmt::format("{:040x}", next + 7));
        if (next % 1000 == 0) c.Refs = {fmt::format("v1.{}", next / 1000), "origin/main"};
        c.Graph = next % 10 == 0 ? "*-. |" : "* | |";
        page.Commits.push_back(std::move(c));
      }
      page.HasMore = next < kCommits;
      app->appendHistoryPage(std::move(page));
      model.follow();
    }
    if (model.rowCount() != kCommits) {
      state.SkipWithError(fmt::format("{} rows listed", model.rowCount()).c_str());
      return;
    }
    state.counters["bytes_per_row"] =
        (peakRSSMegabytes() - before) * 1024 * 1024 / static_cast<double>(kCommits);
    // What the rows' own stores hold, of the growth above.
    state.counters["store_bytes_per_row"] =
        static_cast<double>(app->gitHistory.bytes()) / static_cast<double>(kCommits);
  }
  state.counters["peak_rss_MB"] = peakRSSMegabytes();
}

// The History pane offscreen with 1,000,000 rows (or as many as given): one
// paint of the list's viewport, and one PageDown with the repaint it causes.
struct PaneOfRows {
  explicit PaneOfRows(int rows = kCommits) {
    app = views::New(&host, "bench", false, true, {});
    model::Repo repo;
    repo.ID = repo.Root = repo.GitRoot = "/r";
    app->gitRepo = repo;
    for (int i = 0; i < rows; ++i) app->gitHistory.push_back(syntheticCommit(i));
    ++app->gitHistoryRevision;
    app->gitCommitSelected = 0;
    pane = std::make_unique<views::HistoryPane>(*app);
    pane->setAttribute(Qt::WA_DontShowOnScreen);
    pane->resize(420, 900);
    pane->show();
    pane->sync();
    QApplication::processEvents();
  }
  views::FakeHost host;
  std::unique_ptr<views::App> app;
  std::unique_ptr<views::HistoryPane> pane;
};

void BM_ListPaint(benchmark::State& state) {
  PaneOfRows p;
  QWidget* viewport = p.pane->list()->viewport();
  for (auto _ : state) viewport->repaint();
}

void BM_ListPageDown(benchmark::State& state) {
  PaneOfRows p;
  views::HistoryList* list = p.pane->list();
  list->setFocus();
  for (auto _ : state) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(list, &down);
    list->viewport()->repaint();
    state.PauseTiming();
    if (list->verticalScrollBar()->value() >= list->verticalScrollBar()->maximum()) {
      list->scrollToTop();
    }
    state.ResumeTiming();
  }
}

// The End key in the History pane at n loaded rows, the list's last page in
// view, until the next page is shown: the key, the page appended as its load
// completes, the pane following it (the model's insertion, the list's layout
// and scroll range, the end check) and the repaint. The rows added stay, so
// each iteration's End moves to a new last row.
void BM_ListEndPress(benchmark::State& state) {
  PaneOfRows p(static_cast<int>(state.range(0)));
  p.app->gitHistoryHasMore = true;
  views::HistoryList* list = p.pane->list();
  list->setFocus();
  int next = static_cast<int>(p.app->gitHistory.size());
  for (auto _ : state) {
    state.PauseTiming();
    model::HistoryPage page = syntheticPage(next);
    state.ResumeTiming();
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(list, &end);
    p.app->appendHistoryPage(std::move(page));
    p.pane->sync();
    QApplication::processEvents();
    list->viewport()->repaint();
  }
  if (list->historyModel().rowCount() != next) state.SkipWithError("rows missing");
  // The last End went to the row before the page it loaded.
  if (list->currentIndex().row() != next - kPage - 1) state.SkipWithError("End did not move");
}

// The whole program's memory at the end of the list: the shown window over
// the service (offscreen), History shown, End pressed in the list as the user
// does, each press waiting for the page it loads, until every commit is
// listed. Counters: the process's resident memory before the repository is
// shown (base_rss_MB), at the end (rss_MB) and at its peak (peak_rss_MB),
// what the allocator holds at the end, in use and freed, and of it what the
// window's rows hold (rows_MB).
// Run it alone (--benchmark_filter=BM_WindowHistoryToEnd): the peak is the
// process's. The argument: with a commit-graph file.
void BM_WindowHistoryToEnd(benchmark::State& state) {
  const double base = statusMegabytes("VmRSS");
  const bench::ServiceRepo& s = setup();
  if (!prepare(state, s, true)) return;
  for (auto _ : state) {
    ListWindow w(s, views::FakeHost::Run::Threads);
    views::FrameworkFixture::settings(*w.app).Motion = "off";
    w.app->gitRecentLoaded = true;
    views::WindowView view(*w.app);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(1300, 900);
    view.show();
    const auto settle = [&] {
      w.drain();
      view.sync();
      QApplication::processEvents();
    };
    w.app->showWorkbenchTab(views::WorkbenchTab::History);
    settle();
    // The shown list, found again whenever the window made its pane anew.
    QPointer<views::HistoryList> list;
    const auto shownList = [&]() -> views::HistoryList* {
      if (list && list->isVisible()) return list;
      list = nullptr;
      for (auto* shown : view.findChildren<views::HistoryList*>()) {
        if (shown->isVisible()) list = shown;
      }
      if (list) list->setFocus();
      return list;
    };
    if (!shownList() || w.app->gitHistory.empty()) {
      state.SkipWithError("History shows no list");
      return;
    }
    int64_t presses = 0;
    // A press while the list rereads its first page (the refs a watcher saw
    // move) loads nothing; the next one does.
    int idle = 0;
    while (w.app->gitHistoryHasMore) {
      if (!shownList()) {
        state.SkipWithError("History's list went");
        return;
      }
      QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
      QApplication::sendEvent(list, &end);
      if (w.app->gitHistoryLoadingMore) {
        ++presses;
        idle = 0;
      } else if (++idle > 500) {
        state.SkipWithError(
            fmt::format("End at {} rows loaded nothing (at end {}, reloading {}, stale {}, "
                        "opening {}, failed {})",
                        w.app->gitHistory.size(), shownList() && list->atEnd(),
                        w.app->gitHistoryReloading, w.app->gitHistoryStale, w.app->gitOpening,
                        w.app->gitHistoryLoadMoreFailed)
                .c_str());
        return;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      settle();
      if (w.app->gitHistoryLoadMoreFailed) {
        state.SkipWithError("a page failed");
        return;
      }
    }
    settle();
    if (!shownList() || list->historyModel().rowCount() != kCommits) {
      state.SkipWithError(fmt::format("{} rows listed", w.app->gitHistory.size()).c_str());
      return;
    }
    state.counters["presses"] = static_cast<double>(presses);
    state.counters["rss_MB"] = statusMegabytes("VmRSS");
    state.counters["peak_rss_MB"] = statusMegabytes("VmHWM");
    // Of it, what the window's rows hold.
    state.counters["rows_MB"] = static_cast<double>(w.app->gitHistory.bytes()) / (1024.0 * 1024.0);
    // What the allocator holds: in use, and freed but kept.
    const struct mallinfo2 heap = ::mallinfo2();
    state.counters["malloc_used_MB"] =
        static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
    state.counters["malloc_free_MB"] = static_cast<double>(heap.fordblks) / (1024.0 * 1024.0);
  }
  state.counters["base_rss_MB"] = base;
}

// A commit-graph file or none, and the loose refs: none, 1,000, and the
// 12,650 an earlier run once left behind.
void firstPageArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"graph", "refs"});
  for (const auto& [graph, refs] : {std::pair{0, 0}, {1, 0}, {1, 1'000}, {1, 12'650}}) {
    b->Args({graph, refs});
  }
}

BENCHMARK(BM_ListFirstPage)
    ->Apply(firstPageArgs)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitLogGraphFirstPage)
    ->Arg(0)
    ->Arg(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServiceFirstPage)
    ->Apply(firstPageArgs)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitLogFormatFirstPage)
    ->Apply(firstPageArgs)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAppend)
    ->Arg(1'000)
    ->Arg(100'000)
    ->Arg(kCommits)
    ->Iterations(200)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListWalkPages)
    ->ArgsProduct({{1}, {0, 1, 2}})
    ->ArgNames({"graph", "window"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListRowsMemory)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListEndPress)
    ->Arg(600'000)
    ->Arg(kCommits)
    ->Iterations(40)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowHistoryToEnd)
    ->ArgName("graph")
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListPaint)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListPageDown)->UseRealTime()->Unit(benchmark::kMillisecond);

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
