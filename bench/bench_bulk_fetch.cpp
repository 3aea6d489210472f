// The workspace's bulk fetch of 100 repositories, three at a time, beside
// fetching them one by one with git alone, and three at a time with git
// alone (what the machine gives three fetches at once). Each repository is a clone of one
// bare remote reached over file:// that holds commits the clone has not
// fetched yet (its view of the remote is put back before every run, not
// timed).
//
// Counters of the bulk fetch: most_at_once, the most repositories it ran at
// once; git_per_repo, the git processes the service started per repository
// (counted once, in a run through a wrapper that logs each start; the
// fetch's own children are not among them).

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/file.h"
#include "base/process.h"
#include "bench_env.h"
#include "git/runner.h"
#include "scratch_dir.h"
#include "service/workspace/workspace.h"
#include "synth_repo.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace git = larkspire::git;
namespace service = larkspire::service;

constexpr int kRepos = 100;
constexpr int kNewCommits = 3;

struct Fixture {
  std::optional<bench::ScratchDir> Scratch;
  std::string Git;
  std::string Counting;  // a git that logs each start to CountLog
  std::string CountLog;
  std::string RemoteBase;  // the commit the clones last fetched
  std::vector<std::string> Clones;
  std::string Error;
};

std::shared_ptr<service::Workspace> workspaceWith(const std::string& gitPath) {
  return std::make_shared<service::Workspace>(
      [gitPath](const base::Context&) {
        return base::Result<git::Executable>(git::Executable{gitPath, ""});
      },
      larkspire::logging::SLogger());
}

base::Err build(Fixture& f) {
  auto ctx = base::Context::Background();
  bench::IsolateGitConfig();
  f.Git = TRY(bench::FindOnPath("git"));
  f.Scratch.emplace(TRY(bench::ScratchDir::Create()));
  const std::string root = f.Scratch->Path();

  const std::string seed = root + "/seed";
  TRY(bench::GenerateRepo(ctx, {.Dir = seed,
                                .Git = f.Git,
                                .Commits = 40,
                                .Files = 200,
                                .Changed = 0,
                                .Seed = 7,
                                .MergeEvery = 10}));
  git::Runner plain;
  plain.Path = f.Git;
  plain.Dir = root;
  const std::string remote = root + "/remote.git";
  TRY(plain.RunOK(ctx, {"clone", "-q", "--bare", seed, remote}));
  for (int i = 0; i < kRepos; ++i) {
    f.Clones.push_back(fmt::format("{}/clone{:03}", root, i));
    TRY(plain.RunOK(ctx, {"clone", "-q", "file://" + remote, f.Clones.back()}));
  }
  // New commits on the remote, made in a clone and pushed.
  const std::string writer = root + "/writer";
  TRY(plain.RunOK(ctx, {"clone", "-q", remote, writer}));
  git::Runner w = bench::RepoRunner(f.Git, writer);
  w.Env = {"GIT_AUTHOR_NAME=Bench", "GIT_AUTHOR_EMAIL=bench@example.com",
           "GIT_COMMITTER_NAME=Bench", "GIT_COMMITTER_EMAIL=bench@example.com"};
  f.RemoteBase = TRY(w.Output(ctx, {"rev-parse", "HEAD"}));
  f.RemoteBase.erase(f.RemoteBase.find_last_not_of('\n') + 1);
  for (int i = 0; i < kNewCommits; ++i) {
    TRY(base::WriteFileAtomic(fmt::format("{}/new{}.txt", writer, i), "new\n", 0644));
    TRY(w.RunOK(ctx, {"add", "-A"}));
    TRY(w.RunOK(ctx, {"commit", "-q", "-m", fmt::format("new {}", i)}));
  }
  TRY(w.RunOK(ctx, {"push", "-q", "origin", "HEAD:main"}));

  f.CountLog = root + "/starts.log";
  f.Counting = root + "/counting-git";
  TRY(base::WriteFileAtomic(
      f.Counting, fmt::format("#!/bin/sh\necho x >>'{}'\nexec '{}' \"$@\"\n", f.CountLog, f.Git),
      0755));
  return nullptr;
}

