// Highlighting a 10,000-line C++ file: one LineTokens call over the whole
// text, built in memory once (comments, block comments, strings, numbers,
// classes and functions in the shape of ordinary source).

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "highlight/highlight.h"

namespace {

namespace highlight = larkspire::highlight;

constexpr int kLines = 10000;

// Blocks of about 20 lines, numbered so that no two are the same text.
std::vector<std::string> cppFile() {
  std::vector<std::string> lines;
  for (int n = 0; static_cast<int>(lines.size()) < kLines; ++n) {
    const std::vector<std::string> block = {
        "/*",
        fmt::format(" * Component {} keeps its state between calls.", n),
        " */",
        fmt::format("class Component{} : public Base {{", n),
        " public:",
        fmt::format("  explicit Component{}(std::string name) : name_(std::move(name)) {{}}", n),
        "",
        "  int Run(const Context& ctx, std::vector<std::string>& out) {",
        "    if (ctx.Done()) return -1;  // cancelled before the start",
        fmt::format("    for (size_t i = 0; i < {}; ++i) {{", 16 + n % 64),
        fmt::format("      out.push_back(fmt::format(\"{{}}: item {{}}\\n\", name_, i + 0x{:x}));",
                    n),
        "    }",
        fmt::format("    return static_cast<int>(out.size()) * {}.5e-3;", n % 10),
        "  }",
        "",
        " private:",
        "\tstd::string name_;",
        "};",
        "",
    };
    lines.insert(lines.end(), block.begin(), block.end());
  }
  lines.resize(kLines);
  return lines;
}

void BM_HighlightCppFile(benchmark::State& state) {
  const std::vector<std::string> lines = cppFile();
  // The first call parses the language definition; it is kept after.
  highlight::Highlighted first = highlight::LineTokens(nullptr, "component.cpp", lines);
  size_t spans = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].empty() && first.Lines[i].empty()) {
      state.SkipWithError(fmt::format("line {} was left plain", i + 1).c_str());
      return;
    }
    spans += first.Lines[i].size();
  }
  for (auto _ : state) {
    highlight::Highlighted h = highlight::LineTokens(nullptr, "component.cpp", lines);
    if (h.Lines.size() != lines.size()) {
      state.SkipWithError("no spans");
      return;
    }
    benchmark::DoNotOptimize(h);
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(kLines),
                                                     benchmark::Counter::kIsIterationInvariantRate);
  state.counters["spans_per_line"] = static_cast<double>(spans) / kLines;
}
BENCHMARK(BM_HighlightCppFile)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
