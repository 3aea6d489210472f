// The commit log: the git layer's read of a long history (streamed and
// parsed into git::LogEntry records) against spawning the same git log bare,
// in one run so both see the same machine state.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "base/context.h"
#include "base/file.h"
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

// The command of a whole-history page as the layer builds it: its format,
// its order (which makes git walk the history before it writes a record)
// and the page's counts.
std::vector<std::string> logArgs() {
  auto args = git::LogWalkArgs("", "", {});
  if (!args) return {};
  args->insert(args->end() - 1, {"--skip=0", fmt::format("--max-count={}", kCommits)});
  return std::move(*args);
}

// program spawned bare in the repository with our environment as it is.
base::ProcessSpec bareSpec(const std::string& program, std::vector<std::string> args) {
  base::ProcessSpec spec;
  spec.Path = program;
  spec.Args = {program};
  for (std::string& arg : args) spec.Args.push_back(std::move(arg));
  spec.Env = base::Environ();
  spec.Dir = setup().Repo;
  return spec;
}

// Reads the whole history through the layer once per iteration, checking
// the count.
void timeLayerLog(benchmark::State& state, const git::Runner& runner) {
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
  timeLayerLog(state, runner);
}

void BM_RawLog(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.Error.empty()) {
    state.SkipWithError(s.Error.c_str());
    return;
  }
  bench::TimeBareSpawn(state, bareSpec(s.Git, logArgs()));
}

// The layer's read with git's part taken out: the output of the whole
// history, captured once untimed, is replayed by a stand-in for git that
// copies it to its output, so what is timed is the layer's own work (the
// stream, the lines, the parse into records) against the same copy
// collected bare.
struct Replay {
  std::string Script;  // the stand-in, which ignores its arguments
  std::string Error;
};

const Replay& replay() {
  static const Replay r = [] {
    Replay made;
    const Setup& s = setup();
    if (!s.Error.empty()) {
      made.Error = s.Error;
      return made;
    }
    auto out = base::RunProcess(base::Context::Background(), bareSpec(s.Git, logArgs()));
    if (out.Error) {
      made.Error = "git log: " + out.Error.what();
      return made;
    }
    const std::string captured = s.Scratch->Path() + "/log.out";
    made.Script = s.Scratch->Path() + "/replay-git";
    if (auto err = base::WriteFileAtomic(captured, out.Stdout)) {
      made.Error = "captured log: " + err.what();
    } else if (auto err = base::WriteFileAtomic(
                   made.Script, fmt::format("#!/bin/sh\nexec cat '{}'\n", captured), 0700)) {
      made.Error = "replay script: " + err.what();
    }
    return made;
  }();
  return r;
}

void BM_LayerLogReplayed(benchmark::State& state) {
  const Replay& r = replay();
  if (!r.Error.empty()) {
    state.SkipWithError(r.Error.c_str());
    return;
  }
  git::Runner runner;
  runner.Path = r.Script;
  runner.Dir = setup().Repo;
  timeLayerLog(state, runner);
}

void BM_RawLogReplayed(benchmark::State& state) {
  const Replay& r = replay();
  if (!r.Error.empty()) {
    state.SkipWithError(r.Error.c_str());
    return;
  }
  bench::TimeBareSpawn(state, bareSpec(r.Script, {}));
}

// Wall time, not CPU time: most of the work happens in the git child.
void ConfigureRead(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_LayerLog)->Apply(ConfigureRead);
BENCHMARK(BM_RawLog)->Apply(ConfigureRead);
BENCHMARK(BM_LayerLogReplayed)->Apply(ConfigureRead);
BENCHMARK(BM_RawLogReplayed)->Apply(ConfigureRead);

}  // namespace

BENCHMARK_MAIN();
