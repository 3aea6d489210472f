// The history list of a long history with many merges through the Git
// service — the first page, and a walk over every page with its lane graph —
// against git producing the same: the first page spawned bare, and the whole
// history drawn by `git log --graph` in the same (topological) order. Each
// runs without and with a commit-graph file (argument 0 or 1). A history the
// size of a large project's is also walked in the window's pages of 50 among
// many refs (none, 1,000 loose remote refs, 20,000 packed tags), beside git
// drawing it among the same refs.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "bench_env.h"
#include "bench_refs.h"
#include "git/log.h"
#include "model/history.h"
#include "service/git.h"
#include "service/worktree/history_view.h"
#include "service_repo.h"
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
constexpr uint64_t kSeed = 1;
constexpr int64_t kFirstPage = 50;
// The walk reads the largest page the service gives.
constexpr int64_t kWalkPage = service::kMaxHistoryPage;

// The synthetic repository every benchmark reads. It is generated once and
// kept under the cache folder, so later runs start at once.
using Setup = bench::ServiceRepo;

const Setup& openRepo(int commits, std::unique_ptr<bench::SharedRepo>& slot) {
  if (!slot) {
    slot = std::make_unique<bench::SharedRepo>(
        bench::OpenCachedRepo({.Dir = fmt::format("{}/history-{}-merge{}-seed{}", bench::CacheDir(),
                                                  commits, kMergeEvery, kSeed),
                               .Git = {},  // git on $PATH
                               .Commits = commits,
                               .Files = kFiles,
                               .Changed = 0,
                               .Seed = kSeed,
                               .MergeEvery = kMergeEvery},
                              "bench_history"));
  }
  return slot->s;
}

const Setup& setup() {
  static std::unique_ptr<bench::SharedRepo> repo;
  return openRepo(kCommits, repo);
}

// A history the size of a large project's, paged as the window pages it.
constexpr int kPagedCommits = 82'000;
constexpr int64_t kWindowPage = 50;

const Setup& pagedSetup() {
  static std::unique_ptr<bench::SharedRepo> repo;
  return openRepo(kPagedCommits, repo);
}

// Writes the commit-graph file or removes it, as the benchmark's argument
// says; false with the benchmark skipped when that fails.
bool useCommitGraph(benchmark::State& state, const Setup& s) {
  namespace fs = std::filesystem;
  const fs::path info = fs::path(s.Repo) / ".git" / "objects" / "info";
  std::error_code ec;
  if (state.range(0) == 0) {
    fs::remove(info / "commit-graph", ec);
    fs::remove_all(info / "commit-graphs", ec);
    return true;
  }
  if (fs::exists(info / "commit-graph", ec)) return true;
  auto result = base::RunProcess(base::Context::Background(),
                                 bench::GitSpec(s, {"commit-graph", "write", "--reachable"}));
  if (result.Error) {
    state.SkipWithError(("commit-graph: " + result.Error.what()).c_str());
    return false;
  }
  return true;
}

// The refs besides the branch that a paged walk runs among, as the
// benchmark's second argument says.
enum class refSet { None = 0, LooseRemotes = 1, PackedTags = 2 };
constexpr int kLooseRemotes = 1'000;
constexpr int kPackedTags = 20'000;

// Leaves the repository with the set of refs the benchmark wants (only the
// ones of this run, made when the set changes, not timed).
bool useRefSet(benchmark::State& state, const Setup& s) {
  static std::optional<refSet> current;
  const auto want = static_cast<refSet>(state.range(1));
  if (current == want) return true;
  current.reset();
  auto fail = [&](const base::Err& err) {
    state.SkipWithError(("ref set: " + err.what()).c_str());
    return false;
  };
  if (auto err = bench::DropRefs(s, {"refs/remotes/bench/", "refs/tags/bench/"})) return fail(err);
  std::string lines;
  if (want == refSet::LooseRemotes) {
    lines = bench::LooseRemoteRefLines(kLooseRemotes);
  } else if (want == refSet::PackedTags) {
    for (int i = 0; i < kPackedTags; ++i) {
      lines +=
          fmt::format("create refs/tags/bench/{}/t{:05} HEAD~{}\n", bench::RunName(), i, i % 7);
    }
  }
  if (!lines.empty()) {
    if (auto err = bench::RunGit(s, {"update-ref", "--stdin"}, lines)) return fail(err);
  }
  if (want == refSet::PackedTags) {
    if (auto err = bench::RunGit(s, {"pack-refs", "--all"})) return fail(err);
  }
  current = want;
  return true;
}

