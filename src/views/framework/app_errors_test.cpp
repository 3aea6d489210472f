#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "service/api/credential_store_failure.h"
#include "views/framework/test_fakes.h"

namespace larkspire::views {
namespace {

using A = BannerAction;

// The 108 codes that have a catalogue text.
const char* const kCodes[] = {
    "ai_auth",
    "ai_denied",
    "ai_protocol",
    "ai_secret",
    "ai_timeout",
    "ai_unconfigured",
    "ai_unsupported",
    "cancelled",
    "conflict",
    "database",
    "editor",
    "files",
    "files_exists",
    "files_outside",
    "files_search",
    "files_too_large",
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
    "forge_review_body_required",
    "forge_review_body_too_long",
    "forge_review_closed",
    "forge_review_unsupported",
    "forge_token",
    "forge_unsupported",
    "git",
    "git_auth",
    "git_bare",
    "git_bisect",
    "git_bisect_busy",
    "git_bisect_command",
    "git_bisect_range",
    "git_bisect_rev",
    "git_bisect_shell",
    "git_bundle_invalid",
    "git_bundle_too_large",
    "git_conflict",
    "git_dirty",
    "git_hook",
    "git_hook_script",
    "git_identity",
    "git_lfs",
    "git_lfs_failed",
    "git_lfs_locked",
    "git_lfs_protocol",
    "git_lfs_unsupported",
    "git_locked",
    "git_merge_tree",
    "git_missing",
    "git_mixed_endings",
    "git_network",
    "git_not_repo",
    "git_patch",
    "git_range_diff_unsupported",
    "git_rejected",
    "git_rerere",
    "git_restore",
    "git_signing",
    "git_signing_format",
    "git_signing_key_invalid",
    "git_signing_key_missing",
    "git_signing_key_outside",
    "git_signing_unsupported",
    "git_snapshot",
    "git_split_dirty",
    "git_split_plan",
    "git_split_rebase_merge",
    "git_split_rebase_moved",
    "git_split_unsupported",
    "git_split_verify",
    "git_stale",
    "git_stash_failed",
    "git_stash_index",
    "git_stash_unsupported",
    "git_timeout",
    "git_undo",
    "git_unrelated",
    "git_worktree_path",
    "io",
    "mcp",
    "mcp_approval",
    "mcp_port",
    "not_found",
    "push_preflight_blocked",
    "push_preflight_confirm",
    "push_preflight_ref",
    "push_preflight_required",
    "push_preflight_unsupported",
    "quick_open",
    "review_base",
    "review_empty",
    "review_unsupported",
    "rewrite_missing",
    "shortcut",
    "update",
    "validation",
    "workspace_search_invalid",
    "workspace_search_regex",
};

// The catalogue key of a code by the naming rule: "errors" and the code in
// upper camel case, with "io", "ai", "mcp" and "lfs" in capitals.
std::string keyByRule(const std::string& code) {
  std::string key = "errors";
  size_t start = 0;
  while (start <= code.size()) {
    size_t end = code.find('_', start);
    if (end == std::string::npos) end = code.size();
    std::string word = code.substr(start, end - start);
    if (word == "io" || word == "ai" || word == "mcp" || word == "lfs") {
      for (char& ch : word) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    } else if (!word.empty()) {
      word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
    }
    key += word;
    start = end + 1;
  }
  return key;
}

const nlohmann::json& english() {
  static const nlohmann::json catalogue = [] {
    std::ifstream in(LARKSPIRE_EN_JSON);
    return nlohmann::json::parse(in);
  }();
  return catalogue;
}

std::string englishText(const std::string& key) {
  EXPECT_TRUE(english().contains(key)) << key;
  return english().value(key, std::string("<missing ") + key + ">");
}

base::Err coded(std::string code, std::string msg = "failed") {
  return apperr::New(std::move(code), "op", std::move(msg));
}

model::Repo repoAt(std::string path) {
  model::Repo r;
  r.ID = r.Root = std::move(path);
  return r;
}

TEST(ErrorText, EveryCodeShowsTheTextOfItsKey) {
  const std::map<std::string, std::string> exceptions = {
      {"ai_timeout", "errorsAIProtocol"},
      {"git_range_diff_unsupported", "errorsGitRangeDiff"},
      {"forge_review_body_required", "errorsForgeReviewBody"},
      {"forge_review_body_too_long", "errorsForgeReviewBodyLong"},
  };
  EXPECT_EQ(std::size(kCodes), 109u);
  for (const std::string code : kCodes) {
    auto ex = exceptions.find(code);
    const std::string key = ex != exceptions.end() ? ex->second : keyByRule(code);
    EXPECT_EQ(errorText(coded(code)), englishText(key)) << code << " -> " << key;
  }
}

base::Err storeFailed(const char* code, const char* op, std::string host, bool noStore) {
  base::Err cause = noStore ? nullptr : base::New("secret service: read: locked");
  return apperr::Wrap(code, op,
                      std::make_shared<const service::CredentialStoreFailure>(
                          std::move(host), noStore, std::move(cause)));
}

TEST(ErrorText, SpecialCases) {
  const std::string internal = englishText("errorsInternal");
  const struct Case {
    const char* name;
    base::Err err;
    std::string want;
  } cases[] = {
      {"no error", nullptr, ""},
      {"plain error", base::New("boom"), internal},
      {"empty code", coded(""), internal},
      {"internal", coded("internal"), internal},
      {"unknown code", coded("git_frobnicate"), internal},
      {"wrapped coded error", base::Wrap(coded("git_locked"), "context"),
       englishText("errorsGitLocked")},
      {"keys of words in capitals", coded("git_lfs_locked"), englishText("errorsGitLFSLocked")},
      {"io", coded("io"), englishText("errorsIO")},
      {"mcp_port", coded("mcp_port"), englishText("errorsMCPPort")},
      {"conflict", coded("git_conflict", "merge stopped"), englishText("errorsGitConflict")},
      {"markers in the message", coded("git_conflict", "commit: conflict markers remain in a.txt"),
       englishText("errorsGitMarkers")},
      {"markers in the cause",
       apperr::Wrap("git_conflict", "git.commit", base::New("conflict markers remain")),
       englishText("errorsGitMarkers")},
      {"no two sides to keep", coded("git_conflict", "both sides cannot be kept"),
       englishText("errorsGitConflictBoth")},
      {"a remote action without any remote", coded("validation", "repository has no remote"),
       englishText("errorsNoRemote")},
      {"another validation", coded("validation", "invalid remote"),
       englishText("errorsValidation")},
      {"timeout shares the protocol text", coded("ai_timeout"), englishText("errorsAIProtocol")},
      {"a desktop failure says what failed",
       apperr::Wrap("desktop", "desktop.terminal",
                    base::New("x-terminal-emulator: executable file not found in PATH")),
       "The desktop could not do that: x-terminal-emulator: executable file not found in PATH"},
      // A token the credential store could not give names its host and says
      // whether there was no store or the read failed; written, it stays
      // the store's failure.
      {"a forge token without a store",
       storeFailed("forge_token", "forge.token", "github.com", true),
       locales::ErrorsForgeTokenNoStore("github.com")},
      {"a forge token the store could not read",
       storeFailed("forge_token", "forge.token", "github.com", false),
       locales::ErrorsForgeTokenUnreadable("github.com", "secret service: read: locked")},
      {"a forge token that could not be written",
       apperr::Wrap("forge_token", "forge.token.set", base::New("secret service: write: locked")),
       englishText("errorsForgeToken")},
      {"the automation token without a store", storeFailed("mcp", "mcp.token", "", true),
       locales::ErrorsMCPNoStore()},
      {"the automation token the store refused", storeFailed("mcp", "mcp.token", "", false),
       locales::ErrorsMCPTokenStore("secret service: read: locked")},
  };
  for (const auto& c : cases) EXPECT_EQ(errorText(c.err), c.want) << c.name;
}

std::string errorsLocale = "en";
std::string errorsLocaleNow() {
  return errorsLocale;
}

// The unsupported-forge text lists every forge we speak to, in each language.
TEST(ErrorText, UnsupportedForgeNamesEveryForge) {
  locales::SetLocaleProvider(&errorsLocaleNow);
  std::set<std::string> texts;
  for (const char* locale : {"en", "zh-Hans"}) {
    errorsLocale = locale;
    const std::string text = errorText(coded("forge_unsupported"));
    for (const char* forge : {"GitHub", "GitLab", "Gitea", "Bitbucket"}) {
      EXPECT_NE(text.find(forge), std::string::npos) << locale << ": " << forge;
    }
    texts.insert(text);
  }
  locales::SetLocaleProvider(nullptr);
  EXPECT_EQ(texts.size(), 2u);  // each language its own text
}

TEST(ReportError, StickyFlags) {
  FakeHost host;
  auto app = newTestApp(&host);

  app->reportError(coded("git_rejected"));
  EXPECT_TRUE(app->pushRejected);
  EXPECT_EQ(app->errorCode, "git_rejected");
  app->reportError(coded("git_network"));
  EXPECT_FALSE(app->pushRejected);
  EXPECT_EQ(app->errorMsg, englishText("errorsGitNetwork"));

  app->branchDirtyBlock = true;
  app->reportError(coded("git_dirty"));
  EXPECT_TRUE(app->branchDirtyBlock);
  app->reportError(coded("io"));
  EXPECT_FALSE(app->branchDirtyBlock);

  // The missing-upstream refusal is recognised by its text alone.
  app->noUpstreamBlock = true;
  app->errorMsg = locales::WorkbenchNoUpstream();
  app->reportError(coded("validation"));
  EXPECT_FALSE(app->noUpstreamBlock);

  app->forgetRecentPath = "/gone";
  app->divergedBlock = true;
  app->abortCopyCmd = "git merge --abort";
  app->gitBatchBanner = true;
  app->reportError(coded("git"));
  EXPECT_EQ(app->forgetRecentPath, "");
  EXPECT_TRUE(app->divergedBlock);
  EXPECT_EQ(app->abortCopyCmd, "git merge --abort");
  EXPECT_TRUE(app->gitBatchBanner);

  const std::string before = app->errorMsg;
  app->reportError(nullptr);
  EXPECT_EQ(app->errorMsg, before);
  EXPECT_EQ(app->errorCode, "git");
}

TEST(ClearError, EmptiesTheBannerButNotTheStaleFlags) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->reportError(coded("git_rejected"));
  app->divergedBlock = app->branchDirtyBlock = app->noUpstreamBlock = app->gitBatchBanner = true;
  app->forgetRecentPath = "/r";
  app->abortCopyCmd = "git rebase --abort";
  app->gitStatusStale = app->gitHistoryStale = app->gitDiffFailed = true;
  app->clearError();
  EXPECT_EQ(app->errorMsg, "");
  EXPECT_EQ(app->errorCode, "");
  EXPECT_FALSE(app->pushRejected || app->divergedBlock || app->branchDirtyBlock ||
               app->noUpstreamBlock || app->gitBatchBanner);
  EXPECT_EQ(app->forgetRecentPath + app->abortCopyCmd, "");
  EXPECT_TRUE(app->gitStatusStale && app->gitHistoryStale && app->gitDiffFailed);
  EXPECT_FALSE(app->keepsErrorBanner());
}

TEST(KeepsErrorBanner, CodesAndFlags) {
  const std::set<std::string> keeping = {"git",
                                         "forge",
                                         "ai_auth",
                                         "ai_denied",
                                         "ai_protocol",
                                         "ai_timeout",
                                         "ai_unconfigured",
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
                                         "push_preflight_blocked",
                                         "push_preflight_confirm",
                                         "push_preflight_ref",
                                         "push_preflight_required",
                                         "push_preflight_unsupported"};
  ASSERT_EQ(keeping.size(), 51u);
  FakeHost host;
  auto app = newTestApp(&host);
  for (const std::string code : kCodes) {
    app->errorCode = code;
    EXPECT_EQ(app->keepsErrorBanner(), keeping.count(code) == 1) << code;
  }
  for (const char* code : {"", "internal", "validation", "io", "git_stale", "cancelled"}) {
    app->errorCode = code;
    EXPECT_FALSE(app->keepsErrorBanner()) << "[" << code << "]";
  }

  const std::vector<std::function<void(App&)>> flags = {
      [](App& a) { a.pushRejected = true; },     [](App& a) { a.branchDirtyBlock = true; },
      [](App& a) { a.noUpstreamBlock = true; },  [](App& a) { a.divergedBlock = true; },
      [](App& a) { a.gitBatchBanner = true; },   [](App& a) { a.abortCopyCmd = "x"; },
      [](App& a) { a.forgetRecentPath = "/x"; },
  };
  for (size_t i = 0; i < flags.size(); ++i) {
    auto fresh = newTestApp(&host);
    fresh->errorCode = "validation";
    flags[i](*fresh);
    EXPECT_TRUE(fresh->keepsErrorBanner()) << "flag " << i;
  }
}

std::vector<A> actionsOf(const App& app) {
  std::vector<A> out;
  for (const auto& b : app.errorBannerButtons()) out.push_back(b.Action);
  return out;
}

TEST(ErrorBanner, ButtonsPerCodeAndFlag) {
  struct Case {
    const char* name;
    std::function<void(App&)> set;
    bool repo;
    std::vector<A> want;
  };
  auto code = [](const char* c) { return [c](App& a) { a.errorCode = c; }; };
  const Case cases[] = {
      {"git_auth, repository",
       code("git_auth"),
       true,
       {kGitSettingsAction, kCopySSHAction, kGitOutputAction, kTerminalAction, kCloseAction}},
      {"git_auth, none",
       code("git_auth"),
       false,
       {kGitSettingsAction, kCopySSHAction, kCloseAction}},
      {"git_missing", code("git_missing"), false, {kGitSettingsAction, kCloseAction}},
      {"git_not_repo from the recent list",
       [](App& a) {
         a.errorCode = "git_not_repo";
         a.forgetRecentPath = "/gone";
       },
       false,
       {kChooseOtherFolderAction, kOpenHelpAction, kForgetRecentAction, kCloseAction}},
      {"git_network",
       code("git_network"),
       true,
       {kGitOutputAction, kFetchAction, kTerminalAction, kCloseAction}},
      {"git", code("git"), true, {kGitOutputAction, kTerminalAction, kCloseAction}},
      {"git_locked, repository",
       code("git_locked"),
       true,
       {kLockClearAction, kLockRefreshAction, kGitOutputAction, kTerminalAction, kCloseAction}},
      {"git_locked, none", code("git_locked"), false, {kCloseAction}},
      {"git_locked with a stale status",
       [](App& a) {
         a.errorCode = "git_locked";
         a.gitStatusStale = true;
       },
       true,
       {kRefreshStatusAction, kLockClearAction, kLockRefreshAction, kGitOutputAction,
        kTerminalAction, kCloseAction}},
      {"git_conflict", code("git_conflict"), false, {kConflictsAction, kCloseAction}},
      {"git_identity",
       code("git_identity"),
       false,
       {kCopyIdentityNameAction, kCopyIdentityEmailAction, kCloseAction}},
      {"git_hook, repository",
       code("git_hook"),
       true,
       {kGitOutputAction, kHookRetryAction, kHookSkipAction, kTerminalAction, kCloseAction}},
      {"git_hook, none",
       code("git_hook"),
       false,
       {kHookRetryAction, kHookSkipAction, kCloseAction}},
      {"git_undo",
       code("git_undo"),
       true,
       {kUndoCopyResetAction, kGitOutputAction, kTerminalAction, kCloseAction}},
      {"git_snapshot without a path",
       code("git_snapshot"),
       true,
       {kRecoveryAction, kTerminalAction, kCloseAction}},
      {"git_restore with a saved copy",
       [](App& a) {
         a.errorCode = "git_restore";
         a.gitLastSnapshot.ID = "1";
         a.gitLastSnapshot.Kind = "file";
         a.gitLastSnapshot.Path = "snap/1";
       },
       false,
       {kRecoveryAction, kRevealSnapshotAction, kCloseAction}},
      {"git_restore of a remote tip: nothing on disk to show",
       [](App& a) {
         a.errorCode = "git_restore";
         a.gitLastSnapshot.ID = "1";
         a.gitLastSnapshot.Kind = "ref";
         a.gitLastSnapshot.Path = "origin/main";
       },
       false,
       {kRecoveryAction, kCloseAction}},
      {"git_signing", code("git_signing"), false, {kSigningSettingsAction, kCloseAction}},
      {"ai_auth", code("ai_auth"), false, {kAISettingsAction, kAISignInAction, kCloseAction}},
      {"ai_unconfigured", code("ai_unconfigured"), false, {kAISettingsAction, kCloseAction}},
      {"ai_protocol", code("ai_protocol"), false, {kAISettingsAction, kCloseAction}},
      {"ai_timeout", code("ai_timeout"), false, {kAISettingsAction, kCloseAction}},
      {"ai_denied", code("ai_denied"), false, {kAISettingsAction, kCloseAction}},
      {"forge_no_token", code("forge_no_token"), false, {kForgeSettingsAction, kCloseAction}},
      {"forge_auth", code("forge_auth"), false, {kForgeSettingsAction, kCloseAction}},
      {"forge_forbidden", code("forge_forbidden"), false, {kForgeSettingsAction, kCloseAction}},
      {"forge_token", code("forge_token"), false, {kForgeSettingsAction, kCloseAction}},
      {"validation", code("validation"), true, {kTerminalAction, kCloseAction}},
      {"rejected push comes first",
       [](App& a) {
         a.errorCode = "git_rejected";
         a.pushRejected = true;
         a.abortCopyCmd = "git rebase --abort";
       },
       true,
       {kPullAction, kForcePushAction, kAbortCopyAction, kTerminalAction, kCloseAction}},
      {"diverged push has no code",
       [](App& a) { a.divergedBlock = true; },
       true,
       {kPullAction, kForcePushAction, kTerminalAction, kCloseAction}},
      {"dirty switch",
       [](App& a) {
         a.errorCode = "git_dirty";
         a.branchDirtyBlock = true;
       },
       false,
       {kChangesAction, kStashCreateAction, kCloseAction}},
      {"no upstream",
       [](App& a) { a.noUpstreamBlock = true; },
       false,
       {kSetUpstreamAction, kCloseAction}},
      {"stale history and failed diff",
       [](App& a) {
         a.gitHistoryStale = true;
         a.gitDiffFailed = true;
         a.gitSelectedPath = "a.txt";
       },
       true,
       {kRefreshHistoryAction, kRefreshDiffAction, kTerminalAction, kCloseAction}},
      {"stale flags need a repository or a path",
       [](App& a) { a.gitStatusStale = a.gitHistoryStale = a.gitDiffFailed = true; },
       false,
       {kCloseAction}},
      {"locked batch",
       [](App& a) {
         a.gitBatchBanner = true;
         a.gitBatchOutcome = model::BatchOutcome{};
         a.gitBatchOutcome->Locked = true;
       },
       false,
       {kBatchFixLocksAction, kBatchDetailsAction, kCloseAction}},
      {"batch without lock",
       [](App& a) {
         a.gitBatchBanner = true;
         a.gitBatchOutcome = model::BatchOutcome{};
       },
       false,
       {kBatchDetailsAction, kCloseAction}},
  };
  for (const auto& c : cases) {
    FakeHost host;
    auto app = newTestApp(&host);
    if (c.repo) app->gitRepo = repoAt("/r");
    app->errorMsg = "shown";
    c.set(*app);
    EXPECT_EQ(actionsOf(*app), c.want) << c.name;
  }
}

TEST(ErrorBanner, LabelsAreTheCatalogueTexts) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->gitRepo = repoAt("/r");
  app->reportError(coded("git_auth"));
  std::vector<std::string> labels;
  for (const auto& b : app->errorBannerButtons()) labels.push_back(b.Label());
  EXPECT_EQ(labels, (std::vector<std::string>{"Git settings", "Copy ssh-add -l", "Git output",
                                              "Open terminal", "Close"}));

