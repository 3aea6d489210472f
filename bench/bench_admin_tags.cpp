// The tag list of a repository with 10,000 tags (half annotated, half
// lightweight, packed as after a clone) through the Git service, against the
// one git command it runs spawned bare with the same arguments, output
// collected and not parsed.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "base/strings.h"
#include "bench_env.h"
#include "git/runner.h"
#include "git/tags.h"
#include "scratch_dir.h"
#include "service/git.h"
#include "spawn_loop.h"
#include "synth_repo.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace git = larkspire::git;
namespace service = larkspire::service;

constexpr int kTags = 10'000;
constexpr int kCommits = 500;

struct Setup {
  std::string Git;
  std::string Repo;
  std::shared_ptr<service::Git> Service;
  std::string ID;  // the repository as the service opened it
};

// Filled by main before any benchmark runs.
Setup setup;

void BM_ServiceTags(benchmark::State& state) {
  auto ctx = base::Context::Background();
  for (auto _ : state) {
    auto tags = setup.Service->Tags(ctx, setup.ID);
    if (!tags) {
      state.SkipWithError(tags.error().what().c_str());
      break;
    }
    benchmark::DoNotOptimize(tags->data());
  }
}

// The git layer alone: the command through the runner and the parse, without
// the service's records.
void BM_GitLayerTags(benchmark::State& state) {
  auto ctx = base::Context::Background();
  const git::Runner runner = bench::RepoRunner(setup.Git, setup.Repo);
  for (auto _ : state) {
    auto tags = git::Tags(runner, ctx);
    if (!tags) {
      state.SkipWithError(tags.error().what().c_str());
      break;
    }
    benchmark::DoNotOptimize(tags->data());
  }
}

void BM_RawTags(benchmark::State& state) {
  bench::TimeBareSpawn(state, bench::GitSpec(setup.Git, setup.Repo,
                                             {"tag", "--list", std::string(git::kTagFormat)}));
}

// Wall time, not CPU time: most of the work happens in the git child.
void ConfigureRead(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_ServiceTags)->Apply(ConfigureRead);
BENCHMARK(BM_GitLayerTags)->Apply(ConfigureRead);
BENCHMARK(BM_RawTags)->Apply(ConfigureRead);

int fail(std::string_view what, const base::Err& err) {
  fmt::print(stderr, "bench_admin_tags: {}: {}\n", what, err.what());
  return 1;
}

// Tags the commits of main in turn: every other tag annotated, with a
// message of a few lines, the rest lightweight; then packs the references.
base::Err addTags(const base::Context& ctx, const git::Runner& runner) {
  auto revs = TRY(runner.Output(ctx, {"rev-list", "main"}));
  const std::vector<std::string> commits = base::Fields(revs);
  if (commits.empty()) return base::New("no commits to tag");
  std::string stream;
  for (int i = 0; i < kTags; ++i) {
    const std::string name = fmt::format("v{}.{}.{}", i / 1000, (i / 10) % 100, i % 10);
    const std::string& commit = commits[static_cast<size_t>(i) % commits.size()];
    if (i % 2 == 0) {
      const std::string message = fmt::format("Release {}\n\nNotes of release {}.\n", name, name);
      stream += fmt::format(
          "tag {}\nfrom {}\ntagger Bench <bench@example.com> {} +0000\n"
          "data {}\n{}\n",
          name, commit, 1'700'000'000 + i, message.size(), message);
    } else {
      stream += fmt::format("reset refs/tags/{}\nfrom {}\n\n", name, commit);
    }
  }
  TRY(runner.RunStdin(ctx, stream, {"fast-import", "--quiet"}).Err);
  return runner.RunOK(ctx, {"pack-refs", "--all"});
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
                           .Commits = kCommits,
                           .Files = 20,
                           .Changed = 0,
                           .Seed = 1,
                           .MergeEvery = 0};
  auto ctx = base::Context::Background();
  if (auto err = bench::GenerateRepo(ctx, opts)) return fail("synthetic repository", err);
  if (auto err = addTags(ctx, bench::RepoRunner(setup.Git, setup.Repo))) return fail("tags", err);

  setup.Service = service::Git::NewGit(nullptr, nullptr, {});
  auto repo = setup.Service->Open(ctx, setup.Repo);
  if (!repo) return fail("open", repo.error());
  setup.ID = repo->ID;
  // Measure what was meant to be measured: every tag listed.
  auto tags = setup.Service->Tags(ctx, setup.ID);
  if (!tags) return fail("tags", tags.error());
  if (tags->size() != static_cast<size_t>(kTags)) {
    fmt::print(stderr, "bench_admin_tags: expected {} tags, the service lists {}\n", kTags,
               tags->size());
    return 1;
  }

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
