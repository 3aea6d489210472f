/*
 * Each struct is the payload of one confirmation, told apart by its C++ type and also carrying a
 * text kind. The three resets hold the commit they ask about, which pendingResetCommit reads back
 * by trying each type in turn; the snapshot confirmations hold no target.
 */
#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string>
#include <string_view>

namespace larkspire::views::recovery {

struct ConfirmDeleteSnapshot {
  static constexpr std::string_view kind = "delete-snapshot";
};
struct ConfirmHistoryHardReset {
  static constexpr std::string_view kind = "history-hard-reset";
  std::string commit{};
};
struct ConfirmHistoryMixedReset {
  static constexpr std::string_view kind = "history-mixed-reset";
  std::string commit{};
};
struct ConfirmPurgeSnapshots {
  static constexpr std::string_view kind = "purge-snapshots";
};
struct ConfirmReflogSoftReset {
  static constexpr std::string_view kind = "reflog-soft-reset";
  std::string commit{};
};
struct ConfirmRestoreSnapshot {
  static constexpr std::string_view kind = "restore-snapshot";
};

}  // namespace larkspire::views::recovery
