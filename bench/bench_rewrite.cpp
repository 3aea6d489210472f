// Editing the todo list of a paused interactive rebase of 5,000 steps, the
// text work behind each edit of the rebase screen (the file read and write
// around it are one read and one rename).
//
// The plan: 5,000 "pick <7 hex> Subject n" lines under git's help comments;
// every tenth commit is a "fixup! Subject m" of an earlier one (500 in all),
// so autosquash moves 500 entries.
//
// BM_TodoSetCommand: the command word of the middle entry.
// BM_TodoMove: the middle entry down by one.
// BM_TodoReorder: the first entry to the end, the longest move.
// BM_TodoAutosquash: attaching the 500 fixups to their targets.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "git/rebase_todo.h"

namespace {

namespace git = larkspire::git;

constexpr int kSteps = 5000;

const std::string& plan() {
  static const std::string text = [] {
    std::string out;
    char hash[16];
    for (int i = 0; i < kSteps; ++i) {
      std::snprintf(hash, sizeof hash, "%07x", 0x1000000 + i * 7919);
      out += "pick ";
      out += hash;
      if (i % 10 == 9) {
        out += " fixup! Subject " + std::to_string(i - 5) + "\n";
      } else {
        out += " Subject " + std::to_string(i) + "\n";
      }
    }
    out += "\n# Rebase 1234567..89abcde onto 1234567 (5000 commands)\n#\n# Commands:\n";
    out += "# p, pick <commit> = use commit\n# f, fixup <commit> = like squash\n";
    return out;
  }();
  return text;
}

void BM_TodoSetCommand(benchmark::State& state) {
  for (auto _ : state) {
    auto out = git::rewriteTodoCommand(plan(), kSteps / 2, "edit");
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(plan().size()));
}
BENCHMARK(BM_TodoSetCommand);

void BM_TodoMove(benchmark::State& state) {
  for (auto _ : state) {
    auto out = git::moveTodoAt(plan(), kSteps / 2, 1);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(plan().size()));
}
BENCHMARK(BM_TodoMove);

void BM_TodoReorder(benchmark::State& state) {
  for (auto _ : state) {
    auto out = git::reorderTodoAt(plan(), 0, kSteps);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(plan().size()));
}
BENCHMARK(BM_TodoReorder);

void BM_TodoAutosquash(benchmark::State& state) {
  int64_t moved = 0;
  for (auto _ : state) {
    auto out = git::autosquashTodo(plan());
    moved = out.Moved;
    benchmark::DoNotOptimize(out);
  }
  if (moved != kSteps / 10) state.SkipWithError("autosquash moved the wrong number of entries");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(plan().size()));
}
BENCHMARK(BM_TodoAutosquash);

}  // namespace

BENCHMARK_MAIN();
