// Lock recovery: the lock files a crashed or killed Git command left in the
// Git folder, which make every later command fail, listed and removed on the
// user's request.

#include <mutex>
#include <utility>
#include <vector>

#include "apperr/error.h"
#include "git/operation.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/recovery/recovery.h"

namespace larkspire::service {
namespace {

constexpr const char* kLocksOp = "git.locks";
constexpr const char* kClearOp = "git.locks.clear";

std::vector<model::GitLock> toModelLocks(std::vector<git::LockFile>&& locks) {
  std::vector<model::GitLock> out;
  out.reserve(locks.size());
  for (git::LockFile& l : locks) out.push_back(model::GitLock{std::move(l.Rel), l.ModTime, l.Size});
  return out;
}

}  // namespace

base::Result<std::vector<model::GitLock>> Recovery::Locks(const base::Context&,
                                                          std::string_view id) {
  auto st = TRY(state(id));
  if (!st->hasGit()) return std::vector<model::GitLock>{};
  auto locks = git::LockFiles(st->repo.GitDir);
  if (!locks) return base::Fail(apperr::Wrap(apperr::codes::IO, kLocksOp, locks.error()));
  return toModelLocks(std::move(*locks));
}

model::ClearedLocks Recovery::ClearLocks(const base::Context& ctx, std::string_view id) {
  auto st = state(id);
  if (!st) return {{}, st.error()};
  if (!(*st)->hasGit()) return {{}, nullptr};

  // Under the write lock no Git command of this service runs on the
  // repository, so every lock file left is one nobody here still holds.
  std::lock_guard lock((*st)->write);
  // The wait may have been long; a caller that gave up meanwhile removes nothing.
  if (auto err = ctx.Err()) return {{}, classify(ctx, kClearOp, err)};
  git::RemovedLocks removed = git::RemoveLockFiles((*st)->repo.GitDir);
  std::vector<model::GitLock> cleared = toModelLocks(std::move(removed.Removed));
  if (removed.Err) {
    return {std::move(cleared), apperr::Wrap(apperr::codes::IO, kClearOp, removed.Err)};
  }
  if (!cleared.empty()) {
    logger_.Info("git lock files cleared", "count", cleared.size(), "repo", id);
  }
  return {std::move(cleared), nullptr};
}

}  // namespace larkspire::service
