#include "service/core/shown_diff.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "git/ref_files.h"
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

}  // namespace

std::optional<std::string> readIndexTail(const std::string& gitDir, int64_t& size) {
  const std::string path = base::JoinPath(gitDir, "index");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string tail(kIndexTail, '\0');
  struct stat sb;
  bool ok = ::fstat(fd, &sb) == 0 && sb.st_size > static_cast<off_t>(kIndexTail) &&
            ::pread(fd, tail.data(), kIndexTail, sb.st_size - static_cast<off_t>(kIndexTail)) ==
                static_cast<ssize_t>(kIndexTail);
  ::close(fd);
  if (!ok) return std::nullopt;
  size = static_cast<int64_t>(sb.st_size);
  return indexTailOf(tail);
}

namespace {

// A file of more bytes is not kept a copy of: its diff is read again.
constexpr int64_t kMaxKeptBytes = int64_t{16} << 20;

// The bytes of the regular file or the target of the link at abs, which
// lstat found as sb; none when it is no longer that entry or cannot be read.
std::optional<std::string> entryContent(const std::string& abs, const struct stat& sb) {
  std::string out;
  if (S_ISLNK(sb.st_mode)) {
    out.resize(static_cast<size_t>(sb.st_size) + 1);
    const ssize_t n = ::readlink(abs.c_str(), out.data(), out.size());
    if (n < 0 || static_cast<size_t>(n) >= out.size()) return std::nullopt;
    out.resize(static_cast<size_t>(n));
    return out;
  }
  const int fd = ::open(abs.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat now;
  bool ok = ::fstat(fd, &now) == 0 && S_ISREG(now.st_mode) && now.st_ino == sb.st_ino &&
            now.st_dev == sb.st_dev;
  // Read to its end, whatever its size was a moment ago.
  out.resize(ok ? static_cast<size_t>(now.st_size) + 1 : 0);
  size_t have = 0;
  while (ok) {
    if (have == out.size()) {
      if (static_cast<int64_t>(out.size()) > kMaxKeptBytes) break;
      out.resize(out.size() * 2);
    }
    const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    have += static_cast<size_t>(n);
  }
  ::close(fd);
  if (!ok || static_cast<int64_t>(have) > kMaxKeptBytes) return std::nullopt;
  out.resize(have);
  return out;
}

// Whether any of files holds word, in any letter case.
bool mentions(const std::vector<git::ConfigText>& files, std::string_view word) {
  return std::any_of(files.begin(), files.end(), [&](const git::ConfigText& f) {
    return f.Text && base::ToLower(*f.Text).find(word) != std::string::npos;
  });
}

// The config and attribute files git reads a work-tree file with: those of
// the system, the user and the repository, and the ".gitattributes" of each
// folder from the top of the work tree down to the file's (never through a
// link, which git does not follow either). None when one cannot be read.
std::optional<diffSettings> readSettings(const git::Repo& repo, const std::string& path) {
  auto config = git::ReadConfigFiles(git::ConfigFiles(repo.GitDir, repo.CommonDir));
  if (!config) return std::nullopt;
  const auto userFiles = git::UserAttributesFiles(*config);
  if (!userFiles) return std::nullopt;
  diffSettings out{std::move(*config), {}};
  for (const std::string& f : git::AttributeFiles(repo.CommonDir, *userFiles)) {
    auto read = git::ReadSettingsFile(f);
    if (!read) return std::nullopt;
    out.attributes.push_back(std::move(*read));
  }
  for (size_t slash = 0; slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder =
        slash == 0 ? repo.Root : base::JoinPath(repo.Root, path.substr(0, slash));
    auto read = git::ReadSettingsFile(base::JoinPath(folder, ".gitattributes"), false);
    if (!read) return std::nullopt;
    out.attributes.push_back(std::move(*read));
  }
  return out;
}

size_t lineCount(const git::Diff& diff) {
  size_t n = 0;
  for (const git::Hunk& h : diff.Hunks) n += h.Lines.size();
  return n;
}

}  // namespace

std::optional<std::string> indexTailOf(std::string_view index) {
  if (index.size() < kIndexTail) return std::nullopt;
  const std::string_view tail = index.substr(index.size() - kIndexTail);
  // An index written without its checksum ends in zeros: nothing to tell by.
  if (std::all_of(tail.end() - 20, tail.end(), [](char c) { return c == '\0'; })) {
    return std::nullopt;
  }
  return std::string(tail);
}

std::optional<std::string> readIndexFile(const std::string& gitDir) {
  auto bytes = base::ReadFile(base::JoinPath(gitDir, "index"));
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::optional<diffSettings> diffSettingsOf(const git::Repo& repo, const std::string& path) {
  if (repo.GitDir.empty()) return std::nullopt;
  return readSettings(repo, path);
}

std::optional<stagedSources> stagedSourcesOf(const git::Repo& repo, const std::string& path) {
  auto settings = diffSettingsOf(repo, path);
  if (!settings) return std::nullopt;
  auto head = git::HeadFilesDigest(repo.GitDir, repo.CommonDir);
  auto index = readIndexFile(repo.GitDir);
  if (!head || !index) return std::nullopt;
  // The index does not name its object-name length: only the right one
  // reads as an index.
  for (const size_t oidBytes : {size_t{20}, size_t{32}}) {
    if (auto entry = git::FindIndexEntry(*index, path, oidBytes)) {
      return stagedSources{std::move(*settings), *head, std::move(*entry)};
    }
  }
  return std::nullopt;
}

bool plainDiffSettings(const diffSettings& settings) {
  return !mentions(settings.attributes, "diff") && !mentions(settings.attributes, "binary") &&
         !mentions(settings.config, "funcname");
}

std::optional<diffSources> diffSourcesOf(const git::Repo& repo, const std::string& path) {
  if (repo.GitDir.empty()) return std::nullopt;
  auto abs = confinePath(repo.Root, path);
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
  if (s.size > kMaxKeptBytes) return std::nullopt;
  auto tail = readIndexTail(repo.GitDir, s.indexSize);
  if (!tail) return std::nullopt;
  s.indexTail = std::move(*tail);
  auto content = entryContent(*abs, sb);
  if (!content) return std::nullopt;
  s.content = std::move(*content);
  auto settings = readSettings(repo, path);
  if (!settings) return std::nullopt;
  s.settings = std::move(*settings);
  return s;
}

bool underFilterDriver(const base::Context& ctx, const git::Runner& runner, const std::string& path,
                       const diffSources& from) {
  // No config defines a filter: no driver can run, whatever the attributes.
  if (!mentions(from.settings.config, "filter")) return false;
  auto out = runner.Output(ctx, {"check-attr", "-z", "filter", "--", path});
  if (!out) return true;
  // path NUL "filter" NUL value NUL
  std::vector<std::string_view> parts;
  for (size_t at = 0; at < out->size();) {
    size_t end = out->find('\0', at);
    if (end == std::string::npos) end = out->size();
    parts.push_back(std::string_view(*out).substr(at, end - at));
    at = end + 1;
  }
  return parts.size() < 3 || !(parts[2] == "unspecified" || parts[2] == "unset");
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

std::optional<std::pair<git::Diff, std::string>> shownDiffs::lookup(const std::string& path,
                                                                    int64_t context,
                                                                    const diffSources& now) const {
  std::lock_guard lock(mu_);
  if (!kept_ || kept_->path != path || kept_->context != context || !(kept_->from == now)) {
    return std::nullopt;
  }
  return std::pair{kept_->diff, kept_->fingerprint};
}

void shownDiffs::forget() {
  std::lock_guard lock(mu_);
  kept_.reset();
  staged_.reset();
}

void shownDiffs::keepStaged(const std::string& path, int64_t context, const stagedSources& from,
                            const git::Diff& diff) {
  std::lock_guard lock(mu_);
  staged_.reset();
  if (diff.NewFile || diff.OldPath != diff.NewPath || diff.NewOID != from.entry.OID ||
      lineCount(diff) > kMaxKeptLines) {
    return;
  }
  staged_ = keptStagedDiff{path, context, from, diff};
}

std::string shownDiffs::workPath() const {
  std::lock_guard lock(mu_);
  return kept_ ? kept_->path : std::string();
}

std::string shownDiffs::stagedPath() const {
  std::lock_guard lock(mu_);
  return staged_ ? staged_->path : std::string();
}

std::optional<keptStagedDiff> shownDiffs::staged(const std::string& path, int64_t context) const {
  std::lock_guard lock(mu_);
  if (!staged_ || staged_->path != path || staged_->context != context) return std::nullopt;
  return staged_;
}

std::optional<git::Diff> shownDiffs::currentStaged(const std::string& path, int64_t context,
                                                   const stagedSources& now) const {
  std::lock_guard lock(mu_);
  if (!staged_ || staged_->path != path || staged_->context != context || !(staged_->from == now)) {
    return std::nullopt;
  }
  return staged_->diff;
}

}  // namespace larkspire::service
