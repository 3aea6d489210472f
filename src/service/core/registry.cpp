#include "service/core/registry.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "apperr/error.h"
#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "config/store.h"
#include "git/discover.h"
#include "service/core/classify.h"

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

base::Result<openTarget> resolveOpenTarget(std::string_view raw) {
  constexpr const char* op = "git.open";
  std::string_view path = base::TrimSpace(raw);
  if (path.empty())
    return base::Fail(apperr::New(apperr::codes::Validation, op, "missing repository path"));
  auto abs = base::AbsPath(path);
  if (!abs) return base::Fail(apperr::Wrap(apperr::codes::IO, op, abs.error()));
  struct stat st;
  if (::stat(abs->c_str(), &st) != 0) {
    int e = errno;
    auto code = e == ENOENT ? apperr::codes::NotFound : apperr::codes::IO;
    return base::Fail(apperr::Wrap(code, op, base::SystemError(e, "stat", *abs)));
  }
  openTarget target{*abs, false};
  if (!S_ISDIR(st.st_mode)) {
    target.folder = base::DirName(*abs);
    target.namedFile = true;
  }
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

base::Result<git::Executable> Registry::binary(const base::Context& ctx) {
  std::string value = configuredBinary();
  {
    std::lock_guard lock(mu_);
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
  auto found = git::Detect(ctx, {std::string(base::TrimSpace(candidate))});
  if (!found) return base::Fail(detectFailure(found.error()));
  return model::GitBinary{found->Path, found->Version};
}

base::Result<std::shared_ptr<repoState>> Registry::state(std::string_view id) {
  std::lock_guard lock(mu_);
  auto it = repos_.find(id);
  if (it == repos_.end()) {
    return base::Fail(apperr::New(apperr::codes::GitNotRepo, "git.repo", "repository is not open"));
  }
  return it->second;
}

base::Result<model::Repo> Registry::Open(const base::Context& ctx, std::string_view path,
                                         const OpenedFunc& opened) {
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
    found.Root = target.folder;
    found.Name = base::BaseName(target.folder);
  } else {
    return base::Fail(classify(ctx, op, discovered.error()));
  }
  const bool hasGit = !found.GitDir.empty();
  const std::string id = target.namedFile && hasGit ? found.Root : target.folder;

  runner.Dir = found.Root.empty() ? id : found.Root;
  if (hasGit) {
    runner.GitDir = found.GitDir;
    if (!found.Bare) runner.WorkTree = found.Root;
  }
  // Before 2.36 git ran any value of core.fsmonitor, "true" too, as a hook.
  runner.BuiltinFsmonitor = found.BuiltinFsmonitor && git::VersionAtLeast(exe.Version, 2, 36);
  auto st = std::make_shared<repoState>();
  st->repo = found;
  st->workDir = id;
  st->runner = runner;
  std::weak_ptr<repoState> weak = st;
  st->runner.Record = [weak](const git::CommandRecord& record) {
    if (auto s = weak.lock()) s->addRecord(record);
  };

  std::string active;
  {
    std::lock_guard lock(mu_);
    repos_[id] = st;
    active = activeID_;
  }
  const std::string name = base::BaseName(id);
  if (opened) opened(ctx, id, name, found.Branch);
  if (auto err = ctx.Err()) return base::Fail(classify(ctx, op, err));

  if (active.empty() || active == id) {
    if (!hasGit || found.Bare) {
      stopRepoWatch();
    } else {
      startRepoWatch(found.Root, found.GitDir, id);
    }
  }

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
  repo.Detached = found.Branch.empty() && !found.Head.empty();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  logger_.Info("repository opened", "name", name, "worktree", found.Worktree, "bare", found.Bare,
               "git", hasGit, "inherited", hasGit && id != found.Root, "ms", ms.count());
  return repo;
}

void Registry::Activate(std::string_view rawID) {
  const std::string id(base::TrimSpace(rawID));
  std::shared_ptr<repoState> st;
  std::string watched;
  {
    std::lock_guard lock(mu_);
    activeID_ = id;
    if (auto it = repos_.find(id); it != repos_.end()) st = it->second;
    if (activeWatch_) watched = activeWatch_->repoID();
  }
  if (!id.empty()) {
    if (!st || watched == id) return;
    if (st->hasGit() && !st->repo.Bare) {
      startRepoWatch(st->repo.Root, st->repo.GitDir, id);
      logger_.Info("repo.activate", "name", st->repo.Name, "watch", true);
      return;
    }
  }
  stopRepoWatch();
}

void Registry::Close() {
  stopRepoWatch();
  std::lock_guard lock(mu_);
  repos_.clear();
  activeID_.clear();
  onRepoChange_ = nullptr;
}

Registry::~Registry() {
  stopRepoWatch();
}

base::Result<std::vector<model::CommandRecord>> Registry::Output(std::string_view id, int64_t n) {
  auto st = TRY(state(id));
  std::vector<model::CommandRecord> out;
  for (const auto& r : st->recentOutput(n)) {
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
  std::lock_guard lock(mu_);
  onRepoChange_ = onChange;
  if (activeWatch_) activeWatch_->setOnChange(std::move(onChange));
}

void Registry::startRepoWatch(const std::string& root, const std::string& gitDir,
                              const std::string& id) {
  std::lock_guard watchLock(watchMu_);
  std::shared_ptr<repoWatch> running;
  RepoChangeFunc onChange;
  {
    std::lock_guard lock(mu_);
    if (!activeID_.empty() && activeID_ != id) return;
    running = activeWatch_;
    onChange = onRepoChange_;
  }
  if (running) {
    if (running->repoID() == id) return;
    running->stop();
  }
  auto started = repoWatch::newRepoWatch(root, gitDir, id, std::move(onChange), logger_);
  if (!started) logger_.Warn("repo watch unavailable", "root", root, "err", started.error());
  std::lock_guard lock(mu_);
  activeWatch_ = started ? std::move(*started) : nullptr;
}

std::shared_ptr<repoWatch> Registry::activeWatch() {
  std::lock_guard lock(mu_);
  return activeWatch_;
}

void Registry::stopRepoWatch() {
  std::lock_guard watchLock(watchMu_);
  std::shared_ptr<repoWatch> running;
  {
    std::lock_guard lock(mu_);
    running = std::move(activeWatch_);
    activeWatch_ = nullptr;
  }
  if (running) running->stop();
}

}  // namespace larkspire::service
