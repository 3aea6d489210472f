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
#include "scratch_dir.h"
#include "service/git.h"
#include "spawn_loop.h"
#include "synth_cache.h"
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
struct Setup {
  std::optional<bench::ScratchDir> Scratch;  // the snapshot folder; removed at exit
  std::string Git;
  std::string Repo;
  std::shared_ptr<service::Git> Service;
  std::string ID;
  std::string Error;  // why there is nothing to measure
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
    bench::KeepSnapshotsIn(scratch->Path());
    made.Scratch.emplace(std::move(*scratch));
    made.Git = *gitPath;
    made.Repo = fmt::format("{}/doctor-{}-files{}-merge{}-seed{}", bench::CacheDir(), kCommits,
                            kFiles, kMergeEvery, kSeed);
    bench::SynthOptions opts{.Dir = made.Repo,
                             .Git = made.Git,
                             .Commits = kCommits,
                             .Files = kFiles,
                             .Changed = 0,
                             .Seed = kSeed,
                             .MergeEvery = kMergeEvery};
    if (auto err = bench::CachedRepo(opts, "bench_doctor")) {
      made.Error = "synthetic repository: " + err.what();
      return made;
    }
    made.Service = service::Git::NewGit(nullptr, nullptr, {});
    auto repo = made.Service->Open(base::Context::Background(), made.Repo);
    if (!repo) {
      made.Error = "open: " + repo.error().what();
      return made;
    }
    made.ID = repo->ID;
    return made;
  }();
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
