// The desktop program's spine: the background round trip of a window's work
// (start on the main thread, run on a runner thread, completion back on the
// main thread) against a bare thread plus one queued call, and the time from
// starting the program to its first window (offscreen, private folders) with
// the processor time the start cost.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "app/background.h"
#include "app/shell_app.h"
#include "base/context.h"
#include "base/file.h"
#include "base/process.h"
#include "scratch_dir.h"
#include "task/runner.h"

namespace {

namespace app = larkspire::app;
namespace base = larkspire::base;
namespace bench = larkspire::bench;
namespace task = larkspire::task;
using namespace std::chrono_literals;

std::string scratchRoot;  // set by main

void BM_BackgroundRoundTrip(benchmark::State& state) {
  auto shell = std::make_shared<app::App>();
  shell->runner = task::Runner::New({});
  shell->mainExec = std::make_shared<app::MainExecutor>();
  for (auto _ : state) {
    QEventLoop loop;
    shell->background(
        nullptr, "bench.noop", [](const base::Context&) { return base::Err(); },
        [&](const base::Err&) { loop.quit(); });
    loop.exec();
  }
  (void)shell->runner->Close(3s);
}

void BM_BareThreadQueuedCall(benchmark::State& state) {
  auto* qapp = QCoreApplication::instance();
  for (auto _ : state) {
    QEventLoop loop;
    std::thread worker([&] {
      QMetaObject::invokeMethod(
          qapp, [&] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
  }
}

// The processor time (user and system, all threads) the process has used so
// far, from /proc; zero when it cannot be read.
std::chrono::milliseconds cpuOf(pid_t pid) {
  auto stat = base::ReadFile(fmt::format("/proc/{}/stat", pid));
  if (!stat) return {};
  // Fields after the command name in parentheses: state is the 3rd field,
  // utime and stime the 14th and 15th.
  const size_t close = stat->rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream fields(stat->substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  const long ticks = ::sysconf(_SC_CLK_TCK);
  return std::chrono::milliseconds(ticks > 0 ? (utime + stime) * 1000 / ticks : 0);
}

// What one start cost: the wall time to "window.opened", the processor time
// by then, and the processor time once the program has settled (no processor
// time for 300 ms: the first frames, the tray and the housekeeping after the
// window included).
struct StartCost {
  std::chrono::nanoseconds shown{};
  std::chrono::milliseconds cpuShown{};
  std::chrono::milliseconds cpuSettled{};
};

// Starts the program with private folders, waits for its first window and for
// the program to settle, then ends it with SIGTERM (its ordinary shutdown) and
// waits for it to exit.
base::Err startToWindow(const std::string& root, StartCost& cost) {
  base::ProcessSpec spec;
  spec.Path = LARKSPIRE_BINARY;
  spec.Args = {spec.Path};
  spec.Env = {"PATH=/usr/bin:/bin",
              "HOME=" + root + "/home",
              "XDG_CONFIG_HOME=" + root + "/config",
              "XDG_DATA_HOME=" + root + "/data",
              "XDG_STATE_HOME=" + root + "/state",
              "XDG_CACHE_HOME=" + root + "/cache",
              "XDG_RUNTIME_DIR=" + root + "/run",
              "TMPDIR=" + root + "/tmp"};
  // Offscreen unless the caller names a display (e.g. under xvfb-run with
  // QT_QPA_PLATFORM=xcb), where the window system's own costs count too.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  spec.Env.push_back(std::string("QT_QPA_PLATFORM=") + (platform ? platform : "offscreen"));
  for (const char* name : {"DISPLAY", "XAUTHORITY"}) {
    if (const char* value = std::getenv(name)) spec.Env.push_back(std::string(name) + "=" + value);
  }
  spec.Dir = root;
  std::mutex mu;
  std::string err;
  std::atomic<bool> opened{false};
  spec.OnStderr = [&](std::string_view chunk) {
    std::lock_guard lock(mu);
    err += chunk;
    if (err.find("window.opened") != std::string::npos) opened = true;
    return true;
  };
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), 60s);
  const auto start = std::chrono::steady_clock::now();
  base::ProcessResult result;
  std::thread runner([&] { result = base::RunProcess(ctx, spec); });
  while (!opened && !ctx.Err()) std::this_thread::sleep_for(200us);
  cost.shown = std::chrono::steady_clock::now() - start;
  // The pid is in run.lock: {"pid":N,...}.
  auto lock = base::ReadFile(root + "/data/Larkspire/run.lock");
  if (lock && lock->find(':') != std::string::npos) {
    const auto pid = static_cast<pid_t>(std::stol(lock->substr(lock->find(':') + 1)));
    cost.cpuShown = cpuOf(pid);
    cost.cpuSettled = cost.cpuShown;
    for (int still = 0; still < 6 && opened && !ctx.Err();) {
      std::this_thread::sleep_for(50ms);
      const auto now = cpuOf(pid);
      still = now == cost.cpuSettled ? still + 1 : 0;
      cost.cpuSettled = now;
    }
    ::kill(pid, SIGTERM);
  }
  runner.join();
  cancel();
  if (!opened) return base::New("no window: " + err.substr(0, 500));
  return nullptr;
}

void BM_StartToFirstWindow(benchmark::State& state) {
  const std::string root = scratchRoot + "/start";
  for (const char* d : {"home", "config", "data", "state", "cache", "run", "tmp"}) {
    if (auto err = base::MkdirAll(root + "/" + d, 0700)) {
      state.SkipWithError(err.what().c_str());
      return;
    }
  }
  StartCost cost;
  // The first start creates the database and settings; time warm starts.
  if (auto err = startToWindow(root, cost)) {
    state.SkipWithError(err.what().c_str());
    return;
  }
  double cpuShown = 0, cpuSettled = 0;
  for (auto _ : state) {
    if (auto err = startToWindow(root, cost)) {
      state.SkipWithError(err.what().c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(cost.shown).count());
    cpuShown += static_cast<double>(cost.cpuShown.count());
    cpuSettled += static_cast<double>(cost.cpuSettled.count());
  }
  // Milliseconds of processor time per start (the process's own accounting).
  state.counters["cpu_ms_window"] =
      benchmark::Counter(cpuShown, benchmark::Counter::kAvgIterations);
  state.counters["cpu_ms_settled"] =
      benchmark::Counter(cpuSettled, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_BackgroundRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareThreadQueuedCall)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StartToFirstWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication qapp(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  auto scratch = bench::ScratchDir::Create();
  if (!scratch) {
    fmt::print(stderr, "bench_shell: scratch folder: {}\n", scratch.error().what());
    return 1;
  }
  scratchRoot = scratch->Path();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
