// The branch review at scale, without an agent: the base options of a
// repository with 50,000 branches (at most 60 are resolved, after one branch
// listing), the scope of a review whose range reaches back over the
// 1,000,000-commit synthetic history (one capped count, one merge base), and
// the findings read from a 1 MB reply (at most 200 citations looked at).

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/process.h"
#include "bench_env.h"
#include "scratch_dir.h"
#include "service/ai/ai.h"
#include "service/ai/branch_review.h"
#include "service/git.h"
#include "service_repo.h"
#include "synth_cache.h"
#include "synth_repo.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace service = larkspire::service;

constexpr int kBranches = 50'000;

base::Err runGit(const std::string& git, const std::string& dir,
                 const std::vector<std::string>& args, std::string_view input = {}) {
  base::ProcessSpec spec;
  spec.Path = git;
  spec.Args = {git};
  spec.Args.insert(spec.Args.end(), args.begin(), args.end());
  spec.Env = base::Environ();
  spec.Dir = dir;
  if (!input.empty()) spec.Stdin = input;
  auto result = base::RunProcess(base::Context::Background(), spec);
  return result.Error;
}

// A repository with one commit and 50,000 packed branches, opened by the
// window's Git and AI services.
struct Branches {
  std::optional<bench::ScratchDir> Scratch;
  std::shared_ptr<service::Git> Git;
  std::shared_ptr<service::AI> AI;
  std::string ID;
  std::string Error;
};

base::Err buildBranches(Branches& b) {
  bench::IsolateGitConfig();
  const std::string git = TRY(bench::FindOnPath("git"));
  b.Scratch.emplace(TRY(bench::ScratchDir::Create()));
  const std::string repo = b.Scratch->Path() + "/many";
  TRY(bench::GenerateRepo(base::Context::Background(),
                          {.Dir = repo, .Git = git, .Commits = 3, .Files = 3, .MergeEvery = 0}));
  std::string refs;
  for (int i = 0; i < kBranches; ++i) refs += fmt::format("create refs/heads/b{:05} HEAD\n", i);
  TRY(runGit(git, repo, {"update-ref", "--stdin"}, refs));
  TRY(runGit(git, repo, {"pack-refs", "--all"}));
  auto parts = service::DefaultGitParts(nullptr, nullptr, {});
  b.Git = service::Git::NewGit(nullptr, nullptr, {}, parts);
  b.AI = service::AI::NewAI(nullptr, b.Git, parts.Repos, {}, "bench");
  auto opened = b.Git->Open(base::Context::Background(), repo);
  if (!opened) return opened.error();
  b.ID = opened->ID;
  return nullptr;
}

void BM_ReviewBranchBases(benchmark::State& state) {
  Branches& b = bench::BuiltOnce<Branches>(buildBranches);
  if (!b.Error.empty()) return state.SkipWithError(b.Error.c_str());
  for (auto _ : state) {
    auto bases = b.AI->ReviewBranchBases(base::Context::Background(), b.ID);
    if (!bases) return state.SkipWithError(bases.error().what().c_str());
    if (bases->Options.size() != service::kBranchReviewMaxBases) {
      return state.SkipWithError("expected 60 options");
    }
    benchmark::DoNotOptimize(bases->Options.data());
  }
}
BENCHMARK(BM_ReviewBranchBases)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 1,000,000-commit history the history benchmarks read (shared cache).
const bench::ServiceRepo& history() {
  static const bench::ServiceRepo s = bench::OpenCachedRepo(
      {.Dir = fmt::format("{}/history-{}-merge{}-seed{}", bench::CacheDir(), 1'000'000, 10, 1),
       .Git = {},
       .Commits = 1'000'000,
       .Files = 10,
       .Changed = 0,
       .Seed = 1,
       .MergeEvery = 10},
      "bench_branch_review");
  return s;
}

// Against the root commit: the whole history is the range, the count stops
// at 5001.
void BM_ReviewBranchScopeLongHistory(benchmark::State& state) {
  const bench::ServiceRepo& s = history();
  if (!s.Error.empty()) return state.SkipWithError(s.Error.c_str());
  auto parts = service::DefaultGitParts(nullptr, nullptr, {});
  auto git = service::Git::NewGit(nullptr, nullptr, {}, parts);
  auto opened = git->Open(base::Context::Background(), s.Repo);
  if (!opened) return state.SkipWithError(opened.error().what().c_str());
  auto ai = service::AI::NewAI(nullptr, git, parts.Repos, {}, "bench");
  base::ProcessSpec spec;
  spec.Path = s.Git;
  spec.Args = {s.Git, "rev-list", "--max-parents=0", "HEAD"};
  spec.Env = base::Environ();
  spec.Dir = s.Repo;
  auto roots = base::RunProcess(base::Context::Background(), spec);
  if (roots.Error || roots.Stdout.size() < 40) return state.SkipWithError("no root commit");
  const std::string root = roots.Stdout.substr(0, 40);
  for (auto _ : state) {
    auto scope = ai->ReviewBranchScope(base::Context::Background(), opened->ID, root);
    if (!scope) return state.SkipWithError(scope.error().what().c_str());
    if (scope->Commits != service::kBranchReviewMaxCommits) {
      return state.SkipWithError("expected a capped count");
    }
    benchmark::DoNotOptimize(scope->Bytes);
  }
}
BENCHMARK(BM_ReviewBranchScopeLongHistory)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1 MB reply: prose with a citation every few lines, 40 files with sent
// hunks, and one very long line of citations.
void BM_BranchReviewFindings(benchmark::State& state) {
  service::branchReviewDiffLines lines;
  std::vector<std::string> readable;
  for (int f = 0; f < 40; ++f) {
    std::string path = fmt::format("src/pkg{}/file{}.go", f % 7, f);
    for (int64_t l = 1; l <= 400; ++l) lines[path].insert(l);
    readable.push_back(std::move(path));
  }
  // Argument 0: a citation every other line, and a long line of them (the
  // 200-match cap ends the scan early); 1: prose whose every word looks like
  // the start of a path (the whole megabyte is scanned).
  std::string reply = "## Findings\n";
  if (state.range(0) == 0) {
    for (int i = 0; reply.size() < (1u << 20) / 2; ++i) {
      reply += fmt::format(
          "- `src/pkg{}/file{}.go:{}-{}` — the value is read before it is set, "
          "which matters on the error path\n",
          i % 7, i % 50, i % 600 + 1, i % 600 + 30);
      reply += "Prose without a location, long enough to be read past quickly by the scanner.\n";
    }
    while (reply.size() < (1u << 20)) reply += "src/pkg1/file1.go:3 x ";
  } else {
    while (reply.size() < (1u << 20)) reply += "see a.b/c.d-e f.go: g.h:x main.cpp line 3\n";
  }
  for (auto _ : state) {
    auto found = service::branchReviewFindings(reply, lines, readable);
    benchmark::DoNotOptimize(found.findings.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(reply.size()));
}
BENCHMARK(BM_BranchReviewFindings)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
