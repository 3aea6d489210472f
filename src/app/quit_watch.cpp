#include "app/quit_watch.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace larkspire::app {
namespace {

using Clock = std::chrono::steady_clock;

// The handler's only work: one byte into the pipe, which the watch reads.
int quitPipe[2] = {-1, -1};

void onQuitSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(quitPipe[1], &byte, 1);
  errno = saved;
}

// When the shutdown began; kept for the life of the process, since the watch
// thread may outlive main.
struct ShutdownState {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Clock::time_point> began;
};

ShutdownState& shutdownState() {
  static auto* state = new ShutdownState;
  return *state;
}

[[noreturn]] void endNow(const std::string& runLock) {
  if (!runLock.empty()) ::unlink(runLock.c_str());
  static constexpr char kSaid[] = "larkspire: shutdown did not finish in time; ending now\n";
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, kSaid, sizeof(kSaid) - 1);
  ::_exit(1);
}

// The watch thread: waits for the first signal, asks for the quit, then
// ends the process when the program is still there at the deadline.
void watch(const QuitWatchOptions& o) {
  char byte = 0;
  while (true) {
    const ssize_t n = ::read(quitPipe[0], &byte, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return;
  }
  const Clock::time_point signalled = Clock::now();
  if (o.requestQuit) o.requestQuit();
  ShutdownState& s = shutdownState();
  std::unique_lock lock(s.mu);
  while (true) {
    Clock::time_point deadline = signalled + o.quitGrace;
    if (s.began) deadline = std::max(deadline, *s.began + o.shutdownGrace);
    if (Clock::now() >= deadline) break;
    s.cv.wait_until(lock, deadline);
  }
  endNow(o.runLock);
}

}  // namespace

bool InstallQuitWatch(QuitWatchOptions options) {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return false;
  if (::pipe2(quitPipe, O_CLOEXEC) != 0) return false;
  // A full pipe never blocks the handler: one byte in it is enough.
  ::fcntl(quitPipe[1], F_SETFL, O_NONBLOCK);
  try {
    std::thread([o = std::move(options)] { watch(o); }).detach();
  } catch (const std::system_error&) {
    ::close(quitPipe[0]);
    ::close(quitPipe[1]);
    quitPipe[0] = quitPipe[1] = -1;
    return false;
  }
  struct sigaction sa {};
  sa.sa_handler = onQuitSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  return true;
}

void QuitWatchShutdownBegan() {
  ShutdownState& s = shutdownState();
  {
    std::lock_guard lock(s.mu);
    if (!s.began) s.began = Clock::now();
  }
  s.cv.notify_all();
}

}  // namespace larkspire::app
