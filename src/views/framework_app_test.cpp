// The framework's state with the whole window: the banner's buttons the
// features register and what pressing them does, the fields other features
// hold, a prompt closed by the frame step and the binding of every feature's
// list.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "testing/matchers.h"
#include "views/frame.h"
#include "views/framework/banner_fixture.h"
#include "views/framework/dialogs.h"
#include "views/framework/framework_fixture.h"
#include "views/framework/lists.h"
#include "views/framework/prompts_fixture.h"
#include "views/push/confirms.h"
#include "views/test_fakes.h"
#include "views/workbench/confirms.h"

namespace larkspire::views {
namespace {

using ::larkspire::testing::IsOkAndHolds;

using A = BannerAction;

// Sets the three fields the cases below tell apart; the other fields of model::Snapshot keep their
// defaults.
model::Snapshot snapshot(std::string id, std::string kind, std::string path) {
  model::Snapshot s;
  s.ID = std::move(id);
  s.Kind = std::move(kind);
  s.Path = std::move(path);
  return s;
}

// Sets the banner's flags and strings to something other than their defaults first, so one that
// clearError left behind would show. The stale flags describe the window's data, not the message,
// and have to survive.
TEST(ClearError, EmptiesTheBannerButNotTheStaleFlags) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->showErrorBanner({.Msg = "rejected",
                        .Code = "git_rejected",
                        .PushRejected = true,
                        .DivergedBlock = true,
                        .BranchDirtyBlock = true,
                        .NoUpstreamBlock = true,
                        .GitBatchBanner = true,
                        .ForgetRecentPath = "/r",
                        .AbortCopyCmd = "git rebase --abort"});
  // These three are fields of App, not of the banner handed over above, so they are raised
  // separately. ButtonsPerCodeAndFlag shows what they do: each brings its own refresh button,
  // whatever the message is.
  app->gitStatusStale = app->gitHistoryStale = app->gitDiffFailed = true;
  app->clearError();
  EXPECT_EQ(app->errorMsg(), "");
  EXPECT_EQ(app->errorCode(), "");
  EXPECT_FALSE(app->errorBanner().PushRejected || app->errorBanner().DivergedBlock ||
               app->errorBanner().BranchDirtyBlock || app->errorBanner().NoUpstreamBlock ||
               app->errorBanner().GitBatchBanner);
  // The joined text is empty only when both strings are, so one check covers the path and the
  // command.
  EXPECT_EQ(app->errorBanner().ForgetRecentPath + app->errorBanner().AbortCopyCmd, "");
  EXPECT_TRUE(app->gitStatusStale && app->gitHistoryStale && app->gitDiffFailed);
  EXPECT_FALSE(app->keepsErrorBanner());
}

// Checks texts and order together. The open repository matters: git_auth gives five buttons with
// one, but only three without, where Git output and the terminal drop out.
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
  // Shown without a code, so nothing of git_auth comes back. The repository is still open, which
  // is why the terminal button stays beside Close.
  app->ShowError("Something else");
  EXPECT_EQ(actionsOf(*app), (std::vector<A>{kTerminalAction, kCloseAction}));
}

