/*
 * Holds the list of codes that lookups run against: Known searches what All returns, while
 * ScreenOnly compares with three constants directly. The list is written by hand next to the
 * constants in codes.h, so a constant missing from it is not Known even though it can be used.
 * Matching is on the exact string throughout.
 */
#include "apperr/codes.h"

#include <algorithm>

namespace larkspire::apperr::codes {

// The elements are copies of the constants, made once even if threads race to the first call.
// Callers share this one vector by reference. Keep its order in step with the declarations in
// codes.h; the lookups below do not depend on it.
const std::vector<Code>& All() {
  // Local static: built on first use rather than during static initialisation.
  static const std::vector<Code> all{
      // General.
      Validation,
      NotFound,
      Conflict,
      IO,
      Database,
      Cancelled,
      Internal,
      Shortcut,
      Editor,
      Update,
      Desktop,
      // Git.
      Git,
      GitMissing,
      GitNotRepo,
      GitBare,
      GitTimeout,
      GitAuth,
      GitNetwork,
      GitRejected,
      GitLocked,
      GitConflict,
      GitDirty,
      GitIdentity,
      GitPatch,
      GitHook,
      GitHookScript,
      GitUndo,
      GitStale,
      GitMixedEndings,
      GitMergeTree,
      GitUnrelated,
      GitRerere,
      GitRangeDiffUnsupported,
      RewriteMissing,
      GitBundleInvalid,
      GitBundleTooLarge,
      // Signing.
      GitSigning,
      GitSigningFormat,
      GitSigningKeyMissing,
      GitSigningKeyOutside,
      GitSigningKeyInvalid,
      GitSigningUnsupported,
      // LFS.
      GitLFS,
      GitLFSUnsupported,
      GitLFSLocked,
      GitLFSProtocol,
      GitLFSFailed,
      // Snapshots and stashes.
      GitSnapshot,
      GitRestore,
      GitStashIndex,
      GitStashUnsupported,
      GitStashFailed,
      GitWorktreePath,
      // Bisect.
      GitBisect,
      GitBisectBusy,
      GitBisectRev,
      GitBisectRange,
      GitBisectCommand,
      GitBisectShell,
      // Split.
      GitSplitDirty,
      GitSplitPlan,
      GitSplitUnsupported,
      GitSplitVerify,
      GitSplitRebaseMerge,
      GitSplitRebaseMoved,
      // Push preflight.
      PushPreflightRef,
      PushPreflightUnsupported,
      PushPreflightRequired,
      PushPreflightConfirm,
      PushPreflightBlocked,
      // Files.
      Files,
      FilesExists,
      FilesOutside,
      FilesSearch,
      FilesTooLarge,
      QuickOpen,
      WorkspaceSearchInvalid,
      WorkspaceSearchRegex,
      // AI.
      AIUnconfigured,
      AIProtocol,
      AITimeout,
      AIAuth,
      AISecret,
      AIUnsupported,
      AIDenied,
      ReviewBase,
      ReviewEmpty,
      ReviewUnsupported,
      // MCP.
      MCP,
      MCPPort,
      MCPApproval,
      // Forge.
      Forge,
      ForgeUnsupported,
      ForgeNoRemote,
      ForgeNoToken,
      ForgeToken,
      ForgeAuth,
      ForgeForbidden,
      ForgeNotFound,
      ForgeRateLimit,
      ForgeNetwork,
      ForgeRejected,
      ForgeDraftUnsupported,
      ForgeBranch,
      ForgeMergeUnsupported,
      ForgeMergeConflict,
      ForgeMergeBlocked,
      ForgeReviewUnsupported,
      ForgeReviewClosed,
      ForgeReviewBodyRequired,
      ForgeReviewBodyTooLong,
  };
  return all;
}

bool Known(std::string_view code) {
  // Comparing the two iterators is valid only because both calls to All() refer to the same
  // vector; returning it by value would break this.
  return std::ranges::find(All(), code) != All().end();
}

bool ScreenOnly(std::string_view code) {
  // Whole strings are compared, so "git_bisect" matches but "git_bisect_busy" does not, and an
  // unknown code gives false. A change here also needs the set in the ScreenOnlyCodes test
  // changed.
  return code == Update || code == AIDenied || code == GitBisect;
}

}  // namespace larkspire::apperr::codes
