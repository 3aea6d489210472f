// The change review's file list over 100,000 changed files: the whole
// ReviewMap through the AI and Git services (status, line counts, risk
// marks, folders) on a synthetic repository, and the map's own part (risk
// marks, test look-ups and folder totals) over the same number of changes
// held in memory.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "bench_env.h"
#include "service/ai/ai.h"
#include "service/ai/review.h"
#include "service/git.h"
#include "service_repo.h"
#include "synthetic_changes.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace model = larkspire::model;
namespace service = larkspire::service;

constexpr int kChanged = 100'000;

// The same repository as the automation server's status benchmark (every
// tracked file modified), generated once for both.
const bench::ServiceRepo& changedRepo() {
  static const bench::ServiceRepo s =
      bench::OpenCachedRepo({.Dir = fmt::format("{}/mcp-status-{}", bench::CacheDir(), kChanged),
                             .Git = "",
                             .Commits = 2,
                             .Files = kChanged,
                             .Changed = kChanged,
                             .Seed = 1,
                             .MergeEvery = 0},
                            "bench_ai_review");
  return s;
}

void BM_ReviewMap(benchmark::State& state) {
  const auto& repo = changedRepo();
  if (!repo.Error.empty()) {
    state.SkipWithError(repo.Error.c_str());
    return;
  }
  auto ai = service::AI::NewAI(nullptr, repo.Service, nullptr, {}, "bench");
  auto ctx = base::Context::Background();
  size_t files = 0, dirs = 0;
  for (auto _ : state) {
    auto map = ai->ReviewMap(ctx, repo.ID);
    if (!map) {
      state.SkipWithError(map.error().what().c_str());
      return;
    }
    files = map->Changes.size();
    dirs = map->Dirs.size();
    benchmark::DoNotOptimize(map->Changes.data());
  }
  state.counters["files"] = static_cast<double>(files);
  state.counters["dirs"] = static_cast<double>(dirs);
}
BENCHMARK(BM_ReviewMap)->Unit(benchmark::kMillisecond)->UseRealTime();

// A third of the paths are TypeScript and Go sources, so the test look-ups
// run; a tenth of those have their test file changed too.
std::vector<model::Change> sourceChanges() {
  std::vector<model::Change> changes = bench::SyntheticChanges(kChanged);
  for (size_t i = 0; i < changes.size(); ++i) {
    std::string& p = changes[i].Path;
    p.resize(p.size() - 4);  // ".cpp"
    p += i % 3 == 0 ? ".ts" : i % 3 == 1 ? ".go" : ".cpp";
    changes[i].Additions = static_cast<int64_t>(i % 500);
  }
  for (size_t i = 0; i + 1 < changes.size(); i += 30) {
    const std::string& p = changes[i].Path;
    if (p.ends_with(".ts")) changes[i + 1].Path = p.substr(0, p.size() - 3) + ".test.ts";
  }
  return changes;
}

void BM_BuildChangeMap(benchmark::State& state) {
  const std::vector<model::Change> changes = sourceChanges();
  size_t risky = 0;
  for (auto _ : state) {
    model::ChangeMap map = service::buildChangeMap(changes, false);
    risky = 0;
    for (const auto& d : map.Dirs) risky += static_cast<size_t>(d.Risky);
    benchmark::DoNotOptimize(map.Changes.data());
  }
  state.counters["files"] = static_cast<double>(changes.size());
  state.counters["risky"] = static_cast<double>(risky);
}
BENCHMARK(BM_BuildChangeMap)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