double peakRSSMegabytes() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

bool ready(benchmark::State& state, const Setup& s) {
  if (!s.Error.empty()) {
    state.SkipWithError(s.Error.c_str());
    return false;
  }
  return useCommitGraph(state, s);
}

void BM_HistoryFirstPage(benchmark::State& state) {
  const Setup& s = setup();
  if (!ready(state, s)) return;
  auto ctx = base::Context::Background();
  model::HistoryRequest req;
  req.RepoID = s.ID;
  for (auto _ : state) {
    // Cold, as the first page of a session: no kept view to continue.
    state.PauseTiming();
    if (!bench::MoveRefs(state, s)) return;
    state.ResumeTiming();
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

// The first page's log command as the git layer builds it, spawned bare.
void BM_RawHistoryFirstPage(benchmark::State& state) {
  const Setup& s = setup();
  if (!ready(state, s)) return;
  bench::TimeBareSpawn(
      state, bench::GitSpec(s, {"log", std::string(git::kLogFormat), "--topo-order", "--skip=0",
                                fmt::format("--max-count={}", kFirstPage + 1), "--"}));
}

// One walk over every page of limit commits until HasMore is false, each
// with its lane graph, the service's kept view made cold first (not timed):
// the pages read, or none with the benchmark skipped. widest takes the
// widest graph row in characters.
std::optional<int64_t> walkPages(benchmark::State& state, const Setup& s, int64_t limit,
                                 int wantCommits, size_t& widest) {
  state.PauseTiming();
  if (!bench::MoveRefs(state, s)) return std::nullopt;
  state.ResumeTiming();
  auto ctx = base::Context::Background();
  model::HistoryRequest req;
  req.RepoID = s.ID;
  req.Limit = limit;
  int64_t commits = 0, pages = 0;
  for (bool more = true; more; ++pages) {
    req.Skip = commits;
    auto page = s.Service->History(ctx, req);
    if (!page) {
      state.SkipWithError(page.error().what().c_str());
      return std::nullopt;
    }
    if (page->Commits.empty() || page->Commits.front().Graph.empty()) {
      state.SkipWithError("a page without commits or without its graph");
      return std::nullopt;
    }
    for (const model::CommitInfo& c : page->Commits) widest = std::max(widest, c.Graph.size());
    commits += static_cast<int64_t>(page->Commits.size());
    more = page->HasMore;
    benchmark::DoNotOptimize(page->Commits.data());
  }
  if (commits != wantCommits) {
    state.SkipWithError(fmt::format("walked {} commits, not {}", commits, wantCommits).c_str());
    return std::nullopt;
  }
  return pages;
}

// Every page of the largest size the service gives. Counters: pages per
// walk, the widest graph row in lanes, and the process's peak resident
// memory.
void BM_HistoryWalk(benchmark::State& state) {
  const Setup& s = setup();
  if (!ready(state, s)) return;
  std::optional<int64_t> pages;
  size_t widest = 0;
  for (auto _ : state) {
    pages = walkPages(state, s, kWalkPage, kCommits, widest);
    if (!pages) return;
  }
  state.counters["pages"] = static_cast<double>(pages.value_or(0));
  state.counters["max_lanes"] = static_cast<double>((widest + 1) / 2);
  state.counters["peak_rss_MB"] = peakRSSMegabytes();
}

// `git log --graph` over the whole history in the same order and format,
// its output read as it streams and not kept. Counter: the widest commit row
// git draws, in lanes.
void BM_RawHistoryWalk(benchmark::State& state) {
  const Setup& s = setup();
  if (!ready(state, s)) return;
  // A 0x01 byte before each record ends the graph part of a commit line.
  const std::string format = "--format=%x01" + std::string(git::kLogFormat.substr(9));
  base::ProcessSpec spec = bench::GitSpec(s, {"log", "--graph", "--topo-order", format, "--"});
  size_t widest = 0;
  std::string partial;  // a line not yet complete
  spec.OnStdout = [&](std::string_view chunk) {
    size_t start = 0;
    for (size_t nl = chunk.find('\n'); nl != std::string_view::npos; nl = chunk.find('\n', start)) {
      std::string_view line = chunk.substr(start, nl - start);
      if (!partial.empty()) {
        partial += line;
        line = partial;
      }
      if (size_t mark = line.find('\x01'); mark != std::string_view::npos) {
        std::string_view graph = line.substr(0, mark);
        while (!graph.empty() && graph.back() == ' ') graph.remove_suffix(1);
        widest = std::max(widest, (graph.size() + 1) / 2);
      }
      partial.clear();
      start = nl + 1;
    }
    partial.append(chunk.substr(start));
    return true;
  };
  bench::SpawnEachIteration(state, spec);
  state.counters["git_max_lanes"] = static_cast<double>(widest);
}

// Every commit of the large project's history in the window's pages of 50
// among the refs of the second argument. Counter: pages per walk.
void BM_HistoryPages50(benchmark::State& state) {
  const Setup& s = pagedSetup();
  if (!ready(state, s) || !useRefSet(state, s)) return;
  std::optional<int64_t> pages;
  size_t widest = 0;
  for (auto _ : state) {
    pages = walkPages(state, s, kWindowPage, kPagedCommits, widest);
    if (!pages) return;
  }
  state.counters["pages"] = static_cast<double>(pages.value_or(0));
}

// The floor of BM_HistoryPages50: `git log --graph --topo-order` drawing
// the same history among the same refs in the layer's format, its output
// read as it streams and not kept.
void BM_RawHistoryPages50(benchmark::State& state) {
  const Setup& s = pagedSetup();
  if (!ready(state, s) || !useRefSet(state, s)) return;
  base::ProcessSpec spec =
      bench::GitSpec(s, {"log", "--graph", "--topo-order", std::string(git::kLogFormat), "--"});
  size_t bytes = 0;
  spec.OnStdout = [&](std::string_view chunk) {
    bytes += chunk.size();
    return true;
  };
  bench::SpawnEachIteration(state, spec);
  benchmark::DoNotOptimize(bytes);
}

// Wall time, not CPU time: most of the work happens in the git children.
// Without a commit-graph file a topological first page walks the whole
// history, so a few repetitions do.
void ConfigurePage(benchmark::internal::Benchmark* b) {
  b->Arg(0)
      ->Arg(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Repetitions(3)
      ->ReportAggregatesOnly(true);
}

// One walk reads the whole history; a few repetitions do.
void ConfigureWalk(benchmark::internal::Benchmark* b) {
  b->Arg(0)
      ->Arg(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true);
}

// A paged walk among each set of refs (second argument), without and with
// a commit-graph file.
void ConfigurePaged(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{0, 1},
                  {static_cast<int>(refSet::None), static_cast<int>(refSet::LooseRemotes),
                   static_cast<int>(refSet::PackedTags)}})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_HistoryWalk)->Apply(ConfigureWalk);
BENCHMARK(BM_RawHistoryWalk)->Apply(ConfigureWalk);
BENCHMARK(BM_HistoryFirstPage)->Apply(ConfigurePage);
BENCHMARK(BM_RawHistoryFirstPage)->Apply(ConfigurePage);
BENCHMARK(BM_HistoryPages50)->Apply(ConfigurePaged);
BENCHMARK(BM_RawHistoryPages50)->Apply(ConfigurePaged);

}  // namespace

BENCHMARK_MAIN();
