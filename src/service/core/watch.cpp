#include "service/core/watch.h"

#include <algorithm>
#include <array>
#include <thread>
#include <utility>

#include "base/context.h"
#include "base/path.h"

namespace larkspire::service {
namespace {

// Dependency, build, tool and editor folders: their churn is never a change
// of the repository worth a refresh.
constexpr std::array<std::string_view, 16> kIgnoredNames = {
    ".hg",   ".svn",    ".venv", "venv",  "dist",   "build",  "target",      "vendor",
    ".idea", ".vscode", ".next", ".nuxt", ".cache", ".turbo", "__pycache__", "node_modules",
};

constexpr std::array<std::string_view, 3> kIgnoredGitFolders = {"objects", "lfs", "logs"};

// Event kinds compared on the readers' threads, which may still run while
// the program exits: plain literals, no objects with destructors.
constexpr std::string_view kRemove = "remove";
constexpr std::string_view kRename = "rename";

std::string_view lastElement(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// An empty or "." path is the watched folder itself.
bool isRoot(std::string_view path) {
  return path.empty() || path == ".";
}

bool isDSStoreFile(std::string_view path, bool isDir) {
  return !isDir && lastElement(path) == ".DS_Store";
}

bool atOrBelow(std::string_view path, std::string_view folder) {
  return path == folder ||
         (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

// Adds what one event touched to into, each kind it touched with the
// event's time when that is the newest. An event of unknown time counts as
// one of now.
void noteEvent(model::WatchedRepoChange& into, const model::RepoChange& touched,
               const platform::FileWatchEvent& event) {
  if (!touched.Any()) return;
  const auto at =
      event.At == model::RepoChangeClock::time_point{} ? model::RepoChangeClock::now() : event.At;
  for (size_t i = 0; i < model::kRepoChangeKinds.size(); ++i) {
    if (!(touched.*model::kRepoChangeKinds[i])) continue;
    into.change.*model::kRepoChangeKinds[i] = true;
    into.newest[i] = std::max(into.newest[i], at);
  }
}

// Adds the kinds of from to into, each with the newer of their times.
void mergeWatched(model::WatchedRepoChange& into, const model::WatchedRepoChange& from) {
  into.change |= from.change;
  for (size_t i = 0; i < into.newest.size(); ++i) {
    into.newest[i] = std::max(into.newest[i], from.newest[i]);
  }
}

// Waits for a platform watcher to end: it ends soon after Close, and the
// loop owns nothing else it could be waiting for.
void waitEnded(platform::FileWatcher& watcher) {
  while (!watcher.WaitDone(std::chrono::seconds(1))) {
  }
}

}  // namespace

// ---- the filters --------------------------------------------------------------------

bool watchTreeIgnored(std::string_view path, bool isDir) {
  if (isRoot(path)) return false;
  if (isDSStoreFile(path, isDir)) return true;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view elem = path.substr(start, slash - start);
    for (std::string_view name : kIgnoredNames) {
      if (elem == name) return true;
    }
    start = slash + 1;
  }
  return false;
}

bool watchWorktreeIgnored(std::string_view path, bool isDir) {
  const std::string clean = base::CleanPath(path);
  // Only the repository's own Git folder: a nested repository's ".git"
  // deeper down is part of the work tree.
  if (atOrBelow(clean, ".git")) return true;
  return watchTreeIgnored(clean, isDir);
}

bool watchGitIgnored(std::string_view path, bool isDir) {
  const std::string clean = base::CleanPath(path);
  if (isRoot(clean)) return false;
  if (isDSStoreFile(clean, isDir)) return true;
  for (std::string_view folder : kIgnoredGitFolders) {
    if (atOrBelow(clean, folder)) return true;
  }
  return false;
}

bool watchEventIgnored(std::string_view path, std::string_view kind) {
  const std::string_view name = lastElement(path);
  if (name != "index.lock" && name != "HEAD.lock") return false;
  return kind != kRemove && kind != kRename;
}

// ---- what a change touched ------------------------------------------------------------

model::RepoChange watchGitChange(std::string_view rawPath) {
  std::string path = base::CleanPath(rawPath);
  // The folder itself (events were lost): anything may have changed.
  if (isRoot(path)) return model::RepoChange::All();
  // A lock removed or renamed away is its file's command ending.
  if (path.ends_with(".lock")) path.resize(path.size() - 5);
  model::RepoChange c;
  if (path == "COMMIT_EDITMSG") return c;
  if (path == "index" || path.starts_with("sharedindex.")) {
    c.index = true;
  } else if (atOrBelow(path, "refs/stash")) {
    c.stashes = true;
  } else if (path == "HEAD" || path == "ORIG_HEAD" || path == "FETCH_HEAD" ||
             path == "packed-refs" || atOrBelow(path, "refs")) {
    c.refs = true;
  } else if (path == "MERGE_HEAD" || path == "MERGE_MSG" || path == "MERGE_MODE" ||
             path == "AUTO_MERGE" || path == "CHERRY_PICK_HEAD" || path == "REVERT_HEAD" ||
             path == "REBASE_HEAD" || path.starts_with("BISECT_") ||
             atOrBelow(path, "rebase-merge") || atOrBelow(path, "rebase-apply") ||
             atOrBelow(path, "sequencer")) {
    c.operation = true;
  } else if (path == "config" || path == "config.worktree") {
    c.config = true;
  } else {
    c.worktree = true;
  }
  return c;
}

// ---- the watcher ----------------------------------------------------------------------

repoWatch::repoWatch(std::string root, std::string gitDir, std::string repoID,
                     RepoChangeFunc onChange, std::shared_ptr<platform::FileWatcher> worktree,
                     std::shared_ptr<platform::FileWatcher> git)
    : repoID_(std::move(repoID)),
      root_(std::move(root)),
      gitDir_(std::move(gitDir)),
      worktree_(std::move(worktree)),
      git_(std::move(git)),
      onChange_(std::move(onChange)) {}

repoWatch::~repoWatch() = default;

base::Result<std::shared_ptr<repoWatch>> repoWatch::newRepoWatch(std::string root,
                                                                 std::string gitDir,
                                                                 std::string repoID,
                                                                 RepoChangeFunc onChange,
                                                                 logging::SLogger logger) {
  // The platform watchers live as long as the watcher, not as the call
  // that started them.
  const base::Context bg = base::Context::Background();
  platform::WatchOptions treeOptions;
  treeOptions.HintsOnly = true;
  treeOptions.Logger = logger;
  auto worktree = platform::watchFiles(bg, root, watchWorktreeIgnored, treeOptions);
  if (!worktree) return base::Fail(worktree.error());

  platform::WatchOptions gitOptions;
  gitOptions.Logger = logger;
  auto git = platform::watchFiles(bg, gitDir, watchGitIgnored, gitOptions);
  if (!git) {
    (void)(*worktree)->Close();
    (*worktree)->WaitDone(kRepoWatchStopWait);
    return base::Fail(git.error());
  }

  std::shared_ptr<repoWatch> w(new repoWatch(std::move(root), std::move(gitDir), std::move(repoID),
                                             std::move(onChange), std::move(*worktree),
                                             std::move(*git)));
  // Each thread holds the watcher; the last one to end frees it.
  std::thread([w] { w->loop(); }).detach();
  std::thread([w] { w->timer(); }).detach();
  return w;
}

void repoWatch::closeWatchers() {
  (void)worktree_->Close();
  (void)git_->Close();
}

void repoWatch::stop() {
  std::call_once(stopOnce_, [this] { closeWatchers(); });
  std::unique_lock lock(mu_);
  // Stopped from the change callback, the timer thread cannot end before
  // the callback returns: wait for the loop alone then.
  const bool fromTimer = std::this_thread::get_id() == timerThread_;
  cv_.wait_for(lock, kRepoWatchStopWait, [&] { return loopEnded_ && (timerEnded_ || fromTimer); });
}

void repoWatch::loop() {
  std::thread worktreeReader([self = shared_from_this()] { self->readWorktree(); });
  std::thread gitReader([self = shared_from_this()] { self->readGit(); });
  worktreeReader.join();
  gitReader.join();
  // The readers end when a watcher was closed or broke down: make sure
  // both are stopping, and wait until they have.
  closeWatchers();
  waitEnded(*worktree_);
  waitEnded(*git_);
  std::lock_guard lock(mu_);
  pending_ = false;
  change_ = {};
  loopEnded_ = true;
  cv_.notify_all();
}

void repoWatch::readWorktree() {
  const base::Context bg = base::Context::Background();
  for (;;) {
    auto batch = worktree_->Next(bg);
    if (!batch) return;
    // Any relevant event touches the work tree; the newest of them tells
    // when.
    model::WatchedRepoChange touched;
    for (const platform::FileWatchEvent& e : *batch) {
      if (!watchWorktreeIgnored(e.Path, e.IsDir)) noteEvent(touched, {.worktree = true}, e);
    }
    took(progress_.worktree, *batch, touched);
  }
}

bool repoWatch::endIgnored(const platform::FileWatchEvent& e, const std::string& rel) const {
  const std::string clean = base::CleanPath(rel);
  return watchGitIgnored(clean, e.IsDir) || watchEventIgnored(gitDir_ + "/" + clean, e.Op);
}

model::RepoChange repoWatch::gitEventChange(const platform::FileWatchEvent& e) const {
  // A rename counts when either of its ends is of interest.
  model::RepoChange c;
  if (!endIgnored(e, e.Path)) c |= watchGitChange(e.Path);
  if (e.Op == kRename && !e.OldPath.empty() && !endIgnored(e, e.OldPath)) {
    c |= watchGitChange(e.OldPath);
  }
  return c;
}

void repoWatch::readGit() {
  const base::Context bg = base::Context::Background();
  for (;;) {
    auto batch = git_->Next(bg);
    if (!batch) return;
    model::WatchedRepoChange touched;
    for (const platform::FileWatchEvent& e : *batch) noteEvent(touched, gitEventChange(e), e);
    took(progress_.git, *batch, touched);
  }
}

void repoWatch::took(repoWatchProgress::Reads& reads,
                     const std::vector<platform::FileWatchEvent>& batch,
                     const model::WatchedRepoChange& touched) {
  // Noted under the same lock as the debounce: progress never shows a
  // relevant batch read without its call due.
  std::lock_guard lock(mu_);
  reads.events += batch.size();
  if (!batch.empty()) reads.lastPath = batch.back().Path;
  if (!touched.change.Any()) return;
  mergeWatched(change_, touched);
  pending_ = true;
  due_ = std::chrono::steady_clock::now() + kRepoWatchDebounce;
  cv_.notify_all();
}

repoWatchProgress repoWatch::progress() {
  std::lock_guard lock(mu_);
  repoWatchProgress p = progress_;
  p.busy = pending_ || calling_;
  return p;
}

void repoWatch::timer() {
  std::unique_lock lock(mu_);
  timerThread_ = std::this_thread::get_id();
  while (!loopEnded_) {
    if (!pending_) {
      cv_.wait(lock);
      continue;
    }
    if (std::chrono::steady_clock::now() < due_) {
      cv_.wait_until(lock, due_);
      continue;
    }
    pending_ = false;
    calling_ = true;
    const model::WatchedRepoChange change = std::exchange(change_, {});
    RepoChangeFunc onChange = onChange_;
    lock.unlock();
    // The callback may call back into the service, even stop this watcher.
    if (onChange) onChange(repoID_, change);
    lock.lock();
    calling_ = false;
    ++progress_.calls;
  }
  timerEnded_ = true;
  cv_.notify_all();
}

}  // namespace larkspire::service
