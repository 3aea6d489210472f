// The confirmations with the whole window: the kinds the features register,
// their texts and operations, and the frame step that settles them.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "locales/catalog_gen.h"
#include "views/frame.h"
#include "views/framework/confirm.h"
#include "views/framework/format.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;

model::Worktree tracking(std::string upstream, int64_t ahead) {
  model::Worktree w;
  w.Branch = "main";
  w.Upstream = std::move(upstream);
  w.Ahead = ahead;
  return w;
}

// The record's one snapshot, of path and its kind, selected.
std::function<void(App&)> selectSnapshot(std::string path, std::string kind) {
  return [path = std::move(path), kind = std::move(kind)](App& a) {
    a.recovery.emplace_back();
    a.recovery.back().Path = path;
    a.recovery.back().Kind = kind;
    a.recoverySelected = 0;
  };
}

// The texts of the kinds whose title, message or note depend on the subject.
TEST(Confirm, TextsOfTheKinds) {
  struct Case {
    const char* name;
    const char* kind;
    std::function<void(App&)> set;
    std::string title, message, note, action;
    bool destructive = true;
    bool enabled = true;
  };
  const std::vector<Case> cases = {
      {"one path shows that path", "discard",
       [](App& a) {
         a.confirmDiscard = "a.txt";
         a.confirmDiscardPaths = {"b.txt"};
       },
       L::WorkbenchDiscardTitle(), L::WorkbenchDiscardMessage("a.txt"), L::ModalSnapshotNote(),
       L::WorkbenchDiscard()},
      {"two paths show the plural count", "discard",
       [](App& a) {
         a.confirmDiscardPaths = {"a", "b"};
       },
       L::WorkbenchDiscardTitle(), L::WorkbenchDiscardManyMessage(2), L::ModalSnapshotNote(),
       L::WorkbenchDiscard()},
      {"scope not measured: no note, action off", "ai-commit", [](App&) {},
       L::WorkbenchAIPreviewTitle(), L::WorkbenchAIScopeMeasuring(), "", L::WorkbenchAIGenerate(),
       false, false},
      {"scope measured", "ai-commit",
       [](App& a) {
         a.aiScopeReady = true;
         a.aiScope.Files = 3;
         a.aiScope.Bytes = 2048;
       },
       L::WorkbenchAIPreviewTitle(), L::WorkbenchAIPreviewMessage(3, formatBytes(2048)),
       aiScopeNote(model::AIScope{.Files = 3, .Bytes = 2048}), L::WorkbenchAIGenerate(), false},
      {"pushed commit", "undo-commit",
       [](App& a) {
         a.confirmResetHash = "abc1234";
         a.gitStatus = tracking(" origin/main ", 0);
       },
       L::WorkbenchUndoCommitTitle(), L::WorkbenchUndoCommitMessage("abc1234", "main"),
       L::WorkbenchUndoCommitPushedNote("origin/main"), L::WorkbenchUndoCommitConfirm()},
      {"unpushed commit with subject", "undo-commit",
       [](App& a) {
         a.confirmResetHash = "abc1234";
         a.confirmCommitSubject = "Fix it";
         a.gitStatus = tracking("origin/main", 1);
       },
       L::WorkbenchUndoCommitTitle(),
       L::WorkbenchUndoCommitMessageSubject("abc1234", "Fix it", "main"),
       L::WorkbenchUndoCommitNote(), L::WorkbenchUndoCommitConfirm()},
      {"no upstream", "undo-commit", [](App& a) { a.gitStatus = tracking("", 0); },
       L::WorkbenchUndoCommitTitle(), L::WorkbenchUndoCommitMessage("", "main"),
       L::WorkbenchUndoCommitNote(), L::WorkbenchUndoCommitConfirm()},
      {"remote the branch tracks", "delete-remote",
       [](App& a) {
         a.confirmRemote = "origin";
         a.gitStatus = tracking("origin/main", 0);
       },
       L::WorkbenchDeleteRemoteTitle(), L::WorkbenchDeleteRemoteMessage("origin"),
       L::WorkbenchDeleteRemoteUpstreamNote("origin/main"), L::WorkbenchDeleteRemote()},
      {"remote with a longer name tracked", "delete-remote",
       [](App& a) {
         a.confirmRemote = "origin";
         a.gitStatus = tracking("origin2/main", 0);
       },
       L::WorkbenchDeleteRemoteTitle(), L::WorkbenchDeleteRemoteMessage("origin"), "",
       L::WorkbenchDeleteRemote()},
      {"long base cut to 12", "interactive-rebase",
       [](App& a) { a.rebaseStartBase = "  0123456789abcdef\n"; },
       L::WorkbenchInteractiveRebaseTitle(), L::WorkbenchInteractiveRebaseMessage("0123456789ab"),
       L::WorkbenchInteractiveRebaseNote(), L::WorkbenchInteractiveRebaseAction()},
      {"short base whole", "interactive-rebase", [](App& a) { a.rebaseStartBase = "HEAD~3"; },
       L::WorkbenchInteractiveRebaseTitle(), L::WorkbenchInteractiveRebaseMessage("HEAD~3"),
       L::WorkbenchInteractiveRebaseNote(), L::WorkbenchInteractiveRebaseAction()},
      {"root", "interactive-rebase", [](App& a) { a.rebaseStartRoot = true; },
       L::WorkbenchInteractiveRebaseTitle(), L::WorkbenchInteractiveRebaseRootMessage(),
       L::WorkbenchInteractiveRebaseNote(), L::WorkbenchInteractiveRebaseAction()},
      {"no conflicts left out", "discard-unstaged",
       [](App& a) {
         a.confirmDiscardPaths = {"a", "b"};
       },
       L::WorkbenchDiscardUnstagedTitle(), L::WorkbenchDiscardUnstagedMessage("2"),
       L::ModalSnapshotNote(), L::WorkbenchDiscardUnstagedAction()},
      {"three conflicts left out", "discard-unstaged", [](App& a) { a.confirmConflicts = 3; },
       L::WorkbenchDiscardUnstagedTitle(), L::WorkbenchDiscardUnstagedMessage("0"),
       L::ModalSnapshotNote() + " " + L::WorkbenchDiscardUnstagedConflicts("3"),
       L::WorkbenchDiscardUnstagedAction()},
      {"blank owner", "lfs-unlock-force",
       [](App& a) {
         a.confirmLFSLock.Path = "big.bin";
         a.confirmLFSLock.Owner = "  ";
       },
       L::WorkbenchLFSForceUnlockTitle(), L::WorkbenchLFSForceUnlockUnknownOwner("big.bin"),
       "big.bin", L::WorkbenchLFSForceUnlock()},
      {"owner trimmed", "lfs-unlock-force",
       [](App& a) {
         a.confirmLFSLock.Path = "big.bin";
         a.confirmLFSLock.Owner = " ana ";
       },
       L::WorkbenchLFSForceUnlockTitle(), L::WorkbenchLFSForceUnlockMessage("big.bin", "ana"),
       "big.bin", L::WorkbenchLFSForceUnlock()},
      {"message on a second line", "stash-selection",
       [](App& a) {
         a.confirmStashHunks = 4;
         a.confirmStashFiles = 2;
         a.confirmStashMessage = "wip";
       },
       L::WorkbenchStashSelectionTitle(),
       L::WorkbenchStashSelectionMessage("4", "2") + "\n" +
           L::WorkbenchStashSelectionMessageLine("wip"),
       L::WorkbenchStashSelectionNote(), L::WorkbenchStashSelectionAction(), false},
      {"ref in the title", "restore-stash-hunks",
       [](App& a) {
         a.confirmStash = "stash@{1}";
         a.confirmStashHunks = 2;
         a.confirmStashFiles = 1;
       },
       L::WorkbenchStashHunksTitle("stash@{1}"),
       L::WorkbenchStashRestoreHunksMessage("2", "1", "stash@{1}"), L::ModalSnapshotNote(),
       L::WorkbenchStashHunksAction(), false},
      {"remote branch written remote/branch", "delete-branch-and-remote",
       [](App& a) {
         a.confirmBranch = "topic";
         a.confirmRemote = "origin";
         a.confirmTag = "topic-remote";
       },
       L::WorkbenchDeleteBranchAndRemoteTitle(),
       L::WorkbenchDeleteBranchAndRemoteMessage("topic", "origin/topic-remote"),
       L::WorkbenchDeleteBranchAndRemoteNote(), L::WorkbenchDeleteBranchAndRemoteAction()},
      {"count as decimal text", "delete-tags",
       [](App& a) { a.confirmDiscardPaths = std::vector<std::string>(12, "v"); },
       L::WorkbenchDeleteTagsTitle(), L::WorkbenchDeleteTagsMessage("12"),
       L::WorkbenchDeleteTagsNote(), L::WorkbenchDeleteTagsAction()},
      {"mailbox by its file name", "apply-mailbox",
       [](App& a) { a.pendingMailboxPath = "/tmp/in/series.mbox"; },
       L::WorkbenchApplyMailboxTitle(), L::WorkbenchApplyMailboxMessage("series.mbox"),
       L::WorkbenchApplyMailboxNote(), L::WorkbenchApplyMailbox()},
      {"plural count of repositories", "workspace-bulk-pull",
       [](App& a) {
         a.bulkSyncPending = {"/r/a", "/r/b", "/r/c"};
       },
       L::WorkspaceBulkPullTitle(), L::WorkspaceBulkPullMessage(3), L::WorkspaceBulkPullNote(),
       L::WorkspaceBulkPullAction(), false},
      {"ref snapshot", "restore-snapshot", selectSnapshot("refs/heads/topic", "ref"),
       L::WorkbenchRecoveryRefRestoreTitle(),
       L::WorkbenchRecoveryRestoreMessage("refs/heads/topic"), L::WorkbenchRecoveryRefRestoreNote(),
       L::WorkbenchRecoveryRestore(), false},
      {"file snapshot", "restore-snapshot", selectSnapshot("a.txt", "file"),
       L::WorkbenchRecoveryRestoreTitle(), L::WorkbenchRecoveryRestoreMessage("a.txt"),
       L::WorkbenchRecoveryRestoreNote(), L::WorkbenchRecoveryRestore(), false},
      {"failed files without locks", "retry-batch-locks",
       [](App& a) {
         a.gitBatchOutcome.emplace();
         a.gitBatchOutcome->Failed = {"a", "b"};
       },
       L::WorkbenchBatchRetryTitle(), L::WorkbenchBatchRetryNoLocks("2"), "",
       L::WorkbenchBatchRetryAction()},
      {"locks, no outcome", "retry-batch-locks",
       [](App& a) {
         a.gitLocks = {{"index.lock", {}, 0}};
       },
       L::WorkbenchBatchRetryTitle(), L::WorkbenchBatchRetryMessage("1", "0"), "index.lock · —",
       L::WorkbenchBatchRetryAction()},
      {"operation by name", "abort-operation",
       [](App& a) {
         a.gitStatus = model::Worktree{};
         a.gitStatus->Operation.Kind = "cherry-pick";
       },
       L::WorkbenchAbortTitle(), L::WorkbenchAbortMessage(L::WorkbenchOperationCherryPick()),
       L::ModalSnapshotNote(), L::WorkbenchAbort()},
      {"patterns trimmed and once each", "apply-sparse",
       [](App& a) { a.sparseText = " src/\n\n docs/ \r\nsrc/\n"; }, L::WorkbenchSparseApplyTitle(),
       L::WorkbenchSparseApplyMessage(2), L::WorkbenchSparseWarning(), L::WorkbenchSparseApply()},
      {"action named by the review event", "review-pull-request",
       [](App& a) {
         a.forgeDetail.Title = "Add tags";
         a.forgeDetailFor = 42;
         a.forgeReviewEvent = "request_changes";
       },
       L::WorkbenchPullRequestReviewConfirmTitle(),
       L::WorkbenchPullRequestReviewConfirmMessage(L::WorkbenchPullRequestReviewRequestChanges(),
                                                   "Add tags", "42"),
       L::WorkbenchPullRequestReviewNote(), L::WorkbenchPullRequestReviewRequestChanges(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + ": " + c.name);
    FakeHost host;
    auto app = newTestApp(&host);
    app->confirmActions.add(c.kind, []() {});  // as the kind's feature would
    c.set(*app);
    app->requestConfirm(c.kind);
    auto v = pendingConfirm(*app, false);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->title, c.title);
    EXPECT_EQ(v->message, c.message);
    EXPECT_EQ(v->note, c.note);
    EXPECT_EQ(v->action, c.action);
    EXPECT_EQ(v->destructive, c.destructive);
    EXPECT_EQ(v->actionEnabled, c.enabled);
  }
}

