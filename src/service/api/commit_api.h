#pragma once

// Committing the index, and what the commit message box offers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/commit.h"

namespace larkspire::service {

class CommitAPI {
 public:
  virtual ~CommitAPI() = default;

  virtual base::Result<model::Commit> Commit(const base::Context& ctx,
                                             const model::CommitRequest& req) = 0;
  // The full messages of the last count commits, newest first.
  virtual base::Result<std::vector<std::string>> RecentMessages(const base::Context& ctx,
                                                                std::string_view id,
                                                                int64_t count) = 0;
  // The start of the file "commit.template" names; empty when unset.
  virtual base::Result<std::string> CommitTemplate(const base::Context& ctx,
                                                   std::string_view id) = 0;
};

}  // namespace larkspire::service
