// The block resolver of a 4 MiB file with 1,000 conflict blocks in a real
// window, offscreen: the window's update while the resolver is open (after a
// draft changed), a scroll of the card list by one view, and the update after
// a block change returned 999 blocks.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <memory>
#include <string>

#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"
#include "views/kit/theme.h"
#include "views/window/window_view.h"

namespace {

namespace model = larkspire::model;
namespace views = larkspire::views;

// Sizes both the block list and the drafts, which run in parallel: draft i belongs to block i.
constexpr int kBlocks = 1'000;

// Blocks of about 4 KiB each: 12 lines a side and a base.
std::vector<model::ConflictBlock> blocks(int n) {
  std::vector<model::ConflictBlock> out;
  for (int i = 0; i < n; ++i) {
    model::ConflictBlock b;
    // Multiplying by an odd constant modulo 2^64 maps different inputs to different results, so no
    // two blocks share an ID; the width of 16 pads with zeros.
    b.ID = fmt::format("{:016x}", 0x9e3779b97f4a7c15ull * static_cast<uint64_t>(i + 1));
    b.StartLine = 1 + i * 40;
    b.OursLabel = "HEAD";
    b.TheirsLabel = "topic";
    b.BaseLabel = "base";
    b.HasBase = true;
    for (int l = 0; l < 12; ++l) {
      // The newline goes before each line but the first, so a part holds 12 lines with 11 newlines
      // and none at its end.
      const std::string sep = l == 0 ? "" : "\n";
      b.Ours += sep +
                fmt::format("    let ours_{}_{} = compute_the_value_of(input, {});", i, l, l) +
                std::string(50, ' ');
      b.Theirs += sep + fmt::format("    let theirs_{}_{} = compute_another(input, {});", i, l, l) +
                  std::string(50, ' ');
      b.Base += sep + fmt::format("    let base_{}_{} = compute(input);", i, l);
    }
    out.push_back(std::move(b));
  }
  return out;
}

struct Window {
  Window() {
    views::FrameworkFixture::settings(*app).Motion = "off";
    model::Repo repo;
    repo.ID = repo.Root = repo.GitRoot = "/r";
    repo.Name = "r";
    app->gitRepo = repo;
    app->conflictOpen = true;
    app->conflictPath = "src/big.rs";
    app->conflictBlocks = blocks(kBlocks);
    app->conflictDrafts.assign(kBlocks, std::string());
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(1300, 900);
    view.show();
    settle();
  }
  // Drains the host until a call reports nothing more done, then runs Qt's pending events, and
  // syncs last so that the view shows the state both left behind.
  void settle() {
    while (host.Drain() > 0) {
    }
    QApplication::processEvents();
    view.sync();
  }
  // Null when the view holds no list of that name; callers must check.
  QScrollBar* bar() {
    auto* list = view.findChild<QAbstractScrollArea*>("conflictCardList");
    return list ? list->verticalScrollBar() : nullptr;
  }

  // Order matters: the app is given the host's address and the view refers to the app, so each is
  // built after what it uses and destroyed before it.
  views::FakeHost host;
  std::unique_ptr<views::App> app = views::New(&host, "bench", false, true, {});
  views::WindowView view{*app};
};

void BM_ResolverSync(benchmark::State& state) {
  Window w;
  int i = 0;
  for (auto _ : state) {
    // Cycles through the first three blocks, so each sync has a changed draft to show.
    w.app->appendConflictLine(i++ % 3, "x");
    w.view.sync();
  }
  state.counters["cards"] =
      static_cast<double>(w.view.findChildren<QWidget*>("conflictBlockCard").size());
}
BENCHMARK(BM_ResolverSync)->Unit(benchmark::kMillisecond);

void BM_ResolverScroll(benchmark::State& state) {
  Window w;
  QScrollBar* bar = w.bar();
  if (!bar) {
    state.SkipWithError("no card list");
    return;
  }
  int step = 0;
  for (auto _ : state) {
    // Wraps to stay below the maximum: with 2000 the values run 0, 600, 1200, 1800, 400. The lower
    // bound of 1 avoids a modulo by zero when nothing scrolls.
    const int v = (step++ * 600) % std::max(1, bar->maximum());
    bar->setValue(v);
    QApplication::processEvents();
  }
  state.counters["cards"] =
      static_cast<double>(w.view.findChildren<QWidget*>("conflictBlockCard").size());
}
BENCHMARK(BM_ResolverScroll)->Unit(benchmark::kMillisecond);

void BM_ResolverBlockChange(benchmark::State& state) {
  Window w;
  // A copy, since each iteration erases from the app's own list.
  const auto all = w.app->conflictBlocks;
  for (auto _ : state) {
    state.PauseTiming();
    w.app->conflictBlocks = all;
    w.view.sync();
    state.ResumeTiming();
    // Erasing the first block moves the other 999 down one index.
    w.app->conflictBlocks.erase(w.app->conflictBlocks.begin());
    w.app->conflictDrafts.resize(w.app->conflictBlocks.size());
    w.view.sync();
  }
}
BENCHMARK(BM_ResolverBlockChange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must precede the QApplication, which picks its platform when constructed; a value already set
  // in the environment wins.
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
