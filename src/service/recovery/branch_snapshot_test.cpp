// A forced branch delete pins the branch's tip; restoring that snapshot makes
// the branch again at the same commit, unless a branch of that name exists.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/strings.h"
#include "service/recovery/recovery_fixture.h"
#include "testing/matchers.h"

// Requests name only the fields that matter; GCC 12 would warn about every
// field a designated initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::service {
namespace {

using ::larkspire::testing::IsOk;

using ::testing::IsEmpty;

// Each test builds its history with plain git in repo_, calls open(), then drives deletes and
// restores through git_. The refs, settings and reflog are read back with git or from disk, so the
// checks do not rest on what the service reports about itself.
class BranchSnapshotTest : public RecoveryFixture {
 protected:
  // The commit a ref names; empty when it does not exist.
  std::string ref(const std::string& name) const {
    // With --verify -q a missing name prints nothing, so the trimmed output is empty rather than
    // an error text.
    auto r = testing::RunGit(repo_.Root(), {"rev-parse", "--verify", "-q", name});
    return std::string(base::TrimSpace(r.Stdout));
  }

  // Lists the whole refs/larkspire/ namespace, not only backup/, so an empty string shows that no
  // ref was left behind there.
  std::string backups() const {
    return repo_.Git({"for-each-ref", "--format=%(refname)", "refs/larkspire/"});
  }

  // A listing that fails marks the test as failed but yields an empty list; a later at(0) then
  // throws instead of reading past the end.
  std::vector<model::Snapshot> snapshots() {
    auto list = git_->Snapshots(id_);
    EXPECT_THAT(list, IsOk());
    return list ? *list : std::vector<model::Snapshot>{};
  }

  // The returned Err is null on success, so ASSERT_FALSE(remove(...)) demands that the delete
  // worked.
  base::Err remove(const std::string& name, bool force) {
    return git_->Branch(ctx_, {.RepoID = id_, .Name = name, .Delete = true, .Force = force});
  }

  // The repository's own settings, one "key=value" each, in byte order.
  std::vector<std::string> settings() const {
    // With -z each entry ends in NUL and a newline parts key from value, so a description that
    // holds line breaks stays one entry.
    const std::string listed = repo_.Git({"config", "--local", "-z", "--list"});
    std::vector<std::string> out;
    for (size_t at = 0; at < listed.size();) {
      // Without a further NUL, find gives npos and min cuts it to the size; at then passes the end
      // and the loop stops. For "a\0b" the entries end at 1 and 3, and at goes 0, 2, 4.
      const size_t end = std::min(listed.find('\0', at), listed.size());
      out.push_back(listed.substr(at, end - at));
      at = end + 1;
    }
    // A restore may write the settings at another place in the config file; sorting keeps that
    // from mattering. It also hides the order of a key's values, which needs a check of its own.
    std::ranges::sort(out);
    return out;
  }

