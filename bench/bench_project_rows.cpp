// The repository rail at scale: 5,000 catalogue entries, a tenth of them
// hidden, over folders two levels deep. Rebuilding the rows after a new
// snapshot (list mode with the recency order), a keystroke in the search
// field, and building and flattening the folder tree; the frame step that
// finds nothing changed (staleness check, row key, selection). A frame has
// about 16 ms; each must come well under it.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>

#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"

namespace {

namespace views = larkspire::views;
namespace model = larkspire::model;

model::ProjectSnapshot syntheticCatalogue(int n) {
  model::ProjectSnapshot snap;
  snap.Version = 1;
  for (int i = 0; i < n; ++i) {
    model::ProjectRepo r;
    r.Path =
        fmt::format("/home/me/{}/team-{}/project-{:05}", i % 3 == 0 ? "work" : "code", i % 50, i);
    r.Name = i % 7 == 0 ? fmt::format("项目-{:05}", i) : fmt::format("project-{:05}", i);
    r.Remote = fmt::format("git@example.com:team-{}/project-{:05}.git", i % 50, i);
    r.Branch = i % 4 == 0 ? "main" : fmt::format("feature/{}", i % 97);
    snap.Repos.push_back(std::move(r));
  }
  for (int i = 0; i < n; i += 10) snap.Hidden.push_back(snap.Repos[static_cast<size_t>(i)].Path);
  return snap;
}

std::unique_ptr<views::App> railApp(views::FakeHost& host, int n) {
  auto app = views::New(&host, "bench", false, true, {});
  app->ApplyProjectSnapshot(syntheticCatalogue(n));
  for (int i = 0; i < 20; ++i) {
    views::FrameworkFixture::recent(*app).push_back(
        {app->projSnap().Repos[static_cast<size_t>(i * 37)].Path, "", "", {}});
  }
  app->gitRepo = model::Repo{};
  app->gitRepo->ID = app->gitRepo->Root = app->projSnap().Repos[37].Path;
  return app;
}

// A new snapshot: every row is built again (list mode, recency order).
void BM_RailRebuildAfterSnapshot(benchmark::State& state) {
  views::FakeHost host;
  auto app = railApp(host, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    app->projListKey.clear();
    app->prepareProjectRail();
    benchmark::DoNotOptimize(app->projRows.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RailRebuildAfterSnapshot)
    ->Arg(5'000)
    ->ArgName("entries")
    ->Unit(benchmark::kMillisecond);

// One keystroke: the query grows by a letter and the rows follow.
void BM_RailSearchKeystroke(benchmark::State& state) {
  views::FakeHost host;
  auto app = railApp(host, static_cast<int>(state.range(0)));
  const char* queries[] = {"feature 1", "项目"};
  int i = 0;
  for (auto _ : state) {
    app->setProjectQuery(queries[i++ % 2]);
    app->prepareProjectRail();
    benchmark::DoNotOptimize(app->projRows.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RailSearchKeystroke)->Arg(5'000)->ArgName("entries")->Unit(benchmark::kMillisecond);

// The folder tree: built and flattened, one folder of 50 closed.
void BM_RailTreeBuildAndFlatten(benchmark::State& state) {
  const model::ProjectSnapshot snap = syntheticCatalogue(static_cast<int>(state.range(0)));
  const std::map<std::string, bool> collapsed = {{"/home/me/code/team-7/", true}};
  for (auto _ : state) {
    auto rows = views::flattenProjectTree(snap.Repos, collapsed);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RailTreeBuildAndFlatten)
    ->Arg(5'000)
    ->ArgName("entries")
    ->Unit(benchmark::kMillisecond);

// A frame in which nothing changed: the row key matches, the selection is
// cached.
void BM_RailUnchangedFrame(benchmark::State& state) {
  views::FakeHost host;
  auto app = railApp(host, static_cast<int>(state.range(0)));
  app->prepareProjectRail();
  for (auto _ : state) {
    app->prepareProjectRail();
    benchmark::DoNotOptimize(app->projSelected);
  }
}
BENCHMARK(BM_RailUnchangedFrame)->Arg(5'000)->ArgName("entries")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
