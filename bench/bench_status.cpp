// The working-tree status: the porcelain parser alone on a large synthetic
// output, and the git layer's whole status read of a large work tree against
// spawning the same git status bare, in one run so both see the same machine
// state.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "bench_env.h"
#include "git/runner.h"
#include "git/status.h"
#include "scratch_dir.h"
#include "spawn_loop.h"
#include "synth_repo.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace git = larkspire::git;

constexpr int kRepoFiles = 50'000;
constexpr int kRepoChanged = 5'000;
constexpr int kParsedEntries = 100'000;

struct Setup {
  std::string Git;
  std::string Repo;
  std::string Porcelain;  // synthetic status output for the parser
};

// Filled by main before any benchmark runs.
Setup setup;

// A porcelain v2 output of n entries in the proportions of a busy work tree:
// mostly ordinary changes, some untracked files, renames and conflicts.
std::string syntheticPorcelain(int n) {
  const std::string oid1(40, 'a');
  const std::string oid2(40, 'b');
  const std::string oid3(40, 'c');
  std::string out;
  out.reserve(static_cast<size_t>(n) * 140);
  auto record = [&](std::string_view text) {
    out.append(text);
    out.push_back('\0');
  };
  record("# branch.oid " + oid1);
  record("# branch.head main");
  record("# branch.upstream origin/main");
  record("# branch.ab +12 -3");
  for (int i = 0; i < n; ++i) {
    std::string path = fmt::format("src/d{:03}/s{}/file {:05}.txt", i % 997, i % 7, i);
    switch (i % 20) {
      case 0:
      case 1:
        record(fmt::format("2 R. N... 100644 100644 100644 {} {} R{} {}", oid1, oid2, 50 + i % 50,
                           path));
        record(path + ".orig");
        break;
      case 2:
        record(fmt::format("u UU N... 100644 100644 100644 100644 {} {} {} {}", oid1, oid2, oid3,
                           path));
        break;
      case 3:
      case 4:
      case 5:
        record("? " + path);
        break;
      default:
        record(fmt::format("1 {} N... 100644 100644 100644 {} {} {}", i % 3 ? ".M" : "M.", oid1,
                           oid2, path));
    }
  }
  return out;
}

void BM_ParseStatus(benchmark::State& state) {
  for (auto _ : state) {
    git::Status st = git::ParseStatus(setup.Porcelain);
    benchmark::DoNotOptimize(st.Files.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(setup.Porcelain.size()));
}

git::Runner repoRunner() {
  git::Runner runner;
  runner.Path = setup.Git;
  runner.Dir = setup.Repo;
  runner.GitDir = setup.Repo + "/.git";
  runner.WorkTree = setup.Repo;
  return runner;
}

void BM_LayerStatus(benchmark::State& state) {
  git::Runner runner = repoRunner();
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    auto st = git::ReadStatus(runner, ctx);
    if (!st) {
      state.SkipWithError(st.error().what().c_str());
      break;
    }
    benchmark::DoNotOptimize(st->Files.data());
  }
}

void BM_RawStatus(benchmark::State& state) {
  base::ProcessSpec spec;
  spec.Path = setup.Git;
  spec.Args = {setup.Git, std::string(git::kNoOptionalLocks)};
  spec.Args.insert(spec.Args.end(), std::begin(git::kStatusArgs), std::end(git::kStatusArgs));
  spec.Env = base::Environ();
  spec.Dir = setup.Repo;
  bench::TimeBareSpawn(state, spec);
}

BENCHMARK(BM_ParseStatus)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Wall time, not CPU time: most of the work happens in the git child.
void ConfigureRead(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_LayerStatus)->Apply(ConfigureRead);
BENCHMARK(BM_RawStatus)->Apply(ConfigureRead);

int fail(std::string_view what, const base::Err& err) {
  fmt::print(stderr, "bench_status: {}: {}\n", what, err.what());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  bench::IsolateGitConfig();

  setup.Porcelain = syntheticPorcelain(kParsedEntries);

  auto git = bench::FindOnPath("git");
  if (!git) return fail("git", git.error());
  auto scratch = bench::ScratchDir::Create();
  if (!scratch) return fail("scratch folder", scratch.error());
  setup.Git = *git;
  setup.Repo = scratch->Path() + "/repo";
  bench::SynthOptions opts{.Dir = setup.Repo,
                           .Git = setup.Git,
                           .Commits = 5,
                           .Files = kRepoFiles,
                           .Changed = kRepoChanged,
                           .Seed = 1,
                           .MergeEvery = 0};
  auto ctx = base::Context::Background();
  if (auto err = bench::GenerateRepo(ctx, opts)) return fail("synthetic repository", err);

  git::Runner runner = repoRunner();
  if (auto err = bench::SettleIndex(ctx, runner)) return fail("index refresh", err);

  // Measure what was meant to be measured.
  auto st = git::ReadStatus(runner, ctx);
  if (!st) return fail("status", st.error());
  if (st->Files.size() != static_cast<size_t>(kRepoChanged)) {
    fmt::print(stderr, "bench_status: expected {} changed files, the status lists {}\n",
               kRepoChanged, st->Files.size());
    return 1;
  }

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
