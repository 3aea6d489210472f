/*
 * Checks how coded errors turn into user-facing text and into banner state. The errorText tests
 * build errors with coded, apperr::Wrap or small helpers and compare the result with catalogue
 * texts or literal sentences, while one table of codes drives both the key-naming test and the
 * banner-keeping test. The session tests report errors to a bare session on a FakeHost and read
 * its banner back. Order matters there, because what an error leaves standing depends on the
 * banner shown before it. The display language comes from a provider that one test installs and
 * takes out again.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "model/ai.h"
#include "service/api/credential_store_failure.h"
#include "views/framework/banner_fixture.h"
#include "views/session/part_fixture.h"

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
  // Splits the code at underscores and appends each word to the prefix. For example,
  // "git_lfs_locked" gives "Git", "LFS" and "Locked", so the key is "errorsGitLFSLocked", and "io"
  // gives "errorsIO".
  std::string key = "errors";
  size_t start = 0;
  // The bound is inclusive, so a start equal to the size still yields one empty word, which adds
  // nothing. An empty code therefore returns plain "errors", and substr is never called with a
  // start beyond the end.
  while (start <= code.size()) {
    size_t end = code.find('_', start);
    if (end == std::string::npos) end = code.size();
    std::string word = code.substr(start, end - start);
    // Only a whole word between underscores is compared, so a longer word that merely begins with
    // "io" or "ai" gets the ordinary single capital.
    if (word == "io" || word == "ai" || word == "mcp" || word == "lfs") {
      // toupper is undefined for negative values other than EOF, and plain char may be signed,
      // hence the cast to unsigned char before the call.
      for (char& ch : word) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    } else if (!word.empty()) {
      word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
    }
    key += word;
    // Steps over the underscore. After the last word end equals the size, so start becomes size +
    // 1 and the loop ends.
    start = end + 1;
  }
  return key;
}

// Derives the expected key for each code and compares texts rather than keys, so a code passes
// when errorText returns the English text stored under that key.
TEST(ErrorText, EveryCodeShowsTheTextOfItsKey) {
  // Codes whose key departs from the naming rule. By the rule "ai_timeout" would look up
  // "errorsAITimeout", but it shares the text of "errorsAIProtocol"; the others use a shortened
  // key. A new code with an irregular key needs an entry here.
  const std::map<std::string, std::string> exceptions = {
      {"ai_timeout", "errorsAIProtocol"},
      {"git_range_diff_unsupported", "errorsGitRangeDiff"},
      {"forge_review_body_required", "errorsForgeReviewBody"},
      {"forge_review_body_too_long", "errorsForgeReviewBodyLong"},
  };
  // Pins the length of the table, so adding or removing a code must be matched here. The check is
  // not fatal, and the loop below still reports each mismatching code.
  EXPECT_EQ(std::size(kCodes), 109u);
  for (const std::string code : kCodes) {
    auto ex = exceptions.find(code);
    const std::string key = ex != exceptions.end() ? ex->second : keyByRule(code);
    EXPECT_EQ(errorText(coded(code)), englishText(key)) << code << " -> " << key;
  }
}

// Builds a coded error whose cause is a CredentialStoreFailure, the type that carries the host and
// the no-store flag. With noStore set there is no underlying cause; otherwise the cause is a fixed
// "locked" read error, whose text the expected messages below repeat.
base::Err storeFailed(const char* code, const char* op, std::string host, bool noStore) {
  base::Err cause = noStore ? nullptr : base::New("secret service: read: locked");
  return apperr::Wrap(code, op,
                      std::make_shared<const service::CredentialStoreFailure>(
                          std::move(host), noStore, std::move(cause)));
}

// Covers the cases where the code alone does not settle the text: the message, the type of the
// cause or the lack of a known code decides instead. For example, "git_conflict" has one general
// text, another when "conflict markers remain" appears in the message or the cause, and a third
// when both sides cannot be kept.
TEST(ErrorText, SpecialCases) {
  // The shared fallback: errors with no code, an empty code, "internal" or an unknown code are all
  // expected to give this text. A null error is different and gives an empty string.
  const std::string internal = englishText("errorsInternal");
  // Each row holds a label for failure output, the error and the full expected text. Rows that
  // differ only in the cause, such as the two "ai_protocol" failures, show that the cause must be
  // examined before falling back to the text of the code.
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
      {"a reply too long says so",
       apperr::Wrap("ai_protocol", "ai.prompt", model::ErrAIReplyTooLong),
       englishText("errorsAIReplyTooLong")},
      {"another protocol failure", apperr::Wrap("ai_protocol", "ai.prompt", base::New("eof")),
       englishText("errorsAIProtocol")},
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
  // Failures are not fatal, so one run reports each row that differs, by its label.
  for (const auto& c : cases) EXPECT_EQ(errorText(c.err), c.want) << c.name;
}

// Builds a "git_dirty" error for the operation op. With paths, the cause is an OverwriteRefusal
// that takes over the list and keeps the exit status as its own cause; without paths it is the
// bare exit status, so errorText has no file names to show.
base::Err refusedOver(const char* op, std::vector<std::string> paths) {
  base::Err cause = base::New("exit status 1");
  if (paths.empty()) return apperr::Wrap("git_dirty", op, cause);
  return apperr::Wrap("git_dirty", op,
                      std::make_shared<const apperr::OverwriteRefusal>(std::move(paths), cause));
}

// A pull's failures speak of pulling, not of committing or switching, and a
// pull refused over local changes names the files in the way: the first
// five, each on the banner's one line.
TEST(ErrorText, APullSaysPullAndNamesTheFilesInTheWay) {
  // The ending shared by the sentences that name files, so each row spells out only its own list.
  const auto tail = [](const std::string& files) {
    return files + ". Commit or stash them, then pull again.";
  };
  // The same code is paired with different operations, since op selects the wording:
  // "git_identity" under "git.pull" ends in advice to pull again, but under "git.commit" gives the
  // catalogue text. The file rows also fix the singular for 1 file, and a list of 7 that still
  // states the full count but shows five names and an ellipsis.
  const struct Case {
    const char* name;
    base::Err err;
    std::string want;
  } cases[] = {
      {"pull without an identity",
       apperr::Wrap("git_identity", "git.pull", base::New("exit status 128")),
       "Git does not know who you are. Set user.name and user.email, then pull again."},
      {"commit without an identity",
       apperr::Wrap("git_identity", "git.commit", base::New("exit status 128")),
       englishText("errorsGitIdentity")},
      {"pull refused, no files named", refusedOver("git.pull", {}),
       "Your local changes would be overwritten by the pull. Commit or stash them, then pull "
       "again."},
      {"pull refused over one file", refusedOver("git.pull", {"a b.txt"}),
       "The pull would overwrite your local changes to 1 file: " + tail("a b.txt")},
      {"a line break in a name stays on the line",
       refusedOver("git.pull", {"a b.txt", "new\nline.txt"}),
       "The pull would overwrite your local changes to 2 files: " +
           tail("a b.txt, new⟨U+000A⟩line.txt")},
      {"more than five files", refusedOver("git.pull", {"1", "2", "3", "4", "5", "6", "7"}),
       "The pull would overwrite your local changes to 7 files: " + tail("1, 2, 3, 4, 5, …")},
      {"a switch keeps its text", refusedOver("git.checkout", {"a.txt"}),
       englishText("errorsGitDirty")},
  };
  for (const auto& c : cases) EXPECT_EQ(errorText(c.err), c.want) << c.name;
}

// Lives outside the test because errorsLocaleNow, a plain function with no captures, has to read
// it when asked for the language.
std::string errorsLocale = "en";
std::string errorsLocaleNow() {
  return errorsLocale;
}

// The unsupported-forge text lists every forge we speak to, in each language.
TEST(ErrorText, UnsupportedForgeNamesEveryForge) {
  // Installed once; the loop then switches language by assigning errorsLocale, which the provider
  // reads afresh on each call.
  locales::SetLocaleProvider(&errorsLocaleNow);
  // A set keeps equal texts once, so a language that fell back to the other's text would leave one
  // entry instead of two.
  std::set<std::string> texts;
  for (const char* locale : {"en", "zh-Hans"}) {
    errorsLocale = locale;
    const std::string text = errorText(coded("forge_unsupported"));
    // The forge names are searched for as written in both languages, so a translation must keep
    // them in Latin letters with this capitalisation.
    for (const char* forge : {"GitHub", "GitLab", "Gitea", "Bitbucket"}) {
      EXPECT_NE(text.find(forge), std::string::npos) << locale << ": " << forge;
    }
    texts.insert(text);
  }
  // Takes the provider out again; otherwise later tests would read errorsLocale, which the loop
  // leaves at "zh-Hans", and their comparisons with English text would fail. The checks above are
  // non-fatal, so a mismatch does not skip this line.
  locales::SetLocaleProvider(nullptr);
  EXPECT_EQ(texts.size(), 2u);  // each language its own text
}

// Walks one session through a chain of errors to show which banner flags a new error clears and
// which it leaves. Each step starts from the banner of the step before, so the steps cannot be
// reordered freely.
TEST(ReportError, StickyFlags) {
  FakeHost host;
  auto app = newBareSession(&host);

  // The rejected push sets PushRejected by its code alone; the network error that follows must
  // clear it again and bring its own text.
  app->reportError(coded("git_rejected"));
  EXPECT_TRUE(app->errorBanner().PushRejected);
  EXPECT_EQ(app->errorCode(), "git_rejected");
  app->reportError(coded("git_network"));
  EXPECT_FALSE(app->errorBanner().PushRejected);
  EXPECT_EQ(app->errorMsg(), englishText("errorsGitNetwork"));

  // The dirty-branch offer is put up first, because "git_dirty" is expected to preserve that flag.
  // An unrelated code, "io", then removes it.
  app->showErrorBanner({.BranchDirtyBlock = true});
  app->reportError(coded("git_dirty"));
  EXPECT_TRUE(app->errorBanner().BranchDirtyBlock);
  app->reportError(coded("io"));
  EXPECT_FALSE(app->errorBanner().BranchDirtyBlock);

  // The missing-upstream refusal is recognised by its text alone.
  app->ShowError(BannerState{.Msg = locales::WorkbenchNoUpstream(), .NoUpstreamBlock = true});
  // This error has the "validation" code but not the missing-upstream text, so the flag must not
  // survive.
  app->reportError(coded("validation"));
  EXPECT_FALSE(app->errorBanner().NoUpstreamBlock);

  // Sets several offers at once so that one error shows the difference: "git" drops the path to
  // forget, while the diverged, batch and abort-command fields stay.
  app->showErrorBanner({.DivergedBlock = true,
                        .GitBatchBanner = true,
                        .ForgetRecentPath = "/gone",
                        .AbortCopyCmd = "git merge --abort"});
  app->reportError(coded("git"));
  EXPECT_EQ(app->errorBanner().ForgetRecentPath, "");
  EXPECT_TRUE(app->errorBanner().DivergedBlock);
  EXPECT_EQ(app->errorBanner().AbortCopyCmd, "git merge --abort");
  EXPECT_TRUE(app->errorBanner().GitBatchBanner);

  // Reporting a null error must be a no-op: it neither clears the banner nor changes the code left
  // by the previous step.
  const std::string before = app->errorMsg();
  app->reportError(nullptr);
  EXPECT_EQ(app->errorMsg(), before);
  EXPECT_EQ(app->errorCode(), "git");
}

// Checks the two independent grounds for keeping a banner: its code, tried against the whole
// table, and any single offer set on it, tried with a code that does not keep it by itself.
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
  // A set drops duplicates, so a code listed twice above would lower this count. The check is
  // fatal, as the expectations below rest on the list.
  ASSERT_EQ(keeping.size(), 51u);
  FakeHost host;
  auto app = newBareSession(&host);
  for (const std::string code : kCodes) {
    // Passes the current message back in, so only the code changes from one turn to the next.
    app->ShowError(app->errorMsg(), code);
    EXPECT_EQ(app->keepsErrorBanner(), keeping.count(code) == 1) << code;
  }
  // The empty code and "internal" are not in the table, so they are tried here; the rest restate
  // codes that must not keep the banner.
  for (const char* code : {"", "internal", "validation", "io", "git_stale", "cancelled"}) {
    app->ShowError(app->errorMsg(), code);
    EXPECT_FALSE(app->keepsErrorBanner()) << "[" << code << "]";
  }

  // Each state sets exactly one field, so a failure points to that field through the index printed
  // with it.
  const BannerState offers[] = {
      {.PushRejected = true},     {.BranchDirtyBlock = true}, {.NoUpstreamBlock = true},
      {.DivergedBlock = true},    {.GitBatchBanner = true},   {.AbortCopyCmd = "x"},
      {.ForgetRecentPath = "/x"},
  };
  for (size_t i = 0; i < std::size(offers); ++i) {
    // A new session for each offer prevents a flag from an earlier turn from making the check
    // pass.
    auto fresh = newBareSession(&host);
    BannerState b = offers[i];
    // The loop above expects "validation" not to keep the banner, so a true result here must come
    // from the offer.
    b.Code = "validation";
    fresh->showErrorBanner(b);
    EXPECT_TRUE(fresh->keepsErrorBanner()) << "flag " << i;
  }
}

// An error raised by a banner's own action must take the place of that banner, including its
// offers. The host is primed to fail and a rejected push is shown first, so there is a flag to
// lose.
TEST(ErrorBanner, TerminalFailureReplacesTheMessage) {
  FakeHost host;
  host.terminalErr = coded("editor", "no terminal");
  auto app = newBareSession(&host);
  app->gitRepo = repoAt("/r");
  app->reportError(coded("git_rejected"));
  // Pressing the action reaches the host's prepared failure, which is expected to arrive as the
  // "editor" error with its catalogue text, not the "no terminal" message.
  app->pressBannerAction(kTerminalAction);
  EXPECT_EQ(app->errorCode(), "editor");
  EXPECT_EQ(app->errorMsg(), englishText("errorsEditor"));
  EXPECT_FALSE(app->errorBanner().PushRejected);
}

}  // namespace
}  // namespace larkspire::views
