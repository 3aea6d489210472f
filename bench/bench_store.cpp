// Key-value writes through the store: 10,000 upserts into app_kv per
// iteration, each one statement with bound parameters on the store's single
// connection (WAL, synchronous NORMAL), reported as writes per second.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/time.h"
#include "scratch_dir.h"
#include "store/db.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace store = larkspire::store;

constexpr int kWritesPerIteration = 10'000;

// The store's key-value upsert: an existing key is overwritten.
constexpr std::string_view kSetKV =
    "INSERT INTO app_kv(key, value, updated_at) VALUES(?, ?, ?) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at";

// Filled by main before any benchmark runs.
std::shared_ptr<store::DB> db;

void BM_KVWrites(benchmark::State& state) {
  auto ctx = base::Context::Background();
  std::vector<std::string> keys;
  keys.reserve(kWritesPerIteration);
  for (int i = 0; i < kWritesPerIteration; ++i) keys.push_back(fmt::format("bench.key.{}", i));
  const std::string value = R"({"path":"/Users/someone/src/project","pinned":false,"at":0})";

  for (auto _ : state) {
    for (const auto& key : keys) {
      const store::Value args[] = {key, value, base::Time::Now().UnixMilli()};
      if (auto r = db->Execute(ctx, kSetKV, args); !r) {
        state.SkipWithError(r.error().what().c_str());
        return;
      }
    }
  }
  const double writes = static_cast<double>(state.iterations()) * kWritesPerIteration;
  state.counters["writes/s"] = benchmark::Counter(writes, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_KVWrites)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  auto scratch = bench::ScratchDir::Create();
  if (!scratch) {
    fmt::print(stderr, "bench_store: {}\n", scratch.error().what());
    return 1;
  }
  auto opened = store::DB::Open(base::Context::Background(), scratch->Path() + "/app.db");
  if (!opened) {
    fmt::print(stderr, "bench_store: {}\n", opened.error().what());
    return 1;
  }
  db = *opened;

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  db.reset();  // closed before the scratch folder is removed
  return 0;
}
