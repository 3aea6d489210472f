// The change list's refresh of a large work tree through the Git service —
// Status, then EnrichChangeStats over the changes it listed — against
// spawning the git commands it runs bare: the status, then the index and the
// work-tree numstat side by side, in one run so both see the same machine
// state.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "bench_env.h"
#include "git/runner.h"
#include "git/status.h"
#include "scratch_dir.h"
#include "service/git.h"
#include "synth_repo.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace git = larkspire::git;
namespace service = larkspire::service;

constexpr int kRepoFiles = 50'000;
constexpr int kRepoChanged = 5'000;

struct Setup {
  std::string Git;
  std::string Repo;
  std::shared_ptr<service::Git> Service;
  std::string ID;                    // the repository as the service opened it
  std::vector<std::string> Tracked;  // absolute paths of the tracked files
};

// Filled by main before any benchmark runs.
Setup setup;

void BM_ServiceStatus(benchmark::State& state) {
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    auto wt = setup.Service->Status(ctx, setup.ID);
    if (!wt) {
      state.SkipWithError(wt.error().what().c_str());
      break;
    }
    auto [changes, err] = setup.Service->EnrichChangeStats(ctx, setup.ID, wt->Changes);
    if (err) {
      state.SkipWithError(err.what().c_str());
      break;
    }
    benchmark::DoNotOptimize(changes.data());
  }
}

base::ProcessSpec gitSpec(std::vector<std::string> args) {
  base::ProcessSpec spec;
  spec.Path = setup.Git;
  spec.Args = {setup.Git, std::string(git::kNoOptionalLocks)};
  spec.Args.insert(spec.Args.end(), args.begin(), args.end());
  spec.Env = base::Environ();
  spec.Dir = setup.Repo;
  return spec;
}

// The same commands with the git layer's own arguments, output collected and
// not parsed.
void BM_RawServiceStatus(benchmark::State& state) {
  const base::ProcessSpec status =
      gitSpec({std::begin(git::kStatusArgs), std::end(git::kStatusArgs)});
  const base::ProcessSpec staged =
      gitSpec({"diff", "--numstat", "-z", "--find-renames", "--cached"});
  const base::ProcessSpec worktree = gitSpec({"diff", "--numstat", "-z", "--find-renames"});
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    base::ProcessResult results[3];
    results[0] = base::RunProcess(ctx, status);
    {
      std::jthread stagedTask([&] { results[1] = base::RunProcess(ctx, staged); });
      std::jthread worktreeTask([&] { results[2] = base::RunProcess(ctx, worktree); });
    }
    for (const auto& r : results) {
      if (r.Error) state.SkipWithError(r.Error.what().c_str());
      benchmark::DoNotOptimize(r.Stdout.data());
    }
    if (state.error_occurred()) break;
  }
}

// Every tracked file given a new modification time, its content unchanged
// (a build, a `touch`, a tool's checkout), and the index left as git last
// wrote it a while ago, as when nobody runs git meanwhile.
void touchAll(benchmark::State& state) {
  namespace fs = std::filesystem;
  const auto now = fs::file_time_type::clock::now();
  for (const std::string& path : setup.Tracked) {
    std::error_code ec;
    fs::last_write_time(path, now - std::chrono::minutes(2), ec);
    if (ec) return state.SkipWithError(("touch " + path + ": " + ec.message()).c_str());
  }
  std::error_code ec;
  fs::last_write_time(setup.Repo + "/.git/index", now - std::chrono::minutes(1), ec);
  if (ec) state.SkipWithError(("index time: " + ec.message()).c_str());
}

// The service's status read after every file was touched: read 1 is the
// first refresh after the touch, read 2 the one after it (the first run
// untimed).
void BM_ServiceStatusAfterTouch(benchmark::State& state) {
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    state.PauseTiming();
    touchAll(state);
    if (state.range(0) == 2) {
      if (auto wt = setup.Service->Status(ctx, setup.ID); !wt) {
        state.SkipWithError(wt.error().what().c_str());
      }
    }
    state.ResumeTiming();
    if (state.error_occurred()) break;
    auto wt = setup.Service->Status(ctx, setup.ID);
    if (!wt) {
      state.SkipWithError(wt.error().what().c_str());
      break;
    }
    benchmark::DoNotOptimize(wt->Changes.data());
  }
}

