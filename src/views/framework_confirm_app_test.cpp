// The confirmations with the whole window: the kinds the features register,
// their texts and operations, and the frame step that settles them.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <typeindex>
#include <utility>

#include "locales/catalog_gen.h"
#include "views/ai/confirms.h"
#include "views/batch/confirms.h"
#include "views/branches/confirms.h"
#include "views/frame.h"
#include "views/framework/confirm.h"
#include "views/framework/format.h"
#include "views/framework/framework_fixture.h"
#include "views/gitconfig/confirms.h"
#include "views/history/confirms.h"
#include "views/lfs/confirms.h"
#include "views/operations/confirms.h"
#include "views/patches/confirms.h"
#include "views/pullrequests/confirms.h"
#include "views/recovery/confirms.h"
#include "views/remotes/confirms.h"
#include "views/settings/confirms.h"
#include "views/stashes/confirms.h"
#include "views/tags/confirms.h"
#include "views/test_fakes.h"
#include "views/workbench/confirms.h"
#include "views/workspace/confirms.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Builds a status on branch main with the given upstream and ahead count, the two inputs the undo
// cases vary. With "origin/main" and ahead 0 the commit counts as pushed and its note names the
// upstream; with ahead 1, or an empty upstream, the plain undo note is expected. The upstream is
// stored as passed, blanks included, which the " origin/main " case relies on to show that the
// note trims it.
model::Worktree tracking(std::string upstream, int64_t ahead) {
  model::Worktree w;
  w.Branch = "main";
  w.Upstream = std::move(upstream);
  w.Ahead = ahead;
  return w;
}

// Another's lock of path.
model::LFSLock lockOf(std::string path, std::string owner) {
  model::LFSLock lock;
  lock.Path = std::move(path);
  lock.Owner = std::move(owner);
  return lock;
}

// A kind no feature registers.
struct NoSuchKind {
  static constexpr std::string_view kind = "no-such-kind";
};

// The record's one snapshot, of path and its kind, selected.
std::function<void(App&)> selectSnapshot(std::string path, std::string kind) {
  // The strings are moved into the closure, so the returned function owns them and still works
  // when the case table calls it long after this function has returned.
  return [path = std::move(path), kind = std::move(kind)](App& a) {
    a.recovery.emplace_back();
    a.recovery.back().Path = path;
    a.recovery.back().Kind = kind;
    // Index 0 is the snapshot just added only while the list was empty before; on an app that
    // already holds snapshots this would select an older one.
    a.recoverySelected = 0;
  };
}

