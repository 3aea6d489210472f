// A mixed reset saves the index it would lose; restoring that snapshot gives
// back the index byte for byte, with the branch back where it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/strings.h"
#include "service/recovery/recovery_fixture.h"
#include "testing/matchers.h"
#include "testing/test_helpers.h"

namespace larkspire::service {
namespace {

using testing::Trimmed;

using ::larkspire::testing::IsOk;

using ::testing::IsEmpty;

// Lines l1 … l20, one of them replaced.
std::string twentyLines(int replaced = 0, const std::string& with = {}) {
  // Lines count from 1, so the default of 0 replaces none.
  std::string out;
  for (int i = 1; i <= 20; ++i) out += (i == replaced ? with : "l" + std::to_string(i)) + "\n";
  return out;
}

// Adds files whose staged version is found nowhere in the work tree to the changes of the base
// fixture. commitMore only writes files and leaves committing them to commitBase; stageMore has to
// follow that commit, since git rm and git mv work on tracked paths.
class IndexSnapshotTest : public RecoveryFixture {
 protected:
  std::vector<model::Snapshot> snapshots() {
    auto list = git_->Snapshots(id_);
    EXPECT_THAT(list, IsOk());
    // A failed listing is reported by the expectation above and then reads as empty, so a test
    // goes on to its own checks.
    return list ? *list : std::vector<model::Snapshot>{};
  }

  std::string rev(const std::string& name) const { return Trimmed(repo_.Git({"rev-parse", name})); }

  // Files committed before commitBase, each then changed so that its staged
  // version differs from the work tree in another way.
  void commitMore() {
    repo_.Write("back.txt", "committed\n");
    repo_.Write("run.sh", "#!/bin/sh\necho 1\n");
    repo_.Write("from.txt", "to be renamed\n");
    repo_.Write("long.txt", twentyLines());
  }
  void stageMore() {
    // The staged content is in the index alone once the file is deleted.
    repo_.Write("gone.txt", "staged, then deleted\n");  // AD
    repo_.Git({"add", "gone.txt"});
    ASSERT_EQ(::unlink(repo_.Path("gone.txt").c_str()), 0);
    // Git status shows this path twice, as a staged deletion and as an untracked file;
    // indexHoldsUnsavedVersion looks for that pair.
    repo_.Git({"rm", "-q", "back.txt"});  // a staged deletion, and the file again
    repo_.Write("back.txt", "made again\n");
    ASSERT_EQ(::chmod(repo_.Path("run.sh").c_str(), 0755), 0);  // exec bit staged
    repo_.Git({"add", "run.sh"});
    repo_.Write("run.sh", "#!/bin/sh\necho 2\n");
    // The snapshot's patch is made with --no-renames, so this comes back as a deletion of from.txt
    // and an addition of to.txt.
    repo_.Git({"mv", "from.txt", "to.txt"});  // a staged rename, changed again
    repo_.Write("to.txt", "to be renamed\nand changed\n");
    repo_.Write("long.txt", twentyLines(10, "staged"));  // a hunk with context on both sides
    repo_.Git({"add", "long.txt"});
    repo_.Write("long.txt", twentyLines(10, "changed again"));
  }
};

// One reset to undo: target is handed to ResetMixed as it stands, white space included, config is
// set in the repository before the reset, and detached takes HEAD off its branch first.
struct RestoreCase {
  std::string name;
  std::string target;
  std::vector<std::pair<std::string, std::string>> config;
  bool detached = false;
  friend void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }
};

class IndexSnapshotRestoreTest : public IndexSnapshotTest,
                                 public ::testing::WithParamInterface<RestoreCase> {};

// Takes a full capture, resets, restores and compares with the capture. The checks in between show
// that the reset really changed something, without which an equal result would prove nothing.
TEST_P(IndexSnapshotRestoreTest, GivesBackTheIndexTheResetReplaced) {
  const RestoreCase& c = GetParam();
  commitMore();
  commitBase();
  // A second commit gives HEAD~1 something to name, and makes a reset to it move the branch as
  // well as the index.
  repo_.CommitFile("later.txt", "in the second commit\n", "second");
  for (const auto& [key, value] : c.config) repo_.Git({"config", key, value});
  // Done while the work tree is still clean, before the changes are made.
  if (c.detached) repo_.Git({"checkout", "-q", "--detach"});
  changeEverything();
  stageMore();
  open();
  const repoSnapshot before = capture();
  const std::string start = rev("HEAD");
  // The full branch name, or plain HEAD when detached, so the check at the end also catches a
  // restore that lands on the right commit but leaves the branch.
  const std::string named = repo_.Git({"rev-parse", "--symbolic-full-name", "HEAD"});
  // Resolved before the reset, because HEAD~1 names a different commit once HEAD has moved. It is
  // trimmed here since git is given the name directly.
  const std::string target = rev(Trimmed(c.target));

  ASSERT_OK_AND_ASSIGN(auto snap, git_->ResetMixed(ctx_, id_, c.target));
  EXPECT_EQ(snap.Kind, model::snapshot_kind::Abort);
  EXPECT_EQ(snap.Action, model::snapshot_action::ResetMixed);
  EXPECT_EQ(snap.Path, "larkspire: mixed reset " + Trimmed(c.target));
  EXPECT_GT(snap.Files, 1);
  EXPECT_EQ(rev("HEAD"), target);
  EXPECT_EQ(readTree(repo_.Root()), before.tree);  // the reset left the work tree alone
  // The index must differ after the reset, also in the case that resets to HEAD itself and moves
  // no branch.
  EXPECT_NE(capture().index, before.index);

  ASSERT_FALSE(git_->Restore(ctx_, id_, snap.ID));
  expectSame(before, capture());
  EXPECT_EQ(rev("HEAD"), start);
  EXPECT_EQ(repo_.Git({"rev-parse", "--symbolic-full-name", "HEAD"}), named);
  // A restore that succeeds takes its snapshot off the list.
  EXPECT_THAT(snapshots(), IsEmpty());
}

// ToHead leaves HEAD in place, so only the index has to come back. The white space around HEAD~1
// checks that the target is trimmed. The diff settings would each change how a plain git diff
// prints, which the options in indexPatchAgainst must override for the patch to apply. Detached
// has no branch to move, only HEAD.
INSTANTIATE_TEST_SUITE_P(Targets, IndexSnapshotRestoreTest,
                         ::testing::Values(RestoreCase{"ToHead", "HEAD", {}},
                                           RestoreCase{"ToAnEarlierCommit", " HEAD~1\n", {}},
                                           RestoreCase{"UnderTheUsersDiffSettings",
                                                       "HEAD~1",
                                                       {{"diff.noprefix", "true"},
                                                        {"diff.mnemonicPrefix", "true"},
                                                        {"diff.context", "0"},
                                                        {"diff.renames", "copies"},
                                                        {"diff.ignoreSubmodules", "all"},
                                                        {"diff.suppressBlankEmpty", "true"},
                                                        {"color.ui", "always"},
                                                        {"core.quotePath", "true"}}},
                                           RestoreCase{"Detached", "HEAD~1", {}, true}),
                         [](const auto& info) { return info.param.name; });

// A change made to a repository of two commits before it is opened. The same type serves the suite
// where no snapshot is due and the one where each change must yield one.
struct KeptCase {
  std::string name;
  std::function<void(const testing::TempRepo&)> change;
  friend void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }
};

