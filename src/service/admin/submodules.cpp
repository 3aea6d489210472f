// The submodules of a repository.

#include "git/submodules.h"

#include <mutex>
#include <optional>

#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "git/redact.h"
#include "git/remotes.h"
#include "service/admin/admin.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"
#include "service/recovery/folder_snapshot.h"

namespace larkspire::service {
namespace {

// The path cleaned as a file path, or the refusal of one that leaves the
// repository (or names its top), lies in the Git folder, holds a control
// character or that git would read as an option. The path is a file name: a
// blank at either end is part of it.
base::Result<std::string> insidePath(std::string_view op, std::string_view path) {
  TRY(RefuseUnsafeRepoPath(op, path, "invalid submodule path"));
  const std::string clean = base::CleanPath(path);
  if (clean == "." || clean == ".." || clean.starts_with("../") || clean.starts_with('/')) {
    return base::Fail(Invalid(op, "path escapes the repository"));
  }
  if (OptionLikePath(clean)) return base::Fail(Invalid(op, "invalid submodule path"));
  return clean;
}

// A failure of the command layer: git's own, or a cancellation, is
// classified; anything else is its refusal of an input before git ran (an
// unsafe URL from .gitmodules or the configuration, an option-like path).
base::Err failure(const base::Context& ctx, std::string_view op, base::Err err) {
  if (!err || ctx.Done() || base::As<git::CommandError>(err)) return classify(ctx, op, err);
  return apperr::Wrap(apperr::codes::Validation, std::string(op), std::move(err));
}

// Saves the files changed or added in the checkout of the submodule at rel
// before its removal deletes them; nothing when it is not checked out there.
base::Result<model::Snapshot> saveSubmoduleFiles(const base::Context& ctx, SnapshotStore& store,
                                                 repoState& st, std::string_view id,
                                                 const std::string& rel) {
  const std::string folder = base::JoinPath(st.repo.Root, rel);
  const std::optional<git::Repo> sub = TRY(ownCheckout(ctx, st.runner, folder));
  // Reached through a link, it is no checkout of this work tree.
  auto root = base::EvalSymlinks(st.repo.Root);
  if (!sub || !root || sub->Root != base::JoinPath(*root, rel)) return model::Snapshot{};
  return snapshotSubmoduleFiles(ctx, store, st, id, *sub, rel);
}

}  // namespace

base::Result<std::vector<model::Submodule>> Admin::Submodules(const base::Context& ctx,
                                                              std::string_view id) {
  auto st = TRY(state(id));
  if (!st->hasGit()) return std::vector<model::Submodule>{};
  auto listed = git::Submodules(st->runner, ctx);
  if (!listed) return base::Fail(classify(ctx, "git.submodules", listed.error()));
  std::vector<model::Submodule> out;
  out.reserve(listed->size());
  for (git::Submodule& s : *listed) {
    out.push_back({std::move(s.Path), std::move(s.SHA), std::move(s.Status)});
  }
  return out;
}

base::Err Admin::AddSubmodule(const base::Context& ctx, std::string_view id, std::string_view url,
                              std::string_view path, std::string_view branch) {
  constexpr std::string_view op = "git.submodule.add";
  auto st = TRY(state(id));
  // The URL is stored in .gitmodules, which is shared with everyone: no
  // credential goes in.
  const std::string u = git::StripURLCredentials(base::TrimSpace(url));
  const std::string b(base::TrimSpace(branch));
  if (u.empty() || path.empty()) return Invalid(op, "url and path are required");
  const std::string clean = TRY(insidePath(op, path));
  if (git::RefuseUnsafeURL(u)) return Invalid(op, "invalid submodule url");
  if (OptionLike(b)) return Invalid(op, "invalid branch name");
  if (!st->hasGit()) return nullptr;

  std::lock_guard lock(st->write);
  TRY(failure(ctx, op, git::AddSubmodule(st->runner.Literal(), ctx, u, clean, b)));
  logger().Info("submodule added", "path", clean, "url", u);
  return nullptr;
}

base::Err Admin::RemoveSubmodule(const base::Context& ctx, std::string_view id,
                                 std::string_view path) {
  constexpr std::string_view op = "git.submodule.remove";
  auto st = TRY(state(id));
  if (path.empty()) return Invalid(op, "missing path");
  const std::string clean = TRY(insidePath(op, path));
  if (!st->hasGit()) return nullptr;

  std::lock_guard lock(st->write);
  auto saved = saveSubmoduleFiles(ctx, *snapshots_, *st, id, clean);
  if (!saved) return refuseUnsavedRemoval(ctx, op, saved.error());
  // A failed removal keeps the snapshot: files may have gone already.
  TRY(failure(ctx, op, git::RemoveSubmodule(st->runner.Literal(), ctx, clean)));
  logger().Info("submodule removed", "path", clean, "snapshot", saved->ID);
  return nullptr;
}

base::Err Admin::SyncSubmodules(const base::Context& ctx, std::string_view id) {
  constexpr std::string_view op = "git.submodule.sync";
  auto st = TRY(state(id));
  if (!st->hasGit()) return nullptr;
  std::lock_guard lock(st->write);
  TRY(failure(ctx, op, git::SyncSubmodules(st->runner, ctx)));
  logger().Info("submodule urls synced");
  return nullptr;
}

namespace {

base::Err updateSubmodules(const base::Context& ctx, repoState& st, std::string_view op,
                           std::string_view path, bool remote, bool merge) {
  if (OptionLikePath(path)) return Invalid(op, "invalid submodule path");
  if (!st.hasGit()) return nullptr;
  std::lock_guard lock(st.write);
  return failure(ctx, op, git::UpdateSubmodules(st.runner.Literal(), ctx, path, remote, merge));
}

}  // namespace

base::Err Admin::UpdateSubmodules(const base::Context& ctx, std::string_view id,
                                  std::string_view path) {
  constexpr std::string_view op = "git.submodule.update";
  auto st = TRY(state(id));
  TRY(updateSubmodules(ctx, *st, op, path, false, false));
  logger().Info("submodules updated", "scoped", !path.empty());
  return nullptr;
}

base::Err Admin::UpdateSubmodulesRemote(const base::Context& ctx, std::string_view id,
                                        std::string_view path, bool merge) {
  constexpr std::string_view op = "git.submodule.update-remote";
  auto st = TRY(state(id));
  TRY(updateSubmodules(ctx, *st, op, path, true, merge));
  logger().Info("submodules updated to remote", "scoped", !path.empty(), "merge", merge);
  return nullptr;
}

}  // namespace larkspire::service