// git's own status read with the layer's arguments: on the settled index
// (warm, the floor), or after every file was touched (the index never
// written, so each read compares every file by content: what each refresh
// cost before the service wrote the facts back).
void BM_GitStatusRead(benchmark::State& state) {
  const base::ProcessSpec status =
      gitSpec({std::begin(git::kStatusArgs), std::end(git::kStatusArgs)});
  auto ctx = base::Context::Background();
  if (state.range(0) == 1) touchAll(state);
  for (auto _ : state) {
    base::ProcessResult r = base::RunProcess(ctx, status);
    if (r.Error) {
      state.SkipWithError(r.Error.what().c_str());
      break;
    }
    benchmark::DoNotOptimize(r.Stdout.data());
  }
  // Leaves the index settled for the benchmarks after this one (after the
  // loop: not timed).
  if (state.range(0) == 1) {
    if (auto err = bench::RepoRunner(setup.Git, setup.Repo).RunOK(ctx, {"status", "--porcelain"})) {
      state.SkipWithError(err.what().c_str());
    }
  }
}

// Wall time, not CPU time: most of the work happens in the git children.
void ConfigureRead(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_ServiceStatus)->Apply(ConfigureRead);
BENCHMARK(BM_RawServiceStatus)->Apply(ConfigureRead);
BENCHMARK(BM_ServiceStatusAfterTouch)->ArgName("read")->Arg(1)->Arg(2)->Apply(ConfigureRead);
// 0: the settled index; 1: after every file was touched.
BENCHMARK(BM_GitStatusRead)->ArgName("touched")->Arg(0)->Arg(1)->Apply(ConfigureRead);

int fail(std::string_view what, const base::Err& err) {
  fmt::print(stderr, "bench_service_status: {}: {}\n", what, err.what());
  return 1;
}

git::Runner repoRunner() {
  git::Runner runner;
  runner.Path = setup.Git;
  runner.Dir = setup.Repo;
  runner.GitDir = setup.Repo + "/.git";
  runner.WorkTree = setup.Repo;
  return runner;
}

// Stages every other changed file, so that the refresh needs both the index
// and the work-tree numbers.
base::Err stageHalf(const base::Context& ctx, const git::Runner& runner) {
  auto st = git::ReadStatus(runner, ctx);
  if (!st) return st.error();
  std::string paths;
  for (size_t i = 0; i < st->Files.size(); i += 2) {
    paths += st->Files[i].Path;
    paths.push_back('\0');
  }
  return runner.RunStdin(ctx, paths, {"add", "--pathspec-from-file=-", "--pathspec-file-nul"}).Err;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  bench::IsolateGitConfig();

  auto git = bench::FindOnPath("git");
  if (!git) return fail("git", git.error());
  auto scratch = bench::ScratchDir::Create();
  if (!scratch) return fail("scratch folder", scratch.error());
  bench::KeepSnapshotsIn(scratch->Path());
  setup.Git = *git;
  setup.Repo = scratch->Path() + "/repo";
  bench::SynthOptions opts{.Dir = setup.Repo,
                           .Git = setup.Git,
                           .Commits = 5,
                           .Files = kRepoFiles,
                           .Changed = kRepoChanged,
                           .Seed = 1,
                           .MergeEvery = 0};
  auto ctx = base::Context::Background();
  if (auto err = bench::GenerateRepo(ctx, opts)) return fail("synthetic repository", err);
  const git::Runner runner = repoRunner();
  if (auto err = stageHalf(ctx, runner)) return fail("staging", err);

  if (auto err = bench::SettleIndex(ctx, runner)) return fail("index refresh", err);

  auto listed = runner.Output(ctx, {"ls-files", "-z"});
  if (!listed) return fail("tracked files", listed.error());
  for (size_t at = 0; at < listed->size();) {
    const size_t nul = std::min(listed->find('\0', at), listed->size());
    setup.Tracked.push_back(setup.Repo + "/" + listed->substr(at, nul - at));
    at = nul + 1;
  }

  setup.Service = service::Git::NewGit(nullptr, nullptr, {});
  auto repo = setup.Service->Open(ctx, setup.Repo);
  if (!repo) return fail("open", repo.error());
  setup.ID = repo->ID;

  // Measure what was meant to be measured: every change listed, both kinds.
  auto wt = setup.Service->Status(ctx, setup.ID);
  if (!wt) return fail("status", wt.error());
  if (wt->Changes.size() != static_cast<size_t>(kRepoChanged) || wt->Staged == 0 ||
      wt->Unstaged == 0) {
    fmt::print(stderr,
               "bench_service_status: expected {} changes, staged and unstaged; the status lists "
               "{} ({} staged, {} unstaged)\n",
               kRepoChanged, wt->Changes.size(), wt->Staged, wt->Unstaged);
    return 1;
  }

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  setup.Service.reset();
  return 0;
}
