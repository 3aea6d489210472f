// The repository doctor's whole scan (eight checks, one after the other) of
// a 200,000-commit repository through the Git service, against the one Git
// command that bounds it: the integrity check it runs first, spawned bare.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "bench_env.h"
#include "model/doctor.h"
#include "service/git.h"
#include "service_repo.h"
#include "spawn_loop.h"
#include "synth_repo.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace model = larkspire::model;
namespace service = larkspire::service;

constexpr int kCommits = 200'000;
constexpr int kFiles = 100;
constexpr int kMergeEvery = 10;
constexpr uint64_t kSeed = 1;

// The cached repository and a service that has it open.
using Setup = bench::ServiceRepo;

const Setup& setup() {
  static const Setup s = bench::OpenCachedRepo(
      {.Dir = fmt::format("{}/doctor-{}-files{}-merge{}-seed{}", bench::CacheDir(), kCommits,
                          kFiles, kMergeEvery, kSeed),
       .Git = {},  // git on $PATH
       .Commits = kCommits,
       .Files = kFiles,
       .Changed = 0,
       .Seed = kSeed,
       .MergeEvery = kMergeEvery},
      "bench_doctor");
  return s;
}

// Counters: objects listed by the large-object check, whether that listing
// hit its cap, findings, and checks that failed.
void BM_DoctorScan(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.Error.empty()) {
    state.SkipWithError(s.Error.c_str());
    return;
  }
  auto ctx = base::Context::Background();
  model::DoctorReport report;
  for (auto _ : state) {
    auto r = s.Service->RepoDoctor(ctx, s.ID);
    if (!r) {
      state.SkipWithError(r.error().what().c_str());
      return;
    }
    report = std::move(*r);
    benchmark::DoNotOptimize(report.Findings.data());
  }
  int failed = 0;
  for (const auto& c : report.Checks) failed += c.Failed ? 1 : 0;
  state.counters["scanned"] = static_cast<double>(report.Scanned);
  state.counters["limited"] = report.Limited ? 1 : 0;
  state.counters["findings"] = static_cast<double>(report.Findings.size());
  state.counters["failed_checks"] = failed;
}

// `git fsck --no-progress --no-dangling` alone, spawned bare.
void BM_RawFsck(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.Error.empty()) {
    state.SkipWithError(s.Error.c_str());
    return;
  }
  base::ProcessSpec spec;
  spec.Path = s.Git;
  spec.Args = {s.Git, "fsck", "--no-progress", "--no-dangling"};
  spec.Env = base::Environ();
  spec.Dir = s.Repo;
  bench::TimeBareSpawn(state, spec);
}

// Wall time: the work happens in the git children. One scan reads the whole
// object database, so a few repetitions do.
void Configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_DoctorScan)->Apply(Configure);
BENCHMARK(BM_RawFsck)->Apply(Configure);

}  // namespace

BENCHMARK_MAIN();
