// The recovery and reflog screens over real repositories and the real
// snapshot store in a temporary folder: resets undone from the recovery
// screen byte for byte, restore, delete, purge, export and reveal.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "base/context.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "testing/tree_state.h"
#include "views/recovery/confirms.h"
#include "views/recovery/confirms_fixture.h"
#include "views/recovery/recovery_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;
namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class RecoveryRepoTest : public GitPartTest<RecoveryPart, registerRecovery> {
 protected:
  // Two commits, then uncommitted work of every kind: a staged change
  // changed again, an unstaged change, a mode change and a staged new file.
  void makeWork() {
    repo_.Write("a.txt", "one\n");
    repo_.Write("tool.sh", "#!/bin/sh\necho hi\n");
    ::chmod(repo_.Path("tool.sh").c_str(), 0755);
    repo_.Write("sub/b.txt", "b1\n");
    repo_.Commit("first");
    repo_.Write("a.txt", "two\n");
    repo_.Write("sub/b.txt", "b2\n");
    repo_.Commit("second");
    repo_.Write("sub/b.txt", "b staged\n");
    repo_.Git({"add", "sub/b.txt"});
    repo_.Write("sub/b.txt", "b in the work tree\n");
    repo_.Write("a.txt", "two and more\n");
    ::chmod(repo_.Path("tool.sh").c_str(), 0644);
    repo_.Write("new.txt", "new\n");
    repo_.Git({"add", "new.txt"});
  }

  // Runs the pending confirmation's operation and every completion after.
  void accept() {
    ASSERT_TRUE(app_->confirmOpen());
    app_->confirmAccept();
    host_.Drain();
  }

  // Opens the recovery screen and selects the snapshot with this ID.
  void selectSnapshot(const std::string& id) {
    app_->openRecovery();
    host_.Drain();
    const auto shown = app_->filteredRecoveryIndexes();
    auto it = std::ranges::find_if(shown, [&](int i) { return app_->recovery[i].ID == id; });
    ASSERT_NE(it, shown.end()) << id;
    app_->selectRecoveryRow(int(it - shown.begin()));
    host_.Drain();
    ASSERT_NE(app_->shownRecoveryDetail(), nullptr);
  }

  bool listed(const std::string& id) const {
    return std::ranges::any_of(app_->recovery,
                               [&](const model::Snapshot& s) { return s.ID == id; });
  }

  testing::TempRepo repo_;
};

TEST_F(RecoveryRepoTest, HardResetIsUndoneFromTheRecoveryScreen) {
  makeWork();
  open(repo_.Root());
  const testing::TreeState before = testing::TreeStateOf(repo_);

  app_->requestHardReset("HEAD~1");
  accept();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchHardResetDone("HEAD~1"));
  EXPECT_NE(repo_.Head(), before.head);
  EXPECT_EQ(repo_.Read("a.txt"), "one\n");
  // The snapshot is the window's undo target.
  const model::Snapshot saved = app_->gitLastSnapshot();
  ASSERT_FALSE(saved.ID.empty());
  EXPECT_EQ(saved.Action, "reset-hard");
  EXPECT_FALSE(app_->gitSnapshotAt().IsZero());

  selectSnapshot(saved.ID);
  EXPECT_EQ(app_->shownRecoveryDetail()->Kind, "abort");
  app_->requestRestoreSnapshot();
  EXPECT_TRUE(app_->confirming<recovery::ConfirmRestoreSnapshot>());
  accept();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(testing::TreeStateOf(repo_), before);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchRecoveryRestored(recoverySnapshotLabel(saved)));
  // The restored snapshot is gone, and so is an undo target naming it.
  EXPECT_FALSE(listed(saved.ID));
  EXPECT_TRUE(app_->gitLastSnapshot().ID.empty());
  EXPECT_FALSE(app_->recoveryBusy);
}

