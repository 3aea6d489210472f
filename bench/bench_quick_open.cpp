// Quick open in a work tree of 1,000,000 files (1,000 folders of 1,000 empty
// files, all tracked, plus a few untracked ones; kept in the bench cache):
//  - the list as the file service builds it, up to its cap of 20,000 paths,
//    beside the single listing of tracked and untracked files that first
//    walks the whole tree;
//  - what a listed path costs in memory;
//  - ranking the capped list per keystroke for queries of 1 to 8
//    characters: typed one after the other as the dialog sees them, pasted
//    at once, and the plain ranking for comparison. A frame has about 16 ms.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "bench_env.h"
#include "files/root.h"
#include "synth_cache.h"
#include "synth_repo.h"
#include "views/quickopen/quickopen_part.h"

namespace {

namespace bench = larkspire::bench;
namespace base = larkspire::base;
namespace files = larkspire::files;
namespace views = larkspire::views;

constexpr int kFolders = 1000;
constexpr int kPerFolder = 1000;
constexpr const char* kEmptyBlob = "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391";

const char* const kTop[] = {"src", "lib", "tools", "docs", "tests", "internal", "web", "cmd"};
const char* const kMid[] = {"views",  "model",  "service", "store", "config", "net",
                            "render", "search", "files",   "sync",  "git",    "quick"};
const char* const kStem[] = {"app",   "main",   "index", "util", "view_model", "handler",
                             "store", "config", "test",  "rank", "parser",     "cache"};
const char* const kExt[] = {".cpp", ".h", ".ts", ".md", ".go", ".json", ".txt"};

template <size_t N>
const char* pick(const char* const (&words)[N], int i) {
  return words[static_cast<size_t>(i) % N];
}

std::string folderOf(int d) {
  return std::string(pick(kTop, d)) + "/" + pick(kMid, d / 8) + "/" + pick(kStem, d / 96) + "_" +
         std::to_string(d);
}

std::string fileOf(int d, int f) {
  return folderOf(d) + "/" + pick(kStem, f + d) + "_" + std::to_string(f) + pick(kExt, f / 12);
}

int run(const std::string& command) {
  return std::system(command.c_str());
}

struct Tree {
  std::string Dir;
  std::string Git;
  std::string Error;
  std::vector<std::string> Capped;  // the service's list, for the rankings
};

// The work tree: empty files (one blob for all) put into the index
// directly, which is what a checkout of them leaves.
base::Err buildTree(Tree& t) {
  bench::IsolateGitConfig();
  auto git = bench::FindOnPath("git");
  if (!git) return git.error();
  t.Git = *git;
  t.Dir = bench::CacheDir() + "/quick-open-" + std::to_string(kFolders * kPerFolder);
  const std::string mark = t.Dir + "/.git/larkspire-bench-complete";
  if (::access(mark.c_str(), F_OK) == 0) return nullptr;
  fprintf(stderr, "bench_quick_open: writing %d files under %s\n", kFolders * kPerFolder,
          t.Dir.c_str());
  run("rm -rf '" + t.Dir + "'");
  if (auto err = base::MkdirAll(t.Dir, 0755)) return err;
  if (run("cd '" + t.Dir + "' && '" + t.Git + "' init -q -b main") != 0) {
    return base::New("git init failed");
  }
  const std::string info = t.Dir + "/.git/index-info";
  {
    std::ofstream out(info);
    for (int d = 0; d < kFolders; ++d) {
      if (auto err = base::MkdirAll(t.Dir + "/" + folderOf(d), 0755)) return err;
      for (int f = 0; f < kPerFolder; ++f) {
        const std::string path = fileOf(d, f);
        const int fd = ::open((t.Dir + "/" + path).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0) return base::SystemError(errno, "create", path);
        ::close(fd);
        out << "100644 " << kEmptyBlob << "\t" << path << "\n";
      }
    }
  }
  const std::string cd = "cd '" + t.Dir + "' && '" + t.Git + "' ";
  if (run(cd + "hash-object -w --stdin < /dev/null > /dev/null") != 0 ||
      run(cd + "update-index --index-info < '" + info + "'") != 0 ||
      run(cd + "update-index -q --refresh > /dev/null") != 0) {
    return base::New("filling the index failed");
  }
  for (int i = 0; i < 10; ++i) {
    std::ofstream(t.Dir + "/untracked_" + std::to_string(i) + ".txt") << "new\n";
  }
  std::ofstream(mark) << "complete\n";
  return nullptr;
}

Tree& tree() {
  return bench::BuiltOnce<Tree>(&buildTree);
}

larkspire::git::Runner runnerFor(const Tree& t) {
  return bench::RepoRunner(t.Git, t.Dir);
}

void BM_ListToCap(benchmark::State& state) {
  Tree& t = tree();
  if (!t.Error.empty()) return state.SkipWithError(t.Error.c_str());
  const base::Context ctx = base::Context::Background();
  auto root = files::Root::Open(ctx, t.Dir);
  if (!root) return state.SkipWithError(root.error().what().c_str());
  const auto git = runnerFor(t);
  size_t n = 0;
  for (auto _ : state) {
    auto listed = root->QuickFiles(ctx, git, files::kMaxQuickFiles);
    if (!listed) return state.SkipWithError(listed.error().what().c_str());
    n = listed->size();
    if (t.Capped.empty()) t.Capped = std::move(*listed);
  }
  // What one listed path holds: its string and its bytes outside it, then
  // the ranking's folded copy (a 4-byte character each and two offsets).
  size_t bytes = 0;
  size_t chars = 0;
  for (const std::string& p : t.Capped) {
    bytes += sizeof(std::string) + (p.capacity() > 15 ? p.capacity() + 1 : 0);
    chars += p.size();
  }
  const double per = static_cast<double>(t.Capped.size());
  state.counters["paths"] = static_cast<double>(n);
  state.counters["list_bytes_per_path"] = static_cast<double>(bytes) / per;
  state.counters["rank_bytes_per_path"] = static_cast<double>(4 * chars + 8) / per;
}
BENCHMARK(BM_ListToCap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The single listing of tracked and untracked files, read up to the same
// cap: Git walks the whole tree for the untracked files before it prints
// anything.
void BM_ListWithWalk(benchmark::State& state) {
  Tree& t = tree();
  if (!t.Error.empty()) return state.SkipWithError(t.Error.c_str());
  const std::string command =
      "cd '" + t.Dir + "' && '" + t.Git + "' ls-files -z --cached --others --exclude-standard";
  for (auto _ : state) {
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return state.SkipWithError("popen failed");
    int records = 0;
    for (int c; records < files::kMaxQuickFiles && (c = std::fgetc(out)) != EOF;) {
      if (c == 0) ++records;
    }
    while (std::fgetc(out) != EOF) {
    }
    ::pclose(out);
    benchmark::DoNotOptimize(records);
  }
}
BENCHMARK(BM_ListWithWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

const std::string kTyped = "viewrank";

const std::vector<std::string>& capped() {
  Tree& t = tree();
  if (t.Capped.empty() && t.Error.empty()) {
    auto root = files::Root::Open(base::Context::Background(), t.Dir);
    if (root) {
      auto listed = root->QuickFiles(base::Context::Background(), runnerFor(t), 0);
      if (listed) t.Capped = std::move(*listed);
    }
  }
  return t.Capped;
}

const std::vector<std::string> kRecent = {"src/views/app_0/index_7.ts", "docs/git/main_42.md"};

// The keystroke that makes the query k characters long, after the k-1 before
// it were ranked.
void BM_RankTyped(benchmark::State& state) {
  const auto& list = capped();
  if (list.empty()) return state.SkipWithError("no list");
  const auto k = static_cast<size_t>(state.range(0));
  views::QuickRanker ranker(std::make_shared<const std::vector<std::string>>(list));
  size_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ranker.rank("", kRecent, 100);
    for (size_t i = 1; i < k; ++i) ranker.rank(kTyped.substr(0, i), kRecent, 100);
    state.ResumeTiming();
    rows = ranker.rank(kTyped.substr(0, k), kRecent, 100).size();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.SetLabel("\"" + kTyped.substr(0, k) + "\"");
}
BENCHMARK(BM_RankTyped)->DenseRange(1, 8)->Unit(benchmark::kMillisecond);

// The query arriving whole (pasted, or the first ranking of a list, which
// folds the paths first when fresh is set).
void BM_RankPasted(benchmark::State& state) {
  const auto& list = capped();
  if (list.empty()) return state.SkipWithError("no list");
  const auto k = static_cast<size_t>(state.range(0));
  const bool fresh = state.range(1) != 0;
  auto shared = std::make_shared<const std::vector<std::string>>(list);
  views::QuickRanker warm(shared);
  warm.rank("x", kRecent, 100);
  for (auto _ : state) {
    if (fresh) {
      views::QuickRanker ranker(shared);
      benchmark::DoNotOptimize(ranker.rank(kTyped.substr(0, k), kRecent, 100));
    } else {
      warm.rank("", kRecent, 100);  // no earlier query to narrow from
      benchmark::DoNotOptimize(warm.rank(kTyped.substr(0, k), kRecent, 100));
    }
  }
  state.SetLabel("\"" + kTyped.substr(0, k) + "\"" + (fresh ? " fresh list" : ""));
}
BENCHMARK(BM_RankPasted)
    ->ArgsProduct({{1, 4, 8}, {0, 1}})
    ->ArgNames({"len", "fresh"})
    ->Unit(benchmark::kMillisecond);

void BM_RankPlain(benchmark::State& state) {
  const auto& list = capped();
  if (list.empty()) return state.SkipWithError("no list");
  const auto k = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(views::rankQuickFiles(list, kTyped.substr(0, k), kRecent, 100));
  }
  state.SetLabel("\"" + kTyped.substr(0, k) + "\"");
}
BENCHMARK(BM_RankPlain)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
