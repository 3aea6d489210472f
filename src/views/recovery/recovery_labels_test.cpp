// The recovery and reflog screens' texts, filters, selection and requests,
// without Git and without Qt.

#include <gtest/gtest.h>

#include <string>
#include <typeindex>
#include <vector>

#include "locales/catalog_gen.h"
#include "views/recovery/confirms.h"
#include "views/recovery/confirms_fixture.h"
#include "views/recovery/recovery_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Builds a snapshot from the fields the labels and filters read. The default of one file keeps the
// count out of the meta line, and zero bytes shows as "0 B"; the remaining fields keep their
// defaults.
model::Snapshot snap(std::string id, std::string path, std::string kind, std::string action,
                     int64_t files = 1, int64_t bytes = 0) {
  model::Snapshot s;
  s.ID = std::move(id);
  s.Path = std::move(path);
  s.Kind = std::move(kind);
  s.Action = std::move(action);
  s.Files = files;
  s.Bytes = bytes;
  return s;
}

TEST(RecoveryLabels, EveryActionTheServiceWritesHasItsOwnWords) {
  // The actions are spelled out instead of using the model's constants, so a changed constant
  // fails here. The wanted words come from the catalogue, so rewording a text does not break the
  // table.
  const struct {
    std::string action, want;
  } cases[] = {
      {"abort", L::WorkbenchRecoveryActionAbort()},
      {"force-push", L::WorkbenchRecoveryActionForcePush()},
      {"reset-hard", L::WorkbenchRecoveryActionResetHard()},
      {"reset-mixed", L::WorkbenchRecoveryActionResetMixed()},
      {"stash-drop", L::WorkbenchRecoveryActionStash()},
      {"discard-file", L::WorkbenchRecoveryActionFile()},
      {"discard-hunk", L::WorkbenchRecoveryActionHunk()},
      {"discard-batch", L::WorkbenchRecoveryActionBatch()},
      {"discard-lines", L::WorkbenchRecoveryActionLines()},
      {"branch-delete", L::WorkbenchRecoveryActionBranchDelete()},
      {"stash-selection", L::WorkbenchRecoveryActionStashSelection()},
      {"restore-stash-selection", L::WorkbenchRecoveryActionRestoreStashSelection()},
      {"restore-stash-files", L::WorkbenchRecoveryActionRestoreStashFiles()},
      {"restore-stash-file", L::WorkbenchRecoveryActionRestoreStashFile()},
      {"restore-commit-file", L::WorkbenchRecoveryActionRestoreCommitFile()},
      {"clean untracked", L::WorkbenchRecoveryActionClean()},
      {"worktree-remove", L::WorkbenchRecoveryActionWorktreeRemove()},
      {"submodule-remove", L::WorkbenchRecoveryActionSubmoduleRemove()},
      {"resolve-conflict", L::WorkbenchRecoveryActionResolveConflict()},
      {"export-overwrite", L::WorkbenchRecoveryActionExportOverwrite()},
      {"discard", L::WorkbenchRecoveryActionDiscard()},
      {"", L::WorkbenchRecoveryActionDiscard()},
      {"something-new", L::WorkbenchRecoveryActionDiscard()},
  };
  for (const auto& c : cases) EXPECT_EQ(recoveryActionLabel(c.action), c.want) << c.action;
  // Only the fallback says "Discarded": every action the service writes is
  // named.
  for (const auto& c : cases) {
    // These three are the rows meant to read as a plain discard; the rest must not match that
    // text, which would show that an action had dropped out of the table and reached the fallback.
    if (c.action.empty() || c.action == "discard" || c.action == "something-new") continue;
    EXPECT_NE(recoveryActionLabel(c.action), L::WorkbenchRecoveryActionDiscard()) << c.action;
  }
}

