// Stashing 100 chosen lines across 50 files through the Git service (one
// changed line, its removal and its addition, out of two changed lines per
// file), against spawning the git commands the service ran for it bare, in
// one run so both see the same machine state. The service's own git time is
// counted from the commands it reported.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/file.h"
#include "base/process.h"
#include "bench_env.h"
#include "config/settings.h"
#include "git/runner.h"
#include "scratch_dir.h"
#include "service/core/patch_plan.h"
#include "service/core/registry.h"
#include "service/core/repo_state.h"
#include "service/git.h"
#include "synth_repo.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace git = larkspire::git;
namespace model = larkspire::model;
namespace service = larkspire::service;

using Clock = std::chrono::steady_clock;

constexpr int kFiles = 50;
constexpr int kFileLines = 40;
// Lines 10 and 30 change: two hunks; the removal and the addition of the
// first (after three context lines) are chosen.
constexpr int kFirstChange = 10;
constexpr int kSecondChange = 30;
const std::vector<int64_t> kPickedLines = {3, 4};

std::string fileName(int i) {
  return fmt::format("src/file{:02}.txt", i);
}

std::string fileText(int file, bool changed) {
  std::string out;
  for (int n = 1; n <= kFileLines; ++n) {
    if (changed && (n == kFirstChange || n == kSecondChange)) {
      out += fmt::format("file {} line {} edited for the benchmark\n", file, n);
    } else {
      out += fmt::format("file {} line {} as committed\n", file, n);
    }
  }
  return out;
}

struct Fixture {
  std::optional<bench::ScratchDir> Scratch;
  std::string Git;
  std::string Repo;
  std::shared_ptr<service::Git> Service;
  std::shared_ptr<service::repoState> State;
  model::StashSelectionRequest Request;
  git::Runner Plain;  // for the untimed resets; keeps out of the command log
  // What one StashSelection ran, in order, and the patches it staged.
  std::vector<std::vector<std::string>> Commands;
  std::vector<std::string> Patches;
  std::string Error;  // set when the fixture could not be built
};

// The work tree changed again, the stash list empty, the index refreshed.
base::Err resetRepo(const base::Context& ctx, const Fixture& f) {
  TRY(f.Plain.RunOK(ctx, {"stash", "clear"}));
  TRY(f.Plain.RunOK(ctx, {"reset", "-q"}));
  for (int i = 0; i < kFiles; ++i) {
    TRY(base::WriteFileAtomic(f.Repo + "/" + fileName(i), fileText(i, true), 0644));
  }
  return f.Plain.RunOK(ctx, {"update-index", "-q", "--refresh"});
}

base::Err build(Fixture& f) {
  auto ctx = base::Context::Background();
  bench::IsolateGitConfig();
  f.Git = TRY(bench::FindOnPath("git"));
  f.Scratch.emplace(TRY(bench::ScratchDir::Create()));
  bench::KeepSnapshotsIn(f.Scratch->Path());
  f.Repo = f.Scratch->Path() + "/repo";
  TRY(base::MkdirAll(f.Repo + "/src", 0755));

  f.Plain.Path = f.Git;
  f.Plain.Dir = f.Repo;
  f.Plain.Env = {"GIT_AUTHOR_NAME=Bench", "GIT_AUTHOR_EMAIL=bench@example.com",
                 "GIT_COMMITTER_NAME=Bench", "GIT_COMMITTER_EMAIL=bench@example.com"};
  TRY(f.Plain.RunOK(ctx, {"init", "-q", "-b", "main"}));
  for (int i = 0; i < kFiles; ++i) {
    TRY(base::WriteFileAtomic(f.Repo + "/" + fileName(i), fileText(i, false), 0644));
  }
  TRY(f.Plain.RunOK(ctx, {"add", "-A"}));
  TRY(f.Plain.RunOK(ctx, {"commit", "-q", "-m", "base"}));
  TRY(resetRepo(ctx, f));
  TRY(bench::SettleIndex(ctx, f.Plain));

  const service::GitParts parts = service::DefaultGitParts(nullptr, nullptr, {});
  f.Service = service::Git::NewGit(nullptr, nullptr, {}, parts);
  auto repo = TRY(f.Service->Open(ctx, f.Repo));
  f.State = TRY(parts.Repos->state(repo.ID));
  f.Request.RepoID = repo.ID;
  for (int i = 0; i < kFiles; ++i) {
    f.Request.Paths.push_back({.Path = fileName(i),
                               .Whole = false,
                               .Ops = {{.Hunk = 0, .Lines = kPickedLines}},
                               .Expected = {}});
    const git::Diff diff = TRY(service::planDiff(ctx, *f.State, fileName(i), false,
                                                 larkspire::config::Default().Git.DiffContext));
    f.Patches.push_back(
        TRY(service::planPatch(f.Request.Paths.back().Ops, diff, git::PatchDirection::Forward)));
  }

  // One stash, untimed: it shows which commands the service runs and checks
  // that exactly the chosen lines went.
  auto record = f.State->runner.Record;
  f.State->runner.Record = [&f, record](const git::CommandRecord& r) {
    if (record) record(r);
    f.Commands.push_back(r.Args);
  };
  auto stashed = f.Service->StashSelection(ctx, repo.ID, f.Request);
  f.State->runner.Record = record;
  TRY(stashed);
  if (stashed->Additions != kFiles || stashed->Deletions != kFiles) {
    return base::New("the stash did not take one line pair per file");
  }
  return resetRepo(ctx, f);
}

