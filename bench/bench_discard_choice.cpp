// The paths a discard of chosen change rows takes, at scale: the change list
// of 100,000 changes (flat, about 143,000 rows with the staged files listed
// twice), with every file row chosen and with one row in ten chosen. One
// pass over the rows; a choice of thousands of files must stay far under a
// frame.

#include <benchmark/benchmark.h>

#include <memory>

#include "synthetic_changes.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/workbench/change_rows.h"

namespace {

namespace views = larkspire::views;

void BM_ChosenChangePaths(benchmark::State& state) {
  views::FakeHost host;
  auto app = views::New(&host, "dev", false, true, {});
  larkspire::model::Worktree wt;
  wt.Changes = larkspire::bench::SyntheticChanges(static_cast<int>(state.range(0)));
  views::changeRowOptions o;
  o.titles[0] = "Staged";
  o.titles[1] = "Unstaged";
  o.titles[2] = "Conflicts";
  app->gitRows = views::buildChangeRows(wt.Changes, o);
  app->gitStatus = std::move(wt);
  const int every = static_cast<int>(state.range(1));
  int n = 0;
  for (const views::workbenchRow& r : app->gitRows) {
    if (r.file() && n++ % every == 0) app->gitChosen.insert(r.key());
  }
  size_t paths = 0;
  for (auto _ : state) {
    auto out = app->chosenChangePaths();
    paths = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["rows"] = static_cast<double>(app->gitRows.size());
  state.counters["chosen"] = static_cast<double>(app->gitChosen.size());
  state.counters["paths"] = static_cast<double>(paths);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(app->gitRows.size()));
}
BENCHMARK(BM_ChosenChangePaths)
    ->ArgsProduct({{10'000, 100'000}, {1, 10}})
    ->ArgNames({"changes", "every"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