// Each row puts a new window into one state and compares the whole button list, so a missing,
// extra or misplaced button fails. A new error code or flag belongs here as a row, with its
// buttons in the order they are drawn.
TEST(ErrorBanner, ButtonsPerCodeAndFlag) {
  struct Case {
    const char* name;
    std::function<void(App&)> set;
    bool repo;
    std::vector<A> want;
  };
  // Passes the message already shown back in, so that only the code changes. The inner lambda
  // keeps the bare pointer, which is fine for the string literals used here but would dangle with
  // a temporary string's c_str().
  auto code = [](const char* c) { return [c](App& a) { a.ShowError(a.errorMsg(), c); }; };
  // A failed restore of the last snapshot, of kind and at path.
  auto restore = [](const char* kind, const char* path) {
    // The snapshot is handed over as the undo target, with no call to revealSnapshot, so these
    // rows cover the banner falling back on that target. The kind decides the outcome: "file" gets
    // the reveal button, "ref" does not.
    return [kind, path](App& a) {
      a.ShowError(a.errorMsg(), "git_restore");
      a.replaceUndoTarget({snapshot("1", kind, path)}, {});
    };
  };
  // Rows that share a code but differ in repo show which buttons need a repository: git_locked has
  // five buttons with one and only Close without, while git_hook keeps retry and skip either way
  // and loses Git output and the terminal.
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
         // ShowError carries only a message and a code, so a row that needs a path, a command or a
         // flag shows a whole banner instead. Msg repeats the text already there.
         a.showErrorBanner(
             {.Msg = a.errorMsg(), .Code = "git_not_repo", .ForgetRecentPath = "/gone"});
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
         // Combines a code with a stale flag to pin their order: the status refresh comes ahead of
         // the two lock buttons, and the code's own list is otherwise the same as in the row
         // without the flag.
         a.ShowError(a.errorMsg(), "git_locked");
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
       restore("file", "snap/1"),
       false,
       {kRecoveryAction, kRevealSnapshotAction, kCloseAction}},
      {"git_restore of a remote tip: nothing on disk to show",
       restore("ref", "origin/main"),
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
         // Pull and force push lead, then the button that copies the abort command. The diverged
         // row below has neither a code nor an abort command and gets the same list without that
         // copy button.
         a.showErrorBanner({.Msg = a.errorMsg(),
                            .Code = "git_rejected",
                            .PushRejected = true,
                            .AbortCopyCmd = "git rebase --abort"});
       },
       true,
       {kPullAction, kForcePushAction, kAbortCopyAction, kTerminalAction, kCloseAction}},
      {"diverged push has no code",
       [](App& a) { a.showErrorBanner({.Msg = a.errorMsg(), .DivergedBlock = true}); },
       true,
       {kPullAction, kForcePushAction, kTerminalAction, kCloseAction}},
      {"dirty switch",
       [](App& a) {
         a.showErrorBanner({.Msg = a.errorMsg(), .Code = "git_dirty", .BranchDirtyBlock = true});
       },
       false,
       {kChangesAction, kStashCreateAction, kCloseAction}},
      {"no upstream",
       [](App& a) { a.showErrorBanner({.Msg = a.errorMsg(), .NoUpstreamBlock = true}); },
       false,
       {kSetUpstreamAction, kCloseAction}},
      {"stale history and failed diff",
       [](App& a) {
         // The diff's refresh needs a selected path as well as its flag, hence selectPath. The
         // next row raises the same flags and the status one with neither repository nor path, and
         // only Close is left.
         a.gitHistoryStale = true;
         a.gitDiffFailed = true;
         a.selectPath("a.txt");
       },
       true,
       {kRefreshHistoryAction, kRefreshDiffAction, kTerminalAction, kCloseAction}},
      {"stale flags need a repository or a path",
       [](App& a) { a.gitStatusStale = a.gitHistoryStale = a.gitDiffFailed = true; },
       false,
       {kCloseAction}},
      {"locked batch",
       [](App& a) {
         // The buttons of a batch depend on two things, the banner's flag and the stored outcome,
         // so both are set. Locked adds the button for the locks ahead of the details; the row
         // below, with a default outcome, has the details alone.
         a.showErrorBanner({.Msg = a.errorMsg(), .GitBatchBanner = true});
         model::BatchOutcome locked;
         locked.Locked = true;
         FrameworkFixture::putBatchOutcome(a, locked);
       },
       false,
       {kBatchFixLocksAction, kBatchDetailsAction, kCloseAction}},
      {"batch without lock",
       [](App& a) {
         a.showErrorBanner({.Msg = a.errorMsg(), .GitBatchBanner = true});
         FrameworkFixture::putBatchOutcome(a, model::BatchOutcome{});
       },
       false,
       {kBatchDetailsAction, kCloseAction}},
  };
  // A new host and window for each row: the stale flags outlive even clearError, so a shared
  // window would carry them into the rows that follow.
  for (const auto& c : cases) {
    FakeHost host;
    auto app = newTestApp(&host);
    if (c.repo) app->gitRepo = repoAt("/r");
    // Gives the banner a text before the row's own step. Rows that raise only stale flags rely on
    // it, and the others read it back through errorMsg().
    app->ShowError("shown");
    c.set(*app);
    EXPECT_EQ(actionsOf(*app), c.want) << c.name;
  }
}

// What pressing a button did to the window.
struct Pressed {
  // True when any error text is left after the press, also when a new banner took the place of the
  // old one, as with kPullAction.
  bool bannerStays;
  // The last text put on the clipboard, empty when the press copied nothing.
  std::string copied;
  // The catalogue's name for the toast, not its text; the loop turns it into English before
  // comparing. Empty means no toast.
  std::string toast;
};