  // A text shown after clearError keeps only the buttons of the flags.
  app->clearError();
  app->ShowError("Something else");
  EXPECT_EQ(actionsOf(*app), (std::vector<A>{kTerminalAction, kCloseAction}));
}

// What pressing a button did to the window.
struct Pressed {
  bool bannerStays;
  std::string copied;
  std::string toast;
};

TEST(ErrorBanner, PressingEachButton) {
  const struct Case {
    A action;
    Pressed want;
  } cases[] = {
      // The pull finds no upstream here: its own banner replaces the old one.
      {kPullAction, {true, "", ""}},
      {kForcePushAction, {true, "", ""}},
      {kChangesAction, {false, "", ""}},
      {kStashCreateAction, {false, "", ""}},
      {kSetUpstreamAction, {false, "", ""}},
      {kGitSettingsAction, {false, "", ""}},
      {kChooseOtherFolderAction, {false, "", ""}},
      {kOpenHelpAction, {true, "", ""}},
      {kForgetRecentAction, {false, "", ""}},
      {kAISettingsAction, {false, "", ""}},
      {kCopySSHAction, {true, "ssh-add -l", "workbenchAuthSSHCopied"}},
      {kGitOutputAction, {false, "", ""}},
      {kRefreshStatusAction, {true, "", ""}},
      {kRefreshHistoryAction, {true, "", ""}},
      {kRefreshDiffAction, {true, "", ""}},
      {kFetchAction, {false, "", ""}},
      {kLockClearAction, {true, "", ""}},
      {kLockRefreshAction, {false, "", ""}},
      {kConflictsAction, {false, "", ""}},
      {kCopyIdentityNameAction,
       {true, R"(git config --global user.name "Your Name")", "workbenchIdentityCopied"}},
      {kCopyIdentityEmailAction,
       {true, R"(git config --global user.email "you@example.com")", "workbenchIdentityCopied"}},
      {kHookRetryAction, {false, "", ""}},
      {kHookSkipAction, {true, "", ""}},
      {kUndoCopyResetAction, {true, "git reset --soft HEAD^1", "workbenchIdentityCopied"}},
      {kRecoveryAction, {false, "", ""}},
      {kSigningSettingsAction, {false, "", ""}},
      {kAISignInAction, {false, "", ""}},
      {kForgeSettingsAction, {false, "", ""}},
      {kRevealSnapshotAction, {true, "", ""}},
      {kAbortCopyAction, {true, "git merge --abort", "workbenchIdentityCopied"}},
      {kBatchFixLocksAction, {true, "", ""}},
      {kBatchDetailsAction, {true, "", ""}},
      {kTerminalAction, {true, "", ""}},
      {kCloseAction, {false, "", ""}},
  };
  for (const auto& c : cases) {
    FakeHost host;
    auto app = newTestApp(&host);
    app->gitRepo = repoAt("/r");
    app->reportError(coded("git"));
    app->abortCopyCmd = "git merge --abort";
    app->pressBannerAction(c.action);
    const std::string_view i = c.action.name;
    EXPECT_EQ(!app->errorMsg.empty(), c.want.bannerStays) << i;
    EXPECT_EQ(host.copied.empty() ? "" : host.copied.back(), c.want.copied) << i;
    EXPECT_EQ(app->toastMsg, c.want.toast.empty() ? "" : englishText(c.want.toast)) << i;
  }
}

