// A status sweep of the repository catalogue over 200 real repositories
// (made once and kept in the benchmark cache): the time from the request to
// the last applied batch, the most status processes that ran at once, and
// the snapshots the sweep published against its bound of one per flush
// interval plus the last.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/process.h"
#include "projects/catalog.h"
#include "synth_cache.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace projects = larkspire::projects;

constexpr int kRepos = 200;
constexpr std::string_view kCompleteMark = "complete";

// Runs git in dir; false on failure.
bool git(const std::string& dir, std::vector<std::string> args) {
  auto gitPath = base::LookPath("git");
  if (!gitPath) return false;
  base::ProcessSpec spec;
  spec.Path = *gitPath;
  spec.Args = {"git", "-C", dir};
  spec.Args.insert(spec.Args.end(), args.begin(), args.end());
  for (char** e = environ; *e; ++e) spec.Env.emplace_back(*e);
  return !base::RunProcess(base::Context::Background(), spec).Error;
}

// 200 repositories with one commit each; every third has an untracked file,
// every fifth a branch with an upstream one commit behind it.
base::Result<std::string> repos() {
  std::string root = bench::CacheDir() + "/catalog-sweep-200";
  std::string mark = root + "/" + std::string(kCompleteMark);
  struct stat st;
  if (::stat(mark.c_str(), &st) == 0) return root;
  std::string made = fmt::format("rm -rf '{}' && mkdir -p '{}'", root, root);
  if (std::system(made.c_str()) != 0) return base::Fail(base::New("cannot make " + root));
  for (int i = 0; i < kRepos; ++i) {
    std::string dir = fmt::format("{}/repo{:03}", root, i);
    if (!git(root, {"init", "-q", "-b", "main", dir}) ||
        !git(dir, {"-c", "user.name=b", "-c", "user.email=b@b", "commit", "-q", "--allow-empty",
                   "-m", "one"})) {
      return base::Fail(base::New("git failed in " + dir));
    }
    if (i % 3 == 0) std::ofstream(dir + "/untracked.txt") << "x\n";
    if (i % 5 == 0) {
      if (!git(dir, {"update-ref", "refs/remotes/origin/main", "HEAD"}) ||
          !git(dir, {"config", "branch.main.remote", "origin"}) ||
          !git(dir, {"config", "branch.main.merge", "refs/heads/main"}) ||
          !git(dir, {"-c", "user.name=b", "-c", "user.email=b@b", "commit", "-q", "--allow-empty",
                     "-m", "two"})) {
        return base::Fail(base::New("git failed in " + dir));
      }
    }
  }
  std::ofstream(mark) << "done\n";
  return root;
}

void BM_SweepTwoHundredRepositories(benchmark::State& state) {
  auto root = repos();
  if (!root) {
    state.SkipWithError(root.error().what().c_str());
    return;
  }
  std::atomic<int> inFlight{0}, peak{0};
  std::mutex mu;
  std::condition_variable cv;
  int finals = 0;
  std::atomic<int64_t> published{0};
  std::atomic<int64_t> clock{1'700'000'000};

  projects::Deps deps;
  deps.Home = *root + "/no-home";  // no default roots
  deps.Now = [&] { return base::Time::FromUnix(clock.load(), 0); };
  deps.Test.statBegin = [&](const std::string&) {
    int now = ++inFlight;
    int seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
  };
  deps.Test.statEnd = [&](const std::string&) { --inFlight; };
  deps.Test.batchApplied = [&](bool final) {
    if (!final) return;
    std::lock_guard lock(mu);
    ++finals;
    cv.notify_all();
  };
  auto svc = projects::Service::New(std::move(deps));
  svc->Subscribe([&](const std::shared_ptr<const projects::Snapshot>&) { ++published; });
  svc->Restore();
  auto waitFinals = [&](int n) {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return finals >= n; });
  };
  // The first scan lists the repositories and sweeps them once.
  svc->AddRoot(*root);
  waitFinals(1);
  svc->Barrier();

  int64_t snapshots = 0, bound = 0;
  size_t stats = 0;
  int sweeps = 1;
  for (auto _ : state) {
    clock += 121;  // past the interval: an unforced sweep runs
    int64_t before = published.load();
    auto start = std::chrono::steady_clock::now();
    svc->RefreshStats();
    waitFinals(++sweeps);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    svc->Barrier();
    snapshots = std::max(snapshots, published.load() - before);
    bound = std::max(bound, ms / 300 + 1);
    stats = svc->Snapshot()->Stats.size();
  }
  svc->Close();
  state.counters["repos"] = static_cast<double>(stats);
  state.counters["peak_git_processes"] = peak.load();
  state.counters["snapshots"] = static_cast<double>(snapshots);
  state.counters["snapshot_bound"] = static_cast<double>(bound);
}

BENCHMARK(BM_SweepTwoHundredRepositories)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
