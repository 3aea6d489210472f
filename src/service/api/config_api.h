#pragma once

// Git's configuration: the identity and commit signing settings, the
// effective entries with their origins, and the check of a commit's
// signature.

#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/admin.h"
#include "model/history.h"

namespace larkspire::service {

class ConfigAPI {
 public:
  virtual ~ConfigAPI() = default;

  // Git's effective user name and e-mail; empty where unset. An empty
  // repoID reads the user's own identity.
  virtual base::Result<model::GitIdentity> Identity(const base::Context& ctx,
                                                    std::string_view repoID) = 0;
  // Writes the identity to the repository's configuration, or to the user's
  // when global; an empty repoID writes only the user's.
  virtual base::Err SetIdentity(const base::Context& ctx, std::string_view repoID,
                                std::string_view name, std::string_view email, bool global) = 0;
  virtual base::Result<model::CommitSigning> SigningConfig(const base::Context& ctx,
                                                           std::string_view repoID) = 0;
  // Writes the signing format, key and sign-by-default to the repository's
  // configuration, or to the user's when global.
  virtual base::Err SetSigningConfig(const base::Context& ctx, std::string_view repoID,
                                     const model::CommitSigning& signing, bool global) = 0;
  virtual base::Result<model::CommitSignature> CommitSignature(const base::Context& ctx,
                                                               std::string_view repoID,
                                                               std::string_view revision) = 0;

  // The effective configuration with origins, credentials masked.
  virtual base::Result<std::vector<model::GitConfigEntry>> ConfigEntries(const base::Context& ctx,
                                                                         std::string_view id) = 0;
};

}  // namespace larkspire::service
