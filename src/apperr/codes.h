#pragma once

// The closed set of error codes. A code names what went wrong in terms a
// caller can branch on and the screen can explain. Codes are stable strings
// matched byte for byte, so a new one is added here and nowhere else.

#include <string>
#include <string_view>
#include <vector>

namespace larkspire::apperr {

using Code = std::string;

namespace codes {

// General.
inline const Code Validation{"validation"};
inline const Code NotFound{"not_found"};
inline const Code Conflict{"conflict"};
inline const Code IO{"io"};
inline const Code Database{"database"};
inline const Code Cancelled{"cancelled"};
inline const Code Internal{"internal"};
inline const Code Shortcut{"shortcut"};
inline const Code Editor{"editor"};
inline const Code Update{"update"};
// A desktop program (terminal, opener, file manager) could not start or run.
inline const Code Desktop{"desktop"};

// Git.
inline const Code Git{"git"};
inline const Code GitMissing{"git_missing"};
inline const Code GitNotRepo{"git_not_repo"};
inline const Code GitBare{"git_bare"};
inline const Code GitTimeout{"git_timeout"};
inline const Code GitAuth{"git_auth"};
inline const Code GitNetwork{"git_network"};
inline const Code GitRejected{"git_rejected"};
inline const Code GitLocked{"git_locked"};
inline const Code GitConflict{"git_conflict"};
inline const Code GitDirty{"git_dirty"};
inline const Code GitIdentity{"git_identity"};
inline const Code GitPatch{"git_patch"};
inline const Code GitHook{"git_hook"};
inline const Code GitHookScript{"git_hook_script"};
inline const Code GitUndo{"git_undo"};
inline const Code GitStale{"git_stale"};
inline const Code GitMixedEndings{"git_mixed_endings"};
inline const Code GitMergeTree{"git_merge_tree"};
inline const Code GitUnrelated{"git_unrelated"};
inline const Code GitRerere{"git_rerere"};
inline const Code GitRangeDiffUnsupported{"git_range_diff_unsupported"};
inline const Code RewriteMissing{"rewrite_missing"};
inline const Code GitBundleInvalid{"git_bundle_invalid"};
inline const Code GitBundleTooLarge{"git_bundle_too_large"};

// Signing.
inline const Code GitSigning{"git_signing"};
inline const Code GitSigningFormat{"git_signing_format"};
inline const Code GitSigningKeyMissing{"git_signing_key_missing"};
inline const Code GitSigningKeyOutside{"git_signing_key_outside"};
inline const Code GitSigningKeyInvalid{"git_signing_key_invalid"};
inline const Code GitSigningUnsupported{"git_signing_unsupported"};

// LFS.
inline const Code GitLFS{"git_lfs"};
inline const Code GitLFSUnsupported{"git_lfs_unsupported"};
inline const Code GitLFSLocked{"git_lfs_locked"};
inline const Code GitLFSProtocol{"git_lfs_protocol"};
inline const Code GitLFSFailed{"git_lfs_failed"};

// Snapshots and stashes.
inline const Code GitSnapshot{"git_snapshot"};
inline const Code GitRestore{"git_restore"};
inline const Code GitStashIndex{"git_stash_index"};
inline const Code GitStashUnsupported{"git_stash_unsupported"};
inline const Code GitStashFailed{"git_stash_failed"};
// A folder that cannot take a new or moved worktree.
inline const Code GitWorktreePath{"git_worktree_path"};

// Bisect.
inline const Code GitBisect{"git_bisect"};
inline const Code GitBisectBusy{"git_bisect_busy"};
inline const Code GitBisectRev{"git_bisect_rev"};
inline const Code GitBisectRange{"git_bisect_range"};
inline const Code GitBisectCommand{"git_bisect_command"};
inline const Code GitBisectShell{"git_bisect_shell"};

// Split.
inline const Code GitSplitDirty{"git_split_dirty"};
inline const Code GitSplitPlan{"git_split_plan"};
inline const Code GitSplitUnsupported{"git_split_unsupported"};
inline const Code GitSplitVerify{"git_split_verify"};
inline const Code GitSplitRebaseMerge{"git_split_rebase_merge"};
inline const Code GitSplitRebaseMoved{"git_split_rebase_moved"};

// Push preflight.
inline const Code PushPreflightRef{"push_preflight_ref"};
inline const Code PushPreflightUnsupported{"push_preflight_unsupported"};
inline const Code PushPreflightRequired{"push_preflight_required"};
inline const Code PushPreflightConfirm{"push_preflight_confirm"};
inline const Code PushPreflightBlocked{"push_preflight_blocked"};

// Files.
inline const Code Files{"files"};
inline const Code FilesExists{"files_exists"};
inline const Code FilesOutside{"files_outside"};
inline const Code FilesSearch{"files_search"};
inline const Code FilesTooLarge{"files_too_large"};
inline const Code QuickOpen{"quick_open"};
inline const Code WorkspaceSearchInvalid{"workspace_search_invalid"};
inline const Code WorkspaceSearchRegex{"workspace_search_regex"};

// AI.
inline const Code AIUnconfigured{"ai_unconfigured"};
inline const Code AIProtocol{"ai_protocol"};
inline const Code AITimeout{"ai_timeout"};
inline const Code AIAuth{"ai_auth"};
inline const Code AISecret{"ai_secret"};
inline const Code AIUnsupported{"ai_unsupported"};
inline const Code AIDenied{"ai_denied"};
inline const Code ReviewBase{"review_base"};
inline const Code ReviewEmpty{"review_empty"};
inline const Code ReviewUnsupported{"review_unsupported"};

// MCP.
inline const Code MCP{"mcp"};
inline const Code MCPPort{"mcp_port"};
inline const Code MCPApproval{"mcp_approval"};

// Forge.
inline const Code Forge{"forge"};
inline const Code ForgeUnsupported{"forge_unsupported"};
inline const Code ForgeNoRemote{"forge_no_remote"};
inline const Code ForgeNoToken{"forge_no_token"};
inline const Code ForgeToken{"forge_token"};
inline const Code ForgeAuth{"forge_auth"};
inline const Code ForgeForbidden{"forge_forbidden"};
inline const Code ForgeNotFound{"forge_not_found"};
inline const Code ForgeRateLimit{"forge_rate_limit"};
inline const Code ForgeNetwork{"forge_network"};
inline const Code ForgeRejected{"forge_rejected"};
inline const Code ForgeDraftUnsupported{"forge_draft_unsupported"};
inline const Code ForgeBranch{"forge_branch"};
inline const Code ForgeMergeUnsupported{"forge_merge_unsupported"};
inline const Code ForgeMergeConflict{"forge_merge_conflict"};
inline const Code ForgeMergeBlocked{"forge_merge_blocked"};
inline const Code ForgeReviewUnsupported{"forge_review_unsupported"};
inline const Code ForgeReviewClosed{"forge_review_closed"};
inline const Code ForgeReviewBodyRequired{"forge_review_body_required"};
inline const Code ForgeReviewBodyTooLong{"forge_review_body_too_long"};

// Every code above, once, in declaration order.
const std::vector<Code>& All();

// True when code is one of All().
bool Known(std::string_view code);

// True for the codes no operation raises: the screen shows them for states it
// detects itself (an available update, a denied AI request, a bisect in progress).
bool ScreenOnly(std::string_view code);

}  // namespace codes

}  // namespace larkspire::apperr
