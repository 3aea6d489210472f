// Every destructive action, then Restore of the snapshot it left: the work
// tree and the index must come back byte for byte.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/strings.h"
#include "service/recovery/recovery_fixture.h"
#include "service/recovery/snapshot_store.h"
#include "service/service_fixture.h"

namespace larkspire::service {
namespace {

namespace fs = std::filesystem;

// The index listing without the entries of one path (whose unmerged stages
// no snapshot can bring back).
std::string indexWithout(const std::string& listing, const std::string& path) {
  std::string out;
  for (size_t start = 0; start < listing.size();) {
    size_t end = listing.find('\0', start);
    if (end == std::string::npos) end = listing.size();
    std::string_view entry(listing.data() + start, end - start);
    if (!entry.ends_with("\t" + path)) (out += entry) += '\n';
    start = end + 1;
  }
  return out;
}

// Lines l1 … l20, with some replaced.
std::string twentyLines(const std::map<int, std::string>& replaced = {}) {
  std::string out;
  for (int i = 1; i <= 20; ++i) {
    auto it = replaced.find(i);
    out += (it == replaced.end() ? "l" + std::to_string(i) : it->second) + "\n";
  }
  return out;
}

class ServiceRestoreTest : public RecoveryFixture {
 protected:
  void restore(const model::Snapshot& snap) {
    ASSERT_FALSE(snap.ID.empty()) << "no snapshot";
    base::Err err = git_->Restore(ctx_, id_, snap.ID);
    ASSERT_FALSE(err) << err.what();
    EXPECT_FALSE(exists(trash() + "/" + snap.ID + ".json")) << "a restored snapshot is removed";
  }

  model::Snapshot newestOfKind(const std::string& kind) {
    auto list = git_->Snapshots(id_);
    EXPECT_TRUE(list) << list.error().what();
    for (const auto& s : *list) {
      if (s.Kind == kind) return s;
    }
    return {};
  }

