// The remotes of a repository and the upstreams of its branches.

#include "git/remotes.h"

#include <algorithm>
#include <mutex>

#include "base/strings.h"
#include "git/redact.h"
#include "service/admin/admin.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"

namespace larkspire::service {
namespace {

// RenameRemote applies this to the new name after trimming it, so only a blank inside the name is
// left to find: "b c" is caught, while " b " has already become "b".
bool hasBlank(std::string_view name) {
  return name.find_first_of(" \t\r\n") != std::string_view::npos;
}

}  // namespace

base::Result<std::vector<model::Remote>> Admin::Remotes(const base::Context& ctx,
                                                        std::string_view id) {
  auto st = TRY(state(id));
  // A folder without Git answers with an empty list and success, so callers handle it like a
  // repository that has no remotes.
  if (!st->hasGit()) return std::vector<model::Remote>{};
  auto listed = git::Remotes(st->runner, ctx);
  if (!listed) return base::Fail(classify(ctx, "git.remotes", listed.error()));
  std::vector<model::Remote> out;
  out.reserve(listed->size());
  for (auto& r : *listed) {
    out.push_back({std::move(r.Name), std::move(r.FetchURL), std::move(r.PushURL)});
  }
  return out;
}

// Removes the remote when Delete is set; otherwise saves the URL, adding the remote or re-pointing
// an existing one of that name. Names are compared after trimming, and argument errors return
// before the lock is taken.
base::Err Admin::Remote(const base::Context& ctx, const model::RemoteRequest& req) {
  auto st = TRY(state(req.RepoID));
  const std::string name(base::TrimSpace(req.Name));
  if (name.empty()) return Invalid("git.remote", "remote name is required");
  if (UnsafeRemote(name)) return Invalid("git.remote", "invalid remote name");
  // Credentials typed into the URL never reach the configuration.
  const std::string url = git::StripURLCredentials(base::TrimSpace(req.URL));
  // A removal needs only the name, so an empty or odd URL does not stop it.
  if (!req.Delete) {
    if (url.empty()) return Invalid("git.remote", "remote URL is required");
    if (git::RefuseUnsafeURL(url)) return Invalid("git.remote", "invalid remote URL");
  }

  // Held until return, so the listing and the add or update that depends on it run as one step
  // among holders of this lock.
  std::lock_guard lock(st->write);
  const git::Runner& r = st->runner;
  if (req.Delete) {
    // TRY returns on failure, so the log line is written only for a remote that was really
    // removed.
    TRY(classify(ctx, "git.remote.remove", git::RemoveRemote(r, ctx, name)));
    logger().Info("remote removed", "name", name);
    return nullptr;
  }
  // Listed under the lock, so the choice between adding and updating holds.
  auto remotes = git::Remotes(r, ctx);
  if (!remotes) return classify(ctx, "git.remote.list", remotes.error());
  bool exists = std::any_of(remotes->begin(), remotes->end(),
                            [&](const git::Remote& rm) { return rm.Name == name; });
  // Re-pointing returns here and writes no log line; only an addition reaches the one below.
  if (exists) return classify(ctx, "git.remote.update", git::SetRemoteURL(r, ctx, name, url));
  TRY(classify(ctx, "git.remote.add", git::AddRemote(r, ctx, name, url)));
  logger().Info("remote added", "name", name);
  return nullptr;
}

base::Err Admin::RenameRemote(const base::Context& ctx, std::string_view id,
                              std::string_view oldName, std::string_view newName) {
  constexpr std::string_view op = "git.remote.rename";
  auto st = TRY(state(id));
  const std::string from(base::TrimSpace(oldName));
  const std::string to(base::TrimSpace(newName));
  if (from.empty() || to.empty()) return Invalid(op, "remote names are required");
  // Only the new name is tested for inner blanks; the old one has to match what is already
  // configured.
  if (UnsafeRemote(from) || UnsafeRemote(to) || hasBlank(to)) {
    return Invalid(op, "invalid remote name");
  }
  // "origin" and " origin " are equal once trimmed, so this succeeds without taking the lock or
  // running Git.
  if (from == to) return nullptr;

  std::lock_guard lock(st->write);
  TRY(classify(ctx, op, git::RenameRemote(st->runner, ctx, from, to)));
  logger().Info("remote renamed", "from", from, "to", to);
  return nullptr;
}

base::Err Admin::SetUpstream(const base::Context& ctx, std::string_view id, std::string_view branch,
                             std::string_view upstream) {
  constexpr std::string_view op = "git.branch.upstream";
  const std::string b(base::TrimSpace(branch));
  const std::string u(base::TrimSpace(upstream));
  // Tested before the repository lookup, so a bad argument is reported even for an id that is not
  // open.
  if (b.empty() || u.empty() || OptionLike(b) || OptionLike(u)) {
    return Invalid(op, "invalid branch or upstream");
  }
  auto st = TRY(state(id));
  std::lock_guard lock(st->write);
  return classify(ctx, op, git::SetUpstream(st->runner, ctx, b, u));
}

base::Err Admin::UnsetUpstream(const base::Context& ctx, std::string_view id,
                               std::string_view branch) {
  constexpr std::string_view op = "git.branch.upstream";
  const std::string b(base::TrimSpace(branch));
  if (b.empty() || OptionLike(b)) return Invalid(op, "invalid branch");
  auto st = TRY(state(id));
  // Changes the branch configuration, so it takes the same lock as the remote changes.
  std::lock_guard lock(st->write);
  return classify(ctx, op, git::UnsetUpstream(st->runner, ctx, b));
}

}  // namespace larkspire::service
