// The diff viewer's body on a diff of 5,000 lines: the unified rows with
// their word spans, the split rows built from them, and the first paint of
// the body's list, offscreen; and a key press in the list of a diff of
// 400,000 lines, as after "Load all".

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

#include "base/memory.h"
#include "git/diff.h"
#include "lcg.h"
#include "views/app.h"
#include "views/framework/diff_rows.h"
#include "views/framework/fake_host.h"
#include "views/kit/theme.h"
#include "views/workbench/widgets/diff_body.h"

namespace {

namespace model = larkspire::model;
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

// One Down key in the unified list of a 400,000-line diff: the cursor
// moves, the window's state follows, the body syncs as the window does after
// each act, and the viewport repaints. The body is shown as the user meets
// it: the diff's first page (cut at the line limit), then "Load all" (the
// whole diff in the same body). Counters: the diff's line text, the
// process's resident memory before any diff was made (base_rss_MB), and its
// peak and its resident memory with the whole diff loaded and shown; diff_MB
// is the last less the first, what the diff costs while it is shown, of
// which loaded_MB is the whole diff's record and shown_MB the rest (the
// body, the rows, the list model and the list's layout); first_page_MB is
// what the first page shown costs (the body's own fixed cost with it) and
// load_all_MB what "Load all" adds to it.
void BM_DiffKeyAtLoadAll(benchmark::State& state) {
  constexpr int kLoadAllLines = 400'000;
  const int hunkLines = static_cast<int>(state.range(0));
  // A repetition would read the memory the run before it left to the
  // process: its differences come out short, even negative.
  static std::set<int> ran;
  if (!ran.insert(hunkLines).second) {
    state.SkipWithError(
        "one run per shape and process: its memory counters read the process (no repetitions)");
    return;
  }
  views::FakeHost host;
  std::unique_ptr<views::App> app = views::New(&host, "bench", false, true, {});
  const double base = rssMegabytes();
  app->selectPath("src/big.cpp");
  // The heap in use at each step of showing it: the body made and shown, its
  // first paint, the whole diff's rows in the window's state, the sync that
  // shows them (the model and the list follow) and the keys.
  app->gitDiff = syntheticDiff(static_cast<int>(larkspire::git::kDiffLineLimit), hunkLines);
  app->gitDiff.Truncated = true;
  app->setGitDiffRows(views::buildDiffRowRefs(nullptr, app->gitDiff));
  const double pageHeap = heapMegabytes();
  views::DiffBody body(*app);
  body.resize(960, 700);
  body.setAttribute(Qt::WA_DontShowOnScreen);
  body.show();
  body.setOnActed([&] { body.sync(); });
  const double bodyHeap = heapMegabytes();
  body.sync();
  QApplication::processEvents();
  const double pagePaintedHeap = heapMegabytes();
  const double firstPage = rssMegabytes();

  // "Load all": the whole diff read and shown by the same body.
  app->gitDiff = syntheticDiff(kLoadAllLines, hunkLines);
  // The window hands a huge read's freed scratch back once it shows it; here
  // that is the scratch of building the record.
  larkspire::base::ReturnFreedMemory();
  const double loaded = rssMegabytes();
  double text = 0;
  for (const model::Hunk& h : app->gitDiff.Hunks) {
    for (model::DiffLineView l : h.Lines) text += static_cast<double>(l.Text.size());
  }
  const double loadedHeap = heapMegabytes();
  app->setGitDiffRows(views::buildDiffRowRefs(nullptr, app->gitDiff));
  const double rowsHeap = heapMegabytes();
  body.sync();
  const double syncedHeap = heapMegabytes();
  QApplication::processEvents();
  const double paintedHeap = heapMegabytes();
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
  state.counters["text_MB"] = text / (1024 * 1024);
  state.counters["base_rss_MB"] = base;
  state.counters["peak_rss_MB"] = peakRSSMegabytes();
  state.counters["rss_MB"] = rssMegabytes();
  const double shown = rssMegabytes();
  state.counters["diff_MB"] = shown - base;
  state.counters["loaded_MB"] = loaded - firstPage;
  state.counters["shown_MB"] = shown - base - (loaded - firstPage);
  state.counters["first_page_MB"] = firstPage - base;
  state.counters["load_all_MB"] = shown - firstPage;
  // The whole diff's record on the heap (the first page's freed): loaded_MB
  // also counts what building it freed and the process kept.
  state.counters["loaded_heap_MB"] = loadedHeap - pagePaintedHeap;
  state.counters["rows_heap_MB"] = rowsHeap - loadedHeap;
  state.counters["body_heap_MB"] = bodyHeap - pageHeap;
  // The first page's sync and paint (the backing store, glyphs) and the
  // whole diff's sync and paint.
  state.counters["page_heap_MB"] = pagePaintedHeap - bodyHeap;
  state.counters["sync_heap_MB"] = syncedHeap - rowsHeap;
  state.counters["paint_heap_MB"] = paintedHeap - syncedHeap;
  state.counters["keys_heap_MB"] = heapMegabytes() - paintedHeap;
}
// One run of a fixed count: the memory counters read a process that made
// the diff once (run each shape in a process of its own). Hunks of 20 lines,
// and one hunk of them all (a file whose every line changed).
BENCHMARK(BM_DiffKeyAtLoadAll)
    ->Arg(20)
    ->Arg(400'000)
    ->ArgName("hunk_lines")
    ->UseRealTime()
    ->Iterations(300)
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
