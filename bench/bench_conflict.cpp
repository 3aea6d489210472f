// The conflict block parser and the rewrite of a file's blocks by choice.
//
// One conflicted file, built once untimed: 4 MiB (4,194,304 bytes) with
// 1,000 blocks in diff3 style, each with ours, base and theirs parts of 3
// lines, and lines of source-like text between the blocks to fill the size.
// Lines are 40 to 80 bytes.
//
// BM_ParseConflictBlocks: parse the whole file into its blocks with their ids.
// BM_ApplyConflictChoicesAll: take "theirs" for every block, which parses the
// file and rebuilds it.
// Both report bytes per second over the file's size.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "git/conflict.h"
#include "lcg.h"

namespace {

namespace git = larkspire::git;

constexpr size_t kFileSize = 4 << 20;
constexpr int kBlocks = 1000;

std::string sourceLine(larkspire::bench::Lcg& rng) {
  static constexpr char kWords[][10] = {"auto",   "const", "value", "return", "entry",
                                        "result", "size",  "index", "count",  "name"};
  std::string line = "    ";
  const size_t want = 40 + rng.Next() % 41;
  while (line.size() < want) {
    line += kWords[rng.Next() % 10];
    line += ' ';
  }
  line.resize(want);
  return line;
}

const std::string& conflictedFile() {
  static const std::string file = [] {
    larkspire::bench::Lcg rng(36);
    // Each block is about 13 lines of 60 bytes; the rest is filler spread
    // evenly between blocks.
    std::string out;
    out.reserve(kFileSize + 4096);
    const size_t perGap = kFileSize / kBlocks;
    for (int b = 0; b < kBlocks; ++b) {
      const size_t gapEnd = out.size() + perGap - 900;
      while (out.size() < gapEnd) out += sourceLine(rng) + "\n";
      out += "<<<<<<< HEAD\n";
      for (int i = 0; i < 3; ++i) out += sourceLine(rng) + " // ours\n";
      out += "||||||| base\n";
      for (int i = 0; i < 3; ++i) out += sourceLine(rng) + " // base\n";
      out += "=======\n";
      for (int i = 0; i < 3; ++i) out += sourceLine(rng) + " // theirs\n";
      out += ">>>>>>> topic\n";
    }
    while (out.size() < kFileSize) out += sourceLine(rng) + "\n";
    out.resize(kFileSize - 1);
    out += '\n';
    return out;
  }();
  return file;
}

void BM_ParseConflictBlocks(benchmark::State& state) {
  const std::string& file = conflictedFile();
  size_t blocks = 0;
  for (auto _ : state) {
    auto parsed = git::ParseConflictBlocks(file);
    if (!parsed) {
      state.SkipWithError(parsed.error().what().c_str());
      return;
    }
    blocks = parsed->size();
    benchmark::DoNotOptimize(parsed);
  }
  if (blocks != kBlocks) state.SkipWithError("unexpected block count");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ParseConflictBlocks)->Unit(benchmark::kMillisecond);

void BM_ApplyConflictChoicesAll(benchmark::State& state) {
  const std::string& file = conflictedFile();
  std::map<std::string, std::string> choices;
  const auto blocks = git::ParseConflictBlocks(file);
  if (!blocks) {
    state.SkipWithError(blocks.error().what().c_str());
    return;
  }
  for (const auto& b : *blocks) choices[b.ID] = "theirs";
  for (auto _ : state) {
    auto out = git::ApplyConflictChoices(file, choices);
    if (!out) {
      state.SkipWithError(out.error().what().c_str());
      return;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ApplyConflictChoicesAll)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
