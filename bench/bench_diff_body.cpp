// The diff viewer's body on a diff of 5,000 lines: the unified rows with
// their word spans, the split rows built from them, and the first paint of
// the body's list, offscreen; and a key press in the list of a diff of
// 400,000 lines, as after "Load all": in the whole shown window, and in the
// body alone.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apperr/error.h"
#include "base/memory.h"
#include "git/diff.h"
#include "lcg.h"
#include "service/api/diff_api.h"
#include "views/app.h"
#include "views/framework/diff_rows.h"
#include "views/framework/fake_host.h"
#include "views/framework/fake_services.h"
#include "views/kit/theme.h"
#include "views/window/window_view.h"
#include "views/workbench/widgets/diff_body.h"

namespace {

namespace base = larkspire::base;
namespace model = larkspire::model;
namespace service = larkspire::service;
namespace views = larkspire::views;

constexpr int kLines = 5'000;

// Blocks of 20 lines: context, four removed lines, the four added lines that
// replace them with a few words changed, context; hunkLines lines a hunk
// (a block each by default, ten unchanged lines between hunks).
model::Diff syntheticDiff(int lines, int hunkLines = 20) {
  model::Diff d;
  d.Path = "src/big.cpp";
  larkspire::bench::Lcg rng(11);
  int64_t oldNo = 1, newNo = 1;  // numbered as git numbers them
  for (int start = 0; start < lines; start += hunkLines) {
    const int size = std::min(hunkLines, lines - start);
    const int sideLines = size / 20 * 16;
    model::Hunk h;
    h.Header = fmt::format("@@ -{},{} +{},{} @@ void section{}()", oldNo, sideLines, newNo,
                           sideLines, start / hunkLines);
    std::vector<model::DiffLine> hunk;
    hunk.reserve(static_cast<size_t>(size));
    auto add = [&](char kind, const std::string& text) {
      model::DiffLine l;
      l.Kind = static_cast<uint8_t>(kind);
      l.Text = text;
      l.OldNo = kind == '+' ? 0 : oldNo++;
      l.NewNo = kind == '-' ? 0 : newNo++;
      hunk.push_back(std::move(l));
    };
    for (int block = start; block + 20 <= start + size; block += 20) {
      for (int i = 0; i < 6; ++i)
        add(' ', fmt::format("  int context{} = helper({});", i, block + i));
      std::vector<uint64_t> values;
      for (int i = 0; i < 4; ++i) values.push_back(rng.Next() % 1000);
      for (int i = 0; i < 4; ++i) {
        add('-', fmt::format("  total += compute(value{}, {}, \"old label\");", i, values[i]));
      }
      for (int i = 0; i < 4; ++i) {
        add('+', fmt::format("  total += compute(value{}, {}, \"new label\");", i, values[i] + 1));
      }
      for (int i = 0; i < 6; ++i)
        add(' ', fmt::format("  int after{} = helper({});", i, block + i));
    }
    h.Lines = model::HunkLines(hunk);  // as exact as the service's records
    oldNo += 10;
    newNo += 10;
    d.Hunks.push_back(std::move(h));
  }
  return d;
}

void BM_BuildDiffRows(benchmark::State& state) {
  const model::Diff diff = syntheticDiff(kLines);
  for (auto _ : state) {
    auto rows = views::buildDiffRows(nullptr, diff);
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_BuildDiffRows)->Unit(benchmark::kMillisecond);

void BM_BuildSplitRows(benchmark::State& state) {
  const model::Diff diff = syntheticDiff(kLines);
  for (auto _ : state) {
    auto rows = views::buildSplitRows(nullptr, diff);
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_BuildSplitRows)->Unit(benchmark::kMillisecond);

// A new body (made untimed) synced with the rows and painted once into an
// image of the viewer's size: the rows applied to the model, laid out, and
// the visible ones painted. split: the side-by-side layout.
void BM_DiffBodyFirstPaint(benchmark::State& state) {
  views::FakeHost host;
  std::unique_ptr<views::App> app = views::New(&host, "bench", false, true, {});
  app->selectPath("src/big.cpp");
  app->gitDiff = syntheticDiff(kLines);
  app->setGitDiffRows(views::buildDiffRowRefs(nullptr, app->gitDiff));
  app->gitDiffSplit = state.range(0) != 0;
  QImage image(960, 700, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    state.PauseTiming();
    auto body = std::make_unique<views::DiffBody>(*app);
    body->resize(image.size());
    body->setAttribute(Qt::WA_DontShowOnScreen);
    body->show();
    state.ResumeTiming();
    body->sync();
    body->render(&image);
    benchmark::DoNotOptimize(image.bits());
    state.PauseTiming();
    body.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DiffBodyFirstPaint)->Arg(0)->Arg(1)->ArgName("split")->Unit(benchmark::kMillisecond);

double peakRSSMegabytes() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

// The heap's bytes in use now (allocated and not yet freed, mapped blocks
// included), which unlike the resident memory leaves out what the allocator
// keeps free.
double heapMegabytes() {
  const struct mallinfo2 m = ::mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// The process's resident memory now, from /proc/self/statm.
double rssMegabytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

constexpr int kLoadAllLines = 400'000;

// False, with the benchmark stopped, when this shape ran before in this
// process: a repetition would read the memory the run before it left to the
// process, and its differences come out short, even negative.
bool firstRunOfShape(benchmark::State& state, std::set<int>& ran) {
  if (ran.insert(static_cast<int>(state.range(0))).second) return true;
  state.SkipWithError(
      "one run per shape and process: its memory counters read the process (no repetitions)");
  return false;
}

// The diff's first page, cut at the line limit, with the whole diff's counts
// as the diff operation gives them (four added and four removed lines in
// every 20).
model::Diff firstPage(int hunkLines) {
  model::Diff d = syntheticDiff(static_cast<int>(larkspire::git::kDiffLineLimit), hunkLines);
  d.Truncated = true;
  d.TotalAdded = d.TotalRemoved = kLoadAllLines / 20 * 4;
  return d;
}

double textMegabytes(const model::Diff& d) {
  double text = 0;
  for (const model::Hunk& h : d.Hunks) {
    for (model::DiffLineView l : h.Lines) text += static_cast<double>(l.Text.size());
  }
  return text / (1024 * 1024);
}

// What showing the diff costs, read at each step: the process's resident
// memory (MB) before any diff was made, with the first page shown and with
// the whole diff's record made, and the heap in use at each step.
struct Memory {
  double base = 0, firstPage = 0, loaded = 0;
  double text = 0;  // the whole diff's line text
  // The heap: before the first page's rows, with its rows (and, for the
  // body alone, the body made), the first page synced and painted, the
  // whole diff's record made, its rows, its sync and its paint.
  double pageHeap = 0;
  std::optional<double> bodyHeap;
  double pageRowsHeap = 0, pagePaintedHeap = 0, loadedHeap = 0, rowsHeap = 0, syncedHeap = 0,
         paintedHeap = 0;

  // The counters, read once the keys are done.
  void report(benchmark::State& state) const {
    state.counters["text_MB"] = text;
    state.counters["base_rss_MB"] = base;
    state.counters["peak_rss_MB"] = peakRSSMegabytes();
    const double shown = rssMegabytes();
    state.counters["rss_MB"] = shown;
    state.counters["diff_MB"] = shown - base;
    state.counters["loaded_MB"] = loaded - firstPage;
    state.counters["shown_MB"] = shown - base - (loaded - firstPage);
    state.counters["first_page_MB"] = firstPage - base;
    state.counters["load_all_MB"] = shown - firstPage;
    // The whole diff's record on the heap (the first page's freed): loaded_MB
    // also counts what building it freed and the process kept.
    state.counters["loaded_heap_MB"] = loadedHeap - pagePaintedHeap;
    state.counters["rows_heap_MB"] = rowsHeap - loadedHeap;
    if (bodyHeap) state.counters["body_heap_MB"] = *bodyHeap - pageRowsHeap;
    // The first page's sync and paint (the backing store, glyphs) and the
    // whole diff's sync and paint.
    state.counters["page_heap_MB"] = pagePaintedHeap - bodyHeap.value_or(pageRowsHeap);
    state.counters["sync_heap_MB"] = syncedHeap - rowsHeap;
    state.counters["paint_heap_MB"] = paintedHeap - syncedHeap;
    state.counters["keys_heap_MB"] = heapMegabytes() - paintedHeap;
  }
};

// The diff reads of one file: its first page, or, asked for the whole diff
// ("Load all"), the record made beforehand (handed over once, as the read
// hands its result over). Nothing else is served.
class SyntheticDiffs : public service::DiffAPI {
 public:
  std::optional<model::Diff> page, whole;

  base::Result<model::Diff> Diff(const base::Context&, const model::DiffRequest& req) override {
    std::optional<model::Diff>& next = req.NoTruncate ? whole : page;
    if (!next) return std::unexpected(unsupported("git.diff"));
    model::Diff d = std::move(*next);
    next.reset();
    return d;
  }
  base::Result<std::string> RefDiff(const base::Context&, std::string_view, std::string_view,
                                    std::string_view) override {
    return std::unexpected(unsupported("git.diff.refs"));
  }
  base::Result<std::vector<model::CommitCompareFile>> CompareCommits(const base::Context&,
                                                                     std::string_view,
                                                                     std::string_view,
                                                                     std::string_view) override {
    return std::unexpected(unsupported("git.compare"));
  }
  base::Result<model::CompareStats> CompareStats(const base::Context&, std::string_view,
                                                 std::string_view, std::string_view) override {
    return std::unexpected(unsupported("git.compare.stats"));
  }
  base::Result<model::ImageDiff> ImageDiff(const base::Context&,
                                           const model::DiffRequest&) override {
    return std::unexpected(unsupported("git.diff.image"));
  }

 private:
  static base::Err unsupported(std::string op) {
    return larkspire::apperr::New(larkspire::apperr::codes::Internal, std::move(op),
                                  "not part of the benchmark's diff reads");
  }
};

// The main window as the program shows it, offscreen, on the Changes tab of
// a repository, its diffs read through diffs, with the repository rail
// listing it and one more repository of the catalogue.
struct ShownWindow {
  explicit ShownWindow(std::shared_ptr<SyntheticDiffs> diffs) {
    service::Services services;
    services.SetRole<service::DiffAPI>(std::move(diffs));
    services.Projects = std::make_shared<views::FakeProjects>();
    app = views::New(&host, "bench", false, true, std::move(services));
    app->gitRecentLoaded = true;
    model::ProjectSnapshot catalogue;
    catalogue.Version = 1;
    for (const char* name : {"r", "s"}) {
      const std::string path = std::string("/") + name;
      catalogue.Repos.push_back({path, name, "", "main", {}});
      catalogue.Stats[path].Dirty = 1;
    }
    app->ApplyProjectSnapshot(catalogue);
    model::Repo repo;
    repo.ID = repo.Root = repo.GitRoot = "/r";
    repo.Name = "r";
    app->gitRepo = repo;
    app->showWorkbenchTab(views::WorkbenchTab::Changes);
    view = std::make_unique<views::WindowView>(*app);
    view->resize(1300, 900);
    view->show();
    // Exposed and active as the program's window is (on a display without a
    // window manager too, where no window is ever activated by one).
    exposed = QTest::qWaitForWindowExposed(view.get());
    QApplication::setActiveWindow(view.get());
    settle();
  }

  // The status read lands: it lists the one file, which the list selects
  // and whose diff it reads.
  void showStatus() {
    model::Worktree wt;
    wt.RepoID = app->gitRepo->ID;
    wt.Branch = "main";
    model::Change c;
    c.Path = "src/big.cpp";
    c.Index = ".";
    c.Worktree = c.StatusLetter = "M";
    c.Unstaged = true;
    c.Additions = c.Deletions = kLoadAllLines / 20 * 4;
    wt.Changes = {c};
    app->applyWorktree(std::move(wt));
  }

  // The frame the window draws after an act: the queued sync of the whole
  // window run, then its frame, as the window's update request paints it:
  // every part the sync marked for repainting.
  void frame() {
    QApplication::processEvents();
    QEvent update(QEvent::UpdateRequest);
    QApplication::sendEvent(view.get(), &update);
  }

  // Finished background work shown, with the frame after it.
  void settle() {
    while (host.Drain() > 0) {
    }
    view->sync();
    frame();
  }

  views::DiffBody* body() const {
    return dynamic_cast<views::DiffBody*>(view->findChild<QWidget*>("diffBody"));
  }

  views::FakeHost host;
  std::unique_ptr<views::App> app;
  std::unique_ptr<views::WindowView> view;
  bool exposed = false;
};

// One Down key in the unified diff list of a 400,000-line diff in the whole
// shown window (offscreen, 1300x900): the key sent to the focused list as
// the window gets it (its shortcuts offered it first), the cursor moves, the
// window's state follows, the window's sync of its whole frame runs (title
// row, toolbar, banner, tabs, the workbench's change list, diff header and
// body) and the frame is painted. The diff is shown as the user meets it:
// the file chosen in the Changes tab shows its first page (cut at the line
// limit), then "Load all" is clicked (the whole diff in the same body). The
// counters are the body's (BM_DiffListKeyAtLoadAll) but for body_heap_MB:
// the body is made with the window, before the base.
void BM_DiffKeyAtLoadAll(benchmark::State& state) {
  static std::set<int> ran;
  if (!firstRunOfShape(state, ran)) return;
  const int hunkLines = static_cast<int>(state.range(0));
  auto diffs = std::make_shared<SyntheticDiffs>();
  ShownWindow w(diffs);
  if (!w.exposed) {
    state.SkipWithError("the window was not shown");
    return;
  }
  Memory m;
  m.base = rssMegabytes();
  m.pageHeap = heapMegabytes();
  diffs->page = firstPage(hunkLines);
  w.showStatus();
  while (w.host.Drain() > 0) {
  }
  m.pageRowsHeap = heapMegabytes();
  w.view->sync();
  w.frame();
  m.pagePaintedHeap = heapMegabytes();
  m.firstPage = rssMegabytes();
  views::DiffBody* body = w.body();
  auto* loadAll = body ? body->footer()->findChild<QPushButton*>("diffLoadAll") : nullptr;
  if (!loadAll || !loadAll->isVisible()) {
    state.SkipWithError("the window shows no first page with \"Load all\"");
    return;
  }

  // "Load all": the whole diff read (made here, as the read makes it) and
  // shown by the same body.
  diffs->whole = syntheticDiff(kLoadAllLines, hunkLines);
  // The window hands a huge read's freed scratch back once it shows it; here
  // that is the scratch of building the record.
  base::ReturnFreedMemory();
  m.loaded = rssMegabytes();
  m.text = textMegabytes(*diffs->whole);
  m.loadedHeap = heapMegabytes();
  QTest::mouseClick(loadAll, Qt::LeftButton);
  while (w.host.Drain() > 0) {
  }
  m.rowsHeap = heapMegabytes();
  w.view->sync();
  m.syncedHeap = heapMegabytes();
  w.frame();
  m.paintedHeap = heapMegabytes();
  views::DiffList* list = body->list();
  const int last = list->model()->rowCount() - 1;
  if (last < kLoadAllLines || body->footer()->isVisible()) {
    state.SkipWithError("the window does not show the whole diff");
    return;
  }
  // The cursor on the first line, put there by a click.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(list->model()->index(1, 0)).center());
  w.frame();
  if (QApplication::focusWidget() != list || list->currentIndex().row() != 1) {
    state.SkipWithError("the diff list did not take focus and its cursor");
    return;
  }
  for (auto _ : state) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    w.frame();
    state.PauseTiming();
    if (list->currentIndex().row() >= last) list->setCurrentIndex(list->model()->index(1, 0));
    state.ResumeTiming();
  }
  if (list->model()->rowCount() != last + 1 || w.app->gitDiffSelected != list->currentIndex().row())
    state.SkipWithError("the window's cursor did not follow the keys");
  m.report(state);
}

// One Down key in the diff list of the body alone, the rest of the window
// left out: the key sent straight to the list, the cursor moves, the
// window's state follows, the body syncs as the window does after each act
// (not the rest of the frame) and the list's viewport repaints. The body
// (960x700, offscreen) is shown as the user meets it: the diff's first page,
// then "Load all" (the whole diff in the same body). Counters: the diff's
// line text, the process's resident memory before any diff was made
// (base_rss_MB), and its peak and its resident memory with the whole diff
// loaded and shown; diff_MB is the last less the first, what the diff costs
// while it is shown, of which loaded_MB is the whole diff's record and
// shown_MB the rest (the body, the rows, the list model and the list's
// layout); first_page_MB is what the first page shown costs (the body's own
// fixed cost with it) and load_all_MB what "Load all" adds to it.
void BM_DiffListKeyAtLoadAll(benchmark::State& state) {
  static std::set<int> ran;
  if (!firstRunOfShape(state, ran)) return;
  const int hunkLines = static_cast<int>(state.range(0));
  views::FakeHost host;
  std::unique_ptr<views::App> app = views::New(&host, "bench", false, true, {});
  Memory m;
  m.base = rssMegabytes();
  app->selectPath("src/big.cpp");
  m.pageHeap = heapMegabytes();
  app->gitDiff = firstPage(hunkLines);
  app->setGitDiffRows(views::buildDiffRowRefs(nullptr, app->gitDiff));
  m.pageRowsHeap = heapMegabytes();
  views::DiffBody body(*app);
  body.resize(960, 700);
  body.setAttribute(Qt::WA_DontShowOnScreen);
  body.show();
  body.setOnActed([&] { body.sync(); });
  m.bodyHeap = heapMegabytes();
  body.sync();
  QApplication::processEvents();
  m.pagePaintedHeap = heapMegabytes();
  m.firstPage = rssMegabytes();

  // "Load all": the whole diff read and shown by the same body.
  app->gitDiff = syntheticDiff(kLoadAllLines, hunkLines);
  base::ReturnFreedMemory();  // as in the window, see above
  m.loaded = rssMegabytes();
  m.text = textMegabytes(app->gitDiff);
  m.loadedHeap = heapMegabytes();
  app->setGitDiffRows(views::buildDiffRowRefs(nullptr, app->gitDiff));
  m.rowsHeap = heapMegabytes();
  body.sync();
  m.syncedHeap = heapMegabytes();
  QApplication::processEvents();
  m.paintedHeap = heapMegabytes();
  views::DiffList* list = body.list();
  list->setFocus();
  list->setCurrentIndex(list->model()->index(0, 0));
  const int last = list->model()->rowCount() - 1;
  for (auto _ : state) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(list, &down);
    list->viewport()->repaint();
    state.PauseTiming();
    if (list->currentIndex().row() >= last) list->setCurrentIndex(list->model()->index(0, 0));
    state.ResumeTiming();
  }
  if (list->model()->rowCount() != last + 1) state.SkipWithError("rows missing");
  m.report(state);
}

// One run of a fixed count each: the memory counters read a process that
// made the diff once (run each benchmark and shape in a process of its own).
// Hunks of 20 lines, and one hunk of them all (a file whose every line
// changed).
void LoadAllShapes(benchmark::internal::Benchmark* b) {
  b->Arg(20)
      ->Arg(400'000)
      ->ArgName("hunk_lines")
      ->UseRealTime()
      ->Iterations(300)
      ->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_DiffKeyAtLoadAll)->Apply(LoadAllShapes);
BENCHMARK(BM_DiffListKeyAtLoadAll)->Apply(LoadAllShapes);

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