  // Local changes with a second file of two far-apart changes (two hunks).
  void makeChangesWithHunks() {
    repo_.Write("long.txt", twentyLines());
    makeChanges();
    repo_.Write("long.txt", twentyLines({{3, "L3"}, {15, "L15"}}));
  }
};

TEST_F(ServiceRestoreTest, HardReset) {
  makeChanges();
  open();
  const repoSnapshot before = capture();
  auto snap = git_->ResetHard(ctx_, id_, "HEAD");
  ASSERT_TRUE(snap) << snap.error().what();
  EXPECT_EQ(repo_.Read("tracked.txt"), "one\ntwo\nthree\n");
  restore(*snap);
  expectSame(before, capture());
}

TEST_F(ServiceRestoreTest, BatchDiscard) {
  makeChanges();
  open();
  const repoSnapshot before = capture();
  auto done = git_->BatchDiscard(
      ctx_, id_,
      {"tracked.txt", "staged.txt", "both.txt", "added.txt", "bin.dat", "untracked.txt", "new.bin",
       "newdir/deep/file.txt", "index.patch", "expected.json", "link"});
  ASSERT_FALSE(done.Err) << done.Err.what();
  EXPECT_TRUE(done.Outcome.Complete());
  EXPECT_FALSE(exists(repo_.Path("index.patch")));
  EXPECT_EQ(repo_.Git({"diff", "--cached", "--name-only"}), "both.txt\n");  // kept staged
  ASSERT_EQ(done.Snapshots.size(), 1u);
  restore(done.Snapshots[0]);
  expectSame(before, capture());
}

TEST_F(ServiceRestoreTest, DiscardOfOneHunk) {
  makeChangesWithHunks();
  open();
  const repoSnapshot before = capture();
  auto snap = git_->DiscardHunk(ctx_, id_, "long.txt", 1, "");
  ASSERT_TRUE(snap) << snap.error().what();
  EXPECT_EQ(repo_.Read("long.txt"), twentyLines({{3, "L3"}}));
  restore(*snap);
  expectSame(before, capture());
}

TEST_F(ServiceRestoreTest, DiscardOfOneLine) {
  makeChangesWithHunks();
  open();
  const repoSnapshot before = capture();
  // Hunk 0 is l1 l2 -l3 +L3 l4 l5 l6: line 3 is the added "L3"; the removed
  // "l3" stays removed.
  auto snap = git_->DiscardLines(ctx_, id_, "long.txt", 0, {3}, "");
  ASSERT_TRUE(snap) << snap.error().what();
  std::string want = twentyLines({{15, "L15"}});
  want.erase(want.find("l3\n"), 3);
  EXPECT_EQ(repo_.Read("long.txt"), want);
  restore(*snap);
  expectSame(before, capture());
}

TEST_F(ServiceRestoreTest, AbortOfAConflictedMerge) {
  repo_.Write("c.txt", "base\n");
  commitBase();
  repo_.Git({"checkout", "-q", "-b", "other"});
  repo_.Write("c.txt", "other\n");
  repo_.Write("from-other.txt", "merged in cleanly\n");
  repo_.Commit("other side");
  repo_.Git({"checkout", "-q", "main"});
  repo_.CommitFile("c.txt", "main\n", "main side");
  EXPECT_NE(testing::RunGit(repo_.Root(), {"merge", "other"}).ExitStatus, 0);
  // Work done during the conflict: a half-resolved file and changes of
  // every kind elsewhere (but none both staged and changed again, which
  // stops git from aborting at all).
  changeEverything();
  repo_.Git({"add", "both.txt"});
  repo_.Write("c.txt", "<<<<<<< HEAD\nmain\n=======\nmine\n>>>>>>> other\n");
  open();
  const repoSnapshot before = capture();

  auto snap = git_->AbortOperation(ctx_, id_);
  ASSERT_TRUE(snap) << snap.error().what();
  EXPECT_FALSE(exists(repo_.Path("from-other.txt")));
  restore(*snap);
  const repoSnapshot after = capture();
  EXPECT_EQ(before.tree, after.tree);
  EXPECT_EQ(indexWithout(before.index, "c.txt"), indexWithout(after.index, "c.txt"));
}

TEST_F(ServiceRestoreTest, AbortOfARebase) {
  repo_.Write("c.txt", "base\n");
  commitBase();
  repo_.Git({"checkout", "-q", "-b", "feature"});
  repo_.CommitFile("c.txt", "feature\n", "feature side");
  repo_.Git({"checkout", "-q", "main"});
  repo_.CommitFile("c.txt", "main\n", "main side");
  repo_.Git({"checkout", "-q", "feature"});
  EXPECT_NE(testing::RunGit(repo_.Root(), {"rebase", "main"}).ExitStatus, 0);
  changeEverything();
  repo_.Write("c.txt", "resolving\n");
  open();
  const repoSnapshot before = capture();

  auto snap = git_->AbortOperation(ctx_, id_);
  ASSERT_TRUE(snap) << snap.error().what();
  EXPECT_EQ(repo_.Read("c.txt"), "feature\n");
  restore(*snap);
  const repoSnapshot after = capture();
  EXPECT_EQ(before.tree, after.tree);
  EXPECT_EQ(indexWithout(before.index, "c.txt"), indexWithout(after.index, "c.txt"));
}

TEST_F(ServiceRestoreTest, StashDrop) {
  makeChanges();
  open();
  const repoSnapshot before = capture();
  repo_.Git({"stash", "push", "-u", "-q", "-m", "my work"});
  model::StashRequest drop;
  drop.RepoID = id_;
  drop.Ref = "stash@{0}";
  drop.Drop = true;
  ASSERT_FALSE(git_->Stash(ctx_, drop));
  EXPECT_EQ(repo_.Git({"stash", "list"}), "");

  const model::Snapshot snap = newestOfKind("stash");
  EXPECT_EQ(snap.Path, "On main: my work");
  restore(snap);
  EXPECT_EQ(repo_.Git({"stash", "list", "--format=%gs"}), "On main: my work\n");
  repo_.Git({"stash", "pop", "-q", "--index"});
  expectSame(before, capture());
}

// ---- the single-file kinds and the refusals --------------------------------------

TEST_F(ServiceRestoreTest, FileSnapshotChecksWhatIsThereNow) {
  repo_.CommitFile("a.txt", "a\n", "base");
  repo_.Write("u.txt", "discarded\n");
  open();
  // As a discard leaves it: the file saved, then gone, its state "absent".
  auto saved =
      svc_.snapshots().saveFileSnapshot(id_, "u.txt", "discard-file", repo_.Path("u.txt"), false);
  ASSERT_TRUE(saved) << saved.error().what();
  fs::remove(repo_.Path("u.txt"));
  svc_.snapshots().recordSnapshotState(*saved, repo_.Path("u.txt"));

  repo_.Write("u.txt", "made by the user since\n");
  EXPECT_THAT(git_->Restore(ctx_, id_, saved->ID),
              testing::HasCode(apperr::codes::GitRestore, "git.restore.stale",
                               "the file changed since the snapshot was taken"));
  EXPECT_EQ(repo_.Read("u.txt"), "made by the user since\n");

  fs::remove(repo_.Path("u.txt"));
  restore(*saved);
  EXPECT_EQ(repo_.Read("u.txt"), "discarded\n");

  // Without a recorded state an existing file is kept unless overwriting
  // was asked for; an overwritten file keeps its mode.
  auto plain = svc_.snapshots().saveBytesSnapshot(id_, "a.txt", "discard", "saved\n");
  ASSERT_TRUE(plain);
  EXPECT_THAT(git_->Restore(ctx_, id_, plain->ID),
              testing::HasCode(apperr::codes::GitRestore, "git.restore", "file already exists"));
  ASSERT_EQ(::chmod(repo_.Path("a.txt").c_str(), 0751), 0);
  auto over = svc_.snapshots().saveFileSnapshot(id_, "a.txt", "discard", repo_.Path("u.txt"), true);
  ASSERT_TRUE(over);
  restore(*over);
  EXPECT_EQ(repo_.Read("a.txt"), "discarded\n");
  struct stat st;
  ASSERT_EQ(::stat(repo_.Path("a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
}

TEST_F(ServiceRestoreTest, FileSnapshotNeverWritesOutsideTheTree) {
  testing::TempDir outside;
  repo_.CommitFile("a.txt", "a\n", "base");
  open();
  fs::create_directory(repo_.Path("d"));
  auto saved = svc_.snapshots().saveBytesSnapshot(id_, "d/x.txt", "discard", "payload\n");
  ASSERT_TRUE(saved);
  fs::remove(repo_.Path("d"));
  ASSERT_EQ(::symlink(outside.Path().c_str(), repo_.Path("d").c_str()), 0);
  EXPECT_THAT(git_->Restore(ctx_, id_, saved->ID),
              testing::HasCode(apperr::codes::GitSnapshot, "git.restore.mkdir"));
  EXPECT_FALSE(exists(outside.Join("x.txt")));

  auto climbing = svc_.snapshots().saveBytesSnapshot(id_, "../escape.txt", "discard", "payload\n");
  ASSERT_TRUE(climbing);
  EXPECT_THAT(git_->Restore(ctx_, id_, climbing->ID),
              testing::HasCode(apperr::codes::GitSnapshot, "git.restore.mkdir"));
  EXPECT_FALSE(exists(fs::path(repo_.Root()).parent_path() / "escape.txt"));
}

TEST_F(ServiceRestoreTest, PatchSnapshotThatNoLongerApplies) {
  repo_.CommitFile("a.txt", "one\ntwo\n", "base");
  open();
  auto saved =
      svc_.snapshots().savePatchSnapshot(id_, "a.txt", "discard-hunk",
                                         "diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n"
                                         "@@ -1,2 +1,2 @@\n one\n-two\n+TWO\n");
  ASSERT_TRUE(saved);
  repo_.Write("a.txt", "one\nedited again\n");
  EXPECT_THAT(git_->Restore(ctx_, id_, saved->ID),
              testing::HasCode(apperr::codes::GitRestore, "git.restore.check",
                               "current changes conflict with this snapshot"));
  EXPECT_EQ(repo_.Read("a.txt"), "one\nedited again\n");
  repo_.Write("a.txt", "one\ntwo\n");
  restore(*saved);
  EXPECT_EQ(repo_.Read("a.txt"), "one\nTWO\n");
}

TEST_F(ServiceRestoreTest, Refusals) {
  repo_.CommitFile("a.txt", "a\n", "base");
  open();
  auto other = svc_.snapshots().saveBytesSnapshot("/another/repo", "a.txt", "discard", "x");
  ASSERT_TRUE(other);
  EXPECT_THAT(git_->Restore(ctx_, id_, other->ID),
              testing::HasCode(apperr::codes::GitSnapshot, "git.restore",
                               "snapshot belongs to another repository"));
  snapshotMeta mystery;
  mystery.ID = "42";
  mystery.RepoID = id_;
  mystery.Path = "a.txt";
  mystery.Kind = "mystery";
  mystery.Data = "x";
  ASSERT_FALSE(svc_.snapshots().writeSnapshotMeta(mystery));
  EXPECT_THAT(git_->Restore(ctx_, id_, "42"),
              testing::HasCode(apperr::codes::GitSnapshot, "git.restore", "unknown snapshot kind"));
  EXPECT_THAT(git_->Restore(ctx_, id_, "../42"),
              testing::HasCode(apperr::codes::GitSnapshot, "git.restore"));
  EXPECT_THAT(git_->Restore(ctx_, "/not/open", "42"),
              testing::HasCode(apperr::codes::GitNotRepo, "git.repo"));
}

TEST_F(ServiceRestoreTest, ForcePushComesBackUnlessTheRemoteMoved) {
  testing::TempRepo remote(/*bare=*/true);
  repo_.CommitFile("a.txt", "a\n", "base");
  const std::string old = repo_.CommitFile("a.txt", "b\n", "second");
  repo_.Git({"remote", "add", "origin", remote.Root()});
  repo_.Git({"push", "-q", "origin", "main"});
  repo_.Git({"commit", "-q", "--amend", "-m", "rewritten"});
  const std::string pushed = repo_.Head();
  open();

  auto snap = svc_.snapshots().snapshotForcePush(ctx_, st(), id_, "origin", "main");
  ASSERT_TRUE(snap) << snap.error().what();
  const std::string backup = "refs/larkspire/backup/" + snap->ID;
  repo_.Git({"push", "-q", "--force", "origin", "main"});

  // Someone else pushed meanwhile: nothing is overwritten.
  testing::TempRepo elsewhere;
  elsewhere.Git({"fetch", "-q", remote.Root(), "main"});
  elsewhere.Git({"checkout", "-q", "FETCH_HEAD"});
  elsewhere.CommitFile("c.txt", "c\n", "theirs");
  elsewhere.Git({"push", "-q", remote.Root(), "HEAD:main"});
  EXPECT_THAT(git_->Restore(ctx_, id_, snap->ID),
              testing::HasCode(apperr::codes::GitSnapshot, "git.restore.push",
                               "the remote moved since this force push; resolve it manually"));

  remote.Git({"update-ref", "refs/heads/main", pushed});
  restore(*snap);
  EXPECT_EQ(base::TrimSpace(remote.Git({"rev-parse", "main"})), old);
  EXPECT_EQ(testing::RunGit(repo_.Root(), {"rev-parse", "--verify", "-q", backup}).ExitStatus, 1);
}

}  // namespace
}  // namespace larkspire::service