// Presses each action against the same banner, code "git" with a repository open. Most of these
// buttons would not be drawn for that code, so this also pins that pressBannerAction goes by the
// action and not by what the banner offers: kCopySSHAction copies its command without any
// git_auth.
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
    // The abort command has to come from the report: kAbortCopyAction is expected to copy exactly
    // this text, so a fixed command in its place would fail.
    app->reportError(coded("git"), {.AbortCopyCmd = "git merge --abort"});
    app->pressBannerAction(c.action);
    const std::string_view i = c.action.name;
    EXPECT_EQ(!app->errorMsg().empty(), c.want.bannerStays) << i;
    // The emptiness check comes first because back() on an empty vector is undefined.
    EXPECT_EQ(host.copied.empty() ? "" : host.copied.back(), c.want.copied) << i;
    EXPECT_EQ(app->toastMsg(), c.want.toast.empty() ? "" : englishText(c.want.toast)) << i;
  }
}

// One window serves the whole test, so each press starts from what the one before left behind.
// Keep the order when adding steps: several checks compare against the state just reached.
TEST(ErrorBanner, WhereButtonsLead) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->gitRepo = repoAt("/r");
  // Shows the banner again before a press, since settings, sign-in and stash buttons clear it, as
  // PressingEachButton pins.
  auto report = [&] { app->reportError(coded("git_auth")); };

  report();
  app->pressBannerAction(kGitSettingsAction);
  EXPECT_TRUE(app->settingsOpen);
  // The tabs are compared by bare index, 1 for the Git settings and 2 for the AI sign-in, so
  // moving the settings tabs round means changing these numbers too.
  EXPECT_EQ(app->settingsTab, 1);
  report();
  app->pressBannerAction(kAISignInAction);
  EXPECT_EQ(app->settingsTab, 2);

  report();
  app->pressBannerAction(kStashCreateAction);
  EXPECT_EQ(app->workbenchTab(), WorkbenchTab::Stashes);
  // Pressed while the Stashes tab is showing, so arriving at Changes is a real switch and not the
  // tab the window happened to be on.
  app->pressBannerAction(kConflictsAction);
  EXPECT_EQ(app->workbenchTab(), WorkbenchTab::Changes);

  // These three ask before they act. Comparing the type of the confirmation, not just that one is
  // open, catches a button wired to another's question. Only the first pair spells out its type;
  // the braced ones take it from there.
  for (auto [action, kind] :
       {std::pair<BannerAction, std::type_index>{kForcePushAction, typeid(push::ConfirmForcePush)},
        {kSetUpstreamAction, typeid(push::ConfirmPushUpstream)},
        {kHookSkipAction, typeid(workbench::ConfirmSkipHooks)}}) {
    // Drops the confirmation left by the pass before. Without it confirmOpen() could still be true
    // after a press that opened nothing.
    app->confirmCancel();
    app->pressBannerAction(action);
    EXPECT_TRUE(app->confirmOpen()) << action.name;
    EXPECT_EQ(app->confirmType(), kind) << action.name;
  }

  app->pressBannerAction(kGitOutputAction);
  EXPECT_TRUE(app->outputOpen);
  app->pressBannerAction(kBatchDetailsAction);
  EXPECT_TRUE(app->gitBatchOpen());
  app->pressBannerAction(kOpenHelpAction);
  // Exactly one page opens, and only its scheme is checked, so the address can change without
  // touching this test.
  ASSERT_EQ(host.openedURLs.size(), 1u);
  EXPECT_TRUE(host.openedURLs[0].starts_with("https://"));
  app->pressBannerAction(kTerminalAction);
  EXPECT_EQ(host.terminals, std::vector<std::string>{"/r"});
}

// The counterpart of the force push in WhereButtonsLead: with no gitRepo set, the press must end
// before the confirmation instead of asking about a push that has nowhere to start.
TEST(ErrorBanner, ForcePushNeedsARepository) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->pressBannerAction(kForcePushAction);
  EXPECT_FALSE(app->confirmOpen());
}

