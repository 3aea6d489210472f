// The workspace page at scale: a catalogue of 1,000 repositories with
// twenty recent ones and a tenth hidden gives the set of 30 the page reads;
// 200 overview rows are filtered by a two-word query and sorted by each
// mode, as a keystroke or a sort chip does; the page's staleness check,
// made every frame, builds the set again. A frame has about 16 ms; each
// must come well under it.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>

#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"

namespace {

namespace views = larkspire::views;
namespace model = larkspire::model;
namespace base = larkspire::base;

std::unique_ptr<views::App> workspaceApp(views::FakeHost& host, int catalogue) {
  auto app = views::New(&host, "bench", false, true, {});
  model::ProjectSnapshot snap;
  snap.Version = 1;
  for (int i = 0; i < catalogue; ++i) {
    model::ProjectRepo r;
    r.Path = fmt::format("/home/me/code/team-{}/project-{:05}", i % 50, i);
    r.Name = fmt::format("project-{:05}", i);
    snap.Repos.push_back(std::move(r));
  }
  for (int i = 0; i < catalogue; i += 10) {
    snap.Hidden.push_back(snap.Repos[static_cast<size_t>(i)].Path);
  }
  app->ApplyProjectSnapshot(std::move(snap));
  for (int i = 0; i < 20; ++i) {
    // Spelled with a trailing separator: the set cleans before comparing.
    views::FrameworkFixture::recent(*app).push_back(
        {app->projSnap().Repos[static_cast<size_t>(i * 37)].Path + "/", "", "", {}});
  }
  app->gitRepo = model::Repo{};
  app->gitRepo->ID = app->gitRepo->Root = app->projSnap().Repos[37].Path;
  return app;
}

std::vector<model::WorkspaceRepo> overviewRows(int n) {
  std::vector<model::WorkspaceRepo> rows;
  for (int i = 0; i < n; ++i) {
    model::WorkspaceRepo r;
    r.Path = fmt::format("/home/me/code/team-{}/project-{:05}", i % 50, i);
    r.Name = i % 7 == 0 ? fmt::format("项目-{:05}", i) : fmt::format("Project-{:05}", i);
    r.Branch = i % 4 == 0 ? "main" : fmt::format("feature/{}", i % 97);
    r.Dirty = i % 5;
    r.Staged = i % 3;
    r.Untracked = i % 11;
    r.LastAt =
        i % 9 == 0 ? base::Time() : base::Time::FromUnix(1'700'000'000 + (i * 7919) % 5000, 0);
    rows.push_back(std::move(r));
  }
  return rows;
}

void BM_WorkspaceSet(benchmark::State& state) {
  views::FakeHost host;
  auto app = workspaceApp(host, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto set = app->workspaceCatalogPaths();
    benchmark::DoNotOptimize(set.data());
  }
}
BENCHMARK(BM_WorkspaceSet)->Arg(1'000)->ArgName("catalogue")->Unit(benchmark::kMicrosecond);

// The status line's staleness check: the set again and its key compared.
void BM_WorkspaceStaleCheck(benchmark::State& state) {
  views::FakeHost host;
  auto app = workspaceApp(host, static_cast<int>(state.range(0)));
  app->workspaceAt = base::Time::Now();
  app->workspacePathsKey = views::workspacePathsKey(app->workspaceCatalogPaths());
  for (auto _ : state) benchmark::DoNotOptimize(app->workspaceIsStale());
}
BENCHMARK(BM_WorkspaceStaleCheck)->Arg(1'000)->ArgName("catalogue")->Unit(benchmark::kMicrosecond);

// A keystroke: 200 rows filtered by two words, then sorted by the mode.
void BM_WorkspaceFilterAndSort(benchmark::State& state) {
  views::FakeHost host;
  auto app = views::New(&host, "bench", false, true, {});
  app->workspaceRows = overviewRows(static_cast<int>(state.range(0)));
  app->workspaceSort = static_cast<int>(state.range(1));
  const char* queries[] = {"team-1 feature", "project"};
  int i = 0;
  for (auto _ : state) {
    app->workspaceQuery = queries[i++ % 2];
    auto rows = app->workspaceVisibleRows();
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WorkspaceFilterAndSort)
    ->Args({200, 0})
    ->Args({200, 1})
    ->Args({200, 2})
    ->ArgNames({"rows", "mode"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
