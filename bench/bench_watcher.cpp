// The file watcher on a large tree: how long a start takes (the walk that
// gives every folder its watch), and how long a burst of writes takes to
// come out of Next as batches.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/context.h"
#include "platform/watcher.h"
#include "scratch_dir.h"

namespace {

namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace platform = larkspire::platform;
using Clock = std::chrono::steady_clock;

// 100 top folders of 99 subfolders each: 10,000 folders, 10 files in each.
constexpr int kTop = 100;
constexpr int kSub = 99;
// With 10,000 folders this makes 100,000 files.
constexpr int kFilesPerFolder = 10;
// Must not exceed the number of files, or the stride in BM_WatcherBurst becomes 0.
constexpr int kBurst = 1'000;

// The tree both benchmarks watch, made once by the first benchmark that asks,
// before its timed loop.
struct Setup {
  std::optional<bench::ScratchDir> Scratch;  // removes the tree at exit
  std::string Root;
  // Kept folder by folder, ten entries in a row for each; the stride in BM_WatcherBurst builds on
  // this order.
  std::vector<std::string> Files;  // relative to Root
  // Empty when the tree was made; both benchmarks check it before they use Root.
  std::string Error;
};

base::Err writeFile(const std::string& path, std::string_view content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return base::SystemError(errno, "open", path);
  ssize_t n = ::write(fd, content.data(), content.size());
  // Saved before close, which may overwrite errno.
  int err = errno;
  ::close(fd);
  if (n != static_cast<ssize_t>(content.size())) return base::SystemError(err, "write", path);
  return nullptr;
}

// Needs Root set and not yet existing, since mkdir fails on an existing folder. It stops at the
// first error and leaves what it has made so far.
base::Err makeTree(Setup& s) {
  auto folder = [&](const std::string& rel) -> base::Err {
    if (::mkdir((s.Root + "/" + rel).c_str(), 0755) != 0) {
      return base::SystemError(errno, "mkdir", rel);
    }
    for (int f = 0; f < kFilesPerFolder; ++f) {
      std::string file = fmt::format("{}/file{}.txt", rel, f);
      if (auto err = writeFile(s.Root + "/" + file, "content\n")) return err;
      s.Files.push_back(std::move(file));
    }
    return nullptr;
  };
  if (::mkdir(s.Root.c_str(), 0755) != 0) return base::SystemError(errno, "mkdir", s.Root);
  for (int t = 0; t < kTop; ++t) {
    std::string top = fmt::format("d{:02}", t);
    // The top folder has to exist before its subfolders can be made inside it.
    if (auto err = folder(top)) return err;
    for (int u = 0; u < kSub; ++u) {
      if (auto err = folder(fmt::format("{}/s{:02}", top, u))) return err;
    }
  }
  return nullptr;
}

// The static is initialised on the first call and shared by both benchmarks and all their
// repetitions. A failure is kept as well: later calls return the same Error and do not try again.
const Setup& setup() {
  static const Setup s = [] {
    Setup made;
    auto scratch = bench::ScratchDir::Create();
    if (!scratch) {
      made.Error = "scratch folder: " + scratch.error().what();
      return made;
    }
    made.Root = scratch->Path() + "/tree";
    // Handed over before the tree is made, so that a half-made tree is removed too. Root was read
    // from scratch above, before the move.
    made.Scratch.emplace(std::move(*scratch));
    if (auto err = makeTree(made)) made.Error = err.what();
    return made;
  }();
  return s;
}

void BM_WatcherStart(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.Error.empty()) {
    state.SkipWithError(s.Error.c_str());
    return;
  }
  size_t watches = 0;
  for (auto _ : state) {
    auto w = platform::watchFiles(base::Context::Background(), s.Root, nullptr);
    if (!w) {
      state.SkipWithError(w.error().what().c_str());
      break;
    }
    // Only the start is timed; counting the watches and stopping the watcher are not.
    state.PauseTiming();
    watches = (*w)->Watches();
    (void)(*w)->Close();
    // Waits for the watcher to finish, so that the next start does not overlap with the end of
    // this one.
    if (!(*w)->WaitDone(std::chrono::seconds(30))) {
      state.SkipWithError("the watcher did not stop");
      break;
    }
    state.ResumeTiming();
  }
  state.counters["watches"] = static_cast<double>(watches);
}

void BM_WatcherBurst(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.Error.empty()) {
    state.SkipWithError(s.Error.c_str());
    return;
  }
  // One watcher serves all the bursts, so its start is not part of their time.
  auto w = platform::watchFiles(base::Context::Background(), s.Root, nullptr);
  if (!w) {
    state.SkipWithError(w.error().what().c_str());
    return;
  }
  const size_t stride = s.Files.size() / kBurst;  // one file in every tenth folder
  int64_t bursts = 0, batches = 0;
  double afterLastWriteMs = 0;
  for (auto _ : state) {
    // Another file of each folder every time, so that nothing left of the
    // previous burst can count for this one.
    const size_t offset = static_cast<size_t>(bursts) % stride;
    std::unordered_set<std::string> pending;
    const std::string content = fmt::format("burst {}\n", bursts);
    auto begin = Clock::now();
    for (size_t i = 0; i < static_cast<size_t>(kBurst); ++i) {
      // With a stride of 100 and offset 7, i = 3 picks Files[307], file 7 of folder 30. The
      // highest index is 999 * 100 + 99 = 99,999, the last entry.
      const std::string& rel = s.Files[i * stride + offset];
      if (auto err = writeFile(s.Root + "/" + rel, content)) {
        state.SkipWithError(err.what().c_str());
        return;
      }
      // Next is first called after the whole burst is written, so every path is in the set before
      // any event is matched against it.
      pending.insert(rel);
    }
    auto written = Clock::now();
    // One deadline for the whole burst, not one per batch, so an event that never comes ends in an
    // error instead of an endless wait.
    auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), std::chrono::seconds(30));
    while (!pending.empty()) {
      auto batch = (*w)->Next(ctx);
      if (!batch) {
        state.SkipWithError(batch.error().what().c_str());
        return;
      }
      ++batches;
      for (const auto& e : *batch) {
        // A batch may hold only part of the burst, and one file may be reported more than once;
        // erasing a path that is already gone does nothing.
        if (e.Op == platform::file_watch_op::Write) pending.erase(e.Path);
      }
    }
    cancel();
    auto reported = Clock::now();
    // Runs from before the first write to the batch that empties pending. The counter below covers
    // only the part after the last write.
    state.SetIterationTime(std::chrono::duration<double>(reported - begin).count());
    afterLastWriteMs += std::chrono::duration<double, std::milli>(reported - written).count();
    ++bursts;
  }
  (void)(*w)->Close();
  (void)(*w)->WaitDone(std::chrono::seconds(30));
  // No burst is counted if the loop never ran, and the averages would then divide by zero.
  if (bursts > 0) {
    state.counters["batches"] = static_cast<double>(batches) / static_cast<double>(bursts);
    state.counters["after_last_write_ms"] = afterLastWriteMs / static_cast<double>(bursts);
  }
}

BENCHMARK(BM_WatcherStart)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
// UseManualTime makes the library report the values given to SetIterationTime, which leave out the
// preparation of each burst.
BENCHMARK(BM_WatcherBurst)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