// The reveal shows the snapshot's saved copy (its detail's source), never
// its path or message joined to the repository's root, nor a commit name.
TEST(ErrorBanner, RevealShowsOnlyASavedCopy) {
  // Kind and source decide together. A file, patch or abort snapshot is revealed when its source
  // is an absolute path; "snap/1" would become "/r/snap/1" if it were joined to the root, and the
  // expected list is empty to rule that out.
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
    // The path holds a message here instead of a file name, so a reveal that used it in place of
    // the detail's source would put the wrong text into host.revealed.
    app->replaceUndoTarget({snapshot("1", c.kind, "larkspire: discard 2 files")}, {});
    // The screen holds the snapshot's detail, so no load is needed.
    app->recoveryDetail.ID = "1";
    app->recoveryDetail.Kind = c.kind;
    app->recoveryDetail.SourcePath = c.source;
    app->pressBannerAction(kRevealSnapshotAction);
    // Compares the whole list, so revealing twice fails as well as revealing the wrong path.
    EXPECT_EQ(host.revealed,
              c.revealed ? std::vector<std::string>{c.source} : std::vector<std::string>{})
        << c.kind << " " << c.source;
  }
  // A failed restore's snapshot comes before the undo target, until the
  // banner changes.
  FakeHost host;
  auto app = newTestApp(&host);
  app->gitRepo = repoAt("/r");
  app->replaceUndoTarget({snapshot("1", "file", "")}, {});
  app->reportError(coded("git_restore"));
  // No detail is loaded for snapshot 2 yet, so this call only makes it the banner's snapshot. The
  // list checked after the button press has a single entry, which means nothing was revealed here.
  app->revealSnapshot(snapshot("2", "patch", ""));
  EXPECT_EQ(app->bannerSnapshot().ID, "2");
  app->recoveryDetail.ID = "2";
  app->recoveryDetail.Kind = "patch";
  app->recoveryDetail.SourcePath = "/data/trash/2.patch";
  app->pressBannerAction(kRevealSnapshotAction);
  EXPECT_EQ(host.revealed, std::vector<std::string>{"/data/trash/2.patch"});
  // A new report drops snapshot 2, and the banner falls back on the undo target, 1. The lines
  // after it set 2 again to check that clearError drops it the same way.
  app->reportError(coded("git_snapshot"));
  EXPECT_EQ(app->bannerSnapshot().ID, "1");
  app->revealSnapshot(snapshot("2", "patch", ""));
  app->clearError();
  EXPECT_EQ(app->bannerSnapshot().ID, "1");
}

// Runs the shared prompt fixture over the whole window; app and the ask helpers used below come
// from it.
class PromptsTest : public PromptsOn<WholeWindow> {};

// Two approvals are asked at once, so the second has to wait behind the first. They are answered
// differently, false by closing and true by hand, so that an answer reaching the wrong request
// shows.
TEST_F(PromptsTest, ClosingAPromptRejectsOrDeniesAndShowsTheNext) {
  auto p = askPermission("p");
  auto a = askApproval("a1");
  auto a2 = askApproval("a2");
  // The list runs from bottom to top: its last entry, the approval, is the one closeTopDialog
  // closes, although the permission was asked first.
  auto order = beginFrame(*app, {1300}, {}).dialogs;
  ASSERT_EQ(order, (std::vector<DialogID>{kPermissionDialog, kMCPApprovalDialog}));
  ASSERT_TRUE(closeTopDialog(*app, order));  // the approval
  EXPECT_EQ(a.get(), false);
  EXPECT_EQ(app->mcpApprovalReq().ID, "a2");
  app->answerMCPApproval(true);
  EXPECT_EQ(a2.get(), true);

  // A flag cleared elsewhere is settled by the next frame.
  FrameworkFixture::putPermissionOpen(*app, false);
  // Clearing the flag answers nobody, so the agent would be left waiting. The frame gets the
  // previous dialog list, which still names the permission prompt, and settles the request with an
  // empty option id, a valid result and not an error.
  beginFrame(*app, {1300}, order);
  EXPECT_THAT(p.get(), IsOkAndHolds(""));
}

// One row of each list (two where a second shows another rule).
void fillRows(App& app) {
  app.notes = {model::Note{}};
  app.notes[0].ID = 42;
  app.notes[0].Title = "Groceries";
  // A log's file name serves as both its identity and its label.
  app.logs = {model::LogFile{"larkspire.log", 10, {}}};
  app.gitStashes = {model::Stash{"stash@{0}", "WIP on main: parser", {}}};
  model::CommitInfo commit;
  commit.Hash = "4f1c2d";
  commit.Subject = "Add the parser";
  app.gitHistory.push_back(commit);
  // The second file has no status, so its label is the bare path, "notes.txt", where the first
  // reads "M src/a.c" with the status in front.
  app.compareFiles = {{"src/a.c", "M"}, {"notes.txt", ""}};
  app.gitTags = {model::Tag{}};
  app.gitTags[0].Name = "v1.0";
  // The reflog's identity joins the selector and the hash, giving "HEAD@{2}:9e8d7c".
  app.gitReflog = {model::ReflogEntry{"9e8d7c", "9e8d7c", "HEAD@{2}", "commit: parser", {}}};
  app.rewrites = {model::Rewrite{}};
  app.rewrites[0].ID = 7;
  app.rewrites[0].Kind = "amend";
  // The space and the line feed are there on purpose: the label has to trim the tip before cutting
  // it to twelve characters, giving "amend 0123456789ab". Cutting first would spend one of the
  // twelve on the space.
  app.rewrites[0].NewTip = " 0123456789abcdef0123\n";
  // Two entries, so the case can use index 1. Its expected key is "1", the row's own index, unlike
  // the lists whose rows are known by an ID or a name.
  app.rewriteDetail.Entries = {model::RangeDiffEntry{}, model::RangeDiffEntry{}};
  app.rewriteDetail.Entries[1].Subject = "Split the parser";
  app.recovery = {model::Snapshot{}};
  app.recovery[0].ID = "1700000000000000000";
  app.recovery[0].Path = "src/a.c";
  app.gitRemotes = {model::Remote{"origin", "https://example.com/r.git", ""}};
  app.gitWorktrees = {model::WorktreeInfo{}};
  app.gitWorktrees[0].Path = "/srv/wt";
}

