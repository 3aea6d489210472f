#pragma once

// The error banner's buttons. Each feature registers the rows whose actions
// it owns: when its button shows (a test of the banner's state), its label
// and what a press does. The rank fixes the buttons' order whatever order
// the features register in; ranks are spaced by ten.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace larkspire::views {

// The recovery actions the error banner can offer, one per row of its table
// (a label shown by several rows with different effects has one value each).
enum class BannerAction {
  Pull,
  ForcePush,
  Changes,
  StashCreate,
  SetUpstream,
  PushOwnName,  // a branch tracking another name: push it under its own
  PushTracked,  // ... or onto the tracked branch, after a confirmation
  GitSettings,
  ChooseOtherFolder,
  OpenHelp,
  ForgetRecent,
  AISettings,
  CopySSH,
  GitOutput,
  RefreshStatus,
  RefreshHistory,
  RefreshDiff,
  Fetch,
  LockClear,
  LockRefresh,
  Conflicts,
  CopyIdentityName,
  CopyIdentityEmail,
  HookRetry,
  HookSkip,
  UndoCopyReset,
  Recovery,
  SigningSettings,
  AISignIn,
  ForgeSettings,
  RevealSnapshot,
  AbortCopy,
  BatchFixLocks,
  BatchDetails,
  Terminal,
  Close,
};

// One button of the error banner: its action and the accessor of its label.
struct BannerButton {
  BannerAction Action;
  std::string (*Label)();
  bool operator==(const BannerButton&) const = default;
};

// One registered row of the banner.
struct BannerRow {
  BannerAction Action;
  std::string (*Label)();
  std::function<bool()> When;
  std::function<void()> Run;
};

class BannerRows {
 public:
  void add(int rank, BannerRow row);
  // The buttons whose rows hold now, in rank order.
  std::vector<BannerButton> buttons() const;
  // Runs the first row of action; false when no row has it.
  bool press(BannerAction action) const;

 private:
  std::vector<std::pair<int, BannerRow>> rows_;  // by rank; equal ranks keep their order
};

}  // namespace larkspire::views
