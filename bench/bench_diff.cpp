// The unified diff parser on a large synthetic patch: 50 MB of per-file
// diffs in the shape git writes them (file headers, hunks with function
// context, context, removed and added source lines), built in memory once.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

#include "git/diff.h"
#include "lcg.h"

namespace {

namespace git = larkspire::git;

constexpr size_t kTotalBytes = 50u * 1000 * 1000;

// What the generator wrote, to check the parse against.
struct Corpus {
  std::vector<std::string> Files;  // one file's diff each
  size_t Bytes = 0;
  int64_t Added = 0;
  int64_t Removed = 0;
};

// A line of source code of 10 to 100 characters, indented.
std::string sourceLine(larkspire::bench::Lcg& rng) {
  static constexpr std::string_view kWords[] = {
      "auto",   "const",  "return", "value",  "result",  "if",  "for",   "std::string",
      "size_t", "index",  "buffer", "parse(", "));",     "{",   "}",     "= 0;",
      "->",     "config", "error",  "TRY(",   "nullptr", "++i", "count", "// note"};
  std::string line(rng.Below(4) * 2, ' ');
  size_t target = 10 + rng.Below(91);
  while (line.size() < target) {
    line += kWords[rng.Below(std::size(kWords))];
    line.push_back(' ');
  }
  return line;
}

// One file's diff with 1 to 12 hunks of 3 context lines around 1 to 8
// removed and 1 to 10 added lines.
std::string fileDiff(larkspire::bench::Lcg& rng, int n, Corpus& corpus) {
  std::string path = fmt::format("src/module{:03}/component_{}.cpp", n % 257, n);
  std::string out = fmt::format(
      "diff --git a/{0} b/{0}\nindex {1:07x}..{2:07x} 100644\n"
      "--- a/{0}\n+++ b/{0}\n",
      path, rng.Next() & 0xfffffff, rng.Next() & 0xfffffff);
  int64_t oldLine = 1 + rng.Below(40);
  int64_t shift = 0;
  int hunks = 1 + static_cast<int>(rng.Below(12));
  for (int h = 0; h < hunks; ++h) {
    int removed = 1 + static_cast<int>(rng.Below(8));
    int added = 1 + static_cast<int>(rng.Below(10));
    int64_t oldCount = 6 + removed;
    int64_t newCount = 6 + added;
    out += fmt::format("@@ -{},{} +{},{} @@ int function_{}(const Context& ctx)\n", oldLine,
                       oldCount, oldLine + shift, newCount, h);
    auto lines = [&](char marker, int count) {
      for (int i = 0; i < count; ++i) {
        out.push_back(marker);
        out += sourceLine(rng);
        out.push_back('\n');
      }
    };
    lines(' ', 3);
    lines('-', removed);
    lines('+', added);
    lines(' ', 3);
    corpus.Added += added;
    corpus.Removed += removed;
    shift += added - removed;
    oldLine += oldCount + 5 + rng.Below(60);
  }
  return out;
}

const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus built;
    larkspire::bench::Lcg rng(42);
    for (int n = 0; built.Bytes < kTotalBytes; ++n) {
      std::string file = fileDiff(rng, n, built);
      built.Bytes += file.size();
      built.Files.push_back(std::move(file));
    }
    return built;
  }();
  return c;
}

// The parse must see every line the generator wrote; a parser that skipped
// its work would otherwise look fast. Checked once, untimed.
bool parsesWholeCorpus() {
  const Corpus& c = corpus();
  int64_t added = 0;
  int64_t removed = 0;
  for (const std::string& file : c.Files) {
    auto [a, r] = git::ParseDiff(file).ChangedLineCount();
    added += a;
    removed += r;
  }
  return added == c.Added && removed == c.Removed;
}

void BM_ParseDiff(benchmark::State& state) {
  const Corpus& c = corpus();
  static const bool whole = parsesWholeCorpus();
  if (!whole) {
    state.SkipWithError("the parse missed lines of the corpus");
    return;
  }
  for (auto _ : state) {
    for (const std::string& file : c.Files) {
      git::Diff d = git::ParseDiff(file);
      benchmark::DoNotOptimize(d);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.Bytes));
  state.counters["files"] = static_cast<double>(c.Files.size());
}
BENCHMARK(BM_ParseDiff)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