// Each kind is drawn by its own window only, with a title and an action.
TEST(Confirm, EveryKindBelongsToOneWindow) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->forgeReviewEvent = "approve";  // the review's action is named by its event
  for (std::string_view kind : confirmKinds(*app)) {
    SCOPED_TRACE(std::string(kind));
    app->requestConfirm(kind);
    const bool settings = kind == "clear-notes" || kind == "reset-settings";
    auto own = pendingConfirm(*app, settings);
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->title.empty());
    EXPECT_FALSE(own->action.empty());
    EXPECT_FALSE(pendingConfirm(*app, !settings));
  }
  app->requestConfirm("no-such-kind");
  EXPECT_FALSE(pendingConfirm(*app, false));
  EXPECT_FALSE(pendingConfirm(*app, true));
}

// The features register a kind's row and its operation side by side: a row
// without an operation would show an action that never runs, an operation
// without a row could never be asked for.
TEST(Confirm, EveryRegisteredOperationHasARowAndEveryRowAnOperation) {
  FakeHost host;
  auto app = newTestApp(&host);
  std::vector<std::string_view> rows = confirmKinds(*app);
  std::vector<std::string_view> operations = app->confirmActions.kinds();
  std::sort(rows.begin(), rows.end());
  std::sort(operations.begin(), operations.end());
  EXPECT_FALSE(rows.empty());
  EXPECT_EQ(rows, operations);
}

