// The error banner: the catalogue text of every error code, the banner's
// sticky state, and its recovery actions.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "model/ai.h"
#include "model/conflict.h"
#include "model/remote.h"
#include "service/api/credential_store_failure.h"
#include "views/framework/framework_part.h"
#include "views/framework/window_events.h"

namespace larkspire::views {
namespace {

using CatalogText = std::string (*)();

// Code → accessor of its catalogue text, sorted by code for binary search.
// The key is "errors" and the code in upper camel case ("io", "ai", "mcp" and
// "lfs" in capitals) except for the few codes that share or shorten a text.
constexpr auto kErrorTexts = std::to_array<std::pair<std::string_view, CatalogText>>({
    {"ai_auth", &locales::ErrorsAIAuth},
    {"ai_denied", &locales::ErrorsAIDenied},
    {"ai_protocol", &locales::ErrorsAIProtocol},
    {"ai_secret", &locales::ErrorsAISecret},
    {"ai_timeout", &locales::ErrorsAIProtocol},
    {"ai_unconfigured", &locales::ErrorsAIUnconfigured},
    {"ai_unsupported", &locales::ErrorsAIUnsupported},
    {"cancelled", &locales::ErrorsCancelled},
    {"conflict", &locales::ErrorsConflict},
    {"database", &locales::ErrorsDatabase},
    {"editor", &locales::ErrorsEditor},
    {"files", &locales::ErrorsFiles},
    {"files_exists", &locales::ErrorsFilesExists},
    {"files_outside", &locales::ErrorsFilesOutside},
    {"files_search", &locales::ErrorsFilesSearch},
    {"files_too_large", &locales::ErrorsFilesTooLarge},
    {"forge", &locales::ErrorsForge},
    {"forge_auth", &locales::ErrorsForgeAuth},
    {"forge_branch", &locales::ErrorsForgeBranch},
    {"forge_draft_unsupported", &locales::ErrorsForgeDraftUnsupported},
    {"forge_forbidden", &locales::ErrorsForgeForbidden},
    {"forge_merge_blocked", &locales::ErrorsForgeMergeBlocked},
    {"forge_merge_conflict", &locales::ErrorsForgeMergeConflict},
    {"forge_merge_unsupported", &locales::ErrorsForgeMergeUnsupported},
    {"forge_network", &locales::ErrorsForgeNetwork},
    {"forge_no_remote", &locales::ErrorsForgeNoRemote},
    {"forge_no_token", &locales::ErrorsForgeNoToken},
    {"forge_not_found", &locales::ErrorsForgeNotFound},
    {"forge_rate_limit", &locales::ErrorsForgeRateLimit},
    {"forge_rejected", &locales::ErrorsForgeRejected},
    {"forge_review_body_required", &locales::ErrorsForgeReviewBody},
    {"forge_review_body_too_long", &locales::ErrorsForgeReviewBodyLong},
    {"forge_review_closed", &locales::ErrorsForgeReviewClosed},
    {"forge_review_unsupported", &locales::ErrorsForgeReviewUnsupported},
    {"forge_token", &locales::ErrorsForgeToken},
    {"forge_unsupported", &locales::ErrorsForgeUnsupported},
    {"git", &locales::ErrorsGit},
    {"git_auth", &locales::ErrorsGitAuth},
    {"git_bare", &locales::ErrorsGitBare},
    {"git_bisect", &locales::ErrorsGitBisect},
    {"git_bisect_busy", &locales::ErrorsGitBisectBusy},
    {"git_bisect_command", &locales::ErrorsGitBisectCommand},
    {"git_bisect_range", &locales::ErrorsGitBisectRange},
    {"git_bisect_rev", &locales::ErrorsGitBisectRev},
    {"git_bisect_shell", &locales::ErrorsGitBisectShell},
    {"git_bundle_invalid", &locales::ErrorsGitBundleInvalid},
    {"git_bundle_too_large", &locales::ErrorsGitBundleTooLarge},
    {"git_conflict", &locales::ErrorsGitConflict},
    {"git_dirty", &locales::ErrorsGitDirty},
    {"git_hook", &locales::ErrorsGitHook},
    {"git_hook_script", &locales::ErrorsGitHookScript},
    {"git_identity", &locales::ErrorsGitIdentity},
    {"git_lfs", &locales::ErrorsGitLFS},
    {"git_lfs_failed", &locales::ErrorsGitLFSFailed},
    {"git_lfs_locked", &locales::ErrorsGitLFSLocked},
    {"git_lfs_protocol", &locales::ErrorsGitLFSProtocol},
    {"git_lfs_unsupported", &locales::ErrorsGitLFSUnsupported},
    {"git_locked", &locales::ErrorsGitLocked},
    {"git_merge_tree", &locales::ErrorsGitMergeTree},
    {"git_missing", &locales::ErrorsGitMissing},
    {"git_mixed_endings", &locales::ErrorsGitMixedEndings},
    {"git_network", &locales::ErrorsGitNetwork},
    {"git_not_repo", &locales::ErrorsGitNotRepo},
    {"git_patch", &locales::ErrorsGitPatch},
    {"git_range_diff_unsupported", &locales::ErrorsGitRangeDiff},
    {"git_rejected", &locales::ErrorsGitRejected},
    {"git_rerere", &locales::ErrorsGitRerere},
    {"git_restore", &locales::ErrorsGitRestore},
    {"git_signing", &locales::ErrorsGitSigning},
    {"git_signing_format", &locales::ErrorsGitSigningFormat},
    {"git_signing_key_invalid", &locales::ErrorsGitSigningKeyInvalid},
    {"git_signing_key_missing", &locales::ErrorsGitSigningKeyMissing},
    {"git_signing_key_outside", &locales::ErrorsGitSigningKeyOutside},
    {"git_signing_unsupported", &locales::ErrorsGitSigningUnsupported},
    {"git_snapshot", &locales::ErrorsGitSnapshot},
    {"git_split_dirty", &locales::ErrorsGitSplitDirty},
    {"git_split_plan", &locales::ErrorsGitSplitPlan},
    {"git_split_rebase_merge", &locales::ErrorsGitSplitRebaseMerge},
    {"git_split_rebase_moved", &locales::ErrorsGitSplitRebaseMoved},
    {"git_split_unsupported", &locales::ErrorsGitSplitUnsupported},
    {"git_split_verify", &locales::ErrorsGitSplitVerify},
    {"git_stale", &locales::ErrorsGitStale},
    {"git_stash_failed", &locales::ErrorsGitStashFailed},
    {"git_stash_index", &locales::ErrorsGitStashIndex},
    {"git_stash_unsupported", &locales::ErrorsGitStashUnsupported},
    {"git_timeout", &locales::ErrorsGitTimeout},
    {"git_undo", &locales::ErrorsGitUndo},
    {"git_unrelated", &locales::ErrorsGitUnrelated},
    {"git_worktree_path", &locales::ErrorsGitWorktreePath},
    {"io", &locales::ErrorsIO},
    {"mcp", &locales::ErrorsMCP},
    {"mcp_approval", &locales::ErrorsMCPApproval},
    {"mcp_port", &locales::ErrorsMCPPort},
    {"not_found", &locales::ErrorsNotFound},
    {"push_preflight_blocked", &locales::ErrorsPushPreflightBlocked},
    {"push_preflight_confirm", &locales::ErrorsPushPreflightConfirm},
    {"push_preflight_ref", &locales::ErrorsPushPreflightRef},
    {"push_preflight_required", &locales::ErrorsPushPreflightRequired},
    {"push_preflight_unsupported", &locales::ErrorsPushPreflightUnsupported},
    {"quick_open", &locales::ErrorsQuickOpen},
    {"review_base", &locales::ErrorsReviewBase},
    {"review_empty", &locales::ErrorsReviewEmpty},
    {"review_unsupported", &locales::ErrorsReviewUnsupported},
    {"rewrite_missing", &locales::ErrorsRewriteMissing},
    {"shortcut", &locales::ErrorsShortcut},
    {"update", &locales::ErrorsUpdate},
    {"validation", &locales::ErrorsValidation},
    {"workspace_search_invalid", &locales::ErrorsWorkspaceSearchInvalid},
    {"workspace_search_regex", &locales::ErrorsWorkspaceSearchRegex},
});

static_assert(std::ranges::is_sorted(kErrorTexts, {},
                                     &std::pair<std::string_view, CatalogText>::first));

// Codes whose banner outlives a successful status read: the recovery still
// needs the user.
constexpr auto kKeepsBanner = std::to_array<std::string_view>({
    "ai_auth",
    "ai_denied",
    "ai_protocol",
    "ai_timeout",
    "ai_unconfigured",
    "forge",
    "forge_auth",
    "forge_branch",
    "forge_draft_unsupported",
    "forge_forbidden",
    "forge_merge_blocked",
    "forge_merge_conflict",
    "forge_merge_unsupported",
    "forge_network",
    "forge_no_remote",
    "forge_no_token",
    "forge_not_found",
    "forge_rate_limit",
    "forge_rejected",
    "forge_token",
    "forge_unsupported",
    "git",
    "git_auth",
    "git_bare",
    "git_conflict",
    "git_dirty",
    "git_hook",
    "git_identity",
    "git_locked",
    "git_merge_tree",
    "git_missing",
    "git_network",
    "git_not_repo",
    "git_rejected",
    "git_rerere",
    "git_restore",
    "git_signing",
    "git_snapshot",
    "git_split_dirty",
    "git_split_plan",
    "git_split_rebase_merge",
    "git_split_rebase_moved",
    "git_split_unsupported",
    "git_split_verify",
    "git_undo",
    "git_unrelated",
    "push_preflight_blocked",
    "push_preflight_confirm",
    "push_preflight_ref",
    "push_preflight_required",
    "push_preflight_unsupported",
});

static_assert(kKeepsBanner.size() == 51 && std::ranges::is_sorted(kKeepsBanner));

// Of the files a pull would overwrite, the banner names this many.
constexpr size_t kPullNamedFiles = 5;

// A path as one run of the banner's sentence: the banner keeps line breaks
// as breaks, so one inside a name is marked as the screens mark it.
std::string pathInSentence(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == '\n') {
      out += "⟨U+000A⟩";
    } else if (c == '\r') {
      out += "⟨U+000D⟩";
    } else {
      out += c;
    }
  }
  return out;
}