// Goes through the lists by pointers to members of App, so one loop checks identity, label and
// selection for each. A new list needs a row here and a filled row in fillRows.
TEST(Lists, IdentityLabelAndSelectionOfEveryList) {
  using Chosen = std::set<std::string> App::*;
  struct Case {
    const char* name;
    // The list under test, and the row of it to look at.
    ListState App::*list;
    int index;
    std::string key, label;
    // The App field that holds the list's selected row.
    int App::*selected;
    // The set behind a multiple selection, null for a list that has none.
    Chosen chosen;
    int start;  // the selection of a new window
  } cases[] = {
      {"notes", &App::noteList, 0, "42", "Groceries", &App::selectedNote, nullptr, -1},
      {"logs", &App::logList, 0, "larkspire.log", "larkspire.log", &App::logSelected, nullptr, -1},
      {"stashes", &App::gitStashList, 0, "stash@{0}", "WIP on main: parser", &App::gitStashSelected,
       &App::gitStashSelection, 0},
      {"history", &App::gitCommitList, 0, "4f1c2d", "Add the parser", &App::gitCommitSelected,
       &App::gitCommitSelection, 0},
      {"compare", &App::compareList, 0, "src/a.c", "M src/a.c", &App::compareSelected, nullptr, -1},
      {"compare, no status", &App::compareList, 1, "notes.txt", "notes.txt", &App::compareSelected,
       nullptr, -1},
      {"tags", &App::gitTagList, 0, "v1.0", "v1.0", &App::gitTagSelected, &App::gitTagSelection, 0},
      {"reflog", &App::gitReflogList, 0, "HEAD@{2}:9e8d7c", "commit: parser",
       &App::gitReflogSelected, nullptr, -1},
      {"rewrites", &App::rewriteList, 0, "7", "amend 0123456789ab", &App::rewriteSelected, nullptr,
       -1},
      {"rewrite entries", &App::rewriteEntries, 1, "1", "Split the parser",
       &App::rewriteEntrySelected, nullptr, -1},
      {"recovery", &App::recoveryList, 0, "1700000000000000000", "src/a.c", &App::recoverySelected,
       nullptr, -1},
      {"remotes", &App::gitRemoteList, 0, "origin", "origin", &App::gitRemoteSelected, nullptr, 0},
      {"worktrees", &App::gitWorktreeList, 0, "/srv/wt", "/srv/wt", &App::gitWorktreeSelected,
       &App::gitWorktreeSelection, 0},
  };
  FakeHost host;
  auto app = newTestApp(&host);
  // Has to run before fillRows, on an untouched window: -1 stands for no row selected, while the
  // lists starting at 0 point at the first row even before there is one.
  for (const auto& c : cases) EXPECT_EQ((*app).*c.selected, c.start) << c.name;
  fillRows(*app);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ListState& list = (*app).*c.list;
    EXPECT_EQ(list.Key(c.index), c.key);
    EXPECT_EQ(list.Label(c.index), c.label);
    // Compares addresses, not values: the list must be bound to the window's own field. A copy
    // would hold the same number at first and then drift apart.
    EXPECT_EQ(list.Selected, &((*app).*c.selected));
    EXPECT_EQ(list.Chosen, c.chosen ? &((*app).*c.chosen) : nullptr);
    // Rows that shrank in the same frame: the index itself and no label.
    const int past = list.Count();
    EXPECT_EQ(list.Key(past), std::to_string(past));
    EXPECT_EQ(list.Label(past), "");
    // A negative index falls back in the same way, which covers lists whose selection is -1.
    EXPECT_EQ(list.Key(-1), "-1");
  }
}

}  // namespace
}  // namespace larkspire::views