TEST(Confirm, SettingsKindWaitsForTheSettingsWindow) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->requestConfirm("reset-settings");
  for (int frame = 0; frame < 2; ++frame) {
    auto out = beginFrame(*app, {1300}, {});
    EXPECT_TRUE(out.dialogs.empty());
  }
  EXPECT_TRUE(app->confirmOpen);
  EXPECT_EQ(app->confirmKind, "reset-settings");
  EXPECT_TRUE(confirmDrawnBy(*app, true));
}

TEST(Confirm, ClosingClearsTheSubjectButKeepsLockSubmoduleAndRerere) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->confirmDiscard = "a";
  app->confirmDiscardPaths = {"a", "b"};
  app->confirmBranch = "topic";
  app->confirmStash = "stash@{0}";
  app->confirmStashOps = {model::DiffOp{1, {2}}};
  app->confirmStashHunks = 2;
  app->confirmRemote = "origin";
  app->confirmTag = "v1";
  app->confirmResetHash = "abc";
  app->confirmCommitSubject = "s";
  app->confirmConflicts = 3;
  app->confirmWorktree = "/w";
  app->confirmLFSLock.Path = "big.bin";
  app->confirmSubmodulePath = "sub";
  app->confirmRererePath = "r.txt";
  app->requestConfirm("discard");
  auto order = beginFrame(*app, {1300}, {}).dialogs;
  ASSERT_EQ(order, std::vector<DialogID>{kConfirmDialog});
  EXPECT_EQ(app->confirmDiscardPaths.size(), 2u);  // pending: untouched

  EXPECT_TRUE(closeTopDialog(*app, order));  // Escape
  EXPECT_FALSE(app->confirmOpen);
  EXPECT_EQ(app->confirmKind, "");
  EXPECT_TRUE(app->confirmDiscard.empty() && app->confirmDiscardPaths.empty());
  EXPECT_TRUE(app->confirmBranch.empty() && app->confirmStash.empty());
  EXPECT_TRUE(app->confirmStashOps.empty());
  EXPECT_EQ(app->confirmStashHunks, 0);
  EXPECT_TRUE(app->confirmRemote.empty() && app->confirmTag.empty());
  EXPECT_TRUE(app->confirmResetHash.empty() && app->confirmCommitSubject.empty());
  EXPECT_EQ(app->confirmConflicts, 0);
  EXPECT_TRUE(app->confirmWorktree.empty());
  EXPECT_EQ(app->confirmLFSLock.Path, "big.bin");
  EXPECT_EQ(app->confirmSubmodulePath, "sub");
  EXPECT_EQ(app->confirmRererePath, "r.txt");
}

