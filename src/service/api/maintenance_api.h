#pragma once

// Maintenance, statistics and the repository doctor.

#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "model/admin.h"
#include "model/doctor.h"

namespace larkspire::service {

class MaintenanceAPI {
 public:
  virtual ~MaintenanceAPI() = default;

  virtual base::Result<model::RepoStats> RepoStats(const base::Context& ctx,
                                                   std::string_view id) = 0;
  virtual base::Err RunGC(const base::Context& ctx, std::string_view id) = 0;
  // The output comes back also when the check fails.
  virtual model::FSCKResult FSCK(const base::Context& ctx, std::string_view id) = 0;
  virtual base::Result<model::DoctorReport> RepoDoctor(const base::Context& ctx,
                                                       std::string_view id) = 0;
};

}  // namespace larkspire::service
