#include "logging/crash_signal.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "base/time.h"

namespace larkspire::logging::crash {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;

// Prepared by InstallSignalHandlers before any handler can run.
char gPath[PATH_MAX];
int32_t gOffset = 0;  // the local zone's offset at install time
std::atomic<bool> gReporting{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Room for the handler when the thread's own stack is what overflowed.
alignas(16) char gAltStack[64 * 1024];

// Text collected in a fixed buffer; what does not fit is cut off.
class Buffer {
 public:
  Buffer& operator<<(const char* s) {
    while (*s != '\0' && len_ < sizeof data_) data_[len_++] = *s++;
    return *this;
  }
  void Append(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n && len_ < sizeof data_; ++i) data_[len_++] = s[i];
  }
  void Hex(uintptr_t v) {
    char digits[2 + 2 * sizeof v];
    std::size_t n = sizeof digits;
    do {
      digits[--n] = "0123456789abcdef"[v & 0xF];
      v >>= 4;
    } while (v != 0);
    digits[--n] = 'x';
    digits[--n] = '0';
    Append(digits + n, sizeof digits - n);
  }
  void WriteTo(int fd) const {
    std::size_t done = 0;
    while (done < len_) {
      ssize_t w = ::write(fd, data_ + done, len_ - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return;
      done += static_cast<std::size_t>(w);
    }
  }

 private:
  char data_[512];
  std::size_t len_ = 0;
};

void putDigits(char* out, int64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

const char* describe(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV (segmentation violation)";
    case SIGBUS:
      return "SIGBUS (bus error)";
    case SIGFPE:
      return "SIGFPE (floating-point exception)";
    case SIGILL:
      return "SIGILL (illegal instruction)";
    case SIGABRT:
      return "SIGABRT (aborted)";
  }
  return "fatal signal";
}

void report(int sig, const siginfo_t* info) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  char stamp[kStampSize];
  FormatStamp(stamp, now.tv_sec, static_cast<int32_t>(now.tv_nsec), gOffset);

  Buffer head;
  head << "\n=== CRASH at ";
  head.Append(stamp, sizeof stamp);
  head << " ===\nSignal: " << describe(sig);
  if (sig != SIGABRT && info != nullptr) {
    head << ", address ";
    head.Hex(reinterpret_cast<uintptr_t>(info->si_addr));
  }
  head << "\n\n";

  void* frames[kMaxFrames];
  const int n = ::backtrace(frames, kMaxFrames);
  const int fd = ::open(gPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  for (int out : {fd, STDERR_FILENO}) {
    if (out < 0) continue;
    head.WriteTo(out);
    ::backtrace_symbols_fd(frames, n, out);
    [[maybe_unused]] ssize_t ignored = ::write(out, "\n", 1);
  }
  if (fd >= 0) ::close(fd);
}

void onFatalSignal(int sig, siginfo_t* info, void*) {
  if (gReporting.exchange(true)) {
    // Another thread is writing its report; the process ends when it is done.
    for (;;) ::pause();
  }
  report(sig, info);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  // Blocked until the handler returns; then the default action ends the
  // process (a fault would also recur on its own).
  ::raise(sig);
}

}  // namespace

void FormatStamp(char* out, int64_t unixSeconds, int32_t nanos, int32_t offset) {
  // Days to civil date after H. Hinnant, in integer arithmetic only.
  const int64_t local = unixSeconds + offset;
  int64_t days = local / 86'400;
  int64_t secs = local % 86'400;
  if (secs < 0) {
    secs += 86'400;
    --days;
  }
  const int64_t z = days + 719'468;
  const int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const int64_t doe = z - era * 146'097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2);

  std::memcpy(out, "0000-00-00 00:00:00.000", kStampSize);
  putDigits(out, year, 4);
  putDigits(out + 5, month, 2);
  putDigits(out + 8, day, 2);
  putDigits(out + 11, secs / 3600, 2);
  putDigits(out + 14, secs / 60 % 60, 2);
  putDigits(out + 17, secs % 60, 2);
  putDigits(out + 20, nanos / 1'000'000, 3);
}

base::Err InstallSignalHandlers(const std::string& path) {
  if (path.size() >= sizeof gPath) return base::Errorf("crash log path too long: {}", path);
  std::memcpy(gPath, path.c_str(), path.size() + 1);
  gOffset = base::Time::Now().OffsetSeconds();

  // The first backtrace loads the unwinder, which allocates; a handler must not.
  void* warmUp[1];
  ::backtrace(warmUp, 1);

  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t alt{};
    alt.ss_sp = gAltStack;
    alt.ss_size = sizeof gAltStack;
    ::sigaltstack(&alt, nullptr);  // without it only stack overflows go unreported
  }

  struct sigaction sa {};
  sa.sa_sigaction = onFatalSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kFatalSignals) {
    if (::sigaction(sig, &sa, nullptr) != 0) return base::SystemError(errno, "sigaction");
  }
  return nullptr;
}

}  // namespace larkspire::logging::crash