TEST(ErrorBanner, WhereButtonsLead) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->gitRepo = repoAt("/r");
  auto report = [&] { app->reportError(coded("git_auth")); };

  report();
  app->pressBannerAction(kGitSettingsAction);
  EXPECT_TRUE(app->settingsOpen);
  EXPECT_EQ(app->settingsTab, 1);
  report();
  app->pressBannerAction(kAISignInAction);
  EXPECT_EQ(app->settingsTab, 2);

  report();
  app->pressBannerAction(kStashCreateAction);
  EXPECT_EQ(app->workbenchTab(), 4);
  app->pressBannerAction(kConflictsAction);
  EXPECT_EQ(app->workbenchTab(), 1);

  for (auto [action, kind] :
       {std::pair{kForcePushAction, "force-push"}, std::pair{kSetUpstreamAction, "push-upstream"},
        std::pair{kHookSkipAction, "skip-hooks"}}) {
    app->confirmOpen = false;
    app->confirmKind.clear();
    app->pressBannerAction(action);
    EXPECT_TRUE(app->confirmOpen) << kind;
    EXPECT_EQ(app->confirmKind, kind);
  }

  app->pressBannerAction(kGitOutputAction);
  EXPECT_TRUE(app->outputOpen);
  app->pressBannerAction(kBatchDetailsAction);
  EXPECT_TRUE(app->gitBatchOpen);
  app->pressBannerAction(kOpenHelpAction);
  ASSERT_EQ(host.openedURLs.size(), 1u);
  EXPECT_TRUE(host.openedURLs[0].starts_with("https://"));
  app->pressBannerAction(kTerminalAction);
  EXPECT_EQ(host.terminals, std::vector<std::string>{"/r"});
}