  // main, and topic/x with a commit main does not have.
  std::string unmergedTopic() {
    repo_.CommitFile("a.txt", "a\n", "base");
    repo_.Git({"switch", "-q", "-c", "topic/x"});
    const std::string tip = repo_.CommitFile("t.txt", "only here\n", "topic work");
    // git refuses to delete the branch that is checked out, so main has to be current again before
    // a test removes topic/x.
    repo_.Git({"switch", "-q", "main"});
    return tip;
  }
};

TEST_F(BranchSnapshotTest, ForcedDeleteOfAnUnmergedBranchComesBack) {
  const std::string tip = unmergedTopic();
  open();
  // Without force git refuses the unmerged branch, and no snapshot may be taken on that path.
  EXPECT_THAT(remove("topic/x", false), testing::HasCode(apperr::codes::Git, "git.branch.delete"));
  EXPECT_THAT(snapshots(), IsEmpty());

  // The blanks around the name must be gone by the time it is recorded: snap.Path below is
  // "topic/x".
  ASSERT_FALSE(remove(" topic/x ", true));
  EXPECT_EQ(ref("refs/heads/topic/x"), "");
  const auto list = snapshots();
  ASSERT_EQ(list.size(), 1u);
  const model::Snapshot& snap = list[0];
  EXPECT_EQ(snap.Kind, model::snapshot_kind::Ref);
  EXPECT_EQ(snap.Action, model::snapshot_action::BranchDelete);
  EXPECT_EQ(snap.Path, "topic/x");
  EXPECT_EQ(snap.Files, 1);
  // The commits stay reachable while the snapshot lives.
  EXPECT_EQ(ref("refs/larkspire/backup/" + snap.ID), tip);

  // A restore that succeeds uses the snapshot up: the branch is back, and both the pins and the
  // record are gone.
  ASSERT_FALSE(git_->Restore(ctx_, id_, snap.ID));
  EXPECT_EQ(ref("refs/heads/topic/x"), tip);
  EXPECT_EQ(backups(), "");
  EXPECT_THAT(snapshots(), IsEmpty());
}

// What git drops with the branch beside its tip comes back with it: its
// settings (upstream, description) and its reflog, byte for byte; a branch
// whose name begins the same keeps its own.
TEST_F(BranchSnapshotTest, ForcedDeleteBringsBackTheSettingsAndReflog) {
  repo_.CommitFile("a.txt", "a\n", "base");
  repo_.Git({"switch", "-q", "-c", "topic/x"});
  repo_.CommitFile("t.txt", "one\n", "first");
  const std::string tip = repo_.CommitFile("t.txt", "two\n", "second");
  repo_.Git({"switch", "-q", "main"});
  repo_.Git({"branch", "topic/x.old", "main"});
  repo_.Git({"config", "branch.topic/x.remote", "origin"});
  repo_.Git({"config", "branch.topic/x.merge", "refs/heads/topic/x"});
  // A key with two values: a restore that set the key instead of adding to it would keep just one
  // of them.
  repo_.Git({"config", "--add", "branch.topic/x.merge", "refs/heads/second"});
  // Line break, tab, quotes, backslash, a non-ASCII letter and the comment signs of the config
  // format: text that is damaged if it is not quoted on the way back.
  repo_.Git({"config", "branch.topic/x.description", "line one\n\tline \"two\" \xc3\xa9 \\ ;#"});
  // This key also starts with "branch.topic/x.", so matching the section by prefix alone would
  // take the other branch's setting along.
  repo_.Git({"config", "branch.topic/x.old.remote", "elsewhere"});
  const std::string log = ".git/logs/refs/heads/topic/x";
  const std::string reflog = repo_.Read(log);
  // Three entries: the branch's creation and its two commits.
  ASSERT_EQ(std::ranges::count(reflog, '\n'), 3);
  const std::vector<std::string> before = settings();
  open();

  ASSERT_FALSE(remove("topic/x", true));
  EXPECT_FALSE(exists(repo_.Path(log)));
  // Shows that the delete really dropped settings; otherwise the equality after the restore would
  // prove nothing.
  EXPECT_NE(settings(), before);

  ASSERT_FALSE(git_->Restore(ctx_, id_, snapshots().at(0).ID));
  EXPECT_EQ(ref("refs/heads/topic/x"), tip);
  // An entry written by the restore itself would show up here as a fourth line.
  EXPECT_EQ(repo_.Read(log), reflog);
  EXPECT_EQ(settings(), before);
  EXPECT_EQ(repo_.Git({"config", "--get-all", "branch.topic/x.merge"}),
            "refs/heads/topic/x\nrefs/heads/second\n");
  EXPECT_EQ(backups(), "");
  EXPECT_THAT(snapshots(), IsEmpty());
}

// Settings made for the name since are the user's: the restore neither
// mixes its own in nor makes the branch, until they are gone.
TEST_F(BranchSnapshotTest, RestoreIsRefusedWhileOtherSettingsNameTheBranch) {
  const std::string tip = unmergedTopic();
  repo_.Git({"config", "branch.topic/x.remote", "origin"});
  open();
  ASSERT_FALSE(remove("topic/x", true));
  const std::string id = snapshots().at(0).ID;
  // The delete removed the old section, so this creates a new one whose value differs from the
  // saved "origin".
  repo_.Git({"config", "branch.topic/x.remote", "mine"});

  EXPECT_THAT(git_->Restore(ctx_, id_, id),
              testing::HasCode(apperr::codes::GitRestore, "git.restore.branch",
                               "settings of a branch of that name exist"));
  // The settings are compared before update-ref runs, so a refusal leaves no branch behind.
  EXPECT_EQ(ref("refs/heads/topic/x"), "");
  EXPECT_EQ(repo_.Git({"config", "--get-all", "branch.topic/x.remote"}), "mine\n");

  // With no setting left for the name, the same snapshot can be restored: the refusal did not use
  // it up.
  repo_.Git({"config", "--unset", "branch.topic/x.remote"});
  ASSERT_FALSE(git_->Restore(ctx_, id_, id));
  EXPECT_EQ(ref("refs/heads/topic/x"), tip);
  EXPECT_EQ(repo_.Git({"config", "--get-all", "branch.topic/x.remote"}), "origin\n");
}

TEST_F(BranchSnapshotTest, RestoreIsRefusedWhileABranchOfThatNameExists) {
  const std::string tip = unmergedTopic();
  open();
  ASSERT_FALSE(remove("topic/x", true));
  const model::Snapshot snap = snapshots().at(0);
  // The new branch sits on main's commit, not on the saved tip, so a restore that overwrote it
  // would be noticed.
  repo_.Git({"branch", "topic/x", "main"});
  const std::string mainTip = ref("main");

  EXPECT_THAT(git_->Restore(ctx_, id_, snap.ID),
              testing::HasCode(apperr::codes::GitRestore, "git.restore.branch",
                               "a branch of that name exists"));
  EXPECT_EQ(ref("refs/heads/topic/x"), mainTip);
  // A refused restore keeps both the record and the pin, which the second attempt below depends
  // on.
  EXPECT_EQ(snapshots().size(), 1u);
  EXPECT_EQ(ref("refs/larkspire/backup/" + snap.ID), tip);

  // Deleted with git directly, so the service takes no second snapshot.
  repo_.Git({"branch", "-q", "-D", "topic/x"});
  ASSERT_FALSE(git_->Restore(ctx_, id_, snap.ID));
  EXPECT_EQ(ref("refs/heads/topic/x"), tip);
}

// The two cases fail at different points. For "main" the tip resolves, the pin and the record are
// written, and git's refusal makes the code take them back. For "no-such" there is no tip, so git
// refuses before anything is saved. Both must look the same from outside.
TEST_F(BranchSnapshotTest, ADeleteThatFailsLeavesNoSnapshot) {
  unmergedTopic();
  open();
  struct Case {
    std::string name;
    std::string branch;
  } cases[] = {
      {"the current branch", "main"},
      {"a branch that does not exist", "no-such"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(remove(c.branch, true), testing::HasCode(apperr::codes::Git, "git.branch.delete"));
    EXPECT_THAT(snapshots(), IsEmpty());
    EXPECT_EQ(backups(), "");
  }
  EXPECT_NE(ref("refs/heads/main"), "");
}

// The records go straight into the store, past the delete that would normally write them, so the
// restore has to check the fields itself. The first two cases carry a valid commit, leaving only
// the name to be refused; the third has a valid name and a revision expression as its data.
TEST_F(BranchSnapshotTest, PlantedRecordsAreRefused) {
  const std::string tip = unmergedTopic();
  open();
  struct Case {
    std::string name;
    std::string path, data;
  } cases[] = {
      {"option-like name", "-f", tip},
      {"invalid name", "a..b", tip},
      {"revision instead of a commit", "fresh", "HEAD~1"},
  };
  // No delete has run in this test, so the store's folder is made here before records are written
  // to it.
  ASSERT_FALSE(svc_.snapshots().ensureDir());
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    snapshotMeta meta{.ID = std::to_string(++n),
                      .RepoID = id_,
                      .Path = c.path,
                      .Kind = model::snapshot_kind::Ref,
                      .Action = model::snapshot_action::BranchDelete,
                      .Data = c.data};
    ASSERT_FALSE(svc_.snapshots().writeSnapshotMeta(meta));
    EXPECT_THAT(
        git_->Restore(ctx_, id_, meta.ID),
        testing::HasCode(apperr::codes::GitSnapshot, "git.restore.branch", "unknown branch"));
  }
  // Just the two branches from the setup remain: no case created a ref, "fresh" included.
  EXPECT_EQ(repo_.Git({"for-each-ref", "--format=%(refname)", "refs/heads/"}),
            "refs/heads/main\nrefs/heads/topic/x\n");
}

// A ref snapshot recorded without an action is a force push's, as before
// branch deletes had snapshots.
TEST_F(BranchSnapshotTest, ARefSnapshotWithoutActionIsRestoredAsAForcePush) {
  // Bare, because git by default refuses a push to the branch a non-bare repository has checked
  // out.
  testing::TempRepo remote(/*bare=*/true);
  repo_.CommitFile("a.txt", "a\n", "base");
  const std::string old = repo_.CommitFile("a.txt", "b\n", "second");
  repo_.Git({"remote", "add", "origin", remote.Root()});
  repo_.Git({"push", "-q", "origin", "main"});
  // The amended commit replaces the pushed one, so the remote's main can only be moved to it by
  // force.
  repo_.Git({"commit", "-q", "--amend", "-m", "rewritten"});
  open();
  // Taken before the push, while the remote's main still names the old commit.
  ASSERT_OK_AND_ASSIGN(auto snap,
                       svc_.snapshots().snapshotForcePush(ctx_, st(), id_, "origin", "main"));
  repo_.Git({"push", "-q", "--force", "origin", "main"});
  auto meta = svc_.snapshots().readSnapshot(snap.ID);
  ASSERT_TRUE(meta);
  // An empty action is the only change to the record, so the kind alone must lead the restore to
  // the force-push path.
  meta->Action.clear();
  ASSERT_FALSE(svc_.snapshots().writeSnapshotMeta(*meta));

  ASSERT_FALSE(git_->Restore(ctx_, id_, snap.ID));
  // The restore has moved the branch in the remote, not a local one.
  EXPECT_EQ(base::TrimSpace(remote.Git({"rev-parse", "main"})), old);
  EXPECT_EQ(backups(), "");
}

}  // namespace
}  // namespace larkspire::service
