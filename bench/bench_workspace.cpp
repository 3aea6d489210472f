// The workspace operations over many real repositories: 200 repositories
// read 4 at a time through the per-repository read (repositories per
// second); the code search beside plain `git grep` on one repository of
// 100,000 files and on 30 repositories; and a bulk fetch of 100 repositories
// whose bare remote on the same machine holds new commits, beside fetching
// them one by one. The bulk fetch reports the most repositories (so Git
// processes) it ran at once.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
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
#include "synth_cache.h"
#include "synth_repo.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace git = larkspire::git;
namespace model = larkspire::model;
namespace service = larkspire::service;

constexpr int kRepos = 200;
constexpr int kSearchRepos = 30;
constexpr int kSyncRepos = 100;
constexpr int kBigFiles = 100'000;
constexpr int kNewCommits = 3;
// A line of the synthetic files: three words that follow each other often.
constexpr const char* kCommon = "alpha branch";
constexpr const char* kAbsent = "no such text anywhere";

struct Fixture {
  std::optional<bench::ScratchDir> Scratch;
  std::string Git;
  std::string Big;                  // 100,000 files
  std::vector<std::string> Repos;   // small clones of one repository
  std::string Remote;               // bare, kNewCommits ahead of the clones' view
  std::string RemoteBase;           // the commit the clones last fetched
  std::vector<std::string> Synced;  // clones of Remote
  std::shared_ptr<service::Workspace> Workspace;
  std::string Error;
};

base::Err build(Fixture& f) {
  auto ctx = base::Context::Background();
  bench::IsolateGitConfig();
  f.Git = TRY(bench::FindOnPath("git"));
  f.Scratch.emplace(TRY(bench::ScratchDir::Create()));
  const std::string root = f.Scratch->Path();

  f.Big = bench::CacheDir() + fmt::format("/files-{}-seed1", kBigFiles);
  TRY(bench::CachedRepo({.Dir = f.Big,
                         .Git = f.Git,
                         .Commits = 10,
                         .Files = kBigFiles,
                         .Changed = 0,
                         .Seed = 1,
                         .MergeEvery = 0},
                        "bench_workspace"));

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
  for (int i = 0; i < kRepos; ++i) {
    f.Repos.push_back(fmt::format("{}/repo{:03}", root, i));
    TRY(plain.RunOK(ctx, {"clone", "-q", "--local", seed, f.Repos.back()}));
  }

  f.Remote = root + "/remote.git";
  TRY(plain.RunOK(ctx, {"clone", "-q", "--bare", seed, f.Remote}));
  for (int i = 0; i < kSyncRepos; ++i) {
    f.Synced.push_back(fmt::format("{}/synced{:03}", root, i));
    TRY(plain.RunOK(ctx, {"clone", "-q", "--local", f.Remote, f.Synced.back()}));
  }
  // New commits on the remote, made in a clone and pushed.
  const std::string writer = root + "/writer";
  TRY(plain.RunOK(ctx, {"clone", "-q", f.Remote, writer}));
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

  f.Workspace = std::make_shared<service::Workspace>(
      [git = f.Git](const base::Context&) {
        return base::Result<git::Executable>(git::Executable{git, ""});
      },
      larkspire::logging::SLogger());
  return nullptr;
}

Fixture& fixture() {
  return bench::BuiltOnce<Fixture>(&build);
}

#define NEED_FIXTURE(f)                   \
  Fixture& f = fixture();                 \
  if (!f.Error.empty()) {                 \
    state.SkipWithError(f.Error.c_str()); \
    return;                               \
  }

