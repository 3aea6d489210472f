// The Files tab: the tree rows of a root and an open folder of 2,000 entries
// each, the badges of 100,000 changes, and the name and content searches of
// the window's file service over a 100,000-file work tree, side by side with
// `git ls-files` and `git grep` on the same tree.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "bench_env.h"
#include "git/runner.h"
#include "scratch_dir.h"
#include "service/files/files.h"
#include "service/git.h"
#include "synth_cache.h"
#include "synth_repo.h"
#include "views/app.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace git = larkspire::git;
namespace model = larkspire::model;
namespace service = larkspire::service;
namespace views = larkspire::views;

void BM_TreeRows2000(benchmark::State& state) {
  std::map<std::string, std::vector<model::FileEntry>> children;
  std::map<std::string, bool> expanded;
  for (int i = 0; i < 2000; ++i) {
    model::FileEntry e;
    e.Name = fmt::format("entry{:04}", i);
    e.Path = e.Name;
    e.Dir = i == 0;
    children[""].push_back(e);
    model::FileEntry inner;
    inner.Name = fmt::format("file{:04}.txt", i);
    inner.Path = "entry0000/" + inner.Name;
    children["entry0000"].push_back(inner);
  }
  expanded["entry0000"] = true;
  for (auto _ : state) {
    auto rows = views::buildFilesRows(children, expanded);
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["rows"] = 4000;
}
BENCHMARK(BM_TreeRows2000)->Unit(benchmark::kMicrosecond);

void BM_Badges100k(benchmark::State& state) {
  std::vector<model::Change> changes(100000);
  for (int i = 0; i < 100000; ++i) {
    changes[i].Path = fmt::format("src/d{:03}/s{}/file{:05}.txt", i / 64, (i / 8) % 8, i);
    changes[i].StatusLetter = i % 7 == 0 ? "?" : "M";
  }
  for (auto _ : state) {
    auto badges = views::buildFilesBadges(changes, "");
    benchmark::DoNotOptimize(badges.size());
  }
}
BENCHMARK(BM_Badges100k)->Unit(benchmark::kMillisecond);

struct SearchFixture {
  std::optional<bench::ScratchDir> Scratch;
  std::string Git, Repo, ID, Error;
  std::shared_ptr<service::Git> Service;
  std::shared_ptr<service::Files> Files;
};

SearchFixture& searchFixture() {
  static SearchFixture f = [] {
    SearchFixture made;
    bench::IsolateGitConfig();
    auto gitPath = bench::FindOnPath("git");
    if (!gitPath) {
      made.Error = "git not found";
      return made;
    }
    auto scratch = bench::ScratchDir::Create();
    if (!scratch) {
      made.Error = "no scratch folder";
      return made;
    }
    bench::KeepSnapshotsIn(scratch->Path());
    made.Scratch.emplace(std::move(*scratch));
    bench::SynthOptions opts;
    opts.Git = made.Git = *gitPath;
    opts.Files = 100000;
    opts.Commits = 2;
    opts.MergeEvery = 0;
    opts.Dir = bench::CacheDir() + "/files-tab-100k";
    made.Repo = opts.Dir;
    if (auto err = bench::CachedRepo(opts, "bench_files_tab")) {
      made.Error = "synthetic repository: " + err.what();
      return made;
    }
    auto parts = service::DefaultGitParts(nullptr, nullptr, {});
    made.Service = service::Git::NewGit(nullptr, nullptr, {}, parts);
    made.Files = std::make_shared<service::Files>(parts.Repos, larkspire::logging::SLogger());
    auto repo = made.Service->Open(base::Context::Background(), made.Repo);
    if (!repo) {
      made.Error = "open: " + repo.error().what();
      return made;
    }
    made.ID = repo->ID;
    return made;
  }();
  return f;
}

void search(benchmark::State& state, bool content, const std::string& query) {
  SearchFixture& f = searchFixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  model::FileSearchRequest req;
  req.RepoID = f.ID;
  req.Query = query;
  req.Content = content;
  req.MaxResults = 500;
  int64_t hits = 0;
  for (auto _ : state) {
    auto got = f.Files->Search(base::Context::Background(), req);
    if (!got) {
      state.SkipWithError(got.error().what().c_str());
      return;
    }
    hits = static_cast<int64_t>(got->Matches.size());
  }
  state.counters["hits"] = static_cast<double>(hits);
}

void plainGit(benchmark::State& state, const std::vector<std::string>& args) {
  SearchFixture& f = searchFixture();
  if (!f.Error.empty()) {
    state.SkipWithError(f.Error.c_str());
    return;
  }
  git::Runner r;
  r.Path = f.Git;
  r.Dir = f.Repo;
  size_t bytes = 0;
  for (auto _ : state) {
    auto out = r.Output(base::Context::Background(), args);
    bytes = out ? out->size() : 0;
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_NameSearch(benchmark::State& state) {
  search(state, false, "file12345");
}
void BM_GitLsFiles(benchmark::State& state) {
  plainGit(state, {"ls-files", "-z"});
}
void BM_ContentSearch(benchmark::State& state) {
  search(state, true, "revision");
}
void BM_GitGrep(benchmark::State& state) {
  plainGit(state, {"grep", "-n", "-I", "-i", "-F", "--max-count=1", "-e", "revision"});
}
BENCHMARK(BM_NameSearch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GitLsFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ContentSearch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GitGrep)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
