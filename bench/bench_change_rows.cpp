// The change list at scale: rebuilding the rows of 10,000 and 100,000
// changes flat and as a tree, with and without a search text. A frame has
// about 16 ms; the rows of 10,000 changes must come well under it.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "views/change_rows.h"

namespace {

namespace views = larkspire::views;
namespace model = larkspire::model;

// Paths spread over a few hundred folders three levels deep, half of them
// staged and modified again, some untracked.
std::vector<model::Change> changes(int n) {
  std::vector<model::Change> out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    model::Change c;
    c.Path = "src/module";
    c.Path += std::to_string(i % 37);
    c.Path += "/part";
    c.Path += std::to_string(i % 11);
    c.Path += "/file";
    c.Path += std::to_string(i);
    c.Path += ".cpp";
    c.StatusLetter.assign(1, i % 7 == 0 ? '?' : 'M');
    c.Untracked = i % 7 == 0;
    c.Unstaged = true;
    c.Staged = !c.Untracked && i % 2 == 0;
    out.push_back(std::move(c));
  }
  return out;
}

void BM_ChangeRows(benchmark::State& state) {
  const auto list = changes(static_cast<int>(state.range(0)));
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

}  // namespace

BENCHMARK_MAIN();
