#pragma once

// A repository's remotes and the upstreams of its branches.

#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/remote.h"

namespace larkspire::service {

class RemotesAPI {
 public:
  virtual ~RemotesAPI() = default;

  // URLs come without credentials.
  virtual base::Result<std::vector<model::Remote>> Remotes(const base::Context& ctx,
                                                           std::string_view id) = 0;
  // Adds, re-points or removes one remote.
  virtual base::Err Remote(const base::Context& ctx, const model::RemoteRequest& req) = 0;
  virtual base::Err RenameRemote(const base::Context& ctx, std::string_view id,
                                 std::string_view oldName, std::string_view newName) = 0;
  virtual base::Err SetUpstream(const base::Context& ctx, std::string_view id,
                                std::string_view branch, std::string_view upstream) = 0;
  virtual base::Err UnsetUpstream(const base::Context& ctx, std::string_view id,
                                  std::string_view branch) = 0;
};

}  // namespace larkspire::service
