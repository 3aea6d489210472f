// The file counts of the stash list's tooltips: 500 stashes counted through
// the Git service one by one, as the one background count task does, against
// spawning the same git command bare for each of them, in one run so both
// see the same machine state.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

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
#include "service/git.h"
#include "synth_repo.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace git = larkspire::git;
namespace service = larkspire::service;

constexpr int kStashes = 500;
constexpr int kFiles = 20;

struct Fixture {
  std::optional<bench::ScratchDir> Scratch;
  std::string Git;
  std::string Repo;
  std::shared_ptr<service::Git> Service;
  std::string ID;
  std::vector<std::string> Refs;
  std::string Error;
};

base::Err build(Fixture& f) {
  auto ctx = base::Context::Background();
  bench::IsolateGitConfig();
  f.Git = TRY(bench::FindOnPath("git"));
  f.Scratch.emplace(TRY(bench::ScratchDir::Create()));
  bench::KeepSnapshotsIn(f.Scratch->Path());
  f.Repo = f.Scratch->Path() + "/repo";
  TRY(base::MkdirAll(f.Repo, 0755));
  git::Runner plain;
  plain.Path = f.Git;
  plain.Dir = f.Repo;
  plain.Env = {"GIT_AUTHOR_NAME=Bench", "GIT_AUTHOR_EMAIL=bench@example.com",
               "GIT_COMMITTER_NAME=Bench", "GIT_COMMITTER_EMAIL=bench@example.com"};
  TRY(plain.RunOK(ctx, {"init", "-q", "-b", "main"}));
  for (int i = 0; i < kFiles; ++i) {
    TRY(base::WriteFileAtomic(fmt::format("{}/f{:02}.txt", f.Repo, i), "base\n", 0644));
  }
  TRY(plain.RunOK(ctx, {"add", "-A"}));
  TRY(plain.RunOK(ctx, {"commit", "-q", "-m", "base"}));
  for (int i = 0; i < kFiles; ++i) {
    TRY(base::WriteFileAtomic(fmt::format("{}/f{:02}.txt", f.Repo, i), "edited\n", 0644));
  }
  // One stash, copied kStashes times with the same tree and parents but a
  // message of its own (git keeps no second stash entry for the same
  // commit): every entry counts kFiles files.
  auto trimmed = [](std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  };
  const std::string stash = trimmed(TRY(plain.Output(ctx, {"stash", "create", "bench"})));
  const std::string tree = trimmed(TRY(plain.Output(ctx, {"rev-parse", stash + "^{tree}"})));
  const std::string parents =
      trimmed(TRY(plain.Output(ctx, {"rev-list", "--parents", "-n", "1", stash})));
  std::vector<std::string> copyArgs = {"commit-tree", tree};
  for (size_t at = parents.find(' '); at != std::string::npos;) {
    const size_t next = parents.find(' ', at + 1);
    copyArgs.insert(
        copyArgs.end(),
        {"-p", parents.substr(at + 1, next == std::string::npos ? next : next - at - 1)});
    at = next;
  }
  for (int i = 0; i < kStashes; ++i) {
    std::vector<std::string> args = copyArgs;
    args.insert(args.end(), {"-m", fmt::format("bench {}", i)});
    const std::string copy = trimmed(TRY(plain.Output(ctx, args)));
    TRY(plain.RunOK(ctx, {"stash", "store", "-m", fmt::format("bench {}", i), copy}));
    f.Refs.push_back(fmt::format("stash@{{{}}}", i));
  }
  TRY(plain.RunOK(ctx, {"reset", "-q", "--hard"}));
  f.Service = service::Git::NewGit(nullptr, nullptr, {});
  auto repo = TRY(f.Service->Open(ctx, f.Repo));
  f.ID = repo.ID;
  return nullptr;
}

Fixture& fixture() {
  return bench::BuiltOnce<Fixture>(&build);
}

// What the count task does: StashFileCount for every ref.
void BM_StashCountsService(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    int64_t total = 0;
    for (const std::string& ref : f.Refs) {
      auto n = f.Service->StashFileCount(ctx, f.ID, ref);
      if (!n) {
        state.SkipWithError(n.error().what().c_str());
        return;
      }
      total += *n;
    }
    if (total != int64_t(kStashes) * kFiles) {
      state.SkipWithError("unexpected file count");
      return;
    }
  }
}
BENCHMARK(BM_StashCountsService)->Unit(benchmark::kMillisecond)->UseRealTime();

// The git command alone, spawned bare for every ref.
void BM_StashCountsGitAlone(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  auto ctx = base::Context::Background();
  std::vector<base::ProcessSpec> specs;
  for (const std::string& ref : f.Refs) {
    specs.push_back(
        bench::GitSpec(f.Git, f.Repo,
                       {"stash", "show", "--name-only", "-z", "--format=", "--no-color",
                        "--find-renames", "--include-untracked", "--end-of-options", ref}));
  }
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
BENCHMARK(BM_StashCountsGitAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