TEST(RecoveryLabels, SnapshotLabelsAndMetaLines) {
  // Most wanted meta lines are literal English, so these rows also pin the wording, the separators
  // and the rounding: 2458 bytes divided by 1024 must print as "2.4 KB". Row 2 has blanks at both
  // ends and a double space inside, which covers both trims of the label.
  const struct {
    model::Snapshot s;
    std::string label, meta;
  } cases[] = {
      {snap("1", "larkspire: discard 3 files", "abort", "discard-batch", 3, 1536),
       L::WorkbenchRecoveryFiles("3"), "work tree · 1.5 KB · 3 files"},
      {snap("2", "  larkspire: hard reset  1a2b3c4 ", "abort", "reset-hard", 1, 0),
       "Hard reset 1a2b3c4", "work tree · 0 B"},
      {snap("3", "larkspire: mixed reset 9f8e7d6", "abort", "reset-mixed", 2, 10),
       "Mixed reset 9f8e7d6", "work tree · 10 B · 2 files"},
      {snap("4", "larkspire: abort rebase", "abort", "abort"),
       L::WorkbenchRecoveryActionAbort() + " · " + L::WorkbenchOperationRebase(),
       "work tree · 0 B"},
      {snap("5", "larkspire: abort frobnicate", "abort", "abort"),
       L::WorkbenchRecoveryActionAbort() + " · frobnicate", "work tree · 0 B"},
      {snap("6", "clean untracked", "abort", "clean untracked", 4, 0),
       L::WorkbenchRecoveryFiles("4"), "work tree · 0 B · 4 files"},
      {snap("7", "src/app.go", "patch", "discard-hunk", 1, 2458), "src/app.go", "patch · 2.4 KB"},
      {snap("10", "larkspire: remove worktree /srv/wt/feature", "abort", "worktree-remove", 2, 0),
       "/srv/wt/feature", "work tree · 0 B · 2 files"},
      {snap("11", "larkspire: export over docs/out.zip", "abort", "export-overwrite"),
       "docs/out.zip", "work tree · 0 B"},
      // a force push pins a remote tip; a forced delete pins a branch
      {snap("8", "origin/main", "ref", "force-push"), "origin/main", "remote"},
      {snap("9", "feature/x", "ref", "branch-delete"), "feature/x", "branch"},
  };
  for (const auto& c : cases) {
    // The ID numbers the rows, so a failure in either check below names the row it came from.
    SCOPED_TRACE(c.s.ID);
    EXPECT_EQ(recoverySnapshotLabel(c.s), c.label);
    EXPECT_EQ(recoveryMetaLine(c.s), c.meta);
  }
  // The sizes are added up before they are formatted: 1024 and 1024 give "2.0 KB".
  EXPECT_EQ(recoveryNote({snap("1", "a", "file", "discard-file", 1, 1024),
                          snap("2", "b", "file", "discard-file", 1, 1024)}),
            L::WorkbenchRecoveryNote("2", "200", "2.0 KB", "512.0 MB"));
}

TEST(RecoveryLabels, ExportNameIsAFileNameOrSnapshot) {
  // The rows cover the order of the steps: "///" loses all its slashes and is left empty, "a/.."
  // is cut to ".." and only then refused, and a patch gets its suffix even when the name fell back
  // to "snapshot".
  const struct {
    std::string path, kind, want;
  } cases[] = {
      {"src/app.go", "patch", "app.go.patch"},
      {"src/app.go", "file", "app.go"},
      {"", "file", "snapshot"},
      {"", "patch", "snapshot.patch"},
      {"///", "file", "snapshot"},
      {"a/..", "file", "snapshot"},
      {"dir/.", "file", "snapshot"},
      {"notes/", "file", "notes"},
      {"bad\nname.txt", "file", "snapshot"},
      {"bell\x07.txt", "patch", "snapshot.patch"},
      {"tab\tname", "file", "snapshot"},
      {"\xff\xfe.bin", "file", "\xff\xfe.bin"},  // bytes, not control characters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recoveryExportName(snap("1", c.path, c.kind, "")), c.want) << c.path;
  }
}

