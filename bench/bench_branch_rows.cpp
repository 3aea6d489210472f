// The branch list at scale: rebuilding the rows of 10,000 branches (a third
// of them remote-tracking) with no filter and with a filter, as a keystroke
// in the search field does. A frame has about 16 ms; a keystroke must come
// well under it.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>

#include "views/app.h"
#include "views/framework/fake_host.h"

namespace {

namespace views = larkspire::views;
namespace model = larkspire::model;

std::vector<model::Branch> syntheticBranches(int n) {
  std::vector<model::Branch> out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    model::Branch b;
    const bool remote = i % 3 == 2;
    b.Name = remote ? fmt::format("origin/team-{}/feature-{:05}", i % 40, i)
                    : fmt::format("team-{}/feature-{:05}", i % 40, i);
    b.Remote = remote;
    b.Current = i == 0;
    b.LastSubject = fmt::format("Change number {}", i);
    out.push_back(std::move(b));
  }
  return out;
}

void BM_RebuildBranchRows(benchmark::State& state) {
  views::FakeHost host;
  auto app = views::New(&host, "bench", false, true, {});
  app->gitBranches = syntheticBranches(static_cast<int>(state.range(0)));
  app->gitBranchSelected = 1;
  app->gitBranchSearch = state.range(1) != 0 ? "  FEATURE-0 " : "";
  for (auto _ : state) {
    app->rebuildBranchRows();
    benchmark::DoNotOptimize(app->gitBranchRows.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RebuildBranchRows)
    ->ArgsProduct({{10'000}, {0, 1}})
    ->ArgNames({"branches", "filter"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
