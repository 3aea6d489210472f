/*
 * Opens repositories, holds their shared state by id and has one watcher follow the wanted one.
 * Open turns a path into a folder, gets the git executable, runs discovery and stores a new
 * repoState, which state() then hands to later operations. Watch requests are numbered in
 * wantWatch; watchLoop carries out the latest on its own thread, and followRepo stops or starts
 * the watcher. Changes come back through the sink, which has its own mutex: where both locks are
 * held, mu_ is taken first.
 */
#include "service/core/registry.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "apperr/error.h"
#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "config/store.h"
#include "git/discover.h"
#include "service/core/classify.h"
#include "service/core/validate.h"

namespace larkspire::service {
namespace {

using Clock = std::chrono::steady_clock;

// A failed detection is a missing git, unless the caller gave up first.
base::Err detectFailure(const base::Err& err) {
  bool ended = base::Is(err, base::Canceled) || base::Is(err, base::DeadlineExceeded);
  return apperr::Wrap(ended ? apperr::codes::Cancelled : apperr::codes::GitMissing, "git.detect",
                      err);
}

struct openTarget {
  std::string folder;
  bool namedFile = false;
};

// stat follows links, so a link to a folder counts as a folder. Naming "/a/b.txt" gives folder
// "/a" with namedFile set.
base::Result<openTarget> resolveOpenTarget(std::string_view raw) {
  constexpr const char* op = "git.open";
  std::string_view path = base::TrimSpace(raw);
  if (path.empty()) return base::Fail(Invalid(op, "missing repository path"));
  auto abs = base::AbsPath(path);
  if (!abs) return base::Fail(apperr::Wrap(apperr::codes::IO, op, abs.error()));
  struct stat st;
  if (::stat(abs->c_str(), &st) != 0) {
    // Saved at once, since later calls may overwrite errno.
    int e = errno;
    auto code = e == ENOENT ? apperr::codes::NotFound : apperr::codes::IO;
    return base::Fail(apperr::Wrap(code, op, base::SystemError(e, "stat", *abs)));
  }
  openTarget target{*abs, false};
  if (!S_ISDIR(st.st_mode)) {
    target.folder = base::DirName(*abs);
    target.namedFile = true;
  }
  // Resolving links gives one folder one id, whichever path led to it. If that fails, the absolute
  // path stays.
  if (auto real = base::EvalSymlinks(target.folder)) target.folder = *real;
  return target;
}

}  // namespace

Registry::Registry(std::shared_ptr<config::Store> cfg, logging::SLogger logger)
    : cfg_(std::move(cfg)), logger_(std::move(logger)) {}

std::string Registry::configuredBinary() const {
  if (!cfg_) return {};
  return std::string(base::TrimSpace(cfg_->Snapshot().Git.Binary));
}

// Detection runs with mu_ released, so two callers may both detect, and the later one's answer is
// kept. A failure is not stored: the next call tries again.
base::Result<git::Executable> Registry::binary(const base::Context& ctx) {
  std::string value = configuredBinary();
  {
    std::lock_guard lock(mu_);
    // The path test matters before the first detection: binValue_ is then empty and would match an
    // unset setting.
    if (!bin_.Path.empty() && value == binValue_) return bin_;
  }
  auto found = git::Detect(ctx, {value});
  if (!found) return base::Fail(detectFailure(found.error()));
  std::lock_guard lock(mu_);
  bin_ = *found;
  binValue_ = value;
  return bin_;
}

base::Result<model::GitBinary> Registry::DetectBinary(const base::Context& ctx,
                                                      std::string_view candidate) {
  // A typed path is tested alone: finding another git would answer a
  // question nobody asked.
  const std::string_view typed = base::TrimSpace(candidate);
  auto found = typed.empty() ? git::Detect(ctx, {}) : git::DetectAt(ctx, typed);
  if (!found) return base::Fail(detectFailure(found.error()));
  return model::GitBinary{found->Path, found->Version};
}

// The shared pointer keeps the state alive for its user even if Close or another Open drops it
// from the map.
base::Result<std::shared_ptr<repoState>> Registry::state(std::string_view id) {
  std::lock_guard lock(mu_);
  auto it = repos_.find(id);
  if (it == repos_.end()) {
    return base::Fail(apperr::New(apperr::codes::GitNotRepo, "git.repo", "repository is not open"));
  }
  return it->second;
}

base::Result<model::Repo> Registry::Open(const base::Context& ctx, std::string_view path) {
  constexpr const char* op = "git.open";
  openTarget target = TRY(resolveOpenTarget(path));
  const auto started = Clock::now();
  git::Executable exe = TRY(binary(ctx));

  git::Runner runner;
  runner.Path = exe.Path;
  runner.Dir = target.folder;

  git::Repo found;
  if (auto discovered = git::Discover(runner, ctx, target.folder)) {
    found = std::move(*discovered);
  } else if (base::Is(discovered.error(), git::NotARepository)) {
    // GitDir stays empty here, which marks a plain folder from now on.
    found.Root = target.folder;
    found.Name = base::BaseName(target.folder);
  } else {
    return base::Fail(classify(ctx, op, discovered.error()));
  }
  const bool hasGit = !found.GitDir.empty();
  // A file, or a folder inside the Git folder, stands for its repository.
  const bool inGitDir =
      hasGit && !found.Bare &&
      (target.folder == found.GitDir || target.folder.starts_with(found.GitDir + "/"));
  // With a repository at /r, naming /r/src/a.c gives the id /r, while opening the folder /r/src
  // keeps /r/src as id and git still runs in /r. The added "/" above keeps /r/.git2 from passing
  // as inside /r/.git.
  const std::string id = (target.namedFile || inGitDir) && hasGit ? found.Root : target.folder;

  runner.Dir = found.Root.empty() ? id : found.Root;
  if (hasGit) {
    runner.GitDir = found.GitDir;
    if (!found.Bare) runner.WorkTree = found.Root;
    // Discovery asked git for the absolute Git folder already: the answer
    // every later question would get again.
    runner.cache->gitDir = found.GitDir;
  }
  // Before 2.36 git ran any value of core.fsmonitor, "true" too, as a hook.
  runner.BuiltinFsmonitor = found.BuiltinFsmonitor && git::VersionAtLeast(exe.Version, 2, 36);
  auto st = std::make_shared<repoState>();
  st->repo = found;
  st->workDir = id;
  st->runner = runner;
  // The state owns the runner and so this callback; a shared pointer in it would be a cycle that
  // keeps the state from being freed.
  std::weak_ptr<repoState> weak = st;
  st->runner.Record = [weak](const git::CommandRecord& record) {
    if (auto s = weak.lock()) s->addRecord(record);
  };

  {
    std::lock_guard lock(mu_);
    repos_[id] = st;
    // Opened again while watched: the watcher keeps running, and its
    // calls meet the status reads of the new state.
    std::lock_guard sinkLock(sink_->mu);
    if (sink_->target == id) sink_->state = st;
  }
  const std::string name = base::BaseName(id);

  model::Repo repo;
  repo.ID = id;
  repo.Root = id;
  repo.GitRoot = found.Root;
  repo.GitDir = found.GitDir;
  repo.Name = name;
  repo.Branch = found.Branch;
  repo.Head = found.Head;
  repo.GitVersion = exe.Version;
  repo.Bare = found.Bare;
  repo.Shallow = found.Shallow;
  repo.Worktree = found.Worktree;
  repo.Unborn = found.Unborn;
  // A plain folder has neither branch nor head, so it does not count as detached.
  repo.Detached = found.Branch.empty() && !found.Head.empty();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  logger_.Info("repository opened", "name", name, "worktree", found.Worktree, "bare", found.Bare,
               "git", hasGit, "inherited", hasGit && id != found.Root, "ms", ms.count());
  return repo;
}

// This leaves activeID_ as it is: while none is active, each newly opened repository takes the
// watcher over from the one before.
void Registry::WatchOpened(std::string_view id) {
  std::lock_guard lock(mu_);
  if (activeID_.empty() || activeID_ == id) wantWatch(std::string(id));
}

// A blank or unknown id matches no open repository, so the watch thread just stops the running
// watcher.
void Registry::Activate(std::string_view rawID) {
  std::lock_guard lock(mu_);
  activeID_ = std::string(base::TrimSpace(rawID));
  wantWatch(activeID_);
}

// The callback goes first, and the sink's lock is released before mu_ is taken, which keeps the
// lock order. Reports after a later Open need SetOnRepoChange again.
void Registry::Close() {
  {
    std::lock_guard lock(sink_->mu);
    sink_->onChange = nullptr;
  }
  std::lock_guard lock(mu_);
  repos_.clear();
  activeID_.clear();
  wantWatch({});
}

Registry::~Registry() {
  {
    std::lock_guard lock(mu_);
    // Set under mu_, so the watch thread cannot miss it between testing quit_ and waiting. The
    // lock must be free again before the join, because the loop needs it to finish.
    quit_ = true;
  }
  watchCv_.notify_all();
  if (watchThread_.joinable()) watchThread_.join();
}

base::Result<std::vector<model::CommandRecord>> Registry::Output(std::string_view id, int64_t n) {
  auto st = TRY(state(id));
  // Up to n are taken from each log, since the newest n may all come from one. For n = 2, times 1
  // and 4 here and 2 and 3 outside merge to 1, 2, 3, 4, and the cut leaves 3 and 4.
  std::vector<git::CommandRecord> records = st->recentOutput(n);
  std::vector<git::CommandRecord> outside = outside_.recent(n);
  records.insert(records.end(), outside.begin(), outside.end());
  std::ranges::stable_sort(records, {}, &git::CommandRecord::At);
  if (n > 0 && records.size() > static_cast<size_t>(n)) {
    records.erase(records.begin(), records.end() - n);
  }
  std::vector<model::CommandRecord> out;
  for (const auto& r : records) {
    model::CommandRecord m;
    m.Args = r.Args;
    m.ExitCode = r.ExitCode;
    m.Stderr = r.Stderr;
    m.DurationMS = std::chrono::duration_cast<std::chrono::milliseconds>(r.Duration).count();
    m.At = r.At;
    out.push_back(std::move(m));
  }
  return out;
}

void Registry::SetOnRepoChange(RepoChangeFunc onChange) {
  std::lock_guard lock(sink_->mu);
  sink_->onChange = std::move(onChange);
}

// The callback is copied under the lock but runs without it, so it may itself call
// SetOnRepoChange. If the state is gone, the change is passed on whole.
void Registry::changeSink::call(const std::string& id, const model::WatchedRepoChange& seen) {
  RepoChangeFunc fn;
  std::shared_ptr<repoState> st;
  {
    std::lock_guard lock(mu);
    if (id != target) return;  // a repository no longer followed
    fn = onChange;
    st = state.lock();
  }
  if (!fn) return;
  model::WatchedRepoChange left = seen;
  if (st) left.change = st->unseen(seen.change);
  if (left.change.Any()) fn(id, left);
}

// Callers already hold mu_, which is not recursive. The sink's target changes at once, so calls
// from the old watcher are dropped even before the thread stops it.
void Registry::wantWatch(std::string id) {
  {
    std::lock_guard lock(sink_->mu);
    sink_->target = id;
    auto it = repos_.find(id);
    sink_->state = it == repos_.end() ? std::weak_ptr<repoState>() : it->second;
  }
  // Said when asked, not when the watch thread gets to it, so the line keeps
  // its place among the asking operation's own.
  if (auto it = repos_.find(id); it != repos_.end()) {
    const repoState& st = *it->second;
    const bool watched = activeWatch_ && activeWatch_->repoID() == id;
    if (st.hasGit() && !st.repo.Bare && !watched) {
      logger_.Info("repo.activate", "name", st.repo.Name, "watch", true);
    }
  }
  // This overwrites a request not yet begun: if 1 and 2 arrive before the thread looks, it carries
  // out only 2.
  wanted_ = std::move(id);
  ++asked_;
  if (!watchThread_.joinable() && !quit_) watchThread_ = std::thread([this] { watchLoop(); });
  watchCv_.notify_all();
}

void Registry::watchLoop() {
  std::unique_lock lock(mu_);
  while (!quit_) {
    if (done_ == asked_) {
      watchCv_.wait(lock);
      continue;
    }
    const uint64_t request = asked_;
    const std::string want = wanted_;
    std::shared_ptr<repoState> st;
    if (auto it = repos_.find(want); it != repos_.end()) st = it->second;
    // followRepo takes mu_ itself and may be slow, so it runs unlocked on copies of the request.
    lock.unlock();
    followRepo(want, st, request);
    lock.lock();
    // The number carried out, not asked_: if 4 arrived during 3, done_ becomes 3 and the loop goes
    // round again instead of waiting.
    done_ = request;
    watchCv_.notify_all();
  }
  std::shared_ptr<repoWatch> running = std::exchange(activeWatch_, nullptr);
  lock.unlock();
  if (running) running->stop();
}

void Registry::followRepo(const std::string& want, const std::shared_ptr<repoState>& st,
                          uint64_t request) {
  const bool watchable = st && st->hasGit() && !st->repo.Bare;
  std::shared_ptr<repoWatch> running = activeWatch();
  // A repository opened again under the same id keeps its watcher.
  if (running && watchable && running->repoID() == want) return;
  if (running) {
    {
      std::lock_guard lock(mu_);
      // Cleared before the stop, so activeWatch() does not hand out a watcher that is stopping.
      activeWatch_ = nullptr;
    }
    running->stop();
  }
  if (!watchable) return;
  {
    // A newer request replaces this one before its long walk of the tree.
    std::lock_guard lock(mu_);
    if (asked_ != request || quit_) return;
  }
  // Held weakly, so a late call after the registry is gone finds no sink and does nothing.
  std::weak_ptr<changeSink> sink = sink_;
  auto started = repoWatch::newRepoWatch(
      st->repo.Root, st->repo.GitDir, want,
      [sink](const std::string& id, const model::WatchedRepoChange& seen) {
        if (auto s = sink.lock()) s->call(id, seen);
      },
      logger_);
  // The request still counts as carried out: there is no watcher, and no new try until the next
  // request.
  if (!started) {
    logger_.Warn("repo watch unavailable", "root", st->repo.Root, "err", started.error());
    return;
  }
  std::lock_guard lock(mu_);
  activeWatch_ = std::move(*started);
}

std::shared_ptr<repoWatch> Registry::activeWatch() {
  std::lock_guard lock(mu_);
  return activeWatch_;
}

std::shared_ptr<repoWatch> Registry::settledWatch(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  const uint64_t request = asked_;
  // Tested with >= because done_ can skip numbers, say from 1 to 4 while this waits for 2. After a
  // timeout the result is whatever runs then.
  watchCv_.wait_for(lock, timeout, [&] { return done_ >= request || quit_; });
  return activeWatch_;
}

}  // namespace larkspire::service
