#pragma once

#include <benchmark/benchmark.h>

#include "base/context.h"
#include "base/process.h"

namespace larkspire::bench {

// Times spec spawned bare, once per iteration: the baseline the layers'
// own runs are compared with.
inline void TimeBareSpawn(benchmark::State& state, const base::ProcessSpec& spec) {
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    auto result = base::RunProcess(ctx, spec);
    if (result.Error) {
      state.SkipWithError(result.Error.what().c_str());
      break;
    }
    benchmark::DoNotOptimize(result.Stdout.data());
  }
}

// Runs spec once per iteration, its output going where spec's own handlers
// take it (a stream read and not kept, say).
inline void SpawnEachIteration(benchmark::State& state, const base::ProcessSpec& spec) {
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    auto result = base::RunProcess(ctx, spec);
    if (result.Error) {
      state.SkipWithError(result.Error.what().c_str());
      return;
    }
  }
}

}  // namespace larkspire::bench
