// Staging one line of a 5,000-line diff from the diff viewer, end to end: the
// window's stage request (App::stageLine with the shown diff's fingerprint),
// the Git service cutting the line patch from the file's diff and applying it
// to the index, and the completion; once more with the status refresh and the
// diff reload that follow it, until the window shows the result. Against
// that, git applying the very same patch to the index alone.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "bench_env.h"
#include "git/patch.h"
#include "git/runner.h"
#include "scratch_dir.h"
#include "service/core/patch_plan.h"
#include "service/core/registry.h"
#include "service/core/repo_state.h"
#include "service/git.h"
#include "synth_repo.h"
#include "views/app.h"
#include "views/framework/fake_host.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace git = larkspire::git;
namespace model = larkspire::model;
namespace service = larkspire::service;
namespace views = larkspire::views;

// 250 blocks of 8 unchanged and 7 edited lines, then 8 unchanged: 250 hunks
// of 3 context, 7 removed, 7 added and 3 context lines, 5,000 diff lines.
constexpr int kBlocks = 250;
constexpr int kKept = 8;
constexpr int kEdited = 7;
constexpr const char* kPath = "big.txt";
// The line staged: the first added line of the middle hunk.
constexpr int kHunk = kBlocks / 2;
constexpr int kLine = 3 + kEdited;

std::string fileText(bool edited) {
  std::string out;
  int n = 0;
  for (int b = 0; b <= kBlocks; ++b) {
    for (int i = 0; i < kKept; ++i) out += fmt::format("line {:05} stays as it was\n", ++n);
    if (b == kBlocks) break;
    for (int i = 0; i < kEdited; ++i) {
      ++n;
      out += edited ? fmt::format("line {:05} was edited in the work tree\n", n)
                    : fmt::format("line {:05} of the committed file\n", n);
    }
  }
  return out;
}

struct Fixture {
  std::optional<bench::ScratchDir> Scratch;
  std::string Git;
  std::string Repo;
  git::Runner Plain;  // the untimed resets; keeps out of the command log
  std::shared_ptr<service::Git> Service;
  views::FakeHost Host{views::FakeHost::Run::Threads};
  std::unique_ptr<views::App> App;
  std::string Patch;  // the line patch the service applies
  // The git commands one stage runs, by name, as the command log recorded
  // them.
  std::vector<std::string> Commands;
  std::string Error;  // set when the fixture could not be built

  // Runs every completion, and what they start, until nothing is left.
  void settle() {
    while (Host.Drain() > 0) {
    }
  }

