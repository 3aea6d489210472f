#pragma once

// The cached repositories benchmarks share, left as a run found them. The
// refs a run adds live below its own folder; those an earlier run left (one
// that was stopped) are dropped as the repository is opened and the run's
// own at exit, and the commit-graph file a run writes or removes is put back
// as it was, so one run's figures do not depend on the runs before.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/process.h"
#include "service_repo.h"

namespace larkspire::bench {

// git in the repository, spawned bare with our environment.
inline base::ProcessSpec GitSpec(const ServiceRepo& s, std::vector<std::string> args) {
  base::ProcessSpec spec;
  spec.Path = s.Git;
  spec.Args = {s.Git};
  spec.Args.insert(spec.Args.end(), args.begin(), args.end());
  spec.Env = base::Environ();
  spec.Dir = s.Repo;
  return spec;
}

// Runs git in the repository; out receives its standard output.
inline base::Err RunGit(const ServiceRepo& s, std::vector<std::string> args,
                        std::string_view in = {}, std::string* out = nullptr) {
  base::ProcessSpec spec = GitSpec(s, std::move(args));
  if (!in.empty()) spec.Stdin = in;
  auto result = base::RunProcess(base::Context::Background(), spec);
  if (result.Error) return result.Error;
  if (out != nullptr) *out = std::move(result.Stdout);
  return nullptr;
}

// The folders the refs of benchmark runs live below.
inline const std::vector<std::string> kBenchRefs = {"refs/bench/", "refs/remotes/bench/",
                                                    "refs/tags/bench/"};

// Deletes every ref below the given folders, in one transaction.
inline base::Err DropRefs(const ServiceRepo& s, const std::vector<std::string>& folders) {
  std::vector<std::string> args = {"for-each-ref", "--format=delete %(refname)"};
  args.insert(args.end(), folders.begin(), folders.end());
  std::string lines;
  TRY(RunGit(s, args, {}, &lines));
  if (lines.empty()) return nullptr;
  return RunGit(s, {"update-ref", "--stdin"}, lines);
}

// A repository opened by the service, its benchmark refs dropped now and at
// exit, and its commit-graph file at exit as it was found.
struct SharedRepo {
  explicit SharedRepo(ServiceRepo made) : s(std::move(made)) {
    if (!s.Error.empty()) return;
    hadGraph = hasGraph();
    if (auto err = DropRefs(s, kBenchRefs)) s.Error = "dropping old benchmark refs: " + err.what();
  }
  ~SharedRepo() {
    if (!s.Error.empty()) return;
    (void)DropRefs(s, kBenchRefs);
    if (hasGraph() == hadGraph) return;
    std::error_code ec;
    if (hadGraph) {
      (void)RunGit(s, {"commit-graph", "write", "--reachable"});
    } else {
      std::filesystem::remove(graphFolder() / "commit-graph", ec);
      std::filesystem::remove_all(graphFolder() / "commit-graphs", ec);
    }
  }
  SharedRepo(const SharedRepo&) = delete;
  SharedRepo& operator=(const SharedRepo&) = delete;

  std::filesystem::path graphFolder() const {
    return std::filesystem::path(s.Repo) / ".git" / "objects" / "info";
  }
  bool hasGraph() const {
    std::error_code ec;
    return std::filesystem::exists(graphFolder() / "commit-graph", ec) ||
           std::filesystem::exists(graphFolder() / "commit-graphs", ec);
  }

  ServiceRepo s;
  bool hadGraph = false;
};

// A name no other run uses, so that no run's refs are another's.
inline const std::string& RunName() {
  static const std::string name = [] {
    uint64_t r = 0;
    if (::getrandom(&r, sizeof r, 0) != sizeof r) r = static_cast<uint64_t>(::getpid());
    return fmt::format("{:016x}", r);
  }();
  return name;
}

// The lines of `git update-ref --stdin` that create count loose remote refs
// of this run (refs/remotes/bench/<run>/b<i>), pointing at the last seven
// commits in turn.
inline std::string LooseRemoteRefLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    lines += fmt::format("create refs/remotes/bench/{}/b{:05} HEAD~{}\n", RunName(), i, i % 7);
  }
  return lines;
}

// A new ref in place of the run's last one, so the service's kept views no
// longer match and the next read starts cold, as the first of a session
// does, while the run adds one ref at most.
inline bool MoveRefs(benchmark::State& state, const ServiceRepo& s) {
  static int epoch = 0;
  const std::string folder = "refs/bench/" + RunName() + "/";
  std::string lines = fmt::format("create {}epoch{} HEAD\n", folder, ++epoch);
  if (epoch > 1) lines += fmt::format("delete {}epoch{}\n", folder, epoch - 1);
  if (auto err = RunGit(s, {"update-ref", "--stdin"}, lines)) {
    state.SkipWithError(err.what().c_str());
    return false;
  }
  return true;
}

}  // namespace larkspire::bench
