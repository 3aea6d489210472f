#pragma once

// The error banner as one value: what a repository's record keeps while
// another repository is shown, so each repository shows its own error.

#include <string>

namespace larkspire::views {

struct BannerState {
  std::string Msg = {};
  std::string Code = {};
  bool PushRejected = false;
  bool DivergedBlock = false;
  bool BranchDirtyBlock = false;
  bool NoUpstreamBlock = false;
  bool GitBatchBanner = false;
  std::string ForgetRecentPath = {};
  std::string AbortCopyCmd = {};
  bool PushOtherNameBlock = false;
  bool ConflictNothingLeft = false;
  bool operator==(const BannerState&) const = default;
};

// Whether the banner must survive a successful status read.
bool keepsErrorBanner(const BannerState& banner);

}  // namespace larkspire::views