TEST(ErrorBanner, ForcePushNeedsARepository) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->pressBannerAction(kForcePushAction);
  EXPECT_FALSE(app->confirmOpen);
}

// The reveal shows the snapshot's saved copy (its detail's source), never
// its path or message joined to the repository's root, nor a commit name.
TEST(ErrorBanner, RevealShowsOnlyASavedCopy) {
  const struct Case {
    const char* kind;
    const char* source;
    bool revealed;
  } cases[] = {
      {"file", "/data/trash/1.file", true},
      {"patch", "/data/trash/1.patch", true},
      {"abort", "/data/trash/1", true},
      {"file", "snap/1", false},  // never joined to the root
      {"file", "", false},
      {"ref", "0123456789abcdef0123456789abcdef01234567", false},
      {"stash", "", false},
  };
  for (const auto& c : cases) {
    FakeHost host;
    auto app = newTestApp(&host);
    app->gitRepo = repoAt("/r");
    app->gitLastSnapshot.ID = "1";
    app->gitLastSnapshot.Kind = c.kind;
    app->gitLastSnapshot.Path = "larkspire: discard 2 files";
    // The screen holds the snapshot's detail, so no load is needed.
    app->recoveryDetail.ID = "1";
    app->recoveryDetail.Kind = c.kind;
    app->recoveryDetail.SourcePath = c.source;
    app->pressBannerAction(kRevealSnapshotAction);
    EXPECT_EQ(host.revealed,
              c.revealed ? std::vector<std::string>{c.source} : std::vector<std::string>{})
        << c.kind << " " << c.source;
  }
  // A failed restore's snapshot comes before the undo target, until the
  // banner changes.
  FakeHost host;
  auto app = newTestApp(&host);
  app->gitRepo = repoAt("/r");
  app->gitLastSnapshot.ID = "1";
  app->gitLastSnapshot.Kind = "file";
  app->reportError(coded("git_restore"));
  app->gitRevealSnapshot.ID = "2";
  app->gitRevealSnapshot.Kind = "patch";
  EXPECT_EQ(app->bannerSnapshot().ID, "2");
  app->recoveryDetail.ID = "2";
  app->recoveryDetail.Kind = "patch";
  app->recoveryDetail.SourcePath = "/data/trash/2.patch";
  app->pressBannerAction(kRevealSnapshotAction);
  EXPECT_EQ(host.revealed, std::vector<std::string>{"/data/trash/2.patch"});
  app->reportError(coded("git_snapshot"));
  EXPECT_EQ(app->bannerSnapshot().ID, "1");
  app->gitRevealSnapshot.ID = "2";
  app->clearError();
  EXPECT_EQ(app->bannerSnapshot().ID, "1");
}

TEST(ErrorBanner, TerminalFailureReplacesTheMessage) {
  FakeHost host;
  host.terminalErr = coded("editor", "no terminal");
  auto app = newTestApp(&host);
  app->gitRepo = repoAt("/r");
  app->reportError(coded("git_rejected"));
  app->pressBannerAction(kTerminalAction);
  EXPECT_EQ(app->errorCode, "editor");
  EXPECT_EQ(app->errorMsg, englishText("errorsEditor"));
  EXPECT_FALSE(app->pushRejected);
}

}  // namespace
}  // namespace larkspire::views
