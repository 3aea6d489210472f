// Commit-message drafts on a work tree with 100,000 changed files: the
// fingerprint of the uncommitted state (two diffs, the status and an lstat
// per changed path), and the preparation of a draft, which reads at most 40
// file diffs whatever the number of changes. The Git commands one
// preparation runs are reported as a counter.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>

#include "base/context.h"
#include "bench_env.h"
#include "git/fingerprint.h"
#include "scratch_dir.h"
#include "service/ai/ai.h"
#include "service/core/registry.h"
#include "service/core/repo_state.h"
#include "service/git.h"
#include "synth_cache.h"
#include "synth_repo.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace service = larkspire::service;

constexpr int kFiles = 100'000;

struct Fixture {
  std::optional<bench::ScratchDir> Scratch;
  service::GitParts Parts;
  std::shared_ptr<service::Git> Service;
  std::shared_ptr<service::AI> AI;
  std::string ID;
  std::string Root;
  std::string Error;  // why there is nothing to measure
};

base::Err build(Fixture& f) {
  auto ctx = base::Context::Background();
  bench::IsolateGitConfig();
  f.Scratch.emplace(TRY(bench::ScratchDir::Create()));
  bench::KeepSnapshotsIn(f.Scratch->Path());
  bench::SynthOptions opts;
  opts.Dir = fmt::format("{}/ai-commit-files{}", bench::CacheDir(), kFiles);
  opts.Git = TRY(bench::FindOnPath("git"));
  opts.Commits = 1;
  opts.Files = kFiles;
  opts.Changed = kFiles;
  opts.MergeEvery = 0;
  opts.Seed = 61;
  TRY(bench::CachedRepo(opts, "bench_ai_commit"));
  f.Parts = service::DefaultGitParts(nullptr, nullptr, {});
  f.Service = service::Git::NewGit(nullptr, nullptr, {}, f.Parts);
  f.ID = TRY(f.Service->Open(ctx, opts.Dir)).ID;
  f.Root = opts.Dir;
  f.AI = service::AI::NewAI(nullptr, f.Service, f.Parts.Repos, {}, "bench");
  return nullptr;
}

Fixture& fixture() {
  return bench::BuiltOnce(build);
}

void BM_DiffFingerprint(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  auto ctx = base::Context::Background();
  auto st = f.Parts.Repos->state(f.ID);
  for (auto _ : state) {
    auto fp = larkspire::git::DiffFingerprint(ctx, (*st)->runner, f.Root, false);
    if (!fp) {
      state.SkipWithError(fp.error().what().c_str());
      break;
    }
    benchmark::DoNotOptimize(fp->data());
  }
}

void BM_PrepareCommitMessage(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  auto ctx = base::Context::Background();
  auto st = f.Parts.Repos->state(f.ID);
  uint64_t commands = 0;
  int64_t files = 0;
  for (auto _ : state) {
    const uint64_t before = (*st)->commandsRun();
    auto scope = f.AI->PrepareCommitMessage(ctx, f.ID);
    if (!scope) {
      state.SkipWithError(scope.error().what().c_str());
      break;
    }
    commands = (*st)->commandsRun() - before;
    files = scope->Files;
  }
  state.counters["git_commands"] = static_cast<double>(commands);
  state.counters["files_in_prompt"] = static_cast<double>(files);
}

// Wall time: most of the work happens in the git children.
void Configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

BENCHMARK(BM_DiffFingerprint)->Apply(Configure);
BENCHMARK(BM_PrepareCommitMessage)->Apply(Configure);

}  // namespace

BENCHMARK_MAIN();
