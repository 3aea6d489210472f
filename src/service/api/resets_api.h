#pragma once

// Moving the current branch with reset, and continuing, skipping or
// aborting the merge, rebase, cherry-pick or revert in progress.

#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "model/snapshot.h"

namespace larkspire::service {

class ResetsAPI {
 public:
  virtual ~ResetsAPI() = default;

  virtual base::Err ResetSoft(const base::Context& ctx, std::string_view id,
                              std::string_view target) = 0;
  // Returns the snapshot of the index saved first when the reset would lose
  // a staged version the work tree does not hold (zero otherwise).
  virtual base::Result<model::Snapshot> ResetMixed(const base::Context& ctx, std::string_view id,
                                                   std::string_view target) = 0;
  // Returns the snapshot saved first (zero when there was nothing to save).
  virtual base::Result<model::Snapshot> ResetHard(const base::Context& ctx, std::string_view id,
                                                  std::string_view target) = 0;
  virtual base::Err ContinueOperation(const base::Context& ctx, std::string_view id) = 0;
  virtual base::Err SkipOperation(const base::Context& ctx, std::string_view id) = 0;
  // Returns the snapshot saved before the abort.
  virtual base::Result<model::Snapshot> AbortOperation(const base::Context& ctx,
                                                       std::string_view id) = 0;
};

}  // namespace larkspire::service
