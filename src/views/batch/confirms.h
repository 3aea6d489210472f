#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string_view>
#include <vector>

#include "model/repo.h"

namespace larkspire::views::batch {

struct ConfirmCleanUntracked {
  static constexpr std::string_view kind = "clean-untracked";
};
struct ConfirmDeleteMergedBranches {
  static constexpr std::string_view kind = "delete-merged-branches";
};
struct ConfirmRetryBatchLocks {
  static constexpr std::string_view kind = "retry-batch-locks";
  std::vector<model::GitLock> locks{};  // the lock files found; may be none
};

}  // namespace larkspire::views::batch
