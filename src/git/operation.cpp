#include "git/operation.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "base/fd.h"
#include "base/path.h"
#include "base/strings.h"
#include "git/parse_util.h"

namespace larkspire::git {
namespace {

// ---- Marker files ---------------------------------------------------------

// Git writes small marker files; a step list or a done list of a very long
// rebase stays far below this.
constexpr size_t kMaxMarkerBytes = 1 << 20;
constexpr size_t kMaxTodos = 32;
constexpr size_t kMaxDetailRunes = 80;
constexpr size_t kStoppedShortLen = 12;

enum class readEnd { head, tail };

// At most kMaxMarkerBytes of a regular file, from its start or (for a tail)
// its end, where a cut first line is dropped. Missing, unreadable and special
// files (a FIFO would block the read) count as empty.
std::string readMarker(const std::string& path, readEnd end = readEnd::head) {
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return {};
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const off_t size = st.st_size;
  const off_t cap = static_cast<off_t>(kMaxMarkerBytes);
  const off_t offset = end == readEnd::tail && size > cap ? size - cap : 0;
  std::string out(static_cast<size_t>(std::min(size - offset, cap)), '\0');
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n =
        ::pread(fd.get(), out.data() + got, out.size() - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  if (offset > 0) {
    size_t lf = out.find('\n');
    out.erase(0, lf == std::string::npos ? out.size() : lf + 1);
  }
  return out;
}

// Calls f with every line of text (split at LF) until f returns false.
void forEachLine(std::string_view text, const std::function<bool(std::string_view)>& f) {
  while (!text.empty()) {
    size_t lf = text.find('\n');
    if (!f(text.substr(0, lf))) return;
    if (lf == std::string_view::npos) return;
    text.remove_prefix(lf + 1);
  }
}

// The trimmed lines of a step list that are neither blank nor comments.
bool isStepLine(std::string_view trimmed) {
  return !trimmed.empty() && !trimmed.starts_with('#');
}

// The number a marker file holds; 0 when it holds none.
int64_t numberIn(const std::string& path) {
  return parseInt64(base::TrimSpace(readMarker(path))).value_or(0);
}

// The next steps of a step list, at most kMaxTodos.
std::vector<std::string> stepList(const std::string& path) {
  std::vector<std::string> steps;
  forEachLine(readMarker(path), [&](std::string_view line) {
    std::string_view step = base::TrimSpace(line);
    if (isStepLine(step)) steps.emplace_back(step);
    return steps.size() < kMaxTodos;
  });
  return steps;
}

// Trimmed, and cut to kMaxDetailRunes code points followed by "…". Bytes that
// are not UTF-8 count one each and are kept as they are.
std::string cutDetail(std::string_view text) {
  text = base::TrimSpace(text);
  size_t bytes = 0;
  size_t runes = 0;
  while (bytes < text.size() && runes < kMaxDetailRunes) {
    bytes += base::DecodeRune(text, bytes).size;
    ++runes;
  }
  if (bytes >= text.size()) return std::string(text);
  return std::string(text.substr(0, bytes)) + "\u2026";
}

// What the current step of the rebase folder dir works on.
std::string stepDetail(const std::string& dir, const std::vector<std::string>& todos) {
  std::string detail;
  forEachLine(readMarker(base::JoinPath(dir, "message")), [&](std::string_view line) {
    if (base::TrimSpace(line).empty()) return true;
    detail = cutDetail(line);
    return false;
  });
  if (!detail.empty()) return detail;
  if (!todos.empty()) return cutDetail(todos.front());
  std::string stopped(base::TrimSpace(readMarker(base::JoinPath(dir, "stopped-sha"))));
  if (stopped.size() > kStoppedShortLen) stopped.resize(kStoppedShortLen);
  return stopped;
}

// Where the rebase of folder dir stopped, and whether at an "edit" step.
void readStop(const std::string& dir, Operation& op) {
  op.Stopped = base::TrimSpace(readMarker(base::JoinPath(dir, "stopped-sha")));
  if (op.Stopped.empty()) return;
  std::string_view last;
  std::string done = readMarker(base::JoinPath(dir, "done"), readEnd::tail);
  forEachLine(done, [&](std::string_view line) {
    std::string_view step = base::TrimSpace(line);
    if (isStepLine(step)) last = step;
    return true;
  });
  auto words = base::Fields(last);
  if (words.empty()) return;
  std::string verb = base::ToLower(words.front());
  op.EditStop = verb == "e" || verb == "edit";
}

bool isDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// ---- Lock files -----------------------------------------------------------

constexpr size_t kMaxLockFiles = 200;
// Folders more than this many levels below the Git folder are not listed.
constexpr int kMaxLockDepth = 6;
// Git's own stores and state that never hold a lock to recover (and can be
// huge), at any depth.
constexpr std::string_view kLockSkippedDirs[] = {
    "objects", "logs", "lfs",          "modules",      "worktrees",
    "hooks",   "info", "rebase-merge", "rebase-apply",
};

bool skippedDir(std::string_view name) {
  return std::find(std::begin(kLockSkippedDirs), std::end(kLockSkippedDirs), name) !=
         std::end(kLockSkippedDirs);
}

// The names in the folder open on dirFd, sorted; the descriptor stays open.
base::Result<std::vector<std::string>> listNames(int dirFd, const std::string& path) {
  base::UniqueFd own(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
  DIR* dir = own.valid() ? ::fdopendir(own.get()) : nullptr;
  if (!dir) return base::Fail(base::SystemError(errno, "open", path));
  own.release();
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  int readErr = errno;
  ::closedir(dir);
  if (readErr != 0) return base::Fail(base::SystemError(readErr, "readdir", path));
  std::sort(names.begin(), names.end());
  return names;
}

// Walks the Git folder through descriptors and never follows a symbolic link
// below it, so a link planted inside cannot lead the walk elsewhere.
class lockWalk {
 public:
  explicit lockWalk(std::string root) : root_(std::move(root)) {}

  base::Result<std::vector<LockFile>> Run() {
    base::UniqueFd fd(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return base::Fail(base::SystemError(errno, "open", root_));
    // Only the Git folder itself must be readable; a folder below that
    // cannot be listed is passed over.
    auto names = listNames(fd.get(), root_);
    if (!names) return base::Fail(names.error());
    visit(fd.get(), *names, "", 0);
    std::sort(found_.begin(), found_.end(),
              [](const LockFile& a, const LockFile& b) { return a.Rel < b.Rel; });
    return std::move(found_);
  }

 private:
  // Goes through names, the entries of the folder open on dirFd; prefix is
  // that folder's path below the Git folder ("" or ending in "/"), depth its
  // level.
  void visit(int dirFd, const std::vector<std::string>& names, const std::string& prefix,
             int depth) {
    for (const std::string& name : names) {
      if (found_.size() >= kMaxLockFiles) return;
      struct stat st;
      if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        if (depth < kMaxLockDepth && !skippedDir(name)) enter(dirFd, name, prefix, depth + 1);
      } else if (name.ends_with(".lock")) {
        found_.push_back(
            {.Rel = prefix + name,
             .ModTime = base::Time::FromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec).Local(),
             .Size = static_cast<int64_t>(st.st_size)});
      }
    }
  }

  void enter(int parentFd, const std::string& name, const std::string& prefix, int depth) {
    base::UniqueFd fd(
        ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return;
    std::string rel = prefix + name;
    auto names = listNames(fd.get(), base::JoinPath(root_, rel));
    if (!names) return;
    visit(fd.get(), *names, rel + "/", depth);
  }

  std::string root_;
  std::vector<LockFile> found_;
};

// Deletes rel below the folder open on rootFd, opening each folder on the way
// without following links. ENOENT means another process removed it first.
int removeBelow(int rootFd, std::string_view rel) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t slash = rel.find('/', start);
    std::string_view part = rel.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return EINVAL;
    parts.push_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  base::UniqueFd held;
  int dirFd = rootFd;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string part(parts[i]);
    base::UniqueFd next(
        ::openat(dirFd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) return errno;
    held = std::move(next);
    dirFd = held.get();
  }
  std::string last(parts.back());
  return ::unlinkat(dirFd, last.c_str(), 0) == 0 ? 0 : errno;
}

}  // namespace

std::string AbsoluteGitDir(const Runner& runner, const base::Context& ctx) {
  auto ask = [&]() -> std::string {
    auto out = runner.Output(ctx, {"rev-parse", "--absolute-git-dir"});
    return out ? std::string(base::TrimSpace(*out)) : std::string();
  };
  if (!runner.cache) return ask();
  // Held while git runs, so concurrent first calls ask git one after another
  // and later ones find the answer.
  std::lock_guard lock(runner.cache->mu);
  if (runner.cache->gitDir.empty()) runner.cache->gitDir = ask();
  return runner.cache->gitDir;
}

Operation operationIn(const std::string& gitDir) {
  Operation op;
  if (gitDir.empty()) return op;

  if (std::string dir = base::JoinPath(gitDir, "rebase-merge"); isDir(dir)) {
    op.Kind = "rebase";
    op.Step = numberIn(base::JoinPath(dir, "msgnum"));
    op.Total = numberIn(base::JoinPath(dir, "end"));
    op.Todos = stepList(base::JoinPath(dir, "git-rebase-todo"));
    op.Detail = stepDetail(dir, op.Todos);
    readStop(dir, op);
    return op;
  }
  if (std::string dir = base::JoinPath(gitDir, "rebase-apply"); isDir(dir)) {
    op.Kind = exists(base::JoinPath(dir, "applying")) ? "am" : "rebase";
    op.Step = numberIn(base::JoinPath(dir, "next"));
    op.Total = numberIn(base::JoinPath(dir, "last"));
    op.Detail = stepDetail(dir, stepList(base::JoinPath(dir, "git-rebase-todo")));
    readStop(dir, op);
    return op;
  }
  static constexpr std::pair<std::string_view, std::string_view> kMarkers[] = {
      {"MERGE_HEAD", "merge"},
      {"CHERRY_PICK_HEAD", "cherry-pick"},
      {"REVERT_HEAD", "revert"},
      {"BISECT_LOG", "bisect"},
  };
  for (const auto& [file, kind] : kMarkers) {
    if (exists(base::JoinPath(gitDir, file))) {
      op.Kind = kind;
      break;
    }
  }
  return op;
}

Operation ReadOperation(const Runner& runner, const base::Context& ctx) {
  return operationIn(AbsoluteGitDir(runner, ctx));
}

base::Result<std::vector<LockFile>> LockFiles(std::string_view gitDir) {
  // No Git folder, no lock files: an empty path must not mean the current
  // folder.
  if (gitDir.empty()) return std::vector<LockFile>{};
  std::string root = TRY(base::AbsPath(gitDir));
  struct stat st;
  if (::stat(root.c_str(), &st) != 0) return base::Fail(base::SystemError(errno, "stat", root));
  if (!S_ISDIR(st.st_mode)) return std::vector<LockFile>{};
  return lockWalk(std::move(root)).Run();
}

RemovedLocks RemoveLockFiles(std::string_view gitDir) {
  RemovedLocks out;
  if (gitDir.empty()) return out;
  auto abs = base::AbsPath(gitDir);
  if (!abs) {
    out.Err = abs.error();
    return out;
  }
  const std::string& root = *abs;
  auto locks = LockFiles(root);
  if (!locks) {
    out.Err = locks.error();
    return out;
  }
  return removeLocks(root, std::move(*locks));
}

RemovedLocks removeLocks(const std::string& gitDir, std::vector<LockFile> locks) {
  RemovedLocks out;
  if (locks.empty()) return out;
  base::UniqueFd rootFd(::open(gitDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!rootFd.valid()) {
    out.Err = base::SystemError(errno, "open", gitDir);
    return out;
  }
  for (LockFile& lock : locks) {
    int err = removeBelow(rootFd.get(), lock.Rel);
    if (err == 0) {
      out.Removed.push_back(std::move(lock));
    } else if (err != ENOENT && !out.Err) {
      out.Err = base::SystemError(err, "remove", base::JoinPath(gitDir, lock.Rel));
    }
  }
  return out;
}

}  // namespace larkspire::git
