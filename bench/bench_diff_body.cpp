// The diff viewer's body on a diff of 5,000 lines: the unified rows with
// their word spans, the split rows built from them, and the first paint of
// the body's list, offscreen.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>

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

// Hunks of 20 lines: context, four removed lines, the four added lines that
// replace them with a few words changed, context.
model::Diff syntheticDiff(int lines) {
  model::Diff d;
  d.Path = "src/big.cpp";
  larkspire::bench::Lcg rng(11);
  int no = 1;
  for (int start = 0; start < lines; start += 20) {
    model::Hunk h;
    h.Header = fmt::format("@@ -{},16 +{},16 @@ void section{}()", no, no, start / 20);
    auto add = [&](char kind, const std::string& text) {
      model::DiffLine l;
      l.Kind = static_cast<uint8_t>(kind);
      l.Text = text;
      l.OldNo = kind == '+' ? 0 : no;
      l.NewNo = kind == '-' ? 0 : no;
      h.Lines.push_back(std::move(l));
    };
    for (int i = 0; i < 6; ++i)
      add(' ', fmt::format("  int context{} = helper({});", i, start + i));
    std::vector<uint64_t> values;
    for (int i = 0; i < 4; ++i) values.push_back(rng.Next() % 1000);
    for (int i = 0; i < 4; ++i) {
      add('-', fmt::format("  total += compute(value{}, {}, \"old label\");", i, values[i]));
    }
    for (int i = 0; i < 4; ++i) {
      add('+', fmt::format("  total += compute(value{}, {}, \"new label\");", i, values[i] + 1));
    }
    for (int i = 0; i < 6; ++i) add(' ', fmt::format("  int after{} = helper({});", i, start + i));
    ++no;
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
  app->gitSelectedPath = "src/big.cpp";
  app->gitDiff = syntheticDiff(kLines);
  app->setGitDiffRows(views::buildDiffRows(nullptr, app->gitDiff));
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
