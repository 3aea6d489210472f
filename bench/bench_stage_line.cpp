// Staging one changed line of a 20,000-line file through the Git service, as
// the diff screen does (with the fingerprint of the diff it showed), against
// spawning the git commands the service ran for it bare, in one run so both
// see the same machine state. The service's own git time is also counted
// from its command log.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "bench_env.h"
#include "config/settings.h"
#include "git/patch.h"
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

constexpr int kFileLines = 20'000;
constexpr int kChangedLine = 10'000;  // 1-based
constexpr const char* kPath = "big.txt";
// The one hunk is three context lines, the old line, the new line and three
// context lines: pick the new line.
constexpr int64_t kAddedLine = 4;

struct Fixture {
  std::optional<bench::ScratchDir> Scratch;
  std::string Git;
  std::string Repo;
  std::shared_ptr<service::Git> Service;
  std::shared_ptr<service::repoState> State;
  model::StageRequest Request;
  git::Runner Plain;  // for the untimed resets; keeps out of the command log
  // What one Stage ran, as its command log recorded it, and the patch it
  // applied.
  std::vector<std::vector<std::string>> Commands;
  std::string Patch;
  std::string Error;  // set when the fixture could not be built
};

std::string fileText(bool changed) {
  std::string out;
  out.reserve(kFileLines * 48);
  for (int i = 1; i <= kFileLines; ++i) {
    if (changed && i == kChangedLine) {
      out += fmt::format("line {:05} was edited in the work tree for the benchmark\n", i);
    } else {
      out += fmt::format("line {:05} of the file that one line is staged from\n", i);
    }
  }
  return out;
}

base::Err build(Fixture& f) {
  auto ctx = base::Context::Background();
  bench::IsolateGitConfig();
  f.Git = TRY(bench::FindOnPath("git"));
  f.Scratch.emplace(TRY(bench::ScratchDir::Create()));
  bench::KeepSnapshotsIn(f.Scratch->Path());
  f.Repo = f.Scratch->Path() + "/repo";
  TRY(bench::MakeEditedFileRepo(ctx, f.Git, f.Repo, kPath, fileText(false), fileText(true),
                                f.Plain));

  const service::GitParts parts = service::DefaultGitParts(nullptr, nullptr, {});
  f.Service = service::Git::NewGit(nullptr, nullptr, {}, parts);
  auto repo = TRY(f.Service->Open(ctx, f.Repo));
  f.State = TRY(parts.Repos->state(repo.ID));
  f.Request.RepoID = repo.ID;
  f.Request.Path = kPath;
  f.Request.Hunk = 0;
  f.Request.Lines = {kAddedLine};
  f.Request.Expected = TRY(service::fileFingerprint(ctx, *f.State, kPath, false));

  // One stage, untimed: it shows which commands the service runs and checks
  // that the line lands in the index.
  const git::Diff diff = TRY(
      service::planDiff(ctx, *f.State, kPath, false, larkspire::config::Default().Git.DiffContext));
  const int64_t picked[] = {kAddedLine};
  f.Patch = TRY(git::LinePatch(diff, 0, picked, git::PatchDirection::Forward));
  const size_t before = f.State->recentOutput(0).size();
  TRY(f.Service->Stage(ctx, f.Request));
  const auto records = f.State->recentOutput(0);
  if (records.size() <= before || records.size() >= 100) {
    return base::New("cannot tell the stage's commands in the command log");
  }
  for (size_t i = before; i < records.size(); ++i) f.Commands.push_back(records[i].Args);
  const std::string staged =
      TRY(f.Plain.Output(ctx, {"cat-file", "blob", std::string(":0:") + kPath}));
  if (staged.size() <= fileText(false).size()) return base::New("the line was not staged");
  TRY(f.Plain.RunOK(ctx, {"reset", "-q", "--", kPath}));
  return nullptr;
}

Fixture& fixture() {
  static Fixture f = [] {
    Fixture built;
    if (auto err = build(built)) built.Error = err.what();
    return built;
  }();
  return f;
}

// The service's Stage of one line. Counters: git_ms is the time of the git
// commands it ran (from its command log) per stage, git_share that time over
// the whole stage.
void BM_StageLine(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  auto ctx = base::Context::Background();
  const size_t commands = f.Commands.size();
  Clock::duration stageTime{};
  std::chrono::nanoseconds gitTime{};
  for (auto _ : state) {
    const auto start = Clock::now();
    base::Err err = f.Service->Stage(ctx, f.Request);
    stageTime += Clock::now() - start;
    if (err) {
      state.SkipWithError(err.what().c_str());
      break;
    }
    state.PauseTiming();
    for (const auto& r : f.State->recentOutput(static_cast<int64_t>(commands))) {
      gitTime += r.Duration;
    }
    err = f.Plain.RunOK(ctx, {"reset", "-q", "--", kPath});
    state.ResumeTiming();
    if (err) {
      state.SkipWithError(err.what().c_str());
      break;
    }
  }
  if (state.iterations() == 0 || stageTime.count() == 0) return;
  const double gitMs = std::chrono::duration<double, std::milli>(gitTime).count();
  state.counters["git_ms"] = benchmark::Counter(gitMs, benchmark::Counter::kAvgIterations);
  state.counters["git_share"] =
      std::chrono::duration<double>(gitTime) / std::chrono::duration<double>(stageTime);
  state.counters["git_commands"] = static_cast<double>(commands);
}

// The same git commands with the same arguments, spawned bare: no prefix, no
// runner, our environment as it is; the applied patch is taken back out,
// untimed, after each round.
void BM_BareStageLineCommands(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  std::vector<base::ProcessSpec> specs;
  for (const auto& args : f.Commands) {
    base::ProcessSpec spec;
    spec.Path = f.Git;
    spec.Args = {f.Git};
    spec.Args.insert(spec.Args.end(), args.begin(), args.end());
    spec.Env = base::Environ();
    spec.Dir = f.Repo;
    // The log keeps the configuration pins ahead of the subcommand.
    if (std::find(args.begin(), args.end(), "apply") != args.end()) spec.Stdin = f.Patch;
    specs.push_back(std::move(spec));
  }
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    for (const auto& spec : specs) {
      auto r = base::RunProcess(ctx, spec);
      if (r.Error || !r.Exited || r.ExitStatus != 0) {
        state.SkipWithError(
            fmt::format("{}: {}", spec.Args[1], r.Error ? r.Error.what() : r.Stderr).c_str());
        break;
      }
      benchmark::DoNotOptimize(r.Stdout.data());
    }
    if (state.error_occurred()) break;
    state.PauseTiming();
    base::Err err = f.Plain.RunOK(ctx, {"reset", "-q", "--", kPath});
    state.ResumeTiming();
    if (err) {
      state.SkipWithError(err.what().c_str());
      break;
    }
  }
}

// Wall time, not CPU time: most of the work happens in the git children.
void Configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_StageLine)->Apply(Configure);
BENCHMARK(BM_BareStageLineCommands)->Apply(Configure);

}  // namespace

BENCHMARK_MAIN();