TEST_F(RecoveryRepoTest, MixedResetBecomesTheUndoTargetAndIsUndoneFromTheScreen) {
  makeWork();
  open(repo_.Root());
  const testing::TreeState before = testing::TreeStateOf(repo_);
  const std::string target = repo_.Git({"rev-parse", "HEAD~1"}).substr(0, 40);

  app_->requestMixedReset(target);
  EXPECT_EQ(pendingResetCommit(*app_), target.substr(0, 12));
  accept();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchMixedResetDone(target.substr(0, 12)));
  EXPECT_EQ(repo_.Head(), target);
  const model::Snapshot saved = app_->gitLastSnapshot();
  ASSERT_FALSE(saved.ID.empty()) << "the staged version the work tree lacks was saved";
  EXPECT_EQ(saved.Action, "reset-mixed");
  EXPECT_NE(testing::TreeStateOf(repo_).index, before.index);

  selectSnapshot(saved.ID);
  app_->requestRestoreSnapshot();
  accept();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  // The branch is back where it was, with the index, contents and modes.
  EXPECT_EQ(testing::TreeStateOf(repo_), before);
  EXPECT_TRUE(app_->gitLastSnapshot().ID.empty());
}

TEST_F(RecoveryRepoTest, ResetsWithNothingToSaveOrForAnotherRepository) {
  repo_.CommitFile("a.txt", "one\n", "first");
  const std::string first = repo_.Head();
  repo_.CommitFile("a.txt", "two\n", "second");
  open(repo_.Root());
  model::Snapshot earlier;
  earlier.ID = "1";
  earlier.Kind = "file";
  ASSERT_TRUE(app_->setUndoTarget(app_->gitRepo->ID, {earlier}));

  // A clean work tree saves nothing: the undo target stays.
  app_->requestMixedReset(first);
  accept();
  EXPECT_EQ(repo_.Head(), first);
  EXPECT_EQ(app_->gitLastSnapshot().ID, "1");

  // A hard reset whose result lands after another repository was shown
  // changes nothing in the window.
  repo_.Write("a.txt", "dirty\n");
  app_->clearToast();
  app_->requestHardReset(first);
  app_->confirmAccept();
  const std::string shown = app_->gitRepo->ID;
  app_->gitRepo->ID = "/somewhere/else";
  host_.Drain();
  app_->gitRepo->ID = shown;
  EXPECT_EQ(app_->toastMsg(), "");
  EXPECT_EQ(app_->gitLastSnapshot().ID, "1");

  // The soft reset from the reflog closes it.
  app_->openReflog();
  host_.Drain();
  ASSERT_GE(app_->gitReflog.size(), 2u);
  EXPECT_EQ(app_->gitReflogSelected, 0);
  app_->requestReflogSoftReset(app_->gitReflog[1]);
  EXPECT_EQ(pendingResetCommit(*app_), app_->gitReflog[1].Short);
  accept();
  EXPECT_FALSE(app_->reflogOpen);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchReflogDone(app_->gitReflog[1].Short));
}

// The reflog stays open over a mixed or a hard reset made from it, and
// shows the entry the reset wrote, its filter kept.
TEST_F(RecoveryRepoTest, TheOpenReflogShowsTheResetMadeFromIt) {
  repo_.CommitFile("a.txt", "one\n", "first");
  repo_.CommitFile("a.txt", "two\n", "second");
  repo_.CommitFile("a.txt", "three\n", "third");
  open(repo_.Root());
  for (const char* kind : {"mixed", "hard"}) {
    SCOPED_TRACE(kind);
    app_->openReflog();
    host_.Drain();
    const size_t before = app_->gitReflog.size();
    ASSERT_GE(before, 2u);
    const model::ReflogEntry target = app_->gitReflog[1];
    app_->setReflogSearch("reset");
    if (std::string(kind) == "mixed") {
      app_->requestMixedReset(target.Hash);
    } else {
      app_->requestHardReset(target.Hash);
    }
    accept();
    EXPECT_EQ(repo_.Head(), target.Hash);
    ASSERT_TRUE(app_->reflogOpen);
    EXPECT_EQ(app_->gitReflog.size(), before + 1) << "the reset's own entry is listed";
    EXPECT_EQ(app_->gitReflog.front().Hash, target.Hash);
    EXPECT_EQ(app_->gitReflogSearch, "reset");
    ASSERT_TRUE(app_->selectedReflogEntry());
    EXPECT_EQ(app_->selectedReflogEntry()->Hash, target.Hash);
    app_->closeReflog();
  }
}