// The texts of the kinds whose title, message or note depend on the subject.
TEST(Confirm, TextsOfTheKinds) {
  // One row per expectation: the kind to ask, the app state its texts read, and what the dialog
  // must then show.
  struct Case {
    const char* name;
    AnyConfirm kind;
    std::function<void(App&)> set;
    std::string title, message, note, action;
    // The defaults fit most rows, so a row states these only to differ: one trailing false means a
    // confirmation that isn't destructive, and false, false also means its action is off. Swapping
    // these two fields would silently change what the rows expect.
    bool destructive = true;
    bool enabled = true;
  };
  // Expected texts come from the same catalogue functions the dialogs use, so a row checks which
  // message is chosen and with which arguments, and a reworded translation breaks nothing. The
  // arguments are written out as results: the base "  0123456789abcdef\n" is trimmed and then cut
  // to "0123456789ab", and the sparse text " src/\n\n docs/ \r\nsrc/\n" counts 2, since the blank
  // line and the second src/ drop out.
  const std::vector<Case> cases = {
      {"one path shows that path", workbench::ConfirmDiscard{"a.txt", {"b.txt"}}, [](App&) {},
       L::WorkbenchDiscardTitle(), L::WorkbenchDiscardMessage("a.txt"), L::ModalSnapshotNote(),
       L::WorkbenchDiscard()},
      {"two paths show the plural count", workbench::ConfirmDiscard{.paths = {"a", "b"}},
       [](App&) {}, L::WorkbenchDiscardTitle(), L::WorkbenchDiscardManyMessage(2),
       L::ModalSnapshotNote(), L::WorkbenchDiscard()},
      {"scope not measured: no note, action off", ai::ConfirmAICommit{}, [](App&) {},
       L::WorkbenchAIPreviewTitle(), L::WorkbenchAIScopeMeasuring(), "", L::WorkbenchAIGenerate(),
       false, false},
      {"scope measured", ai::ConfirmAICommit{},
       [](App& a) {
         // This flag is what turns the measuring text into the preview and enables the action; the
         // row above leaves it unset and expects an empty note and a disabled action.
         a.aiScopeReady = true;
         a.aiScope.Files = 3;
         a.aiScope.Bytes = 2048;
       },
       L::WorkbenchAIPreviewTitle(), L::WorkbenchAIPreviewMessage(3, formatBytes(2048)),
       aiScopeNote(model::AIScope{.Files = 3, .Bytes = 2048}), L::WorkbenchAIGenerate(), false},
      {"pushed commit", history::ConfirmUndoCommit{"abc1234"},
       [](App& a) { a.gitStatus = tracking(" origin/main ", 0); }, L::WorkbenchUndoCommitTitle(),
       L::WorkbenchUndoCommitMessage("abc1234", "main"),
       L::WorkbenchUndoCommitPushedNote("origin/main"), L::WorkbenchUndoCommitConfirm()},
      {"unpushed commit with subject", history::ConfirmUndoCommit{"abc1234", "Fix it"},
       [](App& a) { a.gitStatus = tracking("origin/main", 1); }, L::WorkbenchUndoCommitTitle(),
       L::WorkbenchUndoCommitMessageSubject("abc1234", "Fix it", "main"),
       L::WorkbenchUndoCommitNote(), L::WorkbenchUndoCommitConfirm()},
      {"no upstream", history::ConfirmUndoCommit{}, [](App& a) { a.gitStatus = tracking("", 0); },
       L::WorkbenchUndoCommitTitle(), L::WorkbenchUndoCommitMessage("", "main"),
       L::WorkbenchUndoCommitNote(), L::WorkbenchUndoCommitConfirm()},
      {"remote the branch tracks", remotes::ConfirmDeleteRemote{"origin"},
       [](App& a) { a.gitStatus = tracking("origin/main", 0); }, L::WorkbenchDeleteRemoteTitle(),
       L::WorkbenchDeleteRemoteMessage("origin"),
       L::WorkbenchDeleteRemoteUpstreamNote("origin/main"), L::WorkbenchDeleteRemote()},
      {"remote with a longer name tracked", remotes::ConfirmDeleteRemote{"origin"},
       [](App& a) { a.gitStatus = tracking("origin2/main", 0); }, L::WorkbenchDeleteRemoteTitle(),
       L::WorkbenchDeleteRemoteMessage("origin"), "", L::WorkbenchDeleteRemote()},
      {"long base cut to 12", operations::ConfirmInteractiveRebase{"  0123456789abcdef\n"},
       [](App&) {}, L::WorkbenchInteractiveRebaseTitle(),
       L::WorkbenchInteractiveRebaseMessage("0123456789ab"), L::WorkbenchInteractiveRebaseNote(),
       L::WorkbenchInteractiveRebaseAction()},
      {"short base whole", operations::ConfirmInteractiveRebase{"HEAD~3"}, [](App&) {},
       L::WorkbenchInteractiveRebaseTitle(), L::WorkbenchInteractiveRebaseMessage("HEAD~3"),
       L::WorkbenchInteractiveRebaseNote(), L::WorkbenchInteractiveRebaseAction()},
      {"root", operations::ConfirmInteractiveRebase{.root = true}, [](App&) {},
       L::WorkbenchInteractiveRebaseTitle(), L::WorkbenchInteractiveRebaseRootMessage(),
       L::WorkbenchInteractiveRebaseNote(), L::WorkbenchInteractiveRebaseAction()},
      {"no conflicts left out", workbench::ConfirmDiscardUnstaged{{"a", "b"}}, [](App&) {},
       L::WorkbenchDiscardUnstagedTitle(), L::WorkbenchDiscardUnstagedMessage("2"),
       L::ModalSnapshotNote(), L::WorkbenchDiscardUnstagedAction()},
      {"three conflicts left out", workbench::ConfirmDiscardUnstaged{.conflicts = 3}, [](App&) {},
       L::WorkbenchDiscardUnstagedTitle(), L::WorkbenchDiscardUnstagedMessage("0"),
       L::ModalSnapshotNote() + " " + L::WorkbenchDiscardUnstagedConflicts("3"),
       L::WorkbenchDiscardUnstagedAction()},
      {"blank owner", lfs::ConfirmLFSUnlockForce{lockOf("big.bin", "  ")}, [](App&) {},
       L::WorkbenchLFSForceUnlockTitle(), L::WorkbenchLFSForceUnlockUnknownOwner("big.bin"),
       "big.bin", L::WorkbenchLFSForceUnlock()},
      {"owner trimmed", lfs::ConfirmLFSUnlockForce{lockOf("big.bin", " ana ")}, [](App&) {},
       L::WorkbenchLFSForceUnlockTitle(), L::WorkbenchLFSForceUnlockMessage("big.bin", "ana"),
       "big.bin", L::WorkbenchLFSForceUnlock()},
      {"message on a second line",
       workbench::ConfirmStashSelection{.message = "wip", .hunks = 4, .files = 2}, [](App&) {},
       L::WorkbenchStashSelectionTitle(),
       L::WorkbenchStashSelectionMessage("4", "2") + "\n" +
           L::WorkbenchStashSelectionMessageLine("wip"),
       L::WorkbenchStashSelectionNote(), L::WorkbenchStashSelectionAction(), false},
      {"ref in the title",
       stashes::ConfirmRestoreStashHunks{.stash = "stash@{1}", .hunks = 2, .files = 1}, [](App&) {},
       L::WorkbenchStashHunksTitle("stash@{1}"),
       L::WorkbenchStashRestoreHunksMessage("2", "1", "stash@{1}"), L::ModalSnapshotNote(),
       L::WorkbenchStashHunksAction(), false},
      {"remote branch written remote/branch",
       branches::ConfirmDeleteBranchAndRemote{"topic", "origin", "topic-remote"}, [](App&) {},
       L::WorkbenchDeleteBranchAndRemoteTitle(),
       L::WorkbenchDeleteBranchAndRemoteMessage("topic", "origin/topic-remote"),
       L::WorkbenchDeleteBranchAndRemoteNote(), L::WorkbenchDeleteBranchAndRemoteAction()},
      {"count as decimal text", tags::ConfirmDeleteTags{std::vector<std::string>(12, "v")},
       [](App&) {}, L::WorkbenchDeleteTagsTitle(), L::WorkbenchDeleteTagsMessage("12"),
       L::WorkbenchDeleteTagsNote(), L::WorkbenchDeleteTagsAction()},
      {"mailbox by its file name", patches::ConfirmApplyMailbox{"/tmp/in/series.mbox"}, [](App&) {},
       L::WorkbenchApplyMailboxTitle(), L::WorkbenchApplyMailboxMessage("series.mbox"),
       L::WorkbenchApplyMailboxNote(), L::WorkbenchApplyMailbox()},
      {"plural count of repositories",
       workspace::ConfirmWorkspaceBulkPull{{"/r/a", "/r/b", "/r/c"}}, [](App&) {},
       L::WorkspaceBulkPullTitle(), L::WorkspaceBulkPullMessage(3), L::WorkspaceBulkPullNote(),
       L::WorkspaceBulkPullAction(), false},
      {"ref snapshot", recovery::ConfirmRestoreSnapshot{},
       selectSnapshot("refs/heads/topic", "ref"), L::WorkbenchRecoveryRefRestoreTitle(),
       L::WorkbenchRecoveryRestoreMessage("refs/heads/topic"), L::WorkbenchRecoveryRefRestoreNote(),
       L::WorkbenchRecoveryRestore(), false},
      {"file snapshot", recovery::ConfirmRestoreSnapshot{}, selectSnapshot("a.txt", "file"),
       L::WorkbenchRecoveryRestoreTitle(), L::WorkbenchRecoveryRestoreMessage("a.txt"),
       L::WorkbenchRecoveryRestoreNote(), L::WorkbenchRecoveryRestore(), false},
      {"failed files without locks", batch::ConfirmRetryBatchLocks{},
       [](App& a) {
         // Two failed paths and a kind without locks must give the message for that case, with "2"
         // as text, and an empty note.
         model::BatchOutcome failed;
         failed.Failed = {"a", "b"};
         FrameworkFixture::putBatchOutcome(a, failed);
       },
       L::WorkbenchBatchRetryTitle(), L::WorkbenchBatchRetryNoLocks("2"), "",
       L::WorkbenchBatchRetryAction()},
      {"locks, no outcome", batch::ConfirmRetryBatchLocks{{{"index.lock", {}, 0}}}, [](App&) {},
       L::WorkbenchBatchRetryTitle(), L::WorkbenchBatchRetryMessage("1", "0"), "index.lock · —",
       L::WorkbenchBatchRetryAction()},
      {"operation by name", operations::ConfirmAbortOperation{},
       [](App& a) {
         // A status has to be assigned before the next line reaches into it with the arrow.
         a.gitStatus = model::Worktree{};
         a.gitStatus->Operation.Kind = "cherry-pick";
       },
       L::WorkbenchAbortTitle(), L::WorkbenchAbortMessage(L::WorkbenchOperationCherryPick()),
       L::ModalSnapshotNote(), L::WorkbenchAbort()},
      {"patterns trimmed and once each", gitconfig::ConfirmApplySparse{},
       [](App& a) { a.sparseText = " src/\n\n docs/ \r\nsrc/\n"; }, L::WorkbenchSparseApplyTitle(),
       L::WorkbenchSparseApplyMessage(2), L::WorkbenchSparseWarning(), L::WorkbenchSparseApply()},
      {"action named by the review event",
       pullrequests::ConfirmReviewPullRequest{"request_changes"},
       [](App& a) {
         // The kind carries only the review event, so the title and the number 42 in the message
         // have to come from the app's open pull request detail.
         a.forgeDetail.Title = "Add tags";
         a.forgeDetailFor = 42;
       },
       L::WorkbenchPullRequestReviewConfirmTitle(),
       L::WorkbenchPullRequestReviewConfirmMessage(L::WorkbenchPullRequestReviewRequestChanges(),
                                                   "Add tags", "42"),
       L::WorkbenchPullRequestReviewNote(), L::WorkbenchPullRequestReviewRequestChanges(), false},
  };
  // Each row gets its own host and app, so state set by one row can't leak into the texts of the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind.kind()) + ": " + c.name);
    FakeHost host;
    // The app keeps working through this host, so the host is declared first and thereby destroyed
    // last.
    auto app = newTestApp(&host);
    // as the kind's feature would, with a stand-in for its operation
    app->confirmActions.add(c.kind.type(), nullptr);
    // Adding a null function, as on the line above, takes away whatever operation the kind had,
    // and this one then replaces it with one that does nothing. With an operation present, a
    // disabled action can only come from the kind's own condition, such as the unmeasured scope.
    app->confirmActions.add(c.kind.type(), [](const AnyConfirm&) {});
    // The state goes in before the dialog is built below, because the texts are worked out from
    // both the kind and the app.
    c.set(*app);
    app->requestConfirm(c.kind);
    // The second argument picks the window that asks: false for the main window, true for the
    // settings window.
    auto v = pendingConfirm(*app, false);
    // Stops here when there is no dialog, since the checks below dereference it; this ends the
    // whole test, so later rows don't run either.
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
  for (const AnyConfirm& kind : confirmKinds(*app)) {
    SCOPED_TRACE(std::string(kind.kind()));
    if (kind.type() == typeid(pullrequests::ConfirmReviewPullRequest)) {
      // the review's action is named by its event
      app->requestConfirm(pullrequests::ConfirmReviewPullRequest{"approve"});
    } else {
      // Nothing in this loop closes a confirmation, so each request also has to take the place of
      // the one still pending from the round before.
      app->requestConfirm(kind);
    }
    // The kinds the settings window draws are listed by hand. A new one must be added here, or the
    // loop looks for it in the main window and fails.
    const bool settings = kind.type() == typeid(settings::ConfirmClearNotes) ||
                          kind.type() == typeid(settings::ConfirmResetSettings);
    auto own = pendingConfirm(*app, settings);
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->title.empty());
    EXPECT_FALSE(own->action.empty());
    // The other window must get nothing for the same pending kind, or both would draw the one
    // confirmation.
    EXPECT_FALSE(pendingConfirm(*app, !settings));
  }
  // Asking for a kind without a row is accepted, but neither window finds anything to draw.
  app->requestConfirm(NoSuchKind{});
  EXPECT_FALSE(pendingConfirm(*app, false));
  EXPECT_FALSE(pendingConfirm(*app, true));
}

