// The change list at scale: rebuilding the rows of 10,000 and 100,000
// changes flat and as a tree, with and without a search text. A frame has
// about 16 ms; the rows of 10,000 changes must come well under it. Also the
// whole preparation the status read makes off the main thread.

#include <benchmark/benchmark.h>

#include "synthetic_changes.h"
#include "views/workbench/change_rows.h"

namespace {

namespace views = larkspire::views;

void BM_ChangeRows(benchmark::State& state) {
  const auto list = larkspire::bench::SyntheticChanges(static_cast<int>(state.range(0)));
  views::changeRowOptions o;
  o.titles[0] = "Staged";
  o.titles[1] = "Unstaged";
  o.titles[2] = "Conflicts";
  o.tree = state.range(1) != 0;
  o.search = state.range(2) != 0 ? "PART3" : "";
  for (auto _ : state) {
    auto rows = views::buildChangeRows(list, o);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ChangeRows)
    ->ArgsProduct({{10'000, 100'000}, {0, 1}, {0, 1}})
    ->ArgNames({"changes", "tree", "search"})
    ->MinTime(2)  // steady state: the first pass of a large list only pays for fresh pages
    ->Unit(benchmark::kMillisecond);

// What the status read does off the main thread beside the status: the rows,
// the list's own copy of them with their hashes, and the plan from the rows
// the list shows (those of the same changes before one file was staged).
void BM_PrepareChangeRows(benchmark::State& state) {
  auto list = larkspire::bench::SyntheticChanges(static_cast<int>(state.range(0)));
  views::changeRowSettings settings;
  settings.titles = {"Staged", "Unstaged", "Conflicts"};
  settings.tree = state.range(1) != 0;
  const views::preparedChangeRows shown = views::prepareChangeRows(list, settings);
  list[list.size() / 2].Staged = !list[list.size() / 2].Staged;
  for (auto _ : state) {
    auto rows = views::prepareChangeRows(list, settings, shown.list.digest);
    benchmark::DoNotOptimize(rows.list.plan.step);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PrepareChangeRows)
    ->ArgsProduct({{10'000, 100'000}, {0, 1}})
    ->ArgNames({"changes", "tree"})
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
