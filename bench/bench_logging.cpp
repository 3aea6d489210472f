// The cost of logging: a burst of 10,000 records through the application
// logger into its rotating JSON-lines files, with the console off, as the
// installed program runs.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "logging/logger.h"
#include "scratch_dir.h"

namespace {

namespace bench = larkspire::bench;
namespace logging = larkspire::logging;

// One logger, set up outside the timing, serves the whole run; each timed iteration writes kBurst
// records to it, and the totals become throughput figures once the loop ends.
constexpr int kBurst = 10'000;

void BM_LogBurst(benchmark::State& state) {
  // Declared before the logger, so it is destroyed after it: the log files lie under this
  // directory's path.
  auto scratch = bench::ScratchDir::Create();
  if (!scratch) {
    state.SkipWithError(scratch.error().what().c_str());
    return;
  }
  auto logger = logging::Setup(scratch->Path() + "/logs", logging::Level::Info,
                               logging::kDefaultMaxBytes, logging::kDefaultMaxFiles, false);
  if (!logger) {
    state.SkipWithError(logger.error().what().c_str());
    return;
  }
  const std::string repo = "/home/user/src/larkspire";
  for (auto _ : state) {
    for (int i = 0; i < kBurst; ++i) {
      logger->Info("commit created", "op", "git.commit", "repo", repo, "files", i, "took",
                   std::chrono::microseconds(1500));
    }
  }
  // Iterations times burst size: 3 iterations count as 30,000 records.
  state.SetItemsProcessed(state.iterations() * kBurst);
  state.counters["records"] = benchmark::Counter(static_cast<double>(state.iterations() * kBurst),
                                                 benchmark::Counter::kIsRate);
  // Closing comes after the timed loop, so its cost is not measured, and an error from it does not
  // fail the benchmark.
  [[maybe_unused]] larkspire::base::Err closed = logger->Close();
}
// Wall time also drives the per-second rates, so time spent waiting on file writes counts.
BENCHMARK(BM_LogBurst)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