// The features register a kind's row and its operation side by side: a row
// without an operation would show an action that never runs, an operation
// without a row could never be asked for.
TEST(Confirm, EveryRegisteredOperationHasARowAndEveryRowAnOperation) {
  FakeHost host;
  auto app = newTestApp(&host);
  std::vector<std::type_index> rows;
  for (const AnyConfirm& kind : confirmKinds(*app)) rows.push_back(kind.type());
  std::vector<std::type_index> operations = app->confirmActions.kinds();
  // Rows and operations may be listed in different orders, so both are sorted before comparing.
  // Duplicates stay in, so a kind with two rows and one operation fails as well.
  std::sort(rows.begin(), rows.end());
  std::sort(operations.begin(), operations.end());
  // Without this, two empty lists would compare equal and the test would pass having checked
  // nothing.
  EXPECT_FALSE(rows.empty());
  EXPECT_EQ(rows, operations);
}

// A confirmation owned by the settings window must survive frames of the main window, which
// neither lists it as a dialog nor settles it as closed.
TEST(Confirm, SettingsKindWaitsForTheSettingsWindow) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->requestConfirm(settings::ConfirmResetSettings{});
  // The second frame catches a request that the first one left out of its dialogs and also
  // dropped.
  for (int frame = 0; frame < 2; ++frame) {
    auto out = beginFrame(*app, {1300}, {});
    EXPECT_TRUE(out.dialogs.empty());
  }
  EXPECT_TRUE(app->confirmOpen());
  EXPECT_TRUE(app->confirming<settings::ConfirmResetSettings>());
  // Still assigned to the settings window, so it can be drawn there once that window is up.
  EXPECT_TRUE(confirmDrawnBy(*app, true));
}

