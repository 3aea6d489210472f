// Exports and the automated bisect through the Git service, against Git
// doing the same alone:
// - a ZIP archive of a 50,000-file tree (the service streams Git's output
//   into a temporary file and renames it) against `git archive --output`;
// - an automated bisect over 1,000 commits (the service's checks, start, run
//   with every line read, log analysis and the closing reset) against
//   `git bisect start`, `git bisect run` and `git bisect reset` spawned bare
//   with the same command.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "bench_env.h"
#include "scratch_dir.h"
#include "service/git.h"
#include "synth_cache.h"
#include "synth_repo.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace service = larkspire::service;

constexpr int kArchiveFiles = 50'000;
constexpr int kBisectCommits = 1'000;
constexpr uint64_t kSeed = 1;

struct Setup {
  std::optional<bench::ScratchDir> Scratch;  // outputs and the bisect repository
  std::string Git;
  std::string ArchiveRepo;  // cached: 50,000 files
  std::string BisectRepo;   // in the scratch folder: the bisect moves its HEAD
  std::string Good;         // the bisect's first commit
  std::string Command;      // bad from the planted commit on
  std::shared_ptr<service::Git> Service;
  std::string ArchiveID, BisectID;
  std::string Error;  // why there is nothing to measure
};

base::ProcessSpec gitSpec(const Setup& s, const std::string& dir, std::vector<std::string> args) {
  base::ProcessSpec spec;
  spec.Path = s.Git;
  spec.Args = {s.Git};
  spec.Args.insert(spec.Args.end(), args.begin(), args.end());
  spec.Env = base::Environ();
  spec.Dir = dir;
  return spec;
}

// The object name of the commit count commits from the root of main.
base::Result<std::string> nthCommit(const Setup& s, int n) {
  auto r = base::RunProcess(base::Context::Background(),
                            gitSpec(s, s.BisectRepo, {"rev-list", "--reverse", "main"}));
  if (r.Error) return base::Fail(r.Error);
  size_t at = 0;
  for (int i = 0; i < n; ++i) at = r.Stdout.find('\n', at) + 1;
  return r.Stdout.substr(at, 40);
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
    made.Scratch.emplace(std::move(*scratch));
    made.Git = *gitPath;
    const auto ctx = base::Context::Background();

    made.ArchiveRepo =
        fmt::format("{}/archive-files{}-seed{}", bench::CacheDir(), kArchiveFiles, kSeed);
    if (auto err = bench::CachedRepo({.Dir = made.ArchiveRepo,
                                      .Git = made.Git,
                                      .Commits = 3,
                                      .Files = kArchiveFiles,
                                      .Changed = 0,
                                      .Seed = kSeed,
                                      .MergeEvery = 0},
                                     "bench_exchange")) {
      made.Error = "synthetic repository: " + err.what();
      return made;
    }
    made.BisectRepo = made.Scratch->Path() + "/bisect";
    if (auto err = bench::GenerateRepo(ctx, {.Dir = made.BisectRepo,
                                             .Git = made.Git,
                                             .Commits = kBisectCommits,
                                             .Files = 10,
                                             .Changed = 0,
                                             .Seed = kSeed,
                                             .MergeEvery = 0})) {
      made.Error = "bisect repository: " + err.what();
      return made;
    }
    auto good = nthCommit(made, 0);
    auto planted = nthCommit(made, 617);
    if (!good || !planted) {
      made.Error = "rev-list failed";
      return made;
    }
    made.Good = *good;
    made.Command = fmt::format("! {} merge-base --is-ancestor {} HEAD", made.Git, *planted);

    made.Service = service::Git::NewGit(nullptr, nullptr, {});
    for (auto [path, id] : {std::pair{&made.ArchiveRepo, &made.ArchiveID},
                            std::pair{&made.BisectRepo, &made.BisectID}}) {
      auto repo = made.Service->Open(ctx, *path);
      if (!repo) {
        made.Error = "open: " + repo.error().what();
        return made;
      }
      *id = repo->ID;
    }
    return made;
  }();
  return s;
}

void BM_ServiceArchive(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.Error.empty()) {
    state.SkipWithError(s.Error.c_str());
    return;
  }
  const std::string dest = s.Scratch->Path() + "/service.zip";
  for (auto _ : state) {
    if (auto err = s.Service->ExportCommitArchive(base::Context::Background(), s.ArchiveID, "HEAD",
                                                  dest)) {
      state.SkipWithError(err.what().c_str());
      return;
    }
  }
  state.counters["files"] = kArchiveFiles;
}

// `git archive --format=zip --output=<file> HEAD`, spawned bare.
void BM_RawArchive(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.Error.empty()) {
    state.SkipWithError(s.Error.c_str());
    return;
  }
  const auto spec =
      gitSpec(s, s.ArchiveRepo,
              {"archive", "--format=zip", "--output=" + s.Scratch->Path() + "/raw.zip", "HEAD"});
  for (auto _ : state) {
    if (auto r = base::RunProcess(base::Context::Background(), spec); r.Error) {
      state.SkipWithError(r.Error.what().c_str());
      return;
    }
  }
  state.counters["files"] = kArchiveFiles;
}

// The service's run leaves its bisect in place for the user to inspect;
// each iteration ends it the way the raw steps below do, so both sides pay
// for the same reset.
void BM_ServiceBisectRun(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.Error.empty()) {
    state.SkipWithError(s.Error.c_str());
    return;
  }
  const base::ProcessSpec reset = gitSpec(s, s.BisectRepo, {"bisect", "reset"});
  int64_t lines = 0, steps = 0;
  for (auto _ : state) {
    auto r = s.Service->BisectRun(base::Context::Background(), s.BisectID, s.Good, "main",
                                  s.Command, [&](const auto&) { ++lines; });
    if (r.Err || r.FirstBad.empty()) {
      state.SkipWithError(r.Err ? r.Err.what().c_str() : "no first bad commit");
      return;
    }
    steps = r.Steps;
    if (auto done = base::RunProcess(base::Context::Background(), reset); done.Error) {
      state.SkipWithError(done.Error.what().c_str());
      return;
    }
  }
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["lines"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kAvgIterations);
}

// `git bisect start main <good>`, `git bisect run sh -c <command>` and
// `git bisect reset`, spawned bare with the output collected.
void BM_RawBisectRun(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.Error.empty()) {
    state.SkipWithError(s.Error.c_str());
    return;
  }
  const std::vector<base::ProcessSpec> steps = {
      gitSpec(s, s.BisectRepo, {"bisect", "start", "main", s.Good, "--"}),
      gitSpec(s, s.BisectRepo, {"bisect", "run", "sh", "-c", s.Command}),
      gitSpec(s, s.BisectRepo, {"bisect", "reset"}),
  };
  for (auto _ : state) {
    for (const auto& spec : steps) {
      if (auto r = base::RunProcess(base::Context::Background(), spec); r.Error) {
        state.SkipWithError(r.Error.what().c_str());
        return;
      }
    }
  }
}

// Wall time: the work happens in the git children.
void Configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_ServiceArchive)->Apply(Configure);
BENCHMARK(BM_RawArchive)->Apply(Configure);
BENCHMARK(BM_ServiceBisectRun)->Apply(Configure);
BENCHMARK(BM_RawBisectRun)->Apply(Configure);

}  // namespace

BENCHMARK_MAIN();
