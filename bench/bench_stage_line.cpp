// Staging one changed line of a 20,000-line file through the Git service, as
// the diff screen does (with the fingerprint of the diff it showed), against
// spawning the git commands the service ran for it bare, in one run so both
// see the same machine state. The service's own git time is also counted
// from its command log. Once more from the window, until it shows the staged
// line, with every git process that took counted, the watcher's answer to
// the index write included, beside the stage's "git apply --cached" alone.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/file.h"
#include "base/process.h"
#include "bench_env.h"
#include "config/settings.h"
#include "git/patch.h"
#include "git/runner.h"
#include "scratch_dir.h"
#include "service/core/patch_plan.h"
#include "service/core/registry.h"
#include "service/core/repo_state.h"
#include "service/core/watch.h"
#include "service/git.h"
#include "synth_repo.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/workbench/diff_body.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace git = larkspire::git;
namespace model = larkspire::model;
namespace service = larkspire::service;
namespace views = larkspire::views;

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
  std::shared_ptr<service::Registry> Repos;
  std::shared_ptr<service::repoState> State;
  model::StageRequest Request;
  git::Runner Plain;  // for the untimed resets; keeps out of the command log
  // The bare apply's time per run so far, over all its repetitions: the
  // floor the window's stage is set beside.
  Clock::duration ApplyTime{};
  int64_t ApplyRuns = 0;
  // The same for the window's status read after the apply, spawned bare:
  // the goal's floor is the apply and one status.
  Clock::duration StatusTime{};
  int64_t StatusRuns = 0;
  std::vector<std::string> StatusArgs;  // the window's own status command
  // What one Stage ran, as its command log recorded it, and the patch it
  // applied.
  std::vector<std::vector<std::string>> Commands;
  std::string Patch;
  // A window over the same service, showing the file's work-tree diff.
  views::FakeHost Host{views::FakeHost::Run::Threads};
  std::unique_ptr<views::App> App;
  std::string Error;  // set when the fixture could not be built

  // Runs every completion, and what they start, until nothing is left. A
  // posted function (the watcher's call) starts work without being a
  // completion itself: one more drain waits that out. An error when the
  // window is still being told of changes after many rounds: a stall, not a
  // result.
  base::Err settle() {
    for (int round = 0; round < kSettleRounds; ++round) {
      if (Host.Drain() == 0 && Host.Drain() == 0) return nullptr;
    }
    return base::New("the window kept being told of changes");
  }
  static constexpr int kSettleRounds = 1000;

  // settle, one completion at a time as the window draws after each;
  // blank counts the draws whose diff is a spinner.
  base::Err settleDrawn(uint64_t& blank) {
    for (int round = 0; round < kSettleRounds; ++round) {
      while (Host.RunOne()) {
        if (views::diffBodyCase(*App) == views::DiffBodyCase::Loading) ++blank;
      }
      if (Host.Drain() == 0) return nullptr;
    }
    return base::New("the window kept being told of changes");
  }
};

// The subcommand of a logged command: the first argument that is neither an
// option nor the value of a "-c".
std::string subcommand(const std::vector<std::string>& args) {
  for (size_t a = 0; a < args.size(); ++a) {
    if (args[a] == "-c") {
      ++a;
    } else if (!args[a].starts_with('-')) {
      return args[a];
    }
  }
  return {};
}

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

// Polls until done holds, for at most the watcher's debounce and five
// seconds more; false when it never did.
bool waitFor(const std::function<bool()>& done) {
  const auto until = Clock::now() + service::kRepoWatchDebounce + std::chrono::seconds(5);
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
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
  f.Repos = parts.Repos;
  auto repo = TRY(f.Service->Open(ctx, f.Repo));
  f.State = TRY(parts.Repos->state(repo.ID));
  f.Request.RepoID = repo.ID;
  f.Request.Path = kPath;
  f.Request.Hunk = 0;
  f.Request.Lines = {kAddedLine};
  f.Request.Expected = TRY(service::fileFingerprint(ctx, *f.State, kPath, false,
                                                    larkspire::config::Default().Git.DiffContext));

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

  service::Services services;
  services.Git = f.Service;
  f.App = views::New(&f.Host, "bench", false, true, services);
  f.App->selectWorkbenchTab(views::WorkbenchTab::Changes);  // its viewer shows the diff
  f.App->openRepo(f.Repo);
  TRY(f.settle());
  if (!f.App->gitRepo || f.App->gitRepo->ID != repo.ID) return base::New("the window did not open");
  f.App->selectPath(kPath);
  f.App->gitDiffStaged = false;
  f.App->loadGitDiff();
  TRY(f.settle());
  if (f.App->gitDiff.Hunks.size() != 1) return base::New("the window shows no one-hunk diff");
  // Opening from the window registers the repository afresh: count in its
  // new command log.
  f.State = TRY(parts.Repos->state(repo.ID));
  for (const auto& r : f.State->recentOutput(0)) {
    if (subcommand(r.Args) == "status") f.StatusArgs = r.Args;
  }
  if (f.StatusArgs.empty()) return base::New("the window read no status");
  // The window watches the repository it shows, and each stage's write of
  // the index reaches it: what the watcher's call costs is counted too.
  auto watch = parts.Repos->settledWatch();
  if (!watch) return base::New("the repository is not watched");
  return nullptr;
}