TEST(Confirm, ClosingDropsTheValueWithItsSubject) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->requestConfirm(workbench::ConfirmDiscard{.paths = {"a", "b"}});
  // The frame's list of open dialogs is kept because closing the top one needs it to know which
  // dialog that is.
  auto order = beginFrame(*app, {1300}, {}).dialogs;
  ASSERT_EQ(order, std::vector<DialogID>{kConfirmDialog});
  ASSERT_TRUE(app->confirming<workbench::ConfirmDiscard>());  // pending: untouched
  EXPECT_EQ(app->confirming<workbench::ConfirmDiscard>()->paths.size(), 2u);

  EXPECT_TRUE(closeTopDialog(*app, order));  // Escape
  EXPECT_FALSE(app->confirmOpen());
  // typeid(void) stands for no kind pending. No frame runs between the close and these checks, so
  // closing by itself must drop the value.
  EXPECT_EQ(app->confirmType(), typeid(void));
  EXPECT_FALSE(app->confirming<workbench::ConfirmDiscard>());  // the value goes with it
}

// A frame leaves a confirmation asked right after another closed alone, and
// the closed one leaves no kind or subject behind.
TEST(Confirm, FrameSettlesOnlyAClosedConfirmation) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->requestConfirm(tags::ConfirmDeleteTag{"v1"});
  app->confirmCancel();  // closed, and the next one asked at once
  app->requestConfirm(remotes::ConfirmDeleteRemote{"origin"});
  beginFrame(*app, {1300}, {});
  const auto* pending = app->confirming<remotes::ConfirmDeleteRemote>();
  // A pointer to the remote's kind shows that the frame kept the newer request and didn't settle
  // it along with the cancelled tag.
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->remote, "origin");

  // This time nothing is asked after the cancel, so the frame finds a closed confirmation and must
  // leave no kind behind.
  app->confirmCancel();
  beginFrame(*app, {1300}, {});
  EXPECT_EQ(app->confirmType(), typeid(void));
  EXPECT_FALSE(app->confirming<remotes::ConfirmDeleteRemote>());
}

