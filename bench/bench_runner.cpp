// The cost git::Runner adds to a git command: the same `git rev-parse HEAD`
// through the runner and spawned bare, in one run so both see the same
// machine state.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "bench_env.h"
#include "git/runner.h"
#include "scratch_dir.h"
#include "spawn_loop.h"
#include "synth_repo.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace git = larkspire::git;

struct Setup {
  std::string Git;
  std::string Repo;
};

// Filled by main before any benchmark runs.
Setup setup;

void BM_RunnerRevParse(benchmark::State& state) {
  git::Runner runner;
  runner.Path = setup.Git;
  runner.Dir = setup.Repo;
  const std::vector<std::string> args = {"rev-parse", "HEAD"};
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    auto result = runner.Run(ctx, args);
    if (result.Err) {
      state.SkipWithError(result.Err.what().c_str());
      break;
    }
    benchmark::DoNotOptimize(result.Stdout.data());
  }
}

void BM_BareSpawnRevParse(benchmark::State& state) {
  base::ProcessSpec spec;
  spec.Path = setup.Git;
  spec.Args = {setup.Git, "rev-parse", "HEAD"};
  spec.Env = base::Environ();
  spec.Dir = setup.Repo;
  bench::TimeBareSpawn(state, spec);
}

// Wall time, not CPU time: the work happens in the child, so our own CPU time
// would hardly move and the iteration count would explode.
void Configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_RunnerRevParse)->Apply(Configure);
BENCHMARK(BM_BareSpawnRevParse)->Apply(Configure);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  bench::IsolateGitConfig();

  auto git = bench::FindOnPath("git");
  if (!git) {
    fmt::print(stderr, "bench_runner: {}\n", git.error().what());
    return 1;
  }
  auto scratch = bench::ScratchDir::Create();
  if (!scratch) {
    fmt::print(stderr, "bench_runner: {}\n", scratch.error().what());
    return 1;
  }
  setup = {*git, scratch->Path() + "/repo"};
  bench::SynthOptions opts{.Dir = setup.Repo,
                           .Git = setup.Git,
                           .Commits = 50,
                           .Files = 40,
                           .Changed = 3,
                           .Seed = 1,
                           .MergeEvery = 10};
  if (auto err = bench::GenerateRepo(base::Context::Background(), opts)) {
    fmt::print(stderr, "bench_runner: synthetic repository: {}\n", err.what());
    return 1;
  }

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
