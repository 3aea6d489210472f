// The cost of the text accessors as the screens call them while they draw:
// a text without arguments, served from the results cache after its first
// use, and a text with two arguments (a plural count and a text), formatted
// at every call. Items per second are accessor calls per second, all threads
// together.

#include <benchmark/benchmark.h>

#include <string>

#include "locales/application.h"
#include "locales/catalog_gen.h"

namespace {

namespace locales = larkspire::locales;

std::string english() {
  return "en";
}

// Thread 0 prepares before the loop; the loop's start waits for all threads.
void prepare(const benchmark::State& state) {
  if (state.thread_index() != 0) return;
  locales::Init();
  locales::SetLocaleProvider(english);
}

void BM_AccessorCached(benchmark::State& state) {
  prepare(state);
  for (auto _ : state) benchmark::DoNotOptimize(locales::SettingsTitle());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AccessorCached)->Threads(1)->Threads(4)->UseRealTime();

void BM_AccessorTwoArguments(benchmark::State& state) {
  prepare(state);
  for (auto _ : state) benchmark::DoNotOptimize(locales::WorkbenchCommitDone(3, "abc1234"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AccessorTwoArguments)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
