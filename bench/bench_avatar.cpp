// Repository avatars for a large workspace: 10,000 repository names turned
// into their Spec and 14 x 14 image, the work a screen does to draw the tile
// of every repository. The names are built once, untimed: folder-like names
// from a word list ("acme-billing-api", "Tiger_Tools-17", "数据-平台"), a few
// with capitals and surrounding blanks, about one in eight holding a beast's
// hint word.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "avatar/avatar.h"
#include "lcg.h"

namespace {

namespace avatar = larkspire::avatar;

constexpr int kNames = 10'000;

const std::vector<std::string>& names() {
  static const std::vector<std::string> built = [] {
    static constexpr std::string_view kWords[] = {
        "acme",      "billing", "api",    "web",   "core",    "tools", "infra",    "docs",
        "cli",       "service", "mobile", "ios",   "android", "data",  "pipeline", "auth",
        "Larkspire", "Search",  "Tiger",  "rat",   "dragon",  "crab",  "monkey",   "ui",
        "数据",      "平台",    "Café",   "ÉCOLE", "kit",     "lib",   "sdk",      "server"};
    static constexpr std::string_view kSeps[] = {"-", "_", ".", " ", ""};
    larkspire::bench::Lcg rng(7);
    std::vector<std::string> out;
    out.reserve(kNames);
    for (int i = 0; i < kNames; ++i) {
      std::string name;
      const int parts = 1 + static_cast<int>(rng.Below(3));
      for (int p = 0; p < parts; ++p) {
        if (p > 0) name += kSeps[rng.Below(std::size(kSeps))];
        name += kWords[rng.Below(std::size(kWords))];
      }
      if (rng.Below(4) == 0) name += fmt::format("-{}", rng.Below(100));
      if (rng.Below(10) == 0) name = "  " + name + "\t";
      out.push_back(std::move(name));
    }
    return out;
  }();
  return built;
}

// FromName and Render of every name: what drawing 10,000 tiles costs.
void BM_AvatarFromNameRender(benchmark::State& state) {
  const std::vector<std::string>& all = names();
  // The reference example, checked once untimed.
  if (avatar::FromName("abc").Seed != 0x0dd490490804b508ULL) {
    state.SkipWithError("FromName(\"abc\") does not give the reference seed");
    return;
  }
  for (auto _ : state) {
    for (const std::string& name : all) {
      avatar::Image img = avatar::Render(avatar::FromName(name));
      benchmark::DoNotOptimize(img);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNames);
}
BENCHMARK(BM_AvatarFromNameRender)->Unit(benchmark::kMillisecond);

// FromName alone: normalising, hashing, the hint search and the draws.
void BM_AvatarFromName(benchmark::State& state) {
  const std::vector<std::string>& all = names();
  for (auto _ : state) {
    for (const std::string& name : all) {
      avatar::Spec spec = avatar::FromName(name);
      benchmark::DoNotOptimize(spec);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNames);
}
BENCHMARK(BM_AvatarFromName)->Unit(benchmark::kMillisecond);

// Render alone, from Specs derived once untimed.
void BM_AvatarRender(benchmark::State& state) {
  std::vector<avatar::Spec> specs;
  specs.reserve(kNames);
  for (const std::string& name : names()) specs.push_back(avatar::FromName(name));
  for (auto _ : state) {
    for (const avatar::Spec& spec : specs) {
      avatar::Image img = avatar::Render(spec);
      benchmark::DoNotOptimize(img);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNames);
}
BENCHMARK(BM_AvatarRender)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