class IndexSnapshotNoneTest : public IndexSnapshotTest,
                              public ::testing::WithParamInterface<KeptCase> {};

// The reset must still run, which the check of the head shows, but with nothing to lose it returns
// the zero Snapshot, known by its empty ID.
TEST_P(IndexSnapshotNoneTest, WhenTheWorkTreeHoldsEveryStagedVersion) {
  repo_.Write("b.txt", "b\n");
  const std::string first = repo_.CommitFile("a.txt", "1\n", "first");
  repo_.CommitFile("a.txt", "2\n", "second");
  GetParam().change(repo_);
  open();
  const auto tree = readTree(repo_.Root());

  ASSERT_OK_AND_ASSIGN(auto snap, git_->ResetMixed(ctx_, id_, "HEAD~1"));
  EXPECT_TRUE(snap.ID.empty());
  EXPECT_THAT(snapshots(), IsEmpty());
  EXPECT_EQ(repo_.Head(), first);
  EXPECT_EQ(readTree(repo_.Root()), tree);
}

INSTANTIATE_TEST_SUITE_P(Changes, IndexSnapshotNoneTest,
                         ::testing::Values(KeptCase{"Clean", [](auto&) {}},
                                           KeptCase{"StagedAsInTheWorkTree",
                                                    [](const testing::TempRepo& r) {
                                                      // The index differs from HEAD in all three paths,
                                                      // yet the work tree agrees with it: two files hold
                                                      // what was staged, and b.txt is gone from both.
                                                      r.Write("a.txt", "staged\n");
                                                      r.Write("new.txt", "new\n");
                                                      r.Git({"add", "a.txt", "new.txt"});
                                                      r.Git({"rm", "-q", "b.txt"});
                                                    }},
                                           KeptCase{"ChangedNotStaged",
                                                    [](const testing::TempRepo& r) {
                                                      // Nothing is staged here, and a mixed reset leaves
                                                      // these contents in the work tree.
                                                      r.Write("a.txt", "changed\n");
                                                      r.Write("untracked.txt", "loose\n");
                                                    }}),
                         [](const auto& info) { return info.param.name; });

