// A history the size of a large project's (82,000 commits, a merge every 10)
// read the way the window reads it, each beside the git command that is its
// floor, without and with a commit-graph file (argument 0 or 1):
// - the whole history in the window's pages of 50 through the Git service,
//   beside one `git log --graph --topo-order` over the same commits;
// - the first page of 50, beside `git log --graph -n 50`;
// - the repository's row of the workspace overview, beside the read of its
//   newest commit it used before (`git log --topo-order --max-count=1`).
// The repository is generated once per run in a scratch folder.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "bench_env.h"
#include "git/log.h"
#include "model/history.h"
#include "scratch_dir.h"
#include "service/git.h"
#include "service/workspace/workspace.h"
#include "spawn_loop.h"
#include "synth_repo.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace git = larkspire::git;
namespace model = larkspire::model;
namespace service = larkspire::service;

constexpr int kCommits = 82'000;
constexpr int64_t kPage = 50;

struct Fixture {
  std::optional<bench::ScratchDir> Scratch;
  std::string Git;
  std::string Repo;
  std::shared_ptr<service::Git> Service;
  std::string ID;
  std::string Error;
};

base::Err build(Fixture& f) {
  bench::IsolateGitConfig();
  f.Git = TRY(bench::FindOnPath("git"));
  f.Scratch.emplace(TRY(bench::ScratchDir::Create()));
  bench::KeepSnapshotsIn(f.Scratch->Path());
  f.Repo = f.Scratch->Path() + "/repo";
  TRY(bench::GenerateRepo(base::Context::Background(), {.Dir = f.Repo,
                                                        .Git = f.Git,
                                                        .Commits = kCommits,
                                                        .Files = 10,
                                                        .Changed = 0,
                                                        .Seed = 1,
                                                        .MergeEvery = 10}));
  f.Service = service::Git::NewGit(nullptr, nullptr, {});
  auto repo = f.Service->Open(base::Context::Background(), f.Repo);
  if (!repo) return repo.error();
  f.ID = repo->ID;
  return nullptr;
}

Fixture& fixture() {
  return bench::BuiltOnce<Fixture>(&build);
}

base::ProcessSpec gitSpec(const Fixture& f, std::vector<std::string> args) {
  return bench::GitSpec(f.Git, f.Repo, std::move(args));
}

// Writes the commit-graph file or removes it, as the benchmark's argument
// says; the fixture, or none with the benchmark skipped.
Fixture* ready(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return nullptr;
  }
  namespace fs = std::filesystem;
  const fs::path info = fs::path(f.Repo) / ".git" / "objects" / "info";
  std::error_code ec;
  if (state.range(0) == 0) {
    fs::remove(info / "commit-graph", ec);
    fs::remove_all(info / "commit-graphs", ec);
    return &f;
  }
  if (fs::exists(info / "commit-graph", ec)) return &f;
  auto result = base::RunProcess(base::Context::Background(),
                                 gitSpec(f, {"commit-graph", "write", "--reachable"}));
  if (result.Error) {
    state.SkipWithError(("commit-graph: " + result.Error.what()).c_str());
    return nullptr;
  }
  return &f;
}

// A new ref, so the service's kept views no longer match and the next read
// starts cold, as the first of a session does.
bool moveRefs(benchmark::State& state, const Fixture& f) {
  static int epoch = 0;
  auto result = base::RunProcess(
      base::Context::Background(),
      gitSpec(f, {"update-ref", fmt::format("refs/bench/epoch{}", ++epoch), "HEAD"}));
  if (result.Error) state.SkipWithError(result.Error.what().c_str());
  return !result.Error;
}

