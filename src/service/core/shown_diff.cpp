#include "service/core/shown_diff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "base/path.h"
#include "service/core/conflict_guard.h"

namespace larkspire::service {
namespace {

// The index ends with the checksum of all before it (20 or 32 bytes).
constexpr size_t kIndexTail = 32;
// A diff of more lines is read again rather than kept.
constexpr size_t kMaxKeptLines = 50'000;

int64_t nanos(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<int64_t>(t.tv_nsec);
}

std::optional<std::string> indexTail(const std::string& gitDir, int64_t& size) {
  const std::string path = base::JoinPath(gitDir, "index");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string tail(kIndexTail, '\0');
  struct stat sb;
  bool ok = ::fstat(fd, &sb) == 0 && sb.st_size > static_cast<off_t>(kIndexTail) &&
            ::pread(fd, tail.data(), kIndexTail, sb.st_size - static_cast<off_t>(kIndexTail)) ==
                static_cast<ssize_t>(kIndexTail);
  ::close(fd);
  // An index written without its checksum ends in zeros: nothing to tell by.
  if (!ok || std::all_of(tail.end() - 20, tail.end(), [](char c) { return c == '\0'; })) {
    return std::nullopt;
  }
  size = static_cast<int64_t>(sb.st_size);
  return tail;
}

size_t lineCount(const git::Diff& diff) {
  size_t n = 0;
  for (const git::Hunk& h : diff.Hunks) n += h.Lines.size();
  return n;
}

}  // namespace

std::optional<diffSources> settledDiffSources(const std::string& gitDir, const std::string& root,
                                              const std::string& path) {
  if (gitDir.empty()) return std::nullopt;
  // The clock first: a file written after this moment has later times.
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  auto abs = confinePath(root, path);
  struct stat sb;
  // A submodule's diff follows its own head, which its folder's times do
  // not tell: only files and links are looked at.
  if (!abs || ::lstat(abs->c_str(), &sb) != 0 || !(S_ISREG(sb.st_mode) || S_ISLNK(sb.st_mode))) {
    return std::nullopt;
  }
  diffSources s;
  s.device = static_cast<uint64_t>(sb.st_dev);
  s.inode = static_cast<uint64_t>(sb.st_ino);
  s.mode = static_cast<uint32_t>(sb.st_mode);
  s.size = static_cast<int64_t>(sb.st_size);
  s.mtimeNs = nanos(sb.st_mtim);
  s.ctimeNs = nanos(sb.st_ctim);
  const int64_t settled = now - std::chrono::nanoseconds(kDiffSourcesSettle).count();
  if (s.mtimeNs >= settled || s.ctimeNs >= settled) return std::nullopt;
  auto tail = indexTail(gitDir, s.indexSize);
  if (!tail) return std::nullopt;
  s.indexTail = std::move(*tail);
  return s;
}

void shownDiffs::keep(const std::string& path, int64_t context, std::string fingerprint,
                      const diffSources& from, const git::Diff& diff) {
  std::lock_guard lock(mu_);
  kept_.reset();
  if (fingerprint.empty() || lineCount(diff) > kMaxKeptLines) return;
  kept_ = entry{path, context, std::move(fingerprint), from, diff};
}

std::optional<git::Diff> shownDiffs::match(const std::string& path, int64_t context,
                                           std::string_view fingerprint,
                                           const diffSources& now) const {
  std::lock_guard lock(mu_);
  if (!kept_ || kept_->path != path || kept_->context != context ||
      kept_->fingerprint != fingerprint || !(kept_->from == now)) {
    return std::nullopt;
  }
  return kept_->diff;
}

void shownDiffs::forget() {
  std::lock_guard lock(mu_);
  kept_.reset();
}

}  // namespace larkspire::service
