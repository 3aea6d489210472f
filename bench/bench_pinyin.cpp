// Filtering a list of 10,000 labels, Chinese and Latin mixed, with pinyin
// matching as the user types a six-letter query: one pass over the list per
// keystroke.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "pinyin/match.h"

namespace {

namespace pinyin = larkspire::pinyin;

constexpr int kLabels = 10'000;
constexpr std::string_view kQuery = "cangku";  // 仓库, typed one letter at a time

// Labels as a command palette or a file list shows them: two to five words,
// Chinese or English, sometimes a path or a number. salt makes every label
// new to the token cache.
std::vector<std::string> makeLabels(std::string_view salt) {
  static constexpr std::string_view kChinese[] = {
      "打开", "仓库", "提交",   "分支",   "合并", "推送", "拉取", "暂存", "标签", "远程",
      "历史", "设置", "关闭",   "文件",   "差异", "冲突", "解决", "变基", "重置", "撤销",
      "还原", "克隆", "子模块", "工作区", "搜索", "命令", "面板", "快速", "长度", "行为",
      "重新", "单行", "都会",   "着色",   "调试", "传输", "藏匿", "差别", "便捷", "朝向"};
  static constexpr std::string_view kLatin[] = {
      "Open",   "Repository", "Branch", "Commit",  "Push",         "Pull",      "Fetch",
      "Stash",  "Tag",        "Remote", "History", "Settings",     "Diff",      "Merge",
      "Rebase", "Reset",      "Clone",  "Search",  "src/main.cpp", "README.md", "git+ssh"};
  std::mt19937 rng(7);
  std::vector<std::string> labels;
  labels.reserve(kLabels);
  for (int i = 0; i < kLabels; ++i) {
    std::string label;
    const int words = 2 + static_cast<int>(rng() % 4);
    for (int w = 0; w < words; ++w) {
      if (w > 0 && rng() % 3 == 0) label += ' ';
      if (rng() % 2 == 0) {
        label += kChinese[rng() % std::size(kChinese)];
      } else {
        label += kLatin[rng() % std::size(kLatin)];
      }
    }
    if (rng() % 4 == 0) label += fmt::format(" #{}", rng() % 1000);
    label += salt;
    labels.push_back(std::move(label));
  }
  return labels;
}

// One pass per prefix of the query, as each keystroke filters the list anew.
int typeQuery(const std::vector<std::string>& labels) {
  int matched = 0;
  for (std::size_t n = 1; n <= kQuery.size(); ++n) {
    matched = 0;
    for (const std::string& label : labels) matched += pinyin::Match(label, kQuery.substr(0, n));
  }
  return matched;
}

// The token cache already holds every label, as on the second and later
// queries typed into the same list.
void BM_PinyinTypeQuery(benchmark::State& state) {
  const std::vector<std::string> labels = makeLabels("");
  typeQuery(labels);
  int matched = 0;
  for (auto _ : state) {
    matched = typeQuery(labels);
    benchmark::DoNotOptimize(matched);
  }
  state.counters["matched"] = matched;
}
BENCHMARK(BM_PinyinTypeQuery)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// Labels new to the cache: the first keystroke that reaches the token step
// builds their tokens.
// Counter cache_B_per_label: what the token cache holds per label, from the
// heap in use before and after.
void BM_PinyinTypeQueryNewLabels(benchmark::State& state) {
  static int round = 0;
  int matched = 0;
  double cacheBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<std::string> labels = makeLabels(fmt::format(" r{}", round++));
    const std::size_t before = mallinfo2().uordblks;
    state.ResumeTiming();
    matched = typeQuery(labels);
    benchmark::DoNotOptimize(matched);
    state.PauseTiming();
    cacheBytes += static_cast<double>(mallinfo2().uordblks - before);
    state.ResumeTiming();
  }
  state.counters["matched"] = matched;
  state.counters["cache_B_per_label"] =
      cacheBytes / static_cast<double>(state.iterations()) / kLabels;
}
BENCHMARK(BM_PinyinTypeQueryNewLabels)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