// Every commit in pages of 50, each with its lanes, from a cold view.
void BM_HistoryPages50(benchmark::State& state) {
  Fixture* f = ready(state);
  if (!f) return;
  auto ctx = base::Context::Background();
  int64_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!moveRefs(state, *f)) return;
    state.ResumeTiming();
    model::HistoryRequest req;
    req.RepoID = f->ID;
    req.Limit = kPage;
    int64_t commits = 0;
    pages = 0;
    for (bool more = true; more; ++pages) {
      req.Skip = commits;
      auto page = f->Service->History(ctx, req);
      if (!page || page->Commits.empty() || page->Commits.front().Graph.empty()) {
        state.SkipWithError(page ? "a page without commits or graph" : page.error().what().c_str());
        return;
      }
      commits += static_cast<int64_t>(page->Commits.size());
      more = page->HasMore;
      benchmark::DoNotOptimize(page->Commits.data());
    }
    if (commits != kCommits) {
      state.SkipWithError(fmt::format("walked {} commits, not {}", commits, kCommits).c_str());
      return;
    }
  }
  state.counters["pages"] = static_cast<double>(pages);
}

// git drawing the whole history with its graph in the same order and
// format, its output read as it streams and not kept.
void BM_GitLogGraph(benchmark::State& state) {
  Fixture* f = ready(state);
  if (!f) return;
  base::ProcessSpec spec =
      gitSpec(*f, {"log", "--graph", "--topo-order", std::string(git::kLogFormat), "--"});
  size_t bytes = 0;
  spec.OnStdout = [&](std::string_view chunk) {
    bytes += chunk.size();
    return true;
  };
  bench::SpawnEachIteration(state, spec);
  benchmark::DoNotOptimize(bytes);
}

// The first page of 50 from a cold view.
void BM_HistoryFirstPage(benchmark::State& state) {
  Fixture* f = ready(state);
  if (!f) return;
  auto ctx = base::Context::Background();
  model::HistoryRequest req;
  req.RepoID = f->ID;
  for (auto _ : state) {
    state.PauseTiming();
    if (!moveRefs(state, *f)) return;
    state.ResumeTiming();
    auto page = f->Service->History(ctx, req);
    if (!page || page->Commits.size() != static_cast<size_t>(kPage)) {
      state.SkipWithError("the first page does not hold 50 commits");
      return;
    }
    benchmark::DoNotOptimize(page->Commits.data());
  }
}

void BM_GitLogGraphFirstPage(benchmark::State& state) {
  Fixture* f = ready(state);
  if (!f) return;
  bench::TimeBareSpawn(state, gitSpec(*f, {"log", "--graph", "-n", std::to_string(kPage)}));
}

// The repository's row of the workspace overview: status, operation, newest
// commit and stash count, within the overview's limit of 3 s.
void BM_WorkspaceRow(benchmark::State& state) {
  Fixture* f = ready(state);
  if (!f) return;
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    model::WorkspaceRepo row = service::workspaceRepo(ctx, f->Git, f->Repo);
    if (!row.Error.empty() || row.LastHash.empty()) {
      state.SkipWithError(("the row reads no commit: " + row.Error).c_str());
      return;
    }
    benchmark::DoNotOptimize(row.LastHash.data());
  }
}

// The newest commit read as the row read it before: a topological log of one.
void BM_GitTopoLogOne(benchmark::State& state) {
  Fixture* f = ready(state);
  if (!f) return;
  bench::TimeBareSpawn(state, gitSpec(*f, {"log", std::string(git::kLogFormat), "--topo-order",
                                           "--max-count=1", "--"}));
}

void Configure(benchmark::internal::Benchmark* b) {
  b->Arg(0)
      ->Arg(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Repetitions(3)
      ->ReportAggregatesOnly(true);
}

// The overview's row without a commit-graph file, where a walk would cost.
void ConfigureRow(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
}

// One walk reads the whole history; a few repetitions do.
void ConfigureWalk(benchmark::internal::Benchmark* b) {
  Configure(b);
  b->Iterations(1);
}

BENCHMARK(BM_HistoryPages50)->Apply(ConfigureWalk);
BENCHMARK(BM_GitLogGraph)->Apply(ConfigureWalk);
BENCHMARK(BM_HistoryFirstPage)->Apply(Configure);
BENCHMARK(BM_GitLogGraphFirstPage)->Apply(Configure);
BENCHMARK(BM_WorkspaceRow)->Arg(0)->Apply(ConfigureRow);
BENCHMARK(BM_GitTopoLogOne)->Arg(0)->Apply(ConfigureRow);

}  // namespace

BENCHMARK_MAIN();
