// The commit log: the git layer's read of a long history (streamed and
// parsed into git::LogEntry records) against spawning the same git log bare,
// in one run so both see the same machine state.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "base/context.h"
#include "base/process.h"
#include "bench_env.h"
#include "git/log.h"
#include "git/runner.h"
#include "scratch_dir.h"
#include "spawn_loop.h"
#include "synth_repo.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace git = larkspire::git;

constexpr int kCommits = 200'000;
constexpr int kFiles = 10;

// The synthetic repository both benchmarks read, generated once by the first
// benchmark that asks, before its timed loop.
struct Setup {
  std::optional<bench::ScratchDir> Scratch;  // removes the repository at exit
  std::string Git;
  std::string Repo;
  std::string Error;  // why there is no repository
};

const Setup& setup() {
  static const Setup s = [] {
    Setup made;
    bench::IsolateGitConfig();

    auto gitPath = bench::FindOnPath("git");
    if (!gitPath) {
      made.Error = "git: " + gitPath.error().what();
      return made;
    }
    auto scratch = bench::ScratchDir::Create();
    if (!scratch) {
      made.Error = "scratch folder: " + scratch.error().what();
      return made;
    }
    made.Git = *gitPath;
    made.Repo = scratch->Path() + "/repo";
    made.Scratch.emplace(std::move(*scratch));
    bench::SynthOptions opts{.Dir = made.Repo,
                             .Git = made.Git,
                             .Commits = kCommits,
                             .Files = kFiles,
                             .Changed = 0,
                             .Seed = 1,
                             .MergeEvery = 10};
    fmt::print(stderr, "bench_log: generating {} commits…\n", kCommits);
    if (auto err = bench::GenerateRepo(base::Context::Background(), opts)) {
      made.Error = "synthetic repository: " + err.what();
    }
    return made;
  }();
  return s;
}

// The arguments of a whole-history page, as the layer builds them.
std::vector<std::string> logArgs() {
  return {"log", std::string(git::kLogFormat), "--skip=0", fmt::format("--max-count={}", kCommits),
          "--"};
}

void BM_LayerLog(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.Error.empty()) {
    state.SkipWithError(s.Error.c_str());
    return;
  }
  git::Runner runner;
  runner.Path = s.Git;
  runner.Dir = s.Repo;
  runner.GitDir = s.Repo + "/.git";
  runner.WorkTree = s.Repo;
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    auto log = git::Log(runner, ctx, "", {.Max = kCommits});
    if (!log) {
      state.SkipWithError(log.error().what().c_str());
      break;
    }
    if (log->size() != static_cast<size_t>(kCommits)) {
      state.SkipWithError(fmt::format("read {} commits, not {}", log->size(), kCommits).c_str());
      break;
    }
    benchmark::DoNotOptimize(log->data());
  }
}

void BM_RawLog(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.Error.empty()) {
    state.SkipWithError(s.Error.c_str());
    return;
  }
  base::ProcessSpec spec;
  spec.Path = s.Git;
  spec.Args = {s.Git};
  for (std::string& arg : logArgs()) spec.Args.push_back(std::move(arg));
  spec.Env = base::Environ();
  spec.Dir = s.Repo;
  bench::TimeBareSpawn(state, spec);
}

// Wall time, not CPU time: most of the work happens in the git child.
void ConfigureRead(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_LayerLog)->Apply(ConfigureRead);
BENCHMARK(BM_RawLog)->Apply(ConfigureRead);

}  // namespace

BENCHMARK_MAIN();