// Accepting checks the action's condition itself, so a caller that accepts while the button is
// disabled neither runs the operation nor closes the dialog.
TEST(Confirm, DisabledActionLeavesTheDialogOpen) {
  FakeHost host;
  auto app = newTestApp(&host);
  int runs = 0;
  // Clears the kind's operation first, so that only the counting one below can run.
  app->confirmActions.add<ai::ConfirmAICommit>(nullptr);
  app->confirmActions.add<ai::ConfirmAICommit>([&runs](const ai::ConfirmAICommit&) { ++runs; });
  app->requestConfirm(ai::ConfirmAICommit{});
  app->confirmAccept();
  EXPECT_TRUE(app->confirmOpen());
  EXPECT_EQ(runs, 0);
  // Enabled once the scope is measured, without reopening.
  app->aiScopeReady = true;
  // The condition is read again at each accept, not remembered from the request: the same pending
  // confirmation that refused above now runs once and closes.
  app->confirmAccept();
  EXPECT_FALSE(app->confirmOpen());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(app->confirmType(), typeid(void));
}

// A kind runs only what its feature registered: without an operation the
// action is disabled and accepting does nothing; with one it runs once, after
// the dialog closed, with the pending value.
TEST(Confirm, OnlyARegisteredOperationRuns) {
  struct Case {
    const char* name;
    AnyConfirm kind;
    bool settingsWindow;
    // When set, the app's own operation is removed and a recording one takes its place. When not
    // set, an enabled row keeps the operation the app came with, and only the closing of the
    // dialog shows that the accept went through.
    bool registerInTest;
    bool enabled;
  } cases[] = {
      {"a kind without its operation", pullrequests::ConfirmMergePullRequest{}, false, false,
       false},
      {"the same kind once registered", pullrequests::ConfirmMergePullRequest{}, false, true, true},
      {"the commit bar's own", workbench::ConfirmCommitLFS{}, false, false, true},
      {"the settings window's own", settings::ConfirmResetSettings{}, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    auto app = newTestApp(&host);
    std::vector<std::type_index> seen;  // the kind of the value each run saw
    // Covers the first two rows: one stays without an operation and is expected disabled, the
    // other gets the recording one below. The last two rows skip this and use what the app
    // registered.
    if (!c.enabled || c.registerInTest) {
      // as before the screen owning it registers it
      app->confirmActions.add(c.kind.type(), nullptr);
    }
    if (c.registerInTest) {
      app->confirmActions.add(c.kind.type(), [&seen, &a = *app](const AnyConfirm& run) {
        // The dialog must already be closed when the operation starts, so an operation that asks
        // for another confirmation isn't undone by the closing of this one.
        EXPECT_FALSE(a.confirmOpen());
        seen.push_back(run.type());
      });
    }
    // An entry added as null must count as absent here, since the enabled state of the action
    // depends on it.
    EXPECT_EQ(app->confirmActions.has(c.kind.type()), c.enabled);
    app->requestConfirm(c.kind);
    auto v = pendingConfirm(*app, c.settingsWindow);
    ASSERT_TRUE(v) << "the row is drawn either way";
    EXPECT_EQ(v->actionEnabled, c.enabled);
    app->confirmAccept();
    EXPECT_EQ(app->confirmOpen(), !c.enabled) << "a disabled action closes nothing";
    app->confirmAccept();  // closed now, or still disabled: runs nothing
    if (c.registerInTest) {
      // Two accepts were made, yet the list must hold exactly one entry, and of the kind that was
      // asked.
      EXPECT_EQ(seen, std::vector<std::type_index>{c.kind.type()});
    }
    if (!c.enabled) {
      EXPECT_EQ(app->confirmType(), c.kind.type()) << "the value stays while pending";
    }
  }
}

// Cancelling must leave the error banner as it was, while accepting clears it and reaches the
// host.
TEST(Confirm, SkipHooksClearsTheBannerFirstAndCancelRunsNothing) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->ShowError("hook failed");
  app->requestConfirm(workbench::ConfirmSkipHooks{});
  app->confirmCancel();
  EXPECT_EQ(app->errorMsg(), "hook failed");
  EXPECT_FALSE(app->confirmOpen());

  app->requestConfirm(workbench::ConfirmSkipHooks{});
  // The count is taken just before accepting, because earlier steps may already have caused
  // refreshes; only growth from here on belongs to the accepted operation.
  int before = host.refreshes;
  app->confirmAccept();
  EXPECT_EQ(app->errorMsg(), "");
  EXPECT_GT(host.refreshes, before);
}

}  // namespace
}  // namespace larkspire::views
