// The automated bisect's output at 100,000 lines: the ring the dialog keeps
// (200 lines, 24,576 bytes) taking every line, and the run's Stream handing
// the lines over from a reader thread that emits them as fast as it can to a
// main thread that runs each posted step as it arrives. The counter "turns"
// is how many main-thread steps the 100,000 lines needed.

#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "views/app.h"
#include "views/bisectrun/bisect_output.h"
#include "views/framework/fake_host.h"
#include "views/framework/stream.h"

namespace {

namespace views = larkspire::views;
namespace model = larkspire::model;
namespace base = larkspire::base;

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

// The work runs on a thread of its own, as FakeHost's Threads do, but the
// steps the Stream posts wait here for the benchmark's main thread, which
// runs them while the work is still emitting (FakeHost's Drain would wait
// for the work first).
class ReaderHost : public views::FakeHost {
 public:
  ReaderHost() : FakeHost(Run::Threads) {}
  void OnMain(std::function<void()> fn) override {
    std::lock_guard lock(mu_);
    steps_.push_back(std::move(fn));
  }
  // Runs the oldest posted step; false when none waits.
  bool RunStep() {
    std::function<void()> step;
    {
      std::lock_guard lock(mu_);
      if (steps_.empty()) return false;
      step = std::move(steps_.front());
      steps_.pop_front();
    }
    step();
    return true;
  }

 private:
  std::mutex mu_;
  std::deque<std::function<void()>> steps_;
};

void BM_ReaderToMainThread(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto lines = outputLines(n);
  ReaderHost host;
  auto app = views::New(&host, "bench", false, true, views::Services{});
  model::Repo repo;
  repo.ID = repo.Root = "/bench/repo";
  app->gitRepo = repo;
  views::Stream<std::string> stream;
  int64_t turns = 0;
  for (auto _ : state) {
    std::atomic<bool> emitted{false};
    views::BisectOutputRing shown;
    stream.start(
        *app, "git.bisect.run", views::TaskKind::Normal, repo.ID,
        [&lines, &emitted](const base::Context&, const views::Stream<std::string>::Emit& emit) {
          for (const std::string& l : lines) emit(l);
          emitted.store(true, std::memory_order_release);
          return base::Err{};
        },
        [&shown](std::string line) { shown.append(std::move(line)); }, {});
    // The main thread: every posted step as it comes, until the work has
    // emitted its last line and no step waits.
    for (;;) {
      const bool finished = emitted.load(std::memory_order_acquire);
      if (host.RunStep()) {
        ++turns;
      } else if (finished) {
        break;
      }
    }
    host.Drain();  // the completion
    benchmark::DoNotOptimize(shown.bytes);
  }
  state.counters["turns"] =
      benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ReaderToMainThread)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
