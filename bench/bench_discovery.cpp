// Repository discovery over large folder trees: a scan of 20 roots holding
// 100,000 folders and 1,000 repositories, read from files alone, and one root
// of 100,000 folders, where the walk stops at its folder limit. Each reports
// the repositories found and the git processes it started (counted by a
// logging wrapper named git, first on PATH).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/process.h"
#include "projects/discovery.h"
#include "scratch_dir.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace projects = larkspire::projects;

// 20 roots of 20 top folders, 12 below each and 20 below those: 5,060
// folders a root, 101,200 in all; every 96th folder of the lowest level is a
// repository, 50 a root.
constexpr int kRoots = 20;
constexpr int kTop = 20;
constexpr int kMid = 12;
constexpr int kLeaf = 20;
constexpr int kRepoEvery = 96;
// The wide root: 100 top folders of 1,000 each; the 500th folder of every top
// folder is a repository, so a walk that examined everything would find 100.
constexpr int kWideTop = 100;
constexpr int kWideLeaf = 1'000;

struct Setup {
  std::optional<bench::ScratchDir> Scratch;
  std::vector<std::string> Roots;
  std::string Wide;
  std::string GitLog;  // one line per git process started
  std::string Error;
};

base::Err writeFile(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  if (!out) return base::SystemError(errno, "write", path);
  return nullptr;
}

base::Err mkdirOne(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) return base::SystemError(errno, "mkdir", path);
  return nullptr;
}

// A repository as far as its files are read: a ".git" folder with HEAD and a
// config naming an origin.
base::Err makeRepo(const std::string& path, int n) {
  if (auto err = mkdirOne(path + "/.git")) return err;
  if (auto err = writeFile(path + "/.git/HEAD", "ref: refs/heads/main\n")) return err;
  return writeFile(path + "/.git/config",
                   fmt::format("[core]\n\trepositoryformatversion = 0\n\tbare = false\n"
                               "[remote \"origin\"]\n\turl = https://example.com/r{}.git\n"
                               "\tfetch = +refs/heads/*:refs/remotes/origin/*\n",
                               n));
}

base::Err makeRoots(Setup& s, const std::string& parent) {
  int leaves = 0;
  for (int r = 0; r < kRoots; ++r) {
    std::string root = fmt::format("{}/root{:02}", parent, r);
    if (auto err = mkdirOne(root)) return err;
    s.Roots.push_back(root);
    for (int t = 0; t < kTop; ++t) {
      std::string top = fmt::format("{}/team{:02}", root, t);
      if (auto err = mkdirOne(top)) return err;
      for (int m = 0; m < kMid; ++m) {
        std::string mid = fmt::format("{}/area{:02}", top, m);
        if (auto err = mkdirOne(mid)) return err;
        for (int l = 0; l < kLeaf; ++l) {
          std::string leaf = fmt::format("{}/item{:02}", mid, l);
          if (auto err = mkdirOne(leaf)) return err;
          if (leaves++ % kRepoEvery == 0) {
            if (auto err = makeRepo(leaf, leaves)) return err;
          }
        }
      }
    }
  }
  return nullptr;
}

base::Err makeWide(Setup& s, const std::string& parent) {
  s.Wide = parent + "/wide";
  if (auto err = mkdirOne(s.Wide)) return err;
  for (int t = 0; t < kWideTop; ++t) {
    std::string top = fmt::format("{}/t{:03}", s.Wide, t);
    if (auto err = mkdirOne(top)) return err;
    for (int l = 0; l < kWideLeaf; ++l) {
      std::string leaf = fmt::format("{}/l{:04}", top, l);
      if (auto err = mkdirOne(leaf)) return err;
      if (l == kWideLeaf / 2) {
        if (auto err = makeRepo(leaf, t)) return err;
      }
    }
  }
  return nullptr;
}

// A wrapper named git, first on PATH, that logs each start and runs the real
// git.
base::Err countGit(Setup& s, const std::string& parent) {
  auto real = base::LookPath("git");
  if (!real) return real.error();
  std::string bin = parent + "/bin";
  if (auto err = mkdirOne(bin)) return err;
  s.GitLog = parent + "/git.log";
  if (auto err = writeFile(s.GitLog, "")) return err;
  std::string script =
      fmt::format("#!/bin/sh\necho \"$*\" >>'{}'\nexec '{}' \"$@\"\n", s.GitLog, *real);
  if (auto err = writeFile(bin + "/git", script)) return err;
  ::chmod((bin + "/git").c_str(), 0755);
  const char* path = ::getenv("PATH");
  ::setenv("PATH", (bin + ":" + (path ? path : "")).c_str(), 1);
  return nullptr;
}

const Setup& setup() {
  static const Setup s = [] {
    Setup made;
    auto scratch = bench::ScratchDir::Create();
    if (!scratch) {
      made.Error = "scratch folder: " + scratch.error().what();
      return made;
    }
    std::string parent = scratch->Path();
    made.Scratch.emplace(std::move(*scratch));
    base::Err err = makeRoots(made, parent);
    if (!err) err = makeWide(made, parent);
    if (!err) err = countGit(made, parent);
    if (err) made.Error = err.what();
    return made;
  }();
  return s;
}

double gitStarts(const Setup& s) {
  std::ifstream in(s.GitLog);
  double n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

void BM_ScanTwentyRoots(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.Error.empty()) {
    state.SkipWithError(s.Error.c_str());
    return;
  }
  size_t found = 0;
  for (auto _ : state) {
    auto result = projects::Scan(base::Context::Background(), s.Roots);
    found = result.Repos.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["repos"] = static_cast<double>(found);
  state.counters["git_processes"] = gitStarts(s);
}

void BM_ScanWideRoot(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.Error.empty()) {
    state.SkipWithError(s.Error.c_str());
    return;
  }
  size_t found = 0;
  for (auto _ : state) {
    auto result = projects::Scan(base::Context::Background(), {s.Wide});
    found = result.Repos.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["repos"] = static_cast<double>(found);
  state.counters["git_processes"] = gitStarts(s);
}

BENCHMARK(BM_ScanTwentyRoots)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ScanWideRoot)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