TEST_F(RecoveryRepoTest, RestoringKeepsTheUndoTargetAndAFailureRevealsTheScreensSnapshot) {
  makeWork();
  open(repo_.Root());
  // A discard leaves a snapshot of the file; a hard reset becomes the target.
  repo_.Write("notes.txt", "notes\n");
  ::chmod(repo_.Path("notes.txt").c_str(), 0755);
  const auto notes = testing::TreeStateOf(repo_).files.at("notes.txt");
  auto discarded = svc_.git->Discard(base::Context::Background(), app_->gitRepo->ID, "notes.txt");
  ASSERT_TRUE(discarded) << discarded.error()->what();
  app_->requestHardReset("HEAD");
  accept();
  const model::Snapshot target = app_->gitLastSnapshot();
  ASSERT_FALSE(target.ID.empty());
  testing::TreeState want = testing::TreeStateOf(repo_);
  want.files["notes.txt"] = notes;

  // The work tree changed since the discard: the restore is refused.
  repo_.Write("notes.txt", "written since\n");
  selectSnapshot(discarded->ID);
  const std::string source = app_->shownRecoveryDetail()->SourcePath;
  ASSERT_TRUE(source.starts_with(svc_.snapshots().snapshotDir())) << source;
  app_->requestRestoreSnapshot();
  accept();
  ASSERT_FALSE(app_->errorMsg().empty());
  EXPECT_EQ(app_->errorCode(), "git_restore");
  EXPECT_EQ(repo_.Read("notes.txt"), "written since\n");
  // The undo target is still the hard reset's.
  EXPECT_EQ(app_->gitLastSnapshot().ID, target.ID);
  // The banner shows the saved copy of the snapshot the screen restored.
  const auto buttons = app_->errorBannerButtons();
  ASSERT_TRUE(std::ranges::any_of(
      buttons, [](const BannerButton& b) { return b.Action == kRevealSnapshotAction; }));
  app_->pressBannerAction(kRevealSnapshotAction);
  host_.Drain();
  EXPECT_EQ(host_.revealed, std::vector<std::string>{source});
  // The screen's own reveal shows the same copy.
  app_->revealSnapshotSource();
  EXPECT_EQ(host_.revealed.back(), source);

  // Once the work tree is as the discard left it, the restore succeeds and
  // leaves the other target alone.
  ::unlink(repo_.Path("notes.txt").c_str());
  selectSnapshot(discarded->ID);
  app_->requestRestoreSnapshot();
  accept();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(testing::TreeStateOf(repo_),
            want);  // the file's bytes and mode are back
  EXPECT_EQ(app_->gitLastSnapshot().ID, target.ID);
}

TEST_F(RecoveryRepoTest, AForcePushIsUndoneOnTheRemoteFromTheScreen) {
  testing::TempRepo origin(true);
  repo_.CommitFile("a.txt", "one\n", "first");
  const std::string branch(base::TrimSpace(repo_.Git({"symbolic-ref", "--short", "HEAD"})));
  repo_.Git({"remote", "add", "origin", origin.Root()});
  repo_.Git({"push", "-q", "-u", "origin", branch});
  const std::string published = repo_.Head();
  repo_.Git({"commit", "-q", "--amend", "-m", "first, reworded"});
  const std::string rewritten = repo_.Head();
  auto remoteTip = [&] {
    return std::string(base::TrimSpace(origin.Git({"rev-parse", "refs/heads/" + branch})));
  };
  open(repo_.Root());
  const std::string id = app_->gitRepo->ID;

  // The lease push replaces the remote tip and keeps the old one.
  ASSERT_FALSE(svc_.git->Push(base::Context::Background(), {.RepoID = id,
                                                            .Remote = {},
                                                            .Branch = {},
                                                            .SetUpstream = false,
                                                            .ForceWithLease = true,
                                                            .Approval = {}}));
  ASSERT_EQ(remoteTip(), rewritten);
  auto snapshots = svc_.git->Snapshots(id);
  ASSERT_TRUE(snapshots && snapshots->size() == 1u);
  const model::Snapshot pushed = snapshots->front();
  ASSERT_EQ(pushed.Kind, "ref");

  selectSnapshot(pushed.ID);
  EXPECT_EQ(app_->shownRecoveryDetail()->OldOID, published);
  // A ref snapshot holds no saved file: nothing to show in the file manager.
  app_->revealSnapshotSource();
  EXPECT_TRUE(host_.revealed.empty());
  app_->requestRestoreSnapshot();
  accept();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(remoteTip(), published) << "the remote has its old tip back";
  EXPECT_EQ(repo_.Head(), rewritten) << "the local branch is left as it is";
}

