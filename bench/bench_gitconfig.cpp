// The Git configuration viewer's filter over 5,000 entries (the service's
// cap), as it runs on every keystroke: an empty filter, a key prefix typed
// one letter at a time, a value and an origin match, and a filter that
// keeps nothing. A frame is 16 ms; each run must stay well below it.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "views/app.h"

namespace {

namespace model = larkspire::model;
namespace views = larkspire::views;

constexpr int kEntries = 5'000;

const std::vector<model::GitConfigEntry>& entries() {
  static const std::vector<model::GitConfigEntry> all = [] {
    std::vector<model::GitConfigEntry> out;
    out.reserve(kEntries);
    const char* origins[] = {"/etc/gitconfig", "/home/me/.gitconfig", ".git/config",
                             "/home/me/.config/git/config"};
    for (int i = 0; i < kEntries; ++i) {
      out.push_back({origins[i % 4], fmt::format("section{}.subsection.key{}", i % 97, i),
                     fmt::format("value number {} with some words of text", i)});
    }
    return out;
  }();
  return all;
}

void BM_ConfigFilter(benchmark::State& state, const char* filter) {
  const auto& all = entries();
  for (auto _ : state) {
    auto kept = views::filterGitConfigEntries(all, filter);
    benchmark::DoNotOptimize(kept.data());
  }
}

BENCHMARK_CAPTURE(BM_ConfigFilter, empty, "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConfigFilter, one_letter, "s")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConfigFilter, key_prefix, "section42.sub")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConfigFilter, value, "NUMBER 4999")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConfigFilter, origin, ".config/git")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConfigFilter, nothing, "no such text anywhere")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
