// The quit watch in a real process, a small program of ours: SIGTERM ends it
// within the graces whatever its main thread is doing, and the run lock goes
// with it.

#include "app/quit_watch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "base/file.h"
#include "base/process.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"

namespace larkspire::app {
namespace {

using namespace std::chrono_literals;

TEST(QuitWatch, SigtermEndsTheProgramWhateverItsMainThreadDoes) {
  const struct Case {
    const char* name;
    std::string quitMs, shutdownMs, mode;
    int wantStatus;
  } cases[] = {
      {"a main thread that never comes back to its loop is ended", "300", "2000", "busy", 1},
      {"a shutdown begun in time may outlast the quit grace", "300", "5000", "shutdown:1000", 0},
      {"a shutdown that outlasts its own grace is cut short", "300", "800", "shutdown:60000", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const std::string lock = dir.Join("run.lock");
    base::ProcessSpec spec;
    spec.Path = LARKSPIRE_QUIT_WATCH_PROBE;
    spec.Args = {spec.Path, lock, c.quitMs, c.shutdownMs, c.mode};
    spec.Env = {"ASAN_OPTIONS=detect_leaks=0"};
    std::mutex mu;
    std::string said;
    spec.OnStderr = [&](std::string_view chunk) {
      std::lock_guard guard(mu);
      said += chunk;
    };
    // Bounds a program that would never end; not a measure of time.
    auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), 60s);
    std::atomic<bool> ended = false;
    base::ProcessResult result;
    std::thread run([&, ctx = ctx] {
      result = base::RunProcess(ctx, spec);
      ended = true;
    });
    ASSERT_TRUE(testing::WaitUntil([&] {
      std::lock_guard guard(mu);
      return said.find("ready") != std::string::npos || ended;
    }));
    auto content = base::ReadFile(lock);
    ASSERT_TRUE(content.has_value());
    const pid_t pid = static_cast<pid_t>(std::stol(content->substr(content->find(':') + 1)));
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGTERM);
    run.join();
    cancel();
    EXPECT_TRUE(result.Exited) << "ended by the test's bound, not by the watch";
    EXPECT_EQ(result.ExitStatus, c.wantStatus);
    EXPECT_NE(::access(lock.c_str(), F_OK), 0) << "the run lock is removed";
    if (c.wantStatus != 0) {
      std::lock_guard guard(mu);
      EXPECT_NE(said.find("shutdown did not finish in time"), std::string::npos) << said;
    }
  }
}

}  // namespace
}  // namespace larkspire::app