// A pull's own text for the failures whose general text speaks of another
// action (a commit, a switch); empty for the others. Local changes in the
// way are named, the first few of them.
std::string pullErrorText(const base::Err& err, const apperr::Code& code) {
  const auto coded = apperr::AsError(err);
  if (!coded || coded->Op != "git.pull") return {};
  if (code == apperr::codes::GitIdentity) return locales::ErrorsGitPullIdentity();
  if (code != apperr::codes::GitDirty) return {};
  const auto refusal = base::As<apperr::OverwriteRefusal>(err);
  if (!refusal) return locales::ErrorsGitPullDirty();
  std::vector<std::string> named;
  for (size_t i = 0; i < refusal->Paths.size() && i < kPullNamedFiles; ++i) {
    named.push_back(pathInSentence(refusal->Paths[i]));
  }
  if (refusal->Paths.size() > kPullNamedFiles) named.emplace_back("…");
  return locales::ErrorsGitPullDirtyFiles(static_cast<int64_t>(refusal->Paths.size()),
                                          base::Join(named, ", "));
}

}  // namespace

std::string errorText(const base::Err& err) {
  if (!err) return {};
  const apperr::Code code = apperr::CodeOf(err);
  // Leftover markers fail a commit with the same code as an open conflict,
  // but the user has to fix the files, not resolve the conflict; a file
  // without markers has to be resolved by one side.
  if (code == "git_conflict") {
    const std::string what = err->what();
    if (what.find("conflict markers remain") != std::string::npos) {
      return locales::ErrorsGitMarkers();
    }
    if (what.find(model::kNoBothSides) != std::string::npos) {
      return locales::ErrorsGitConflictBoth();
    }
    return locales::ErrorsGitConflict();
  }
  if (std::string pull = pullErrorText(err, code); !pull.empty()) return pull;
  // An agent's reply too long to take is the agent failing, but the user
  // needs to know that it answered, at too great a length.
  if (code == apperr::codes::AIProtocol && base::Is(err, model::ErrAIReplyTooLong)) {
    return locales::ErrorsAIReplyTooLong();
  }
  // A remote action in a repository without any remote says so.
  if (code == apperr::codes::Validation &&
      std::string(err->what()).find(model::kNoRemote) != std::string::npos) {
    return locales::ErrorsNoRemote();
  }
  // A clone or a new repository into a folder that holds entries says so.
  if (code == apperr::codes::Validation &&
      std::string(err->what()).find(model::kDestinationNotEmpty) != std::string::npos) {
    return locales::ErrorsDestinationNotEmpty();
  }
  // A push the remote itself refused (its hook) shows the remote's own lines.
  if (code == "git_rejected") {
    if (const auto refusal = base::As<apperr::RemoteRefusal>(err)) return refusal->Said;
  }
  // A refused commit names its hook and quotes what the hook printed, each
  // line marked as the hook's words rather than the program's.
  if (code == "git_hook") {
    if (const auto refusal = base::As<apperr::HookRefusal>(err)) {
      std::string text = locales::ErrorsGitHookNamed(refusal->Hook);
      for (std::string_view said = refusal->Said; !said.empty();) {
        const size_t end = std::min(said.find('\n'), said.size());
        text += "\n│ ";
        text += said.substr(0, end);
        said.remove_prefix(std::min(end + 1, said.size()));
      }
      return text;
    }
  }
  // A token the credential store could not give or keep says whose it is and
  // whether there was no store or the store failed.
  if (const auto store = base::As<service::CredentialStoreFailure>(err)) {
    const std::string detail = store->Cause ? store->Cause.what() : std::string();
    if (code == apperr::codes::ForgeToken && !store->Host.empty()) {
      return store->NoStore ? locales::ErrorsForgeTokenNoStore(store->Host)
                            : locales::ErrorsForgeTokenUnreadable(store->Host, detail);
    }
    if (code == apperr::codes::MCP) {
      return store->NoStore ? locales::ErrorsMCPNoStore() : locales::ErrorsMCPTokenStore(detail);
    }
  }
  // A desktop failure says which program failed and why, as the system put it.
  if (code == apperr::codes::Desktop) {
    const auto coded = apperr::AsError(err);
    return locales::ErrorsDesktop(coded->Err ? coded->Err.what() : coded->Msg);
  }
  auto it = std::ranges::lower_bound(kErrorTexts, std::string_view(code), {},
                                     &std::pair<std::string_view, CatalogText>::first);
  if (it == kErrorTexts.end() || it->first != code) return locales::ErrorsInternal();
  return it->second();
}

