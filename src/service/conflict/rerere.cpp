// Conflict memory: Git's reuse of recorded resolutions.

#include "git/rerere.h"

#include <mutex>

#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "service/conflict/conflicts.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"

namespace larkspire::service {
namespace {

// Names that errors carry. The repository check reports under kRerereOp whichever operation called
// it, while Git failures and a refused forget path carry the narrower name.
constexpr std::string_view kRerereOp = "git.rerere";
constexpr std::string_view kStatusOp = "git.rerere.status";
constexpr std::string_view kConfigOp = "git.rerere.config";
constexpr std::string_view kApplyOp = "git.rerere.apply";
constexpr std::string_view kForgetOp = "git.rerere.forget";
constexpr std::string_view kDiffOp = "git.rerere.diff";

// A Git without rerere is git_rerere; the rest is classified as usual.
base::Err rerereError(const base::Context& ctx, std::string_view op, const base::Err& err) {
  // Tested before classify so that this case keeps its own code. SetRerereEnabled and ApplyRerere
  // pass Git's result straight in, so err is null on success and must come back as null.
  if (base::Is(err, git::ErrRerereUnsupported)) {
    return apperr::Wrap(apperr::codes::GitRerere, std::string(op), err);
  }
  return classify(ctx, op, err);
}

}  // namespace

// Each repository operation below starts here. The Git check precedes the bare check, and the
// shared pointer handed back keeps the state alive while the caller works on it.
base::Result<std::shared_ptr<repoState>> Conflicts::rerereWorktree(std::string_view id) const {
  auto st = TRY(state(id));
  if (!st->hasGit()) {
    return base::Fail(
        apperr::New(apperr::codes::GitNotRepo, std::string(kRerereOp), "repository is not open"));
  }
  if (st->repo.Bare) {
    return base::Fail(
        apperr::New(apperr::codes::GitBare, std::string(kRerereOp), "rerere needs a working tree"));
  }
  return st;
}

// Works on the text alone and never looks at the disk, so it needs no open repository and a path
// that no longer exists is still accepted.
base::Result<std::string> Conflicts::cleanRererePath(std::string_view path) {
  // A literal name: only an empty path is missing.
  const std::string_view trimmed = path;
  auto refuse = [](std::string_view msg) { return base::Fail(Invalid(kForgetOp, msg)); };
  if (trimmed.empty()) return refuse("missing path");
  std::string clean = base::CleanPath(trimmed);
  // Tested after cleaning, when any climb has moved to the front: "a/../../x" becomes "../x" and
  // "a/.." becomes ".", both refused. The prefix includes the slash so that a name such as "..x"
  // still passes.
  if (clean == "." || clean == ".." || clean.starts_with("../") || clean.starts_with('/')) {
    return refuse("path escapes the repository");
  }
  return clean;
}

base::Result<model::RerereStatus> Conflicts::RerereStatus(const base::Context& ctx,
                                                          std::string_view id) {
  auto st = TRY(rerereWorktree(id));
  // Reads without taking st->write, unlike the operations that change something.
  auto state = git::ReadRerereState(st->runner, ctx);
  if (!state) return base::Fail(rerereError(ctx, kStatusOp, state.error()));
  return model::RerereStatus{.Enabled = state->Enabled,
                             .AutoUpdate = state->AutoUpdate,
                             .Remaining = std::move(state->Remaining),
                             .Recorded = std::move(state->Recorded),
                             .HasConflict = state->HasConflict};
}

base::Err Conflicts::SetRerereEnabled(const base::Context& ctx, std::string_view id, bool enabled,
                                      bool autoUpdate) {
  auto st = TRY(rerereWorktree(id));
  // Declared after st, so the mutex is released before the pointer that keeps it alive goes away.
  std::lock_guard lock(st->write);
  // TRY leaves on failure, so the log line is written only once both switches are set.
  TRY(rerereError(ctx, kConfigOp, git::SetRerereConfig(st->runner, ctx, enabled, autoUpdate)));
  logger().Info("rerere configuration updated", "enabled", enabled, "autoupdate", autoUpdate,
                "repo", st->workDir);
  return nullptr;
}

base::Err Conflicts::ApplyRerere(const base::Context& ctx, std::string_view id) {
  auto st = TRY(rerereWorktree(id));
  // Held for the whole Git call, because reapplying a resolution rewrites files in the work tree.
  std::lock_guard lock(st->write);
  return rerereError(ctx, kApplyOp, git::ApplyRerere(st->runner, ctx));
}

base::Result<bool> Conflicts::ForgetRererePath(const base::Context& ctx, std::string_view id,
                                               std::string_view path) {
  auto st = TRY(rerereWorktree(id));
  // Cleaned before locking, so a bad path is refused without waiting for a running write.
  const std::string clean = TRY(cleanRererePath(path));
  std::lock_guard lock(st->write);
  // The one call here that hands Git a path from the caller.
  auto forgotten = git::ForgetRerere(st->runner.Literal(), ctx, clean);
  if (!forgotten) return base::Fail(rerereError(ctx, kForgetOp, forgotten.error()));
  // Having had no recording is a success with false, and is not logged.
  if (*forgotten) {
    logger().Info("rerere resolution forgotten", "path", clean, "repo", st->workDir);
  }
  return *forgotten;
}

base::Result<std::string> Conflicts::RerereDiff(const base::Context& ctx, std::string_view id) {
  auto st = TRY(rerereWorktree(id));
  auto diff = git::RerereDiff(st->runner, ctx);
  if (!diff) return base::Fail(rerereError(ctx, kDiffOp, diff.error()));
  // Moved explicitly, since the text sits inside the local result and would otherwise be copied.
  return std::move(*diff);
}

}  // namespace larkspire::service