// A work-tree snapshot of one file exports as that file, under its name; one
// of several files, or of none, exports nothing.
TEST(RecoveryLabels, AWorkTreeSnapshotOfOneFileExportsUnderItsName) {
  // The path "pull origin main" has no slash, so it comes back whole wherever the single file's
  // name is not used. The "file" row has no paths and is still exportable, as its kind alone
  // decides; the "stash" row has exactly one path and is not, as a single path counts only for a
  // work-tree snapshot.
  const struct {
    std::string kind;
    std::vector<std::string> paths;
    bool exportable;
    std::string name;
  } cases[] = {
      {"abort", {"conf/app.env"}, true, "app.env"},
      {"abort", {"a.txt", "b.txt"}, false, "pull origin main"},
      {"abort", {}, false, "pull origin main"},
      {"file", {}, true, "pull origin main"},
      {"stash", {"x"}, false, "pull origin main"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    model::SnapshotDetail d;
    // Assigning through the base reference fills only the Snapshot fields of the detail; Paths is
    // set apart on the next line.
    static_cast<model::Snapshot&>(d) = snap("1", "pull origin main", c.kind, "pull");
    d.Paths = c.paths;
    EXPECT_EQ(recoveryExportable(d), c.exportable);
    EXPECT_EQ(recoveryExportName(d), c.name);
  }
}

TEST(RecoveryScreen, FilterMatchesEveryFieldAndClampsTheSelection) {
  FakeHost host;
  // registerRecovery runs on the new part, and the list state read at the end of this test depends
  // on that registration.
  auto app = newOnePart(&host, registerRecovery);
  app->recovery = {
      snap("1700000000000000001", "src/a.c", "file", "discard-file"),
      snap("1700000000000000002", "larkspire: discard 7 files", "abort", "discard-batch", 7),
      snap("1700000000000000003", "larkspire: hard reset abc1234", "abort", "reset-hard"),
      snap("1700000000000000004", "origin/main", "ref", "force-push"),
  };
  const struct {
    std::string query;
    std::vector<int> want;
  } cases[] = {
      {"", {0, 1, 2, 3}},
      {"  SRC/A ", {0}},
      {"7 files", {1}},           // only the label says so
      {"hard reset", {2}},        // the label's words
      {"batch discard", {1}},     // the action's label
      {"force-push", {3}},        // the action itself
      {"ref", {3}},               // the kind
      {"0000000000000003", {2}},  // a part of the ID
      {"nothing like this", {}},
  };
  for (const auto& c : cases) {
    // The field is set directly, without setRecoverySearch, so this loop checks the filter alone
    // and leaves the selection out of it.
    app->recoverySearch = c.query;
    EXPECT_EQ(app->filteredRecoveryIndexes(), c.want) << c.query;
  }

  // The selection is a position in the filtered list.
  app->recoverySearch.clear();
  // The last of four rows is the useful start: it stays valid while all rows pass and must move as
  // soon as fewer do.
  app->recoverySelected = 3;
  app->setRecoverySearch("a");  // src/a.c, the batch (discard), hard reset, main
  EXPECT_EQ(app->recoverySelected, 3);
  app->setRecoverySearch("reset");
  // One row passes, so position 3 is clamped to 0, and the selected snapshot is then the third of
  // the full list. This tells a filtered position from an index into recovery.
  EXPECT_EQ(app->recoverySelected, 0);
  ASSERT_TRUE(app->selectedSnapshot());
  EXPECT_EQ(app->selectedSnapshot()->ID, "1700000000000000003");
  app->setRecoverySearch("nothing");
  // With no row left there is no valid position, and -1 stands for no selection.
  EXPECT_EQ(app->recoverySelected, -1);
  EXPECT_FALSE(app->selectedSnapshot());
  // The usage line counts every snapshot, not the passing ones.
  EXPECT_NE(recoveryNote(app->recovery).find("4/200"), std::string::npos);

  // The list state reads the filtered rows.
  app->setRecoverySearch("reset");
  // The list gives the snapshot's ID as the key and its display label as the text, both for the
  // filtered row 0 and not for the first snapshot.
  EXPECT_EQ(app->recoveryList.Count(), 1);
  EXPECT_EQ(app->recoveryList.Key(0), "1700000000000000003");
  EXPECT_EQ(app->recoveryList.Label(0), "Hard reset abc1234");
}

TEST(RecoveryScreen, ConfirmationsNameTheSnapshotAndItsKind) {
  FakeHost host;
  auto app = newOnePart(&host, registerRecovery);
  app->recovery = {snap("1", "origin/main", "ref", "force-push"),
                   snap("2", "feature/x", "ref", "branch-delete"),
                   snap("3", "larkspire: discard 2 files", "abort", "discard-batch", 2)};
  // The three rows separate the cases: a remote tip has its own title and note, a deleted branch
  // shares the common title but has its own note, and a work-tree snapshot uses the common title
  // and note. The message names the snapshot by its label, so the third says how many files it
  // holds.
  const struct {
    int row;
    std::string title, message, note;
  } cases[] = {
      {0, L::WorkbenchRecoveryRefRestoreTitle(), L::WorkbenchRecoveryRestoreMessage("origin/main"),
       L::WorkbenchRecoveryRefRestoreNote()},
      // a deleted branch is no remote tip
      {1, L::WorkbenchRecoveryRestoreTitle(), L::WorkbenchRecoveryRestoreMessage("feature/x"),
       L::WorkbenchRecoveryBranchNote()},
      {2, L::WorkbenchRecoveryRestoreTitle(),
       L::WorkbenchRecoveryRestoreMessage(L::WorkbenchRecoveryFiles("2")),
       L::WorkbenchRecoveryRestoreNote()},
  };
  for (const auto& c : cases) {
    // No filter is set, so the row is also the index into recovery.
    app->recoverySelected = c.row;
    app->requestRestoreSnapshot();
    auto view = pendingConfirm(*app, false);
    // The assertion stops the test before the view is read, since it may hold nothing.
    ASSERT_TRUE(view) << c.row;
    EXPECT_EQ(view->title, c.title);
    EXPECT_EQ(view->message, c.message);
    EXPECT_EQ(view->note, c.note);
    EXPECT_TRUE(view->actionEnabled);
    // Cancelling leaves nothing pending, so the next row cannot pass on the view of the one before
    // it.
    app->confirmCancel();
  }
  // Without a selection the request must open nothing.
  app->recoverySelected = -1;
  app->requestRestoreSnapshot();
  EXPECT_FALSE(app->confirmOpen());
}

TEST(Reflog, FilterSelectionAndResetRequests) {
  FakeHost host;
  auto app = newOnePart(&host, registerRecovery);
  const std::string full = "0123456789abcdef0123456789abcdef01234567";
  // The third entry has no abbreviated name on purpose: the reflog's own soft reset further down
  // must fall back to its full hash.
  app->gitReflog = {
      {full, "0123456", "HEAD@{0}", "reset: moving to HEAD~1", {}},
      {"fedcba9876543210fedcba9876543210fedcba98", "fedcba9", "HEAD@{1}", "commit: parser", {}},
      {"aaaabbbbccccddddeeeeffff0000111122223333", "", "HEAD@{2}", "checkout: to main", {}},
  };
  const struct {
    std::string query;
    std::vector<int> want;
  } cases[] = {
      {"", {0, 1, 2}},
      {"head@{1}", {1}},
      {"FEDCBA9", {1}},
      {"Parser", {1}},
      {"89abcdef0123", {0}},  // past the abbreviated name: only the full hash
                              // has it
      {"zzz", {}},
  };
  for (const auto& c : cases) {
    app->gitReflogSearch = c.query;
    EXPECT_EQ(app->filteredReflogIndexes(), c.want) << c.query;
  }
  app->gitReflogSearch.clear();
  // The selection starts on the last of three rows; "commit" leaves only the second entry, so the
  // position must drop to 0 and then mean that entry.
  app->gitReflogSelected = 2;
  app->setReflogSearch("commit");
  EXPECT_EQ(app->gitReflogSelected, 0);
  ASSERT_TRUE(app->selectedReflogEntry());
  EXPECT_EQ(app->selectedReflogEntry()->Short, "fedcba9");
  app->setReflogSearch("");

  // The history's requests cut a revision to 12 characters; blank asks nothing.
  const struct {
    void (RecoveryPart::*request)(const std::string&);
    std::type_index kind;
  } kinds[] = {{&RecoveryPart::requestSoftReset, typeid(recovery::ConfirmReflogSoftReset)},
               {&RecoveryPart::requestMixedReset, typeid(recovery::ConfirmHistoryMixedReset)},
               {&RecoveryPart::requestHardReset, typeid(recovery::ConfirmHistoryHardReset)}};
  for (const auto& k : kinds) {
    ((*app).*k.request)("  " + full + "\n");
    // The blanks and the newline around the hash must go before the cut, or they would use up some
    // of the 12 characters; the commit is then "0123456789ab".
    EXPECT_TRUE(app->confirmOpen());
    EXPECT_EQ(app->confirmType(), k.kind);
    EXPECT_EQ(pendingResetCommit(*app), full.substr(0, 12));
    auto view = pendingConfirm(*app, false);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->actionEnabled);  // the operation is registered
    EXPECT_NE(view->message.find(full.substr(0, 12)), std::string::npos);
    app->confirmCancel();
    // The helper returns an empty string when no reset is pending, so this also shows that the
    // cancel dropped the payload. The blank request below therefore starts with nothing open.
    EXPECT_TRUE(pendingResetCommit(*app).empty());
    ((*app).*k.request)("   ");
    EXPECT_FALSE(app->confirmOpen());
  }
  // The reflog's own soft reset: the abbreviated name, else the full hash,
  // uncut.
  app->requestReflogSoftReset(app->gitReflog[0]);
  // Seven characters stay seven: this route takes the entry's own abbreviation and does not
  // shorten the full hash to 12.
  EXPECT_EQ(pendingResetCommit(*app), "0123456");
  app->confirmCancel();
  app->requestReflogSoftReset(app->gitReflog[2]);
  EXPECT_EQ(pendingResetCommit(*app), "aaaabbbbccccddddeeeeffff0000111122223333");
  // The confirmation is of the same type as the one requestSoftReset opens; only the way the
  // commit is named differs.
  EXPECT_TRUE(app->confirming<recovery::ConfirmReflogSoftReset>());
  app->confirmCancel();

  app->copyReflogHash(app->gitReflog[1]);
  // Comparing the whole list checks that exactly one copy was made, and that it held the full hash
  // and not the abbreviation.
  EXPECT_EQ(host.copied, std::vector<std::string>{app->gitReflog[1].Hash});
}