// A flag cleared elsewhere is settled by the next frame, unless a new
// confirmation was requested before it.
TEST(Confirm, FrameSettlesOnlyAClosedConfirmation) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->confirmTag = "v1";
  app->requestConfirm("delete-tag");
  app->confirmOpen = false;  // closed, and the next one asked at once
  app->confirmRemote = "origin";
  app->requestConfirm("delete-remote");
  beginFrame(*app, {1300}, {});
  EXPECT_EQ(app->confirmKind, "delete-remote");
  EXPECT_EQ(app->confirmRemote, "origin");

  app->confirmOpen = false;
  beginFrame(*app, {1300}, {});
  EXPECT_EQ(app->confirmKind, "");
  EXPECT_EQ(app->confirmRemote, "");
}

TEST(Confirm, DisabledActionLeavesTheDialogOpen) {
  FakeHost host;
  auto app = newTestApp(&host);
  int runs = 0;
  app->confirmActions.add("ai-commit", [&runs]() { ++runs; });
  app->requestConfirm("ai-commit");
  app->confirmAccept();
  EXPECT_TRUE(app->confirmOpen);
  EXPECT_EQ(runs, 0);
  // Enabled once the scope is measured, without reopening.
  app->aiScopeReady = true;
  app->confirmAccept();
  EXPECT_FALSE(app->confirmOpen);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(app->confirmKind, "");
}

