#include "git/operation.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "base/fd.h"
#include "base/file.h"
#include "base/path.h"
#include "base/rooted.h"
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

// At most kMaxMarkerBytes of the regular file name in the folder dir, from
// its start or (for a tail) its end, where a cut first line is dropped.
// Missing, unreadable and special files (a FIFO would block the read) count
// as empty, and so does a link: nothing is read from outside the Git folder.
std::string readMarker(const base::Root& dir, std::string_view name, readEnd end = readEnd::head) {
  auto fd = dir.OpenRegular(name);
  if (!fd) return {};
  struct stat st;
  if (::fstat(fd->get(), &st) != 0) return {};
  const off_t size = st.st_size;
  const off_t cap = static_cast<off_t>(kMaxMarkerBytes);
  const off_t offset = end == readEnd::tail && size > cap ? size - cap : 0;
  std::string out(static_cast<size_t>(std::min(size - offset, cap)), '\0');
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n =
        ::pread(fd->get(), out.data() + got, out.size() - got, offset + static_cast<off_t>(got));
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
int64_t numberIn(const base::Root& dir, std::string_view name) {
  return parseInt64(base::TrimSpace(readMarker(dir, name))).value_or(0);
}

// The next steps of a step list, at most kMaxTodos.
std::vector<std::string> stepList(const base::Root& dir, std::string_view name) {
  std::vector<std::string> steps;
  forEachLine(readMarker(dir, name), [&](std::string_view line) {
    std::string_view step = base::TrimSpace(line);
    if (isStepLine(step)) steps.emplace_back(step);
    return steps.size() < kMaxTodos;
  });
  return steps;
}

// Whether a step line applies a commit: "break", "exec", "label", "reset",
// "update-ref", "drop" and "noop" apply none.
bool commitStep(std::string_view step) {
  static constexpr std::string_view kCommitVerbs[] = {"pick",   "p", "reword", "r", "edit",  "e",
                                                      "squash", "s", "fixup",  "f", "merge", "m"};
  const std::string verb = base::ToLower(step.substr(0, step.find_first_of(" \t")));
  return std::ranges::find(kCommitVerbs, verb) != std::end(kCommitVerbs);
}

// The steps of the step list name that apply no commit.
int64_t otherStepsIn(const base::Root& dir, std::string_view name) {
  int64_t n = 0;
  forEachLine(readMarker(dir, name), [&](std::string_view line) {
    const std::string_view step = base::TrimSpace(line);
    if (isStepLine(step) && !commitStep(step)) ++n;
    return true;
  });
  return n;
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
std::string stepDetail(const base::Root& dir, const std::vector<std::string>& todos) {
  std::string detail;
  forEachLine(readMarker(dir, "message"), [&](std::string_view line) {
    if (base::TrimSpace(line).empty()) return true;
    detail = cutDetail(line);
    return false;
  });
  if (!detail.empty()) return detail;
  if (!todos.empty()) return cutDetail(todos.front());
  std::string stopped(base::TrimSpace(readMarker(dir, "stopped-sha")));
  if (stopped.size() > kStoppedShortLen) stopped.resize(kStoppedShortLen);
  return stopped;
}

// Where the rebase of folder dir stopped, and whether at an "edit" step.
void readStop(const base::Root& dir, Operation& op) {
  op.Stopped = base::TrimSpace(readMarker(dir, "stopped-sha"));
  if (op.Stopped.empty()) return;
  std::string_view last;
  std::string done = readMarker(dir, "done", readEnd::tail);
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

// Whether the entry name is there in dir (as git asks: a link counts).
bool exists(const base::Root& dir, std::string_view name) {
  return dir.Lstat(name).has_value();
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
    auto names = base::ListDir(fd.get(), root_);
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
    auto names = base::ListDir(fd.get(), base::JoinPath(root_, rel));
    if (!names) return;
    visit(fd.get(), *names, rel + "/", depth);
  }

  std::string root_;
  std::vector<LockFile> found_;
};

// Whether rel is a plain relative path: no empty, "." or ".." element. Only
// such paths come from the listing; anything else is refused as it stands.
bool plainRelative(std::string_view rel) {
  return std::ranges::none_of(base::SplitPath(rel), [](const std::string& part) {
    return part.empty() || part == "." || part == "..";
  });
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
  // Every marker is read below the Git folder: links inside it are followed,
  // none that leads out.
  auto git = base::Root::Open(gitDir);
  if (!git) return op;

  if (auto dir = git->Sub("rebase-merge")) {
    op.Kind = "rebase";
    // Counted in commits: Git's own counters take in the steps that apply
    // none, such as the "break" an interactive rebase waits at.
    const int64_t doneOthers = otherStepsIn(*dir, "done");
    const int64_t end = numberIn(*dir, "end");
    op.Step = std::max<int64_t>(0, numberIn(*dir, "msgnum") - doneOthers);
    op.Total = end > 0
                   ? std::max<int64_t>(0, end - doneOthers - otherStepsIn(*dir, "git-rebase-todo"))
                   : 0;
    op.Todos = stepList(*dir, "git-rebase-todo");
    op.Detail = stepDetail(*dir, op.Todos);
    readStop(*dir, op);
    return op;
  }
  if (auto dir = git->Sub("rebase-apply")) {
    op.Kind = exists(*dir, "applying") ? "am" : "rebase";
    op.Step = numberIn(*dir, "next");
    op.Total = numberIn(*dir, "last");
    op.Detail = stepDetail(*dir, stepList(*dir, "git-rebase-todo"));
    readStop(*dir, op);
    return op;
  }
  static constexpr std::pair<std::string_view, std::string_view> kMarkers[] = {
      {"MERGE_HEAD", "merge"},
      {"CHERRY_PICK_HEAD", "cherry-pick"},
      {"REVERT_HEAD", "revert"},
      {"BISECT_LOG", "bisect"},
  };
  for (const auto& [file, kind] : kMarkers) {
    if (exists(*git, file)) {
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
  // Folders on the way are opened without following any link.
  auto root = base::Root::Open(gitDir, {.Links = base::RootLinks::Never});
  if (!root) {
    out.Err = root.error();
    return out;
  }
  for (LockFile& lock : locks) {
    base::Err err = plainRelative(lock.Rel)
                        ? root->Remove(lock.Rel)
                        : base::SystemError(EINVAL, "remove", base::JoinPath(gitDir, lock.Rel));
    if (!err) {
      out.Removed.push_back(std::move(lock));
    } else if (!base::IsNotExist(err) && !out.Err) {
      // ENOENT: another process removed it first.
      out.Err = err;
    }
  }
  return out;
}

}  // namespace larkspire::git
