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
};

}  // namespace larkspire::service
