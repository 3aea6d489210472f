#pragma once

// The administration operations of open repositories: clone and new
// repositories, remotes and web links, tags and release notes, blame,
// identity and signing, Git LFS, maintenance and the repository doctor.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/admin.h"
#include "model/history.h"
#include "service/core/operation_group.h"

namespace larkspire::service {

class Admin : public OperationGroup {
 public:
  explicit Admin(const Env& env);

  // ---- Clone and new repository -------------------------------------------

  // ---- Remotes, upstream and web links ------------------------------------

  // ---- Tags, tag verification and release notes ---------------------------

  // ---- Blame and containing branches --------------------------------------

  // ---- Identity, signing configuration and commit signatures --------------
  // Git's effective identity (the repository's settings over the user's);
  // empty values where unset and for a folder without Git.
  base::Result<model::GitIdentity> Identity(const base::Context& ctx, std::string_view id);
  // Writes user.name and user.email to the repository's configuration, or to
  // the user's when global.
  base::Err SetIdentity(const base::Context& ctx, std::string_view id, std::string_view name,
                        std::string_view email, bool global);
  // Format ("openpgp" unless set), key and sign-by-default as Git sees them.
  base::Result<model::CommitSigning> SigningConfig(const base::Context& ctx, std::string_view id);
  // Writes the format, the key (when one is given) and sign-by-default to the
  // repository's configuration, or to the user's when global. An SSH key is
  // stored as the absolute path of a file outside the repository.
  base::Err SetSigningConfig(const base::Context& ctx, std::string_view id,
                             const model::CommitSigning& signing, bool global);
  // The signature of one commit as Git verifies it.
  base::Result<model::CommitSignature> CommitSignature(const base::Context& ctx,
                                                       std::string_view id,
                                                       std::string_view revision);

  // ---- Git LFS --------------------------------------------------------------

  // ---- Maintenance, statistics and the repository doctor -------------------
};

}  // namespace larkspire::service