void FrameworkPart::reportError(const base::Err& err) {
  if (!err) return;
  BannerState& b = banner_;
  b.Msg = errorText(err);
  b.Code = apperr::CodeOf(err);
  gitRevealSnapshot_ = {};
  // Only a non-fast-forward is helped by a pull or a force push.
  b.PushRejected = b.Code == "git_rejected" && !base::As<apperr::RemoteRefusal>(err);
  b.ForgetRecentPath.clear();
  // A dirty-switch refusal keeps the offer its caller made; so does the
  // missing-upstream refusal, recognised by its text.
  if (b.Code != "git_dirty") b.BranchDirtyBlock = false;
  if (b.Msg != locales::WorkbenchNoUpstream()) b.NoUpstreamBlock = false;
  b.PushOtherNameBlock = false;
  b.ConflictNothingLeft = false;
}

void FrameworkPart::reportError(const base::Err& err, const BannerState& offers) {
  if (!err) return;
  reportError(err);
  BannerState& b = banner_;
  b.PushRejected = b.PushRejected || offers.PushRejected;
  b.DivergedBlock = b.DivergedBlock || offers.DivergedBlock;
  b.BranchDirtyBlock = offers.BranchDirtyBlock;
  b.NoUpstreamBlock = b.NoUpstreamBlock || offers.NoUpstreamBlock;
  b.GitBatchBanner = b.GitBatchBanner || offers.GitBatchBanner;
  if (!offers.ForgetRecentPath.empty()) b.ForgetRecentPath = offers.ForgetRecentPath;
  if (!offers.AbortCopyCmd.empty()) b.AbortCopyCmd = offers.AbortCopyCmd;
  b.PushOtherNameBlock = b.PushOtherNameBlock || offers.PushOtherNameBlock;
  b.ConflictNothingLeft = b.ConflictNothingLeft || offers.ConflictNothingLeft;
}

