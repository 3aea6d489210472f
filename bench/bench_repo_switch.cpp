// Switching the window between two repository tabs: the Git service's
// Activate, the call the window makes on its main thread for every switch,
// between two synthetic repositories of 10,000 folders each. Manual time: the
// call alone. Untimed after each call, the program waits until the watcher
// follows the active repository, so every switch starts from a settled
// service; that wait is reported as a counter.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/context.h"
#include "bench_env.h"
#include "scratch_dir.h"
#include "service/core/registry.h"
#include "service/git.h"
#include "synth_cache.h"
#include "synth_repo.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace service = larkspire::service;

using Clock = std::chrono::steady_clock;

// The generator puts 8 files in each "src/dNNN/sN" folder and 64 in each
// "src/dNNN": 8,888 + 1,111 folders, and "src" itself.
constexpr int kFiles = 71'104;

struct Fixture {
  std::optional<bench::ScratchDir> Scratch;
  service::GitParts Parts;
  std::shared_ptr<service::Git> Service;
  std::string IDs[2];
  std::string Error;  // why there is nothing to measure
};

base::Err build(Fixture& f) {
  auto ctx = base::Context::Background();
  bench::IsolateGitConfig();
  f.Scratch.emplace(TRY(bench::ScratchDir::Create()));
  bench::KeepSnapshotsIn(f.Scratch->Path());
  const std::string git = TRY(bench::FindOnPath("git"));
  f.Parts = service::DefaultGitParts(nullptr, nullptr, {});
  f.Service = service::Git::NewGit(nullptr, nullptr, {}, f.Parts);
  for (int i = 0; i < 2; ++i) {
    bench::SynthOptions opts;
    opts.Dir = fmt::format("{}/switch-{}-files{}", bench::CacheDir(), i, kFiles);
    opts.Git = git;
    opts.Commits = 1;
    opts.Files = kFiles;
    opts.MergeEvery = 0;
    opts.Seed = static_cast<uint64_t>(11 + i);
    TRY(bench::CachedRepo(opts, "bench_repo_switch"));
    f.IDs[i] = TRY(f.Service->Open(ctx, opts.Dir)).ID;
  }
  return nullptr;
}

Fixture& fixture() {
  return bench::BuiltOnce(build);
}

// Waits until the watch thread has carried out the switch; whether the
// watcher then runs for id.
bool awaitWatch(Fixture& f, const std::string& id) {
  auto watch = f.Parts.Repos->settledWatch();
  return watch && watch->repoID() == id;
}

void BM_RepoSwitch(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  int next = 0;
  f.Service->Activate(f.IDs[next]);
  if (!awaitWatch(f, f.IDs[next])) {
    state.SkipWithError("the watcher did not follow the repository");
    return;
  }
  std::chrono::duration<double, std::milli> settled{};
  for (auto _ : state) {
    next = 1 - next;
    const auto start = Clock::now();
    f.Service->Activate(f.IDs[next]);
    const auto returned = Clock::now();
    if (!awaitWatch(f, f.IDs[next])) {
      state.SkipWithError("the watcher did not follow the switch");
      break;
    }
    settled += Clock::now() - returned;
    state.SetIterationTime(std::chrono::duration<double>(returned - start).count());
  }
  state.counters["watch_ready_ms"] =
      benchmark::Counter(settled.count(), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_RepoSwitch)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