class IndexSnapshotEachTest : public IndexSnapshotTest,
                              public ::testing::WithParamInterface<KeptCase> {};

// Each way alone of holding a staged version the work tree lacks is saved.
TEST_P(IndexSnapshotEachTest, StagedVersionTheWorkTreeLacksIsSaved) {
  repo_.Write("b.txt", "b\n");
  repo_.CommitFile("a.txt", "1\n", "first");
  repo_.CommitFile("a.txt", "2\n", "second");
  GetParam().change(repo_);
  open();
  const repoSnapshot before = capture();

  ASSERT_OK_AND_ASSIGN(auto snap, git_->ResetMixed(ctx_, id_, "HEAD~1"));
  ASSERT_FALSE(snap.ID.empty());
  ASSERT_FALSE(git_->Restore(ctx_, id_, snap.ID));
  expectSame(before, capture());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, IndexSnapshotEachTest,
    ::testing::Values(KeptCase{"StagedThenChangedAgain",
                               [](const testing::TempRepo& r) {
                                 // Three versions of a.txt exist: 2 in HEAD, staged in the index,
                                 // and changed again on disk. Only the middle one would be lost.
                                 r.Write("a.txt", "staged\n");
                                 r.Git({"add", "a.txt"});
                                 r.Write("a.txt", "changed again\n");
                               }},
                      KeptCase{"AddedThenDeleted",
                               [](const testing::TempRepo& r) {
                                 r.Write("new.txt", "new\n");
                                 r.Git({"add", "new.txt"});
                                 ASSERT_EQ(::unlink(r.Path("new.txt").c_str()), 0);
                               }},
                      KeptCase{"DeletionStagedThenMadeAgain",
                               [](const testing::TempRepo& r) {
                                 // The work tree has the file, but the index records its deletion;
                                 // the untracked entry for the same path is what gives this away.
                                 r.Git({"rm", "-q", "b.txt"});
                                 r.Write("b.txt", "made again\n");
                               }},
                      KeptCase{"ModeStagedThenContentChanged",
                               [](const testing::TempRepo& r) {
                                 // Only the mode is staged, so the patch has to carry a mode
                                 // change without any content.
                                 ASSERT_EQ(::chmod(r.Path("b.txt").c_str(), 0755), 0);
                                 r.Git({"add", "b.txt"});
                                 r.Write("b.txt", "b\nmore\n");
                               }}),
    [](const auto& info) { return info.param.name; });

// A commit made since the reset is the user's: the undo leaves it, and the
// index, as they are.
TEST_F(IndexSnapshotTest, RestoreIsRefusedOnceTheBranchMoved) {
  commitMore();
  commitBase();
  repo_.CommitFile("later.txt", "in the second commit\n", "second");
  changeEverything();
  stageMore();
  open();
  ASSERT_OK_AND_ASSIGN(auto snap, git_->ResetMixed(ctx_, id_, "HEAD~1"));
  repo_.Git({"commit", "-q", "--allow-empty", "-m", "after the reset"});
  // Captured after the new commit, since it is the user's later state that a refused restore must
  // leave untouched.
  const repoSnapshot moved = capture();
  const std::string head = rev("HEAD");

  EXPECT_THAT(git_->Restore(ctx_, id_, snap.ID),
              testing::HasCode(apperr::codes::GitRestore, "git.restore.head",
                               "the branch moved since the reset"));
  expectSame(moved, capture());
  EXPECT_EQ(rev("HEAD"), head);
  // The refusal keeps the snapshot, so it stays available.
  EXPECT_EQ(snapshots().size(), 1u);
}

TEST_F(IndexSnapshotTest, FailedResets) {
  makeChanges();
  open();
  const repoSnapshot before = capture();

  // A target git cannot read fails before anything is saved.
  EXPECT_THAT(git_->ResetMixed(ctx_, id_, "no-such"),
              testing::HasCode(apperr::codes::Git, "git.reset.mixed"));
  EXPECT_THAT(snapshots(), IsEmpty());
  expectSame(before, capture());

  // A reset git could not finish keeps its snapshot, as a hard reset does.
  repo_.Write(".git/index.lock", "");
  // The lock file makes git refuse to write the index. Saving the snapshot only reads the index,
  // so it has succeeded by the time the reset fails.
  EXPECT_THAT(git_->ResetMixed(ctx_, id_, "HEAD"),
              testing::HasCode(apperr::codes::GitLocked, "git.reset.mixed"));
  // The lock is taken away before the state is captured again, so that it does not get in the way
  // of the comparison.
  ASSERT_EQ(::unlink(repo_.Path(".git/index.lock").c_str()), 0);
  const auto kept = snapshots();
  // Exactly one: the unreadable target above added none.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].Action, model::snapshot_action::ResetMixed);
  expectSame(before, capture());
}

}  // namespace
}  // namespace larkspire::service
