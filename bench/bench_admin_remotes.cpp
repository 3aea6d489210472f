// The remote list through the Git service (Remotes: the repository's state,
// "remote -v", the parse and the removal of credentials) against spawning the
// same git command bare, on a repository with 10,000 tags and a few remotes,
// some with credentials in their URLs.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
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

constexpr int kTags = 10'000;
constexpr int kRemotes = 6;

struct Setup {
  std::string Git;
  std::string Repo;
  std::shared_ptr<service::Git> Service;
  std::string ID;  // the repository as the service opened it
};

// Filled by main before any benchmark runs.
Setup setup;

void BM_ServiceRemotes(benchmark::State& state) {
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    auto remotes = setup.Service->Remotes(ctx, setup.ID);
    if (!remotes) {
      state.SkipWithError(remotes.error().what().c_str());
      break;
    }
    benchmark::DoNotOptimize(remotes->data());
  }
}

// The same command line the service's runner spawns (its fixed prefix
// included), output collected and not parsed.
void BM_RawRemotes(benchmark::State& state) {
  const git::Runner runner = bench::RepoRunner(setup.Git, setup.Repo);
  base::ProcessSpec spec;
  spec.Path = setup.Git;
  spec.Args = runner.argv({"remote", "-v"});
  spec.Args.insert(spec.Args.begin(), setup.Git);
  spec.Env = runner.env(base::Environ());
  spec.Dir = setup.Repo;
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    auto r = base::RunProcess(ctx, spec);
    if (r.Error) {
      state.SkipWithError(r.Error.what().c_str());
      break;
    }
    benchmark::DoNotOptimize(r.Stdout.data());
  }
}

// Wall time, not CPU time: most of the work happens in the git child.
void ConfigureRead(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_ServiceRemotes)->Apply(ConfigureRead);
BENCHMARK(BM_RawRemotes)->Apply(ConfigureRead);

int fail(std::string_view what, const base::Err& err) {
  fmt::print(stderr, "bench_admin_remotes: {}: {}\n", what, err.what());
  return 1;
}

// kTags lightweight tags on HEAD, written in one update-ref transaction.
base::Err addTags(const base::Context& ctx, const git::Runner& runner) {
  std::string lines;
  for (int i = 0; i < kTags; ++i)
    lines += fmt::format("create refs/tags/v{}.{} HEAD\n", i / 100, i);
  return runner.RunStdin(ctx, lines, {"update-ref", "--stdin"}).Err;
}

base::Err addRemotes(const base::Context& ctx, const git::Runner& runner) {
  for (int i = 0; i < kRemotes; ++i) {
    std::string name = fmt::format("remote{}", i);
    std::string url = i % 2 ? fmt::format("https://user:token{}@git.example.org/team/app.git", i)
                            : fmt::format("git@git.example.org:team/app{}.git", i);
    TRY(runner.RunOK(ctx, {"remote", "add", name, url}));
    TRY(runner.RunOK(ctx, {"remote", "set-url", "--push", name,
                           fmt::format("ssh://git.example.org/push/app{}.git", i)}));
  }
  return nullptr;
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
                           .Commits = 50,
                           .Files = 100,
                           .Changed = 0,
                           .Seed = 1,
                           .MergeEvery = 0};
  auto ctx = base::Context::Background();
  if (auto err = bench::GenerateRepo(ctx, opts)) return fail("synthetic repository", err);
  const git::Runner runner = bench::RepoRunner(setup.Git, setup.Repo);
  if (auto err = addTags(ctx, runner)) return fail("tags", err);
  if (auto err = addRemotes(ctx, runner)) return fail("remotes", err);

  setup.Service = service::Git::NewGit(nullptr, nullptr, {});
  auto repo = setup.Service->Open(ctx, setup.Repo);
  if (!repo) return fail("open", repo.error());
  setup.ID = repo->ID;

  // Measure what was meant to be measured: every remote listed, none with
  // its credentials.
  auto remotes = setup.Service->Remotes(ctx, setup.ID);
  if (!remotes) return fail("remotes", remotes.error());
  if (remotes->size() != static_cast<size_t>(kRemotes)) {
    fmt::print(stderr, "bench_admin_remotes: expected {} remotes, listed {}\n", kRemotes,
               remotes->size());
    return 1;
  }
  for (const auto& r : *remotes) {
    if (r.FetchURL.find("token") != std::string::npos) {
      fmt::print(stderr, "bench_admin_remotes: {} listed with its credentials\n", r.Name);
      return 1;
    }
  }

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  setup.Service.reset();
  return 0;
}