// A kind runs only what its feature registered: without an operation the
// action is disabled and accepting does nothing; with one it runs once, after
// the dialog closed, with the subject still set.
TEST(Confirm, OnlyARegisteredOperationRuns) {
  struct Case {
    const char* name;
    const char* kind;
    bool settingsWindow;
    bool registerInTest;
    bool enabled;
  } cases[] = {
      {"a kind without its operation", "merge-pull-request", false, false, false},
      {"the same kind once registered", "merge-pull-request", false, true, true},
      {"the commit bar's own", "commit-lfs", false, false, true},
      {"the settings window's own", "reset-settings", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    auto app = newTestApp(&host);
    std::vector<std::string> seen;  // the subject each run saw
    if (!c.registerInTest && !c.enabled) {
      app->confirmActions.add(c.kind, {});  // as before the screen owning it registers it
    }
    if (c.registerInTest) {
      app->confirmActions.add(c.kind, [&seen, &a = *app]() {
        EXPECT_FALSE(a.confirmOpen);
        seen.push_back(a.confirmTag);
      });
    }
    EXPECT_EQ(app->confirmActions.has(c.kind), c.enabled);
    app->confirmTag = "v1";
    app->requestConfirm(c.kind);
    auto v = pendingConfirm(*app, c.settingsWindow);
    ASSERT_TRUE(v) << "the row is drawn either way";
    EXPECT_EQ(v->actionEnabled, c.enabled);
    app->confirmAccept();
    EXPECT_EQ(app->confirmOpen, !c.enabled) << "a disabled action closes nothing";
    app->confirmAccept();  // closed now, or still disabled: runs nothing
    if (c.registerInTest) {
      EXPECT_EQ(seen, (std::vector<std::string>{"v1"}));
    }
    if (!c.enabled) {
      EXPECT_EQ(app->confirmTag, "v1") << "the subject stays while pending";
    }
  }
}

TEST(Confirm, SkipHooksClearsTheBannerFirstAndCancelRunsNothing) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->errorMsg = "hook failed";
  app->requestConfirm("skip-hooks");
  app->confirmCancel();
  EXPECT_EQ(app->errorMsg, "hook failed");
  EXPECT_FALSE(app->confirmOpen);

  app->requestConfirm("skip-hooks");
  int before = host.refreshes;
  app->confirmAccept();
  EXPECT_EQ(app->errorMsg, "");
  EXPECT_GT(host.refreshes, before);
}

}  // namespace
}  // namespace larkspire::views