// The debounced calls the watcher has made so far, reported or dropped.
uint64_t watchCalls(const Fixture& f) {
  auto watch = f.Repos->activeWatch();
  return watch ? watch->progress().calls : 0;
}

// Lets the watcher's calls for earlier writes come, and the refreshes they
// start run: waits until it has read nothing new and had no call due for a
// second (at most ten), then settles the window.
base::Err quiet(Fixture& f) {
  auto watch = f.Repos->activeWatch();
  service::repoWatchProgress last = watch ? watch->progress() : service::repoWatchProgress{};
  const auto until = Clock::now() + std::chrono::seconds(10);
  auto since = Clock::now();
  while (watch && Clock::now() - since < std::chrono::seconds(1) && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const service::repoWatchProgress p = watch->progress();
    if (p.busy || p.calls != last.calls || p.git.events != last.git.events ||
        p.worktree.events != last.worktree.events) {
      since = Clock::now();
      last = p;
    }
  }
  return f.settle();
}

// Waits until the watcher has made a call after the one numbered done and
// is idle, then runs what that call posted to the window: the answer to the
// last index write has come, as a refresh or as nothing.
base::Err awaitWatch(Fixture& f, uint64_t done) {
  auto watch = f.Repos->activeWatch();
  if (!watch) return base::New("the repository is not watched");
  if (!waitFor([&] {
        const service::repoWatchProgress p = watch->progress();
        return p.calls > done && !p.busy;
      })) {
    return base::New("the watcher never took the index write");
  }
  return f.settle();
}

Fixture& fixture() {
  return bench::BuiltOnce(build);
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

// The stage's "git apply --cached" alone, spawned bare with the same
// arguments and patch: the least a stage can cost, which BM_StageLineShown is
// set beside.
void BM_ApplyCachedAlone(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  auto apply = std::find_if(f.Commands.begin(), f.Commands.end(),
                            [](const auto& args) { return subcommand(args) == "apply"; });
  if (apply == f.Commands.end()) {
    state.SkipWithError("the stage ran no apply");
    return;
  }
  base::ProcessSpec spec;
  spec.Path = f.Git;
  spec.Args = {f.Git};
  spec.Args.insert(spec.Args.end(), apply->begin(), apply->end());
  spec.Env = base::Environ();
  spec.Dir = f.Repo;
  spec.Stdin = f.Patch;
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    const auto start = Clock::now();
    auto r = base::RunProcess(ctx, spec);
    f.ApplyTime += Clock::now() - start;
    ++f.ApplyRuns;
    if (r.Error || !r.Exited || r.ExitStatus != 0) {
      state.SkipWithError(fmt::format("apply: {}", r.Error ? r.Error.what() : r.Stderr).c_str());
      break;
    }
    state.PauseTiming();
    base::Err err = f.Plain.RunOK(ctx, {"reset", "-q", "--", kPath});
    state.ResumeTiming();
    if (err) {
      state.SkipWithError(err.what().c_str());
      break;
    }
  }
}

// The window's status read with the line staged, spawned bare with the
// same arguments: with the apply, the floor BM_StageLineShown is set beside.
// The line is applied before each read and taken back out after, untimed.
void BM_StatusAfterApplyAlone(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  auto apply = std::find_if(f.Commands.begin(), f.Commands.end(),
                            [](const auto& args) { return subcommand(args) == "apply"; });
  if (apply == f.Commands.end()) {
    state.SkipWithError("the stage ran no apply");
    return;
  }
  // The stage's apply from its subcommand on, the runner's pins left off.
  const std::vector<std::string> applyArgs(std::find(apply->begin(), apply->end(), "apply"),
                                           apply->end());
  base::ProcessSpec spec;
  spec.Path = f.Git;
  spec.Args = {f.Git};
  spec.Args.insert(spec.Args.end(), f.StatusArgs.begin(), f.StatusArgs.end());
  spec.Env = base::Environ();
  spec.Dir = f.Repo;
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    state.PauseTiming();
    base::Err err = f.Plain.RunStdin(ctx, f.Patch, applyArgs).Err;
    state.ResumeTiming();
    if (err) {
      state.SkipWithError(err.what().c_str());
      break;
    }
    const auto start = Clock::now();
    auto r = base::RunProcess(ctx, spec);
    f.StatusTime += Clock::now() - start;
    ++f.StatusRuns;
    if (r.Error || !r.Exited || r.ExitStatus != 0) {
      state.SkipWithError(fmt::format("status: {}", r.Error ? r.Error.what() : r.Stderr).c_str());
      break;
    }
    state.PauseTiming();
    err = f.Plain.RunOK(ctx, {"reset", "-q", "--", kPath});
    state.ResumeTiming();
    if (err) {
      state.SkipWithError(err.what().c_str());
      break;
    }
  }
}

