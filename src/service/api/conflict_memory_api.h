#pragma once

// Git's memory of conflict resolutions (rerere).

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "model/conflict.h"

namespace larkspire::service {

class ConflictMemoryAPI {
 public:
  virtual ~ConflictMemoryAPI() = default;

  virtual base::Result<model::RerereStatus> RerereStatus(const base::Context& ctx,
                                                         std::string_view id) = 0;
  virtual base::Err SetRerereEnabled(const base::Context& ctx, std::string_view id, bool enabled,
                                     bool autoUpdate) = 0;
  virtual base::Err ApplyRerere(const base::Context& ctx, std::string_view id) = 0;
  // False when Git had no recorded resolution of the path to forget.
  virtual base::Result<bool> ForgetRererePath(const base::Context& ctx, std::string_view id,
                                              std::string_view path) = 0;
  virtual base::Result<std::string> RerereDiff(const base::Context& ctx, std::string_view id) = 0;
};

}  // namespace larkspire::service
