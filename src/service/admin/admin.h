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
#include "model/doctor.h"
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

  // ---- Git LFS --------------------------------------------------------------

  // ---- Maintenance, statistics and the repository doctor -------------------
  // Git's object statistics; all zero for a folder without Git.
  base::Result<model::RepoStats> RepoStats(const base::Context& ctx, std::string_view id);
  // Packs the repository under its write lock.
  base::Err RunGC(const base::Context& ctx, std::string_view id);
  // Git's integrity check; its output (cut at 64 KiB) comes back also when
  // the check fails.
  model::FSCKResult FSCK(const base::Context& ctx, std::string_view id);
  // The read-only health scan: eight checks in a fixed order, each failure
  // kept as a finding of its own. Takes no lock and writes nothing.
  base::Result<model::DoctorReport> RepoDoctor(const base::Context& ctx, std::string_view id);
};

}  // namespace larkspire::service
