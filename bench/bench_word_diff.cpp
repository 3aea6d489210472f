// Word diff of diff hunks, the highlighting the diff screen asks for.
//
// BM_WordDiffHunk: one typical hunk of source code, built once untimed: 3
// context lines, 6 removed lines and the 6 added lines that replace them (a
// renamed identifier, a changed argument, an inserted word, a reworded
// comment, a changed literal, a line rewritten whole), 3 context lines;
// changed lines of 28 to 74 characters.
//
// BM_WordDiffLongestPair: the worst pair still compared word by word, 2,000
// and 2,000 characters of one-character tokens ("a, b c d, e f g, ..."), so
// 2,000 tokens a side and the worst-case table of 2,001 x 2,001
// 16-bit cells; every 37th character of the new side is replaced.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "model/word_diff.h"

namespace {

namespace model = larkspire::model;

struct Hunk {
  std::vector<char> kinds;
  std::vector<std::string> texts;
};

const Hunk& typicalHunk() {
  static const Hunk h = [] {
    Hunk out;
    auto add = [&out](char kind, std::string text) {
      out.kinds.push_back(kind);
      out.texts.push_back(std::move(text));
    };
    add(' ', "  for (const Entry& entry : entries) {");
    add(' ', "    if (!entry.enabled) continue;");
    add(' ', "    const size_t width = entry.name.size();");
    add('-', "    std::string label = formatLabel(entry.name, width);");
    add('-', "    auto result = client.fetch(entry.url, /*timeout_ms=*/5000);");
    add('-', "    if (result.status != 200) return Error(\"fetch failed\");");
    add('-', "    // Retry once when the server is busy.");
    add('-', "    counts[entry.kind] += 1;");
    add('-', "    total = total + entry.size * 2;");
    add('+', "    std::string title = formatLabel(entry.name, width);");
    add('+', "    auto result = client.fetch(entry.url, /*timeout_ms=*/kFetchTimeoutMs);");
    add('+', "    if (result.status != 200) return Error(\"fetch of the entry failed\");");
    add('+', "    // Retry twice when the server answers that it is busy.");
    add('+', "    counts[entry.kind] += entry.weight;");
    add('+', "    logger.Debug(\"entry {} counted\", entry.name);");
    add(' ', "  }");
    add(' ', "  return Summary{counts, total};");
    add(' ', "}");
    return out;
  }();
  return h;
}

// Every removed and added line has runs that rebuild its text, and every
// added line (each differs from its partner) a changed run; context lines
// have none. Checked once, untimed, so that a word diff that skipped its work
// could not look fast.
bool annotatesWholeHunk(const Hunk& h) {
  const auto runs = model::AnnotateHunkWords(h.kinds, h.texts);
  for (size_t i = 0; i < h.texts.size(); ++i) {
    if (h.kinds[i] == ' ') {
      if (!runs[i].empty()) return false;
      continue;
    }
    std::string joined;
    bool changed = false;
    for (const model::WordSpan& r : runs[i]) {
      joined += r.Text;
      changed = changed || r.Changed;
    }
    if (joined != h.texts[i] || (h.kinds[i] == '+' && !changed)) return false;
  }
  return true;
}

void BM_WordDiffHunk(benchmark::State& state) {
  const Hunk& h = typicalHunk();
  if (!annotatesWholeHunk(h)) {
    state.SkipWithError("the word diff missed lines of the hunk");
    return;
  }
  for (auto _ : state) {
    auto runs = model::AnnotateHunkWords(h.kinds, h.texts);
    benchmark::DoNotOptimize(runs);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["lines"] = static_cast<double>(h.texts.size());
}
BENCHMARK(BM_WordDiffHunk)->Unit(benchmark::kMicrosecond);

void BM_WordDiffLongestPair(benchmark::State& state) {
  std::string oldText;
  std::string newText;
  for (int i = 0; oldText.size() < 2000; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    oldText += c;
    oldText += i % 3 == 0 ? ", " : " ";
  }
  oldText.resize(2000);
  newText = oldText;
  for (size_t i = 7; i < newText.size(); i += 37) newText[i] = 'Z';  // scattered changes
  const model::WordDiffResult check = model::DiffWords(oldText, newText);
  if (check.New.size() < 3) {
    state.SkipWithError("the pair was not compared word by word");
    return;
  }
  for (auto _ : state) {
    auto r = model::DiffWords(oldText, newText);
    benchmark::DoNotOptimize(r);
  }
  state.counters["chars"] = static_cast<double>(oldText.size() + newText.size());
}
BENCHMARK(BM_WordDiffLongestPair)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