// 200 repositories through the per-repository read, 4 at a time.
void BM_WorkspaceRead200(benchmark::State& state) {
  NEED_FIXTURE(f);
  auto ctx = base::Context::Background();
  std::vector<model::WorkspaceRepo> rows(f.Repos.size());
  for (auto _ : state) {
    service::forEachIndex(f.Repos.size(), 4, [&](size_t i) {
      rows[i] = service::workspaceRepo(ctx, f.Git, f.Repos[i]);
    });
    for (const auto& r : rows) {
      if (!r.Error.empty() || r.LastHash.empty()) {
        state.SkipWithError(("unexpected row: " + r.Error).c_str());
        return;
      }
    }
  }
  state.counters["repos_per_s"] =
      benchmark::Counter(double(f.Repos.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WorkspaceRead200)->Unit(benchmark::kMillisecond)->UseRealTime();

void codeSearch(benchmark::State& state, const std::vector<std::string>& paths, const char* query) {
  NEED_FIXTURE(f);
  auto ctx = base::Context::Background();
  size_t matches = 0, failed = 0;
  for (auto _ : state) {
    auto got = f.Workspace->WorkspaceCodeSearch(ctx, paths, query, {});
    if (!got) {
      state.SkipWithError(got.error().what().c_str());
      return;
    }
    matches = got->Matches.size();
    failed = got->Errors.size();
  }
  state.counters["matches"] = double(matches);
  // Repositories that ran out of their 2 seconds (git_timeout).
  state.counters["failed"] = double(failed);
}

// Plain git grep over the same folders one after another, all of its
// output read.
void gitGrep(benchmark::State& state, const std::vector<std::string>& paths, const char* query) {
  NEED_FIXTURE(f);
  auto ctx = base::Context::Background();
  std::vector<base::ProcessSpec> specs;
  for (const auto& p : paths) {
    specs.push_back(bench::GitSpec(
        f.Git, p, {"grep", "--null", "-n", "-I", "--no-color", "-F", "-i", "-e", query}));
  }
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const auto& spec : specs) {
      auto r = base::RunProcess(ctx, spec);
      bytes += r.Stdout.size();
    }
  }
  state.counters["output_bytes"] = double(bytes);
}

void BM_CodeSearchBigRepo(benchmark::State& state) {
  const char* query = state.range(0) ? kCommon : kAbsent;
  codeSearch(state, {fixture().Big}, query);
}
BENCHMARK(BM_CodeSearchBigRepo)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GitGrepBigRepo(benchmark::State& state) {
  const char* query = state.range(0) ? kCommon : kAbsent;
  gitGrep(state, {fixture().Big}, query);
}
BENCHMARK(BM_GitGrepBigRepo)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<std::string> searchRepos() {
  const auto& all = fixture().Repos;
  return {all.begin(), all.begin() + std::min<size_t>(kSearchRepos, all.size())};
}

void BM_CodeSearch30Repos(benchmark::State& state) {
  codeSearch(state, searchRepos(), state.range(0) ? kCommon : kAbsent);
}
BENCHMARK(BM_CodeSearch30Repos)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GitGrep30Repos(benchmark::State& state) {
  gitGrep(state, searchRepos(), state.range(0) ? kCommon : kAbsent);
}
BENCHMARK(BM_GitGrep30Repos)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Puts every clone's view of the remote back before the new commits, so each
// fetch has them to bring.
base::Err rewind(const Fixture& f) {
  auto ctx = base::Context::Background();
  for (const auto& repo : f.Synced) {
    TRY(bench::RepoRunner(f.Git, repo)
            .RunOK(ctx, {"update-ref", "refs/remotes/origin/main", f.RemoteBase}));
  }
  return nullptr;
}

void BM_BulkFetch100(benchmark::State& state) {
  NEED_FIXTURE(f);
  auto ctx = base::Context::Background();
  std::atomic<int> now{0}, most{0};
  f.Workspace->OnBulkRepo = [&](bool start) {
    if (!start) {
      --now;
      return;
    }
    int n = ++now;
    for (int m = most.load(); n > m && !most.compare_exchange_weak(m, n);) {
    }
  };
  for (auto _ : state) {
    state.PauseTiming();
    if (auto err = rewind(f)) {
      state.SkipWithError(err.what().c_str());
      break;
    }
    state.ResumeTiming();
    auto out = f.Workspace->BulkSync(ctx, f.Synced, "fetch");
    if (out.Err || out.Report.OK != kSyncRepos) {
      state.SkipWithError("bulk fetch failed");
      break;
    }
  }
  f.Workspace->OnBulkRepo = nullptr;
  state.counters["most_at_once"] = double(most.load());
}
BENCHMARK(BM_BulkFetch100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same fetches, one repository after another, with git alone.
void BM_FetchOneByOne100(benchmark::State& state) {
  NEED_FIXTURE(f);
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    state.PauseTiming();
    if (auto err = rewind(f)) {
      state.SkipWithError(err.what().c_str());
      break;
    }
    state.ResumeTiming();
    for (const auto& repo : f.Synced) {
      auto r = base::RunProcess(ctx, bench::GitSpec(f.Git, repo, {"fetch", "--prune", "--all"}));
      if (r.Error) {
        state.SkipWithError(r.Error.what().c_str());
        return;
      }
    }
  }
}
BENCHMARK(BM_FetchOneByOne100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
