#pragma once

// The administration operations of open repositories: clone and new
// repositories, remotes and web links, tags and release notes, blame,
// identity and signing, Git LFS, maintenance and the repository doctor.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/admin.h"
#include "model/remote.h"
#include "model/repo.h"
#include "service/core/operation_group.h"

namespace larkspire::service {

class Admin : public OperationGroup {
 public:
  explicit Admin(const Env& env);

  // ---- Clone and new repository -------------------------------------------
  // How a repository that Clone or Init made is opened (the front's Open).
  using OpenFunc = std::function<base::Result<model::Repo>(const base::Context&, std::string_view)>;

  // Clones into a folder that is missing or empty, then opens the clone. A
  // failed or cancelled clone leaves nothing of its own behind; the clone's
  // configuration keeps no credential of the URL.
  base::Result<model::Repo> Clone(const base::Context& ctx, const model::CloneRequest& req,
                                  const OpenFunc& open);
  // Makes a repository on branch main in a folder that is missing or empty,
  // then opens it.
  base::Result<model::Repo> Init(const base::Context& ctx, std::string_view path,
                                 const OpenFunc& open);

  // ---- Remotes, upstream and web links ------------------------------------
  // The remotes in the order git lists them, URLs without credentials.
  base::Result<std::vector<model::Remote>> Remotes(const base::Context& ctx, std::string_view id);
  // Removes a remote, or sets the URL (credentials removed) of the remote of
  // that name, adding it when there is none.
  base::Err Remote(const base::Context& ctx, const model::RemoteRequest& req);
  base::Err RenameRemote(const base::Context& ctx, std::string_view id, std::string_view oldName,
                         std::string_view newName);
  base::Err SetUpstream(const base::Context& ctx, std::string_view id, std::string_view branch,
                        std::string_view upstream);
  base::Err UnsetUpstream(const base::Context& ctx, std::string_view id, std::string_view branch);

  // ---- Tags, tag verification and release notes ---------------------------

  // ---- Blame and containing branches --------------------------------------

  // ---- Identity, signing configuration and commit signatures --------------

  // ---- Git LFS --------------------------------------------------------------
  // Whether the repository uses Git LFS, whether git-lfs runs, and how many
  // of the first 200 LFS files are still pointer files. Fails only for a
  // repository that is not open.
  base::Result<model::LFSHealth> LFSHealth(const base::Context& ctx, std::string_view id);
  // The probe behind LFSHealth (the doctor uses it too); never fails.
  model::LFSHealth lfsHealth(const base::Context& ctx, const repoState& st);
  // Downloads the LFS content into the work tree under the write lock.
  base::Err LFSPull(const base::Context& ctx, std::string_view id);
  // The patterns Git LFS tracks, in order of first appearance.
  base::Result<std::vector<std::string>> LFSPatterns(const base::Context& ctx,
                                                     std::string_view id);
  // Adds or removes a pattern of .gitattributes (trimmed first) under the
  // write lock.
  base::Err TrackLFS(const base::Context& ctx, std::string_view id, std::string_view pattern);
  base::Err UntrackLFS(const base::Context& ctx, std::string_view id, std::string_view pattern);
  // The locks of the remote's LFS server, sorted by path; Mine marks those of
  // the configured user.name. None for a folder without Git.
  base::Result<std::vector<model::LFSLock>> LFSLocks(const base::Context& ctx,
                                                     std::string_view id);
  // Locks a repository-relative path on the remote.
  base::Result<model::LFSLock> LockLFS(const base::Context& ctx, std::string_view id,
                                       std::string_view path);
  // Releases the lock of a path; force releases another user's lock.
  base::Err UnlockLFS(const base::Context& ctx, std::string_view id, std::string_view path,
                      bool force);

  // ---- Maintenance, statistics and the repository doctor -------------------
};

}  // namespace larkspire::service
