#include "logging/crash_log.h"

#include <errno.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <exception>

#include "base/fd.h"
#include "base/file.h"
#include "base/time.h"
#include "logging/crash_signal.h"
#include "logging/panic.h"

namespace larkspire::logging {
namespace {

std::string crashLogPath(const std::string& dir) {
  return dir + "/" + std::string(kCrashLogName);
}

base::UniqueFd openCrashLog(const std::string& path) {
  return base::UniqueFd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
}

}  // namespace

base::Err InstallCrashLog(const std::string& dir) {
  TRY(base::MkdirAll(dir, 0700));
  const std::string path = crashLogPath(dir);
  // Opened now so that a problem shows at start-up rather than in a crash;
  // the signal handler opens the file again by this path.
  if (!openCrashLog(path).valid()) return base::SystemError(errno, "open", path);
  return crash::InstallSignalHandlers(path);
}

void AppendCrash(const std::string& dir, std::string_view title, std::string_view body) {
  if (base::MkdirAll(dir, 0700)) return;
  base::UniqueFd fd = openCrashLog(crashLogPath(dir));
  if (!fd.valid()) return;
  const base::Time now = base::Time::Now();
  char stamp[crash::kStampSize];
  crash::FormatStamp(stamp, now.Unix(), now.Nanosecond(), now.OffsetSeconds());
  const std::string section =
      fmt::format("\n=== {} at {} ===\n{}\n", title, std::string_view(stamp, sizeof stamp), body);
  // One write, so that sections of concurrent crashes do not interleave.
  [[maybe_unused]] ssize_t ignored = ::write(fd.get(), section.data(), section.size());
}

int GuardMain(const std::string& dir, const std::string& version,
              const std::function<int()>& body) {
  try {
    return body();
  } catch (...) {
    AppendCrash(dir, "PANIC",
                fmt::format("Version: {}\nPanic: {}\n\n{}", version,
                            PanicText(std::current_exception()), PanicStack()));
    throw;
  }
}

}  // namespace larkspire::logging
