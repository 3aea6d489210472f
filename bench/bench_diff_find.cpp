// The diff find bar at scale: the match list over a diff of 100,000 lines in
// the unified and the split layout (computed once per query, load, collapse
// toggle or layout switch), and the hit ranges of the lines a screen draws.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

#include "lcg.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/workbench/diff_find.h"

namespace {

namespace views = larkspire::views;
namespace model = larkspire::model;

// A diff of lines changed in blocks of 20 lines, mixing ASCII and CJK text.
model::Diff syntheticDiff(int lines) {
  model::Diff d;
  d.Path = "src/big.cpp";
  larkspire::bench::Lcg rng(7);
  for (int start = 0; start < lines; start += 20) {
    model::Hunk h;
    h.Header = fmt::format("@@ -{},20 +{},20 @@", start + 1, start + 1);
    for (int i = 0; i < 20; ++i) {
      model::DiffLine l;
      const int kind = static_cast<int>(rng.Next() % 3);
      l.Kind = static_cast<uint8_t>(kind == 0 ? ' ' : kind == 1 ? '-' : '+');
      l.Text = fmt::format(
          "  const auto Value{} = compute(\xE6\x95\xB0\xE6\x8D\xAE, Needle_{}); // Line {}",
          rng.Next() % 1000, rng.Next() % 50, start + i);  // Line " + std::to_string(start + i);
      h.Lines.push_back(std::move(l));
    }
    d.Hunks.push_back(std::move(h));
  }
  return d;
}

void BM_DiffFindMatches(benchmark::State& state) {
  views::FakeHost host;
  std::unique_ptr<views::App> app = views::New(&host, "bench", false, true, {});
  app->gitDiff = syntheticDiff(static_cast<int>(state.range(0)));
  app->setGitDiffRows(views::buildDiffRowRefs(nullptr, app->gitDiff));
  app->gitDiffSplit = state.range(1) != 0;
  size_t found = 0;
  for (auto _ : state) {
    auto rows = app->computeDiffFindMatches("needle_42");
    found = rows.size();
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["matches"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DiffFindMatches)
    ->ArgsProduct({{100'000}, {0, 1}})
    ->ArgNames({"lines", "split"})
    ->Unit(benchmark::kMillisecond);

// The ranges of one screen of lines (60), as the body asks while drawing.
void BM_DiffFindRangesScreen(benchmark::State& state) {
  const model::Diff d = syntheticDiff(60);
  for (auto _ : state) {
    size_t hits = 0;
    for (const model::Hunk& h : d.Hunks) {
      for (model::DiffLineView l : h.Lines) hits += views::diffFindRanges(l.Text, "NEEDLE").size();
    }
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_DiffFindRangesScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
