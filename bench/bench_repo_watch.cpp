// From a burst of 1,000 file writes in the work tree of the active repository
// to the change callback of the Git service: the platform watcher's batching,
// the filters and the 300 ms pause the watcher waits for after the last
// relevant event. The time is counted from the last write.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/file.h"
#include "bench_env.h"
#include "model/repo_change.h"
#include "scratch_dir.h"
#include "service/git.h"
#include "synth_repo.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace model = larkspire::model;
namespace service = larkspire::service;

using Clock = std::chrono::steady_clock;

constexpr int kFiles = 1'000;

struct Fixture {
  std::optional<bench::ScratchDir> Scratch;
  std::string Repo;
  std::shared_ptr<service::Git> Service;
  std::mutex Mu;
  std::condition_variable Called;
  int Calls = 0;
  Clock::time_point LastCall;
  std::string Error;
};

base::Err build(Fixture& f) {
  auto ctx = base::Context::Background();
  bench::IsolateGitConfig();
  f.Scratch.emplace(TRY(bench::ScratchDir::Create()));
  bench::KeepSnapshotsIn(f.Scratch->Path());
  f.Repo = f.Scratch->Path() + "/repo";
  bench::SynthOptions opts;
  opts.Dir = f.Repo;
  opts.Git = TRY(bench::FindOnPath("git"));
  opts.MergeEvery = 0;
  opts.Commits = 1;
  opts.Files = kFiles;
  opts.Changed = 0;
  opts.Seed = 7;
  TRY(bench::GenerateRepo(ctx, opts));

  f.Service = service::Git::NewGit(nullptr, nullptr, {});
  f.Service->SetOnRepoChange([&f](const std::string&, const model::WatchedRepoChange&) {
    std::lock_guard lock(f.Mu);
    ++f.Calls;
    f.LastCall = Clock::now();
    f.Called.notify_all();
  });
  f.Service->Activate(f.Repo);
  TRY(f.Service->Open(ctx, f.Repo));
  return nullptr;
}

Fixture& fixture() {
  return bench::BuiltOnce(build);
}

// One round: 1,000 files rewritten as fast as possible, then the wait for
// the callback. Manual time: from the last write to the first callback after
// it. The counter calls_per_burst counts every call a burst caused (one
// when the burst takes less than the platform's 500 ms batch limit).
void BM_BurstToCallback(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  int round = 0;
  int calls = 0;
  for (auto _ : state) {
    ++round;
    int before;
    {
      std::lock_guard lock(f.Mu);
      before = f.Calls;
    }
    for (int i = 0; i < kFiles; ++i) {
      // The generator's tracked files (every one of them).
      const std::string path =
          fmt::format("{}/src/d{:03}/s{}/file{:05}.txt", f.Repo, i / 64, (i / 8) % 8, i);
      if (auto err = base::WriteFileAtomic(path, fmt::format("round {}\n", round), 0644)) {
        state.SkipWithError(err.what().c_str());
        return;
      }
    }
    const Clock::time_point lastWrite = Clock::now();
    std::unique_lock lock(f.Mu);
    // A long burst may already have been told about part-way (the platform
    // delivers a batch at least every 500 ms): wait for the call after it.
    if (!f.Called.wait_for(lock, std::chrono::seconds(10),
                           [&] { return f.Calls > before && f.LastCall >= lastWrite; })) {
      state.SkipWithError("no change callback within 10 s");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(f.LastCall - lastWrite).count());
    // Let any late call of this burst come before the next one starts.
    f.Called.wait_for(lock, std::chrono::milliseconds(800), [] { return false; });
    calls += f.Calls - before;
  }
  state.counters["calls_per_burst"] =
      benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_BurstToCallback)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
