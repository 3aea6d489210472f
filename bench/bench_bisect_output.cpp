// The automated bisect's output at 100,000 lines: the ring the dialog keeps
// (200 lines, 24,576 bytes) taking every line, and the hand-over from a
// reader thread that pushes the lines as fast as it can to a main thread
// that takes whatever waits in one step per turn. The counter "turns" is
// how many main-thread steps the 100,000 lines needed.

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "views/bisectrun/bisect_output.h"

namespace {

namespace views = larkspire::views;

std::vector<std::string> outputLines(int n) {
  std::vector<std::string> lines;
  lines.reserve(n);
  for (int i = 0; i < n; ++i) {
    lines.push_back("Bisecting: " + std::to_string(n - i) +
                    " revisions left to test after this (roughly 17 steps)");
  }
  return lines;
}

void BM_OutputRing(benchmark::State& state) {
  const auto lines = outputLines(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    views::BisectOutputRing ring;
    for (const std::string& l : lines) ring.append(l);
    benchmark::DoNotOptimize(ring.bytes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OutputRing)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The text the output box shows, made once per batch.
void BM_OutputJoined(benchmark::State& state) {
  views::BisectOutputRing ring;
  for (const std::string& l : outputLines(100'000)) ring.append(l);
  for (auto _ : state) benchmark::DoNotOptimize(ring.joined());
}
BENCHMARK(BM_OutputJoined)->Unit(benchmark::kMicrosecond);

void BM_ReaderToMainThread(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto lines = outputLines(n);
  int64_t turns = 0;
  for (auto _ : state) {
    views::BisectLineInbox inbox;
    inbox.seq = 1;
    std::atomic<int> posts{0};
    std::atomic<bool> done{false};
    std::thread reader([&] {
      for (const std::string& l : lines) {
        if (views::pushBisectLine(inbox, 1, l)) posts.fetch_add(1, std::memory_order_release);
      }
      done.store(true, std::memory_order_release);
    });
    // The main thread: one take per posted step.
    views::BisectOutputRing shown;
    int taken = 0;
    for (;;) {
      const bool finished = done.load(std::memory_order_acquire);
      if (taken < posts.load(std::memory_order_acquire)) {
        ++taken;
        uint64_t seq = 0;
        for (std::string& l : views::takeBisectLines(inbox, seq).lines) shown.append(std::move(l));
      } else if (finished) {
        break;
      }
    }
    reader.join();
    turns += taken;
    benchmark::DoNotOptimize(shown.bytes);
  }
  state.counters["turns"] =
      benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ReaderToMainThread)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