// The diff body's Space on the added line until the window shows the
// result: the key's handler, the stage, the status read its completion asks
// the session for, drawn after each completion (the stage works out the diff
// of the rest and the file's counts, so those run no git). Counters per
// stage: git_processes, every git the repository's runner started for it,
// the watcher's answer to the index write included (waited for untimed, at
// most its debounce and five seconds: a stall is an error): the apply and the
// status; file_diffs, those that were a "git diff" of the file: none; and
// blank_frames, the draws whose diff was a spinner: none.
// After each, untimed, the line leaves the index, the file is saved again
// (new times, the same bytes), the watcher's refresh for that has run and the
// window shows the diff afresh. x_apply is the time until shown over
// BM_ApplyCachedAlone's, x_floor over that and BM_StatusAfterApplyAlone's
// together (both run before it).
void BM_StageLineShown(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  auto ctx = base::Context::Background();
  uint64_t processes = 0;
  uint64_t diffs = 0;
  Clock::duration shownTime{};
  // The other benchmarks' writes reached the window too.
  if (base::Err err = quiet(f)) {
    state.SkipWithError(err.what().c_str());
    return;
  }
  uint64_t blank = 0;
  for (auto _ : state) {
    const uint64_t before = f.State->commandsRun();
    const uint64_t watched = watchCalls(f);
    // The cursor on the added line, as the arrow keys leave it.
    f.App->chooseDiffRows(static_cast<int>(kAddedLine) + 1, {});
    const auto start = Clock::now();
    f.App->stageDiffSelection();  // the diff body's Space
    base::Err err = f.settleDrawn(blank);
    shownTime += Clock::now() - start;
    state.PauseTiming();
    if (!err) err = awaitWatch(f, watched);
    if (err) {
      state.SkipWithError(err.what().c_str());
      break;
    }
    const uint64_t ran = f.State->commandsRun() - before;
    processes += ran;
    if (ran > 0) {
      for (const auto& r : f.State->recentOutput(static_cast<int64_t>(ran))) {
        if (subcommand(r.Args) == "diff" && r.Args.back() == kPath) ++diffs;
      }
    }
    if (!f.App->errorMsg().empty()) err = base::New(f.App->errorMsg());
    // The line leaves the index and the file is saved again, as the user
    // does between two stages: the window shows its diff of a file just
    // written.
    const uint64_t resetWatched = watchCalls(f);
    if (!err) err = f.Plain.RunOK(ctx, {"reset", "-q", "--", kPath});
    if (!err) err = base::WriteFileAtomic(f.Repo + "/" + kPath, fileText(true), 0644);
    if (!err) err = awaitWatch(f, resetWatched);
    if (!err) {
      f.App->loadGitDiff();
      err = f.settle();
    }
    state.ResumeTiming();
    if (err) {
      state.SkipWithError(err.what().c_str());
      break;
    }
  }
  state.counters["blank_frames"] =
      benchmark::Counter(static_cast<double>(blank), benchmark::Counter::kAvgIterations);
  state.counters["git_processes"] =
      benchmark::Counter(static_cast<double>(processes), benchmark::Counter::kAvgIterations);
  state.counters["file_diffs"] =
      benchmark::Counter(static_cast<double>(diffs), benchmark::Counter::kAvgIterations);
  if (f.ApplyRuns > 0 && state.iterations() > 0 && f.ApplyTime.count() > 0) {
    const double shown =
        std::chrono::duration<double>(shownTime).count() / static_cast<double>(state.iterations());
    const double floor =
        std::chrono::duration<double>(f.ApplyTime).count() / static_cast<double>(f.ApplyRuns);
    state.counters["x_apply"] = shown / floor;
    if (f.StatusRuns > 0) {
      const double status =
          std::chrono::duration<double>(f.StatusTime).count() / static_cast<double>(f.StatusRuns);
      state.counters["x_floor"] = shown / (floor + status);
    }
  }
}

// Wall time, not CPU time: most of the work happens in the git children.
void Configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_StageLine)->Apply(Configure);
BENCHMARK(BM_BareStageLineCommands)->Apply(Configure);
BENCHMARK(BM_ApplyCachedAlone)->Apply(Configure);
BENCHMARK(BM_StatusAfterApplyAlone)->Apply(Configure);
BENCHMARK(BM_StageLineShown)->Apply(Configure);

}  // namespace

BENCHMARK_MAIN();