TEST(RecoveryScreen, ASwitchOfRepositoryClosesBothScreens) {
  FakeHost host;
  auto app = newOnePart(&host, registerRecovery);
  // The state is filled by hand, with no load behind it, so that the checks below see each value
  // go from set to cleared.
  app->recoveryOpen = app->reflogOpen = true;
  app->recovery = {snap("1", "a", "file", "discard-file")};
  app->recoverySelected = 0;
  app->recoveryDetail.ID = "1";
  app->gitReflog = {{"0123456789abcdef0123456789abcdef01234567", "0123456", "HEAD@{0}", "x", {}}};
  app->gitReflogSelected = 0;
  // The screens are closed through the event and not by calling closeRecoveryOverlays, so the test
  // also covers that the part listens to it.
  app->repoEvents.publishClosed();
  EXPECT_FALSE(app->recoveryOpen);
  EXPECT_FALSE(app->reflogOpen);
  EXPECT_TRUE(app->recovery.empty());
  EXPECT_EQ(app->recoverySelected, -1);
  EXPECT_TRUE(app->recoveryDetail.ID.empty());
  // The reflog is checked through its selection: with the rows forgotten or nothing selected,
  // there is no entry to return.
  EXPECT_FALSE(app->selectedReflogEntry());
  // Without a repository neither screen opens.
  app->openRecovery();
  app->openReflog();
  EXPECT_FALSE(app->recoveryOpen);
  EXPECT_FALSE(app->reflogOpen);
}

}  // namespace
}  // namespace larkspire::views
