// The history list of a long history with many merges through the Git
// service — the first page, and a walk over every page with its lane graph —
// against spawning the same git log commands bare, in one run so both see the
// same machine state.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "bench_env.h"
#include "git/log.h"
#include "model/history.h"
#include "scratch_dir.h"
#include "service/git.h"
#include "spawn_loop.h"
#include "synth_repo.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace git = larkspire::git;
namespace model = larkspire::model;
namespace service = larkspire::service;

constexpr int kCommits = 1'000'000;
constexpr int kFiles = 10;
constexpr int kMergeEvery = 10;
// The screen's page, and the page of the walk: every page re-walks the commits
// it skips, so a walk in screen-sized pages would cost quadratic time.
constexpr int64_t kFirstPage = 50;
constexpr int64_t kWalkPage = 100'000;

// The synthetic repository every benchmark reads, generated once by the first
// benchmark that asks, before its timed loop.
struct Setup {
  std::optional<bench::ScratchDir> Scratch;  // removes the repository at exit
  std::string Git;
  std::string Repo;
  std::shared_ptr<service::Git> Service;
  std::string ID;     // the repository as the service opened it
  std::string Error;  // why there is nothing to measure
};

// Generates the repository in a child process, so that the generator's
// in-memory import stream does not count towards this process's peak memory.
base::Err generateApart(const bench::SynthOptions& opts) {
  pid_t pid = ::fork();
  if (pid < 0) return base::SystemError(errno, "fork", "");
  if (pid == 0) {
    auto err = bench::GenerateRepo(base::Context::Background(), opts);
    if (err) fmt::print(stderr, "bench_history: {}\n", err.what());
    ::_exit(err ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return base::SystemError(errno, "waitpid", "");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return base::New("generator failed");
  return nullptr;
}

const Setup& setup() {
  static const Setup s = [] {
    Setup made;
    bench::IsolateGitConfig();

    auto gitPath = bench::FindOnPath("git");
    if (!gitPath) {
      made.Error = "git: " + gitPath.error().what();
      return made;
    }
    auto scratch = bench::ScratchDir::Create();
    if (!scratch) {
      made.Error = "scratch folder: " + scratch.error().what();
      return made;
    }
    bench::KeepSnapshotsIn(scratch->Path());
    made.Git = *gitPath;
    made.Repo = scratch->Path() + "/repo";
    made.Scratch.emplace(std::move(*scratch));
    bench::SynthOptions opts{.Dir = made.Repo,
                             .Git = made.Git,
                             .Commits = kCommits,
                             .Files = kFiles,
                             .Changed = 0,
                             .Seed = 1,
                             .MergeEvery = kMergeEvery};
    fmt::print(stderr, "bench_history: generating {} commits…\n", kCommits);
    if (auto err = generateApart(opts)) {
      made.Error = "synthetic repository: " + err.what();
      return made;
    }
    made.Service = service::Git::NewGit(nullptr, nullptr, {});
    auto repo = made.Service->Open(base::Context::Background(), made.Repo);
    if (!repo) {
      made.Error = "open: " + repo.error().what();
      return made;
    }
    made.ID = repo->ID;
    return made;
  }();
  return s;
}

// The log command of one page as the git layer builds it for History: one
// commit beyond the page.
base::ProcessSpec rawPage(const Setup& s, int64_t skip, int64_t limit) {
  base::ProcessSpec spec;
  spec.Path = s.Git;
  spec.Args = {s.Git,
               "log",
               std::string(git::kLogFormat),
               fmt::format("--skip={}", skip),
               fmt::format("--max-count={}", limit + 1),
               "--"};
  spec.Env = base::Environ();
  spec.Dir = s.Repo;
  return spec;
}

double peakRSSMegabytes() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

void BM_HistoryFirstPage(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.Error.empty()) {
    state.SkipWithError(s.Error.c_str());
    return;
  }
  auto ctx = base::Context::Background();
  model::HistoryRequest req;
  req.RepoID = s.ID;
  for (auto _ : state) {
    auto page = s.Service->History(ctx, req);
    if (!page) {
      state.SkipWithError(page.error().what().c_str());
      break;
    }
    if (page->Commits.size() != static_cast<size_t>(kFirstPage) || !page->HasMore) {
      state.SkipWithError(fmt::format("first page holds {} commits", page->Commits.size()).c_str());
      break;
    }
    benchmark::DoNotOptimize(page->Commits.data());
  }
}

void BM_RawHistoryFirstPage(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.Error.empty()) {
    state.SkipWithError(s.Error.c_str());
    return;
  }
  bench::TimeBareSpawn(state, rawPage(s, 0, kFirstPage));
}

// Every page until HasMore is false, each with its lane graph. Counters:
// pages per walk, the widest graph row in lanes, and the process's peak
// resident memory.
void BM_HistoryWalk(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.Error.empty()) {
    state.SkipWithError(s.Error.c_str());
    return;
  }
  auto ctx = base::Context::Background();
  int64_t pages = 0;
  size_t widest = 0;
  for (auto _ : state) {
    model::HistoryRequest req;
    req.RepoID = s.ID;
    req.Limit = kWalkPage;
    int64_t commits = 0;
    pages = 0;
    for (bool more = true; more; ++pages) {
      req.Skip = commits;
      auto page = s.Service->History(ctx, req);
      if (!page) {
        state.SkipWithError(page.error().what().c_str());
        return;
      }
      if (page->Commits.empty() || page->Commits.front().Graph.empty()) {
        state.SkipWithError("a page without commits or without its graph");
        return;
      }
      for (const model::CommitInfo& c : page->Commits) widest = std::max(widest, c.Graph.size());
      commits += static_cast<int64_t>(page->Commits.size());
      more = page->HasMore;
      benchmark::DoNotOptimize(page->Commits.data());
    }
    if (commits != kCommits) {
      state.SkipWithError(fmt::format("walked {} commits, not {}", commits, kCommits).c_str());
      return;
    }
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["max_lanes"] = static_cast<double>((widest + 1) / 2);
  state.counters["peak_rss_MB"] = peakRSSMegabytes();
}

// The same page commands spawned bare, output collected and not parsed.
void BM_RawHistoryWalk(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.Error.empty()) {
    state.SkipWithError(s.Error.c_str());
    return;
  }
  std::vector<base::ProcessSpec> specs;
  for (int64_t skip = 0; skip < kCommits; skip += kWalkPage) {
    specs.push_back(rawPage(s, skip, kWalkPage));
  }
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    for (const base::ProcessSpec& spec : specs) {
      auto result = base::RunProcess(ctx, spec);
      if (result.Error) {
        state.SkipWithError(result.Error.what().c_str());
        return;
      }
      benchmark::DoNotOptimize(result.Stdout.data());
    }
  }
}

// Wall time, not CPU time: most of the work happens in the git children.
void ConfigurePage(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
}

// A walk reads the whole history ten times over in skips; a few runs do.
void ConfigureWalk(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_HistoryFirstPage)->Apply(ConfigurePage);
BENCHMARK(BM_RawHistoryFirstPage)->Apply(ConfigurePage);
BENCHMARK(BM_HistoryWalk)->Apply(ConfigureWalk);
BENCHMARK(BM_RawHistoryWalk)->Apply(ConfigureWalk);

}  // namespace

BENCHMARK_MAIN();