TEST_F(RecoveryRepoTest, ExportDeleteAndPurge) {
  repo_.CommitFile("a.txt", "one\n", "first");
  open(repo_.Root());
  const std::string id = app_->gitRepo->ID;
  const auto ctx = base::Context::Background();
  repo_.Write("notes/draft.txt", "draft words\n");
  auto file = svc_.git->Discard(ctx, id, "notes/draft.txt");
  ASSERT_TRUE(file) << file.error()->what();
  repo_.Write("a.txt", "one\nmore\n");
  auto patch = svc_.git->Discard(ctx, id, "a.txt");
  ASSERT_TRUE(patch) << patch.error()->what();

  // Export: the file's bytes, or the patch, where the user chose.
  for (const auto* s : {&*file, &*patch}) {
    selectSnapshot(s->ID);
    const std::string dest = scratch_.Join("export-" + s->ID);
    host_.saveFileAnswer = dest;
    app_->exportSnapshot();
    host_.Drain();
    EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
    EXPECT_EQ(app_->toastMsg(), L::WorkbenchRecoveryExported());
    const std::string got = readAll(dest);
    if (s == &*file) {
      EXPECT_EQ(got, "draft words\n");
    } else if (s->Kind == "file") {
      EXPECT_EQ(got, "one\nmore\n");
    } else {
      EXPECT_EQ(s->Kind, "patch");
      EXPECT_NE(got.find("+more"), std::string::npos) << got;
    }
  }
  // A cancelled dialog starts nothing.
  host_.saveFileAnswer = std::string();
  const size_t tasks = host_.tasks.size();
  app_->exportSnapshot();
  EXPECT_EQ(host_.tasks.size(), tasks);

  // Delete: gone from the store and the list; an undo target naming it goes
  // too.
  ASSERT_TRUE(app_->setUndoTarget(id, {*file}));
  selectSnapshot(file->ID);
  app_->requestDeleteSnapshot();
  EXPECT_TRUE(app_->confirming<recovery::ConfirmDeleteSnapshot>());
  accept();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchRecoveryDeleted());
  EXPECT_FALSE(listed(file->ID));
  EXPECT_TRUE(app_->gitLastSnapshot().ID.empty());

  // Purge: only snapshots older than a day go.
  const std::string meta = svc_.snapshots().snapshotDir() + "/" + patch->ID + ".json";
  const std::string aged = std::regex_replace(readAll(meta), std::regex(R"("createdAt":"[^"]*")"),
                                              R"("createdAt":"2020-01-01T00:00:00Z")");
  std::ofstream(meta, std::ios::binary | std::ios::trunc) << aged;
  repo_.Write("a.txt", "one\nagain\n");
  auto young = svc_.git->Discard(ctx, id, "a.txt");
  ASSERT_TRUE(young);
  app_->reloadRecovery();
  host_.Drain();
  app_->requestPurgeSnapshots();
  EXPECT_TRUE(app_->confirming<recovery::ConfirmPurgeSnapshots>());
  accept();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchRecoveryPurged("1"));
  EXPECT_FALSE(listed(patch->ID));
  EXPECT_TRUE(listed(young->ID));
}

TEST_F(RecoveryRepoTest, AFailedDetailIsAskedForAgainOnlyWhenSomethingMoves) {
  repo_.CommitFile("a.txt", "one\n", "first");
  open(repo_.Root());
  model::Snapshot gone;
  gone.ID = "1700000000000000001";
  gone.Kind = "file";
  model::Snapshot other = gone;
  other.ID = "1700000000000000002";
  app_->recovery = {gone, other};
  app_->recoverySelected = 0;
  auto detailLoads = [&] { return std::ranges::count(host_.tasks, "git.snapshot.detail"); };

  app_->ensureRecoveryDetail();
  host_.Drain();
  EXPECT_EQ(detailLoads(), 1);
  EXPECT_EQ(app_->errorCode(), "git_snapshot");
  EXPECT_EQ(app_->recoveryDetailFailed, gone.ID);
  // Redraws and repeated asks do not hammer the store.
  app_->ensureRecoveryDetail();
  app_->ensureRecoveryDetail();
  EXPECT_EQ(detailLoads(), 1);
  EXPECT_EQ(app_->shownRecoveryDetail(), nullptr);
  // Another selection asks for that one, and coming back asks again.
  app_->selectRecoveryRow(1);
  host_.Drain();
  app_->selectRecoveryRow(0);
  host_.Drain();
  EXPECT_EQ(detailLoads(), 3);
}

}  // namespace
}  // namespace larkspire::views