void FrameworkPart::dropNoUpstreamOffer() {
  banner_.NoUpstreamBlock = false;
}

void FrameworkPart::dropAbortCopyOffer() {
  banner_.AbortCopyCmd.clear();
}

const model::Snapshot& FrameworkPart::bannerSnapshot() const {
  return gitRevealSnapshot_.ID.empty() ? gitLastSnapshot_ : gitRevealSnapshot_;
}

void FrameworkPart::clearError() {
  gitRevealSnapshot_ = {};
  banner_ = {};
}

bool keepsErrorBanner(const BannerState& b) {
  if (b.PushRejected || b.BranchDirtyBlock || b.NoUpstreamBlock || b.DivergedBlock ||
      b.PushOtherNameBlock || b.GitBatchBanner || !b.AbortCopyCmd.empty() ||
      !b.ForgetRecentPath.empty()) {
    return true;
  }
  return std::ranges::binary_search(kKeepsBanner, std::string_view(b.Code));
}

bool FrameworkPart::keepsErrorBanner() const {
  return views::keepsErrorBanner(banner_);
}

BannerState FrameworkPart::takeErrorBanner() {
  BannerState b = banner_;
  clearError();
  return b;
}

void FrameworkPart::showErrorBanner(BannerState b) {
  banner_ = std::move(b);
}

void FrameworkPart::openGitSettings() {
  clearError();
  events.publish(framework::SettingsAsked{framework::SettingsSection::Git});
}

void FrameworkPart::openAISettings() {
  clearError();
  events.publish(framework::SettingsAsked{framework::SettingsSection::AI});
}

std::vector<BannerButton> FrameworkPart::errorBannerButtons() const {
  return bannerRows.buttons();
}

void FrameworkPart::pressBannerAction(BannerAction action) {
  bannerRows.press(action);
}

}  // namespace larkspire::views
