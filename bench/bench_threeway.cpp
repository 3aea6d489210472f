// The three-way conflict editor at 1,000 blocks in sides of 2,000 lines, in
// a real window offscreen: locating the selected block in the three sides,
// the first show of the dialog (build and sync), a move to another block
// with the window's sync, and a sync in which nothing changed.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QApplication>
#include <memory>
#include <string>

#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/kit/theme.h"
#include "views/window/window_view.h"

namespace {

namespace model = larkspire::model;
namespace views = larkspire::views;

// Times the conflict editor on made-up state that fill writes straight into the App: the blocks,
// the text of the sides, their split lines and the drafts. One benchmark calls the App alone; the
// others use Window, where a selection changes the App, view.sync carries it to the widgets and
// processEvents finishes the pending work. The widgets need the QApplication that main creates
// first.
constexpr int kBlocks = 1000;
// Two lines for each block, so this has to stay twice kBlocks; the locate benchmark checks it.
constexpr int kLines = 2000;

// Each side: a block's line, then a line of context, 1,000 times.
void fill(views::App& app) {
  app.threeWayOpen = true;
  app.threeWayPath = "src/pipeline.py";
  app.threeWayInfo = {true, true, true, true};
  std::string ours, theirs, base;
  for (int k = 0; k < kBlocks; ++k) {
    model::ConflictBlock b;
    b.ID = fmt::format("{:016x}", k);
    b.StartLine = 4 * k + 1;
    b.Ours = fmt::format("    value = {}  # ours", k);
    b.Theirs = fmt::format("    value = {}  # theirs", k);
    b.Base = fmt::format("    value = {}", k);
    b.HasBase = true;
    // The number k makes each block's line unique within its side: block 7 is found only at index
    // 14, as "    value = 7  # ours".
    ours += b.Ours + "\n" + fmt::format("    step_{}(ctx)\n", k);
    theirs += b.Theirs + "\n" + fmt::format("    step_{}(ctx)\n", k);
    base += b.Base + "\n" + fmt::format("    step_{}(ctx)\n", k);
    // Moved only now, because the three side texts above still read from b.
    app.threeWayBlocks.push_back(std::move(b));
  }
  // The orders differ: the texts go base, ours, theirs, but the split lines below go ours, theirs,
  // base.
  app.threeWaySides = {base, ours, theirs, false, false};
  app.threeWaySideLines = {views::splitThreeWayLines(ours), views::splitThreeWayLines(theirs),
                           views::splitThreeWayLines(base)};
  // One empty draft per block, under the same index as in threeWayBlocks.
  app.threeWayDrafts.assign(kBlocks, std::string());
}

struct Window {
  // The members below are initialised first, in their declared order, so the view already exists,
  // built on an App without conflicts, when fill runs.
  Window() {
    fill(*app);
    view.resize(1300, 900);
    view.show();
  }
  views::FakeHost host;
  std::unique_ptr<views::App> app = views::New(&host, "bench", false, true, {});
  views::WindowView view{*app};
};

void BM_ThreeWayLocateLastBlock(benchmark::State& state) {
  views::FakeHost host;
  auto app = views::New(&host, "bench", false, true, {});
  fill(*app);
  int i = 0;
  for (auto _ : state) {
    // Alternates between blocks 999 and 998, so each call selects a different block from the last,
    // near the end of the sides.
    app->selectThreeWayBlock(kBlocks - 1 - (i++ & 1));
    benchmark::DoNotOptimize(app->threeWayRanges);
  }
  // Each side ends in a newline, and the empty piece after it makes 2001 lines out of 2000.
  if (!app->threeWayRanges[0].found || app->threeWaySideLines[0].size() != kLines + 1) {
    state.SkipWithError("the block was not located");
  }
}
BENCHMARK(BM_ThreeWayLocateLastBlock)->Unit(benchmark::kMicrosecond);

void BM_ThreeWayFirstShow(benchmark::State& state) {
  for (auto _ : state) {
    // Built anew in every iteration, so creating and destroying the window is part of the time.
    Window w;
    w.app->selectThreeWayBlock(0);
    w.view.sync();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_ThreeWayFirstShow)->Unit(benchmark::kMillisecond);

void BM_ThreeWayNextBlockSync(benchmark::State& state) {
  Window w;
  w.app->selectThreeWayBlock(0);
  w.view.sync();
  QApplication::processEvents();
  for (auto _ : state) {
    w.app->threeWayNext();
    w.view.sync();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_ThreeWayNextBlockSync)->Unit(benchmark::kMillisecond);

void BM_ThreeWayIdleSync(benchmark::State& state) {
  Window w;
  w.app->selectThreeWayBlock(500);
  // Brings the widgets up to date before timing, so that the syncs in the loop find nothing new.
  w.view.sync();
  QApplication::processEvents();
  for (auto _ : state) {
    w.view.sync();
  }
}
BENCHMARK(BM_ThreeWayIdleSync)->Unit(benchmark::kMicrosecond);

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
