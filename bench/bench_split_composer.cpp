// The split composer at scale: filling it from a commit of 10,000 hunks
// (1,000 files of ten hunks, every tenth file binary and taken whole), and
// the plan the ticks make when half of the hunk rows are ticked. The fill
// runs once when the commit's changes land; a tick rebuilds the tick state.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>

#include "views/app.h"
#include "views/framework/fake_host.h"

namespace {

namespace views = larkspire::views;
namespace model = larkspire::model;

model::CommitDetail syntheticCommit(int hunks) {
  model::CommitDetail c;
  c.Hash = "abc";
  c.Subject = "Big change";
  c.Parents = {"parent"};
  for (int f = 0; f * 10 < hunks; ++f) {
    model::Diff d;
    d.Path = d.OldPath = d.NewPath = fmt::format("src/module-{:03}/file-{:04}.cpp", f % 50, f);
    d.OldMode = d.NewMode = "100644";
    d.Binary = f % 10 == 9;
    for (int h = 0; h < 10 && !d.Binary; ++h) {
      model::Hunk hk;
      hk.Header = fmt::format("@@ -{},7 +{},8 @@ void f{}()", h * 40 + 1, h * 40 + 1, h);
      for (int l = 0; l < 8; ++l) {
        hk.Lines.push_back({static_cast<uint8_t>(l == 3 ? '+' : (l == 4 ? '-' : ' ')),
                            fmt::format("  int v{} = {};", l, h)});
      }
      d.Hunks.push_back(std::move(hk));
    }
    c.Diffs.push_back(std::move(d));
  }
  return c;
}

std::unique_ptr<views::App> composer(views::FakeHost& host) {
  auto app = views::New(&host, "bench", false, true, {});
  app->splitOpen = true;
  app->splitMessageDraft = {"one", "two"};
  return app;
}

void BM_FillSplitComposer(benchmark::State& state) {
  views::FakeHost host;
  auto app = composer(host);
  const model::CommitDetail commit = syntheticCommit(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    app->fillSplitComposer(commit);
    benchmark::DoNotOptimize(app->splitRows.data());
  }
  state.counters["rows"] = static_cast<double>(app->splitRows.size());
}
BENCHMARK(BM_FillSplitComposer)->Arg(10'000)->ArgName("hunks")->Unit(benchmark::kMillisecond);

void BM_SplitToggleAndPlan(benchmark::State& state) {
  views::FakeHost host;
  auto app = composer(host);
  app->fillSplitComposer(syntheticCommit(static_cast<int>(state.range(0))));
  for (size_t r = 0; r < app->splitRows.size(); r += 2)
    app->splitToggle(static_cast<int>(r), r % 4 ? 1 : 0);
  int row = 1;
  for (auto _ : state) {
    app->splitToggle(row, 0);  // one click: the tick state is rebuilt
    model::SplitPlan plan;
    app->buildSplitCommitPlan(plan);
    benchmark::DoNotOptimize(plan.Groups.data());
    row = row == 1 ? 3 : 1;
  }
}
BENCHMARK(BM_SplitToggleAndPlan)->Arg(10'000)->ArgName("hunks")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
