#include "app/run_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file.h"
#include "fmt/format.h"

namespace larkspire::app {

namespace {

// A JSON string: quotes and backslashes escaped, control characters as
// short escapes or \u00XX; other bytes as they are.
void appendJSONString(std::string& out, std::string_view s) {
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

}  // namespace

std::string RunLockContent(int64_t pid, std::string_view version, const base::Time& startedAt) {
  base::Time whole = base::Time::FromUnix(startedAt.Unix(), 0).In(startedAt.OffsetSeconds());
  std::string out = fmt::format("{{\"pid\":{},\"version\":", pid);
  appendJSONString(out, version);
  out += ",\"startedAt\":";
  appendJSONString(out, whole.RFC3339Nano());
  out += '}';
  return out;
}

bool DetectAndWriteRunLock(const std::string& path, std::string_view content,
                           const logging::SLogger& logger) {
  bool stale = false;
  if (auto old = base::ReadFile(path)) {
    stale = true;
    logger.Warn("previous session did not exit cleanly", "lock", *old);
  }
  // Written in place on purpose: the lock is a marker, not a record whose
  // old content must survive a failed write.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    logger.Warn("run lock write failed", "err", base::SystemError(errno, "open", path));
    return stale;
  }
  ::fchmod(fd, 0600);
  ssize_t n = ::write(fd, content.data(), content.size());
  int writeErr = errno;
  ::close(fd);
  if (n != static_cast<ssize_t>(content.size())) {
    logger.Warn("run lock write failed", "err",
                base::SystemError(n < 0 ? writeErr : EIO, "write", path));
  }
  return stale;
}

}  // namespace larkspire::app
