// The work-tree diff of one file of 200,000 lines, every line edited, read
// through the Git service as the diff viewer asks for it (cut at the line
// limit, and whole as after "Load all"), beside the same `git diff` spawned
// bare with its output collected through a pipe.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "bench_env.h"
#include "git/runner.h"
#include "model/diff.h"
#include "scratch_dir.h"
#include "service/core/registry.h"
#include "service/core/repo_state.h"
#include "service/git.h"
#include "spawn_loop.h"
#include "synth_repo.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace git = larkspire::git;
namespace model = larkspire::model;
namespace service = larkspire::service;

constexpr int kFileLines = 200'000;
constexpr const char* kPath = "big.txt";

std::string fileText(const char* word) {
  std::string out;
  out.reserve(static_cast<size_t>(kFileLines) * 48);
  for (int i = 1; i <= kFileLines; ++i) {
    out += fmt::format("  total += compute(value{}, {}, \"{} label\");\n", i % 97, i, word);
  }
  return out;
}

struct Fixture {
  std::optional<bench::ScratchDir> Scratch;
  std::string Git, Repo;
  git::Runner Plain;
  std::shared_ptr<service::Git> Service;
  std::string ID;
  std::vector<std::string> DiffArgs;  // the service's `git diff`, as its command log has it
  size_t Lines = 0;                   // the whole diff's lines
  std::string Error;
};

base::Err build(Fixture& f) {
  auto ctx = base::Context::Background();
  bench::IsolateGitConfig();
  f.Git = TRY(bench::FindOnPath("git"));
  f.Scratch.emplace(TRY(bench::ScratchDir::Create()));
  bench::KeepSnapshotsIn(f.Scratch->Path());
  f.Repo = f.Scratch->Path() + "/repo";
  TRY(bench::MakeEditedFileRepo(ctx, f.Git, f.Repo, kPath, fileText("old"), fileText("new"),
                                f.Plain));
  const service::GitParts parts = service::DefaultGitParts(nullptr, nullptr, {});
  f.Service = service::Git::NewGit(nullptr, nullptr, {}, parts);
  f.ID = TRY(f.Service->Open(ctx, f.Repo)).ID;
  auto state = TRY(parts.Repos->state(f.ID));

  // One whole read, untimed: it checks the diff and shows the command.
  const size_t before = state->recentOutput(0).size();
  model::DiffRequest req;
  req.RepoID = f.ID;
  req.Path = kPath;
  req.Context = -1;
  req.NoTruncate = true;
  const model::Diff d = TRY(f.Service->Diff(ctx, req));
  for (const model::Hunk& h : d.Hunks) f.Lines += h.Lines.size();
  if (f.Lines != 2 * static_cast<size_t>(kFileLines)) {
    return base::New(fmt::format("the diff holds {} lines", f.Lines));
  }
  const auto records = state->recentOutput(0);
  for (size_t i = before; i < records.size(); ++i) {
    const auto& args = records[i].Args;
    if (std::find(args.begin(), args.end(), "diff") != args.end()) f.DiffArgs = args;
  }
  if (f.DiffArgs.empty()) return base::New("no git diff in the command log");
  return nullptr;
}

Fixture& fixture() {
  static Fixture f = [] {
    Fixture made;
    if (base::Err err = build(made)) made.Error = err.what();
    return made;
  }();
  return f;
}

// Git::Diff of the file's unstaged changes; load_all: every hunk, else cut
// at the line limit as the viewer first asks. The diff read is freed
// untimed, as the window frees the one it replaces elsewhere.
void BM_WorkTreeDiff(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  model::DiffRequest req;
  req.RepoID = f.ID;
  req.Path = kPath;
  req.Context = -1;
  req.NoTruncate = state.range(0) != 0;
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    auto d = f.Service->Diff(ctx, req);
    if (!d) {
      state.SkipWithError(d.error().what().c_str());
      return;
    }
    benchmark::DoNotOptimize(d->Hunks.data());
    state.PauseTiming();
    d = {};
    state.ResumeTiming();
  }
  state.counters["diff_lines"] = static_cast<double>(f.Lines);
}
BENCHMARK(BM_WorkTreeDiff)
    ->ArgName("load_all")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The service's `git diff` with its arguments, spawned bare (no prefix, no
// runner) and its output collected through a pipe: the floor.
void BM_GitDiffCollected(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  base::ProcessSpec spec;
  spec.Path = f.Git;
  spec.Args = {f.Git};
  spec.Args.insert(spec.Args.end(), f.DiffArgs.begin(), f.DiffArgs.end());
  spec.Env = base::Environ();
  spec.Dir = f.Repo;
  bench::TimeBareSpawn(state, spec);
}
BENCHMARK(BM_GitDiffCollected)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