  // Takes the line out of the index and shows the file's diff afresh, so the
  // next stage carries the fingerprint of the file as it is.
  base::Err reset() {
    TRY(Plain.RunOK(base::Context::Background(), {"reset", "-q", "--", kPath}));
    App->loadGitDiff();
    settle();
    if (App->gitDiff.Fingerprint.empty()) return base::New("the diff has no fingerprint");
    return nullptr;
  }
};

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
  service::Services services;
  services.Git = f.Service;
  f.App = views::New(&f.Host, "bench", false, true, services);
  f.App->openRepo(f.Repo);
  f.settle();
  if (!f.App->gitRepo || f.App->gitRepo->Root.empty())
    return base::New("the repository did not open");
  f.App->selectPath(kPath);
  f.App->gitDiffStaged = false;
  f.App->loadGitDiff();
  f.settle();
  const model::Diff& shown = f.App->gitDiff;
  size_t lines = 0;
  for (const model::Hunk& h : shown.Hunks) lines += h.Lines.size();
  if (shown.Hunks.size() != kBlocks || lines != 5'000 || shown.Truncated) {
    return base::New(fmt::format("the diff has {} hunks of {} lines", shown.Hunks.size(), lines));
  }
  if (shown.Hunks[kHunk].Lines[kLine].Kind != '+') return base::New("the picked line is not added");

  // The patch the service cuts for that line, for git alone.
  auto state = TRY(parts.Repos->state(f.App->gitRepo->ID));
  const git::Diff diff = TRY(service::planDiff(ctx, *state, kPath, false, 3));
  const int64_t picked[] = {kLine};
  f.Patch = TRY(git::LinePatch(diff, kHunk, picked, git::PatchDirection::Forward));

  // One stage through the service alone, untimed: the commands it runs.
  model::StageRequest req;
  req.RepoID = f.App->gitRepo->ID;
  req.Path = kPath;
  req.Hunk = kHunk;
  req.Lines = {kLine};
  req.Expected = shown.Fingerprint;
  const size_t before = state->recentOutput(0).size();
  TRY(f.Service->Stage(ctx, req));
  const auto records = state->recentOutput(0);
  if (records.size() <= before || records.size() >= 100) {
    return base::New("cannot tell the stage's commands in the command log");
  }
  for (size_t i = before; i < records.size(); ++i) {
    // The subcommand: the first argument that is neither an option nor the
    // value of a "-c".
    const std::vector<std::string>& args = records[i].Args;
    for (size_t a = 0; a < args.size(); ++a) {
      if (args[a] == "-c") {
        ++a;
      } else if (!args[a].starts_with('-')) {
        f.Commands.push_back(args[a]);
        break;
      }
    }
  }
  TRY(f.Plain.RunOK(ctx, {"reset", "-q", "--", kPath}));

  // One stage from the window, untimed: the line must land in the index.
  f.App->stageLine(kHunk, kLine);
  f.settle();
  if (!f.App->errorMsg().empty()) return base::New(f.App->errorMsg());
  const std::string staged = TRY(f.Plain.Output(ctx, {"diff", "--cached", "--numstat"}));
  if (staged != fmt::format("1\t0\t{}\n", kPath)) return base::New("the line was not staged alone");
  return f.reset();
}

Fixture& fixture() {
  return bench::BuiltOnce(build);
}

// Stages the line over and over. Timed: the stage request until its
// completion ran (the service's checks, the diff, the patch and the apply),
// and with untilShown also the status refresh and diff reload that follow,
// until the window shows the staged line; otherwise those are settled
// untimed.
void stageLineLoop(benchmark::State& state, bool untilShown) {
  Fixture& f = fixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  for (auto _ : state) {
    f.App->stageLine(kHunk, kLine);
    if (untilShown) {
      f.settle();
    } else {
      f.Host.Drain();  // joins the work, runs the completion
    }
    state.PauseTiming();
    f.settle();
    const std::string failed = f.App->errorMsg();
    base::Err err = failed.empty() ? f.reset() : base::New(failed);
    state.ResumeTiming();
    if (err) {
      state.SkipWithError(err.what().c_str());
      break;
    }
  }
}

void BM_StageDiffLine(benchmark::State& state) {
  Fixture& f = fixture();
  if (f.Error.empty()) {
    state.counters["git_commands"] = static_cast<double>(f.Commands.size());
    state.SetLabel(fmt::format("{}", fmt::join(f.Commands, ",")));
  }
  stageLineLoop(state, false);
}

void BM_StageDiffLineShown(benchmark::State& state) {
  stageLineLoop(state, true);
}

// git applying the same patch to the index, spawned bare: no prefix, no
// runner, our environment as it is, the patch on its standard input.
void BM_GitApplyPatchAlone(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  base::ProcessSpec spec = bench::GitSpec(f.Git, f.Repo, {"apply", "--cached"});
  spec.Stdin = f.Patch;
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    auto r = base::RunProcess(ctx, spec);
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

// Wall time: most of the work happens in the git children.
void Configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_StageDiffLine)->Apply(Configure);
BENCHMARK(BM_StageDiffLineShown)->Apply(Configure);
BENCHMARK(BM_GitApplyPatchAlone)->Apply(Configure);

}  // namespace

BENCHMARK_MAIN();