Fixture& fixture() {
  return bench::BuiltOnce<Fixture>(&build);
}

// Puts every clone's view of the remote back before the new commits, so each
// fetch has them to bring.
base::Err rewind(const Fixture& f) {
  auto ctx = base::Context::Background();
  for (const auto& repo : f.Clones) {
    TRY(bench::RepoRunner(f.Git, repo)
            .RunOK(ctx, {"update-ref", "refs/remotes/origin/main", f.RemoteBase}));
  }
  return nullptr;
}

// The git processes the service starts per repository in one bulk fetch.
base::Result<double> gitPerRepo(const Fixture& f) {
  TRY(rewind(f));
  TRY(base::WriteFileAtomic(f.CountLog, "", 0644));
  auto out = workspaceWith(f.Counting)->BulkSync(base::Context::Background(), f.Clones, "fetch");
  if (out.Err || out.Report.OK != kRepos) return base::Fail(base::New("counting fetch failed"));
  const std::string log = TRY(base::ReadFile(f.CountLog));
  return static_cast<double>(std::count(log.begin(), log.end(), '\n')) / kRepos;
}

#define NEED_FIXTURE(f)                   \
  Fixture& f = fixture();                 \
  if (!f.Error.empty()) {                 \
    state.SkipWithError(f.Error.c_str()); \
    return;                               \
  }

void BM_BulkFetch(benchmark::State& state) {
  NEED_FIXTURE(f);
  auto perRepo = gitPerRepo(f);
  if (!perRepo) {
    state.SkipWithError(perRepo.error().what().c_str());
    return;
  }
  auto ws = workspaceWith(f.Git);
  std::atomic<int> now{0}, most{0};
  ws->OnBulkRepo = [&](bool start) {
    if (!start) {
      --now;
      return;
    }
    int n = ++now;
    for (int m = most.load(); n > m && !most.compare_exchange_weak(m, n);) {
    }
  };
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    state.PauseTiming();
    if (auto err = rewind(f)) {
      state.SkipWithError(err.what().c_str());
      break;
    }
    state.ResumeTiming();
    auto out = ws->BulkSync(ctx, f.Clones, "fetch");
    if (out.Err || out.Report.OK != kRepos || out.Report.Results[0].Behind != kNewCommits) {
      state.SkipWithError("bulk fetch failed");
      break;
    }
  }
  state.counters["most_at_once"] = static_cast<double>(most.load());
  state.counters["git_per_repo"] = *perRepo;
}

// The same fetches with git alone, one repository after another.
void BM_FetchOneByOne(benchmark::State& state) {
  NEED_FIXTURE(f);
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    state.PauseTiming();
    if (auto err = rewind(f)) {
      state.SkipWithError(err.what().c_str());
      break;
    }
    state.ResumeTiming();
    for (const auto& repo : f.Clones) {
      auto r = base::RunProcess(ctx, bench::GitSpec(f.Git, repo, {"fetch", "--prune", "--all"}));
      if (r.Error) {
        state.SkipWithError(r.Error.what().c_str());
        return;
      }
    }
  }
}

// The same fetches with git alone, three at a time as the bulk fetch runs
// them: what the machine gives three fetches at once.
void BM_FetchThreeAtOnce(benchmark::State& state) {
  NEED_FIXTURE(f);
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    state.PauseTiming();
    if (auto err = rewind(f)) {
      state.SkipWithError(err.what().c_str());
      break;
    }
    state.ResumeTiming();
    std::atomic<bool> failed{false};
    service::forEachIndex(f.Clones.size(), 3, [&](size_t i) {
      auto r =
          base::RunProcess(ctx, bench::GitSpec(f.Git, f.Clones[i], {"fetch", "--prune", "--all"}));
      if (r.Error) failed = true;
    });
    if (failed) {
      state.SkipWithError("a fetch failed");
      return;
    }
  }
}

BENCHMARK(BM_BulkFetch)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FetchOneByOne)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FetchThreeAtOnce)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