Fixture& fixture() {
  static Fixture f = [] {
    Fixture built;
    if (auto err = build(built)) built.Error = err.what();
    return built;
  }();
  return f;
}

// The service's StashSelection. Counters: git_ms is the time of the git
// commands it ran per stash, git_share that time over the whole stash.
void BM_StashSelection(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  auto ctx = base::Context::Background();
  std::chrono::nanoseconds gitTime{};
  auto record = f.State->runner.Record;
  f.State->runner.Record = [&gitTime, record](const git::CommandRecord& r) {
    if (record) record(r);
    gitTime += r.Duration;
  };
  Clock::duration stashTime{};
  for (auto _ : state) {
    const auto start = Clock::now();
    auto r = f.Service->StashSelection(ctx, f.Request.RepoID, f.Request);
    stashTime += Clock::now() - start;
    if (!r) {
      state.SkipWithError(r.error().what().c_str());
      break;
    }
    state.PauseTiming();
    const std::chrono::nanoseconds counted = gitTime;
    base::Err err = resetRepo(ctx, f);
    gitTime = counted;
    state.ResumeTiming();
    if (err) {
      state.SkipWithError(err.what().c_str());
      break;
    }
  }
  f.State->runner.Record = record;
  if (state.iterations() == 0 || stashTime.count() == 0) return;
  const double gitMs = std::chrono::duration<double, std::milli>(gitTime).count();
  state.counters["git_ms"] = benchmark::Counter(gitMs, benchmark::Counter::kAvgIterations);
  state.counters["git_share"] =
      std::chrono::duration<double>(gitTime) / std::chrono::duration<double>(stashTime);
  state.counters["git_commands"] = static_cast<double>(f.Commands.size());
}

// The same git commands with the same arguments, spawned bare: no prefix, no
// runner, our environment as it is; each staging apply gets its file's patch.
void BM_BareStashSelectionCommands(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  std::vector<base::ProcessSpec> specs;
  size_t patch = 0;
  for (const auto& args : f.Commands) {
    base::ProcessSpec spec;
    spec.Path = f.Git;
    spec.Args = {f.Git};
    spec.Args.insert(spec.Args.end(), args.begin(), args.end());
    spec.Env = base::Environ();
    spec.Dir = f.Repo;
    if (std::ranges::find(args, "apply") != args.end() && patch < f.Patches.size()) {
      spec.Stdin = f.Patches[patch++];
    }
    specs.push_back(std::move(spec));
  }
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    for (const auto& spec : specs) {
      auto r = base::RunProcess(ctx, spec);
      // Reads that find nothing exit non-zero too (an absent untracked
      // part); only a failure to run counts.
      if (r.Error || !r.Exited) {
        state.SkipWithError(fmt::format("{}: {}", spec.Args[1], r.Error.what()).c_str());
        break;
      }
      benchmark::DoNotOptimize(r.Stdout.data());
    }
    if (state.error_occurred()) break;
    state.PauseTiming();
    base::Err err = resetRepo(ctx, f);
    state.ResumeTiming();
    if (err) {
      state.SkipWithError(err.what().c_str());
      break;
    }
  }
}

// Wall time, not CPU time: most of the work happens in the git children.
void Configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_StashSelection)->Apply(Configure);
BENCHMARK(BM_BareStashSelectionCommands)->Apply(Configure);

}  // namespace

BENCHMARK_MAIN();
