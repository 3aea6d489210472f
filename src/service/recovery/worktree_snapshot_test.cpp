/*
 * Checks which files a work tree snapshot copies, what it leaves out, and when the copies may go
 * back over the tree. A table first pins which relative paths are split into elements and which
 * are refused. Tests built on take() prepare a repository, open it and compare the snapshot's
 * folder with the tree; the restore tests then change the tree and hand that folder to
 * restoreAbortTree. An error value tests true, so ASSERT_FALSE around such a call means it
 * succeeded.
 */
#include "service/recovery/worktree_snapshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "service/recovery/recovery_fixture.h"
#include "service/recovery/snapshot_store.h"
#include "service/recovery/worktree_fs.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"

namespace larkspire::service {
namespace {

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

namespace fs = std::filesystem;

TEST(ServiceRelativeElementsTest, RefusesPathsThatLeaveTheirFolder) {
  struct Case {
    std::string rel;
    std::vector<std::string> want;  // empty: refused
  } cases[] = {
      {"a.txt", {"a.txt"}},
      {"a/b/c", {"a", "b", "c"}},
      {"a//b/", {"a", "b"}},
      {"", {}},
      {"/etc/passwd", {}},
      {"../x", {}},
      {"a/../../x", {}},
      {"./a", {}},
      {"a/.", {}},
      // Nothing is ever written into a Git folder, in any case.
      {".git/hooks/pre-commit", {}},
      {"sub/.git/x", {}},
      {".GIT/config", {}},
      {"a/.gIt", {}},
      {".gitignore", {".gitignore"}},
      {"a.git/.git2", {"a.git", ".git2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    auto got = relativeElements(c.rel);
    if (c.want.empty()) {
      EXPECT_FALSE(got);
    } else {
      EXPECT_THAT(got, IsOkAndHolds(c.want));
    }
  }
}

class ServiceWorktreeSnapshotTest : public RecoveryFixture {
 protected:
  // ASSERT cannot be used in a function that returns a value, so a failure is recorded and an
  // empty snapshot returned. The check also keeps a failure apart from a success with nothing to
  // save, whose ID is empty too.
  SnapshotStore::WorktreeSnapshot take(const std::vector<std::string>& paths = {},
                                       bool includeGiven = false) {
    auto snap = svc_.snapshots().snapshotWorktreeMode(ctx_, st(), id_, "larkspire: hard reset HEAD",
                                                      "reset-hard", paths, includeGiven);
    EXPECT_THAT(snap, IsOk());
    return snap ? *snap : SnapshotStore::WorktreeSnapshot{};
  }
};

TEST_F(ServiceWorktreeSnapshotTest, SavesEveryChangeWithControlFilesApart) {
  makeChanges();
  // Opening a FIFO for reading blocks until a writer comes, so a snapshot that tried to copy this
  // one would hang.
  ASSERT_EQ(::mkfifo(repo_.Path("pipe").c_str(), 0600), 0);  // passed over, never opened
  open();
  const auto snap = take();
  ASSERT_FALSE(snap.Snapshot.ID.empty());
  EXPECT_EQ(snap.Snapshot.Kind, "abort");
  EXPECT_EQ(snap.Snapshot.Action, "reset-hard");
  EXPECT_EQ(snap.Snapshot.Path, "larkspire: hard reset HEAD");
  EXPECT_EQ(snap.Folder, trash() + "/" + snap.Snapshot.ID + ".abort");

  const auto saved = readTree(abortTreeFolder(snap.Folder));
  const auto tree = readTree(repo_.Root());
  std::vector<std::string> names;
  // This loop goes from the copies to the tree and would not notice a file left out; the full list
  // of names below covers that direction.
  for (const auto& [rel, entry] : saved) {
    names.push_back(rel);
    ASSERT_TRUE(tree.contains(rel)) << rel;
    EXPECT_EQ(entry, tree.at(rel)) << rel;  // content, link target and permission bits
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"added.txt", "bin.dat", "both.txt", "expected.json",
                                      "index.patch", "link", "new.bin", "newdir/deep/file.txt",
                                      "staged.txt", "tracked.txt", "untracked.txt"}));
  EXPECT_EQ(snap.Snapshot.Files, 11);
  EXPECT_EQ(saved.at("link").kind, 'l');

  // The staged diff sits beside the copies, not over the work tree's file.
  const std::string patch = *base::ReadFile(snap.Folder + "/index.patch");
  EXPECT_NE(patch.find("+++ b/added.txt"), std::string::npos);
  EXPECT_NE(patch.find("+S2"), std::string::npos);
  EXPECT_EQ(patch.find("tracked.txt"), std::string::npos);  // not staged

  ASSERT_OK_AND_ASSIGN(auto detail, git_->SnapshotDetail(id_, snap.Snapshot.ID));
  EXPECT_EQ(detail.Paths, names);
}

TEST_F(ServiceWorktreeSnapshotTest, AGitFolderBelowASavedFolderIsNotSaved) {
  repo_.CommitFile("a.txt", "a\n", "base");
  testing::RunGit(repo_.Root(), {"init", "-q", "nested"});
  repo_.Write("nested/work.txt", "nested work\n");
  // The name alone, whatever its case, keeps an entry out, even a plain file. The write needs a
  // case-sensitive file system, where .GIT and .git are two entries.
  repo_.Write("nested/.GIT", "not a folder, but named like one\n");
  open();
  const auto snap = take();
  std::vector<std::string> names;
  for (const auto& [rel, entry] : readTree(abortTreeFolder(snap.Folder))) names.push_back(rel);
  EXPECT_EQ(names, (std::vector<std::string>{"nested/work.txt"}));
  EXPECT_FALSE(exists(abortTreeFolder(snap.Folder) + "/nested/.git"));
}

TEST_F(ServiceWorktreeSnapshotTest, NothingToSaveLeavesNothing) {
  repo_.CommitFile("a.txt", "a\n", "base");
  open();
  const auto snap = take();
  EXPECT_TRUE(snap.Snapshot.ID.empty());
  EXPECT_TRUE(snap.Folder.empty());
  // An empty trash folder may stay behind. is_empty throws on a missing path, so exists has to
  // come first.
  EXPECT_FALSE(exists(trash()) && !fs::is_empty(trash()));
}

TEST_F(ServiceWorktreeSnapshotTest, LimitsToTheGivenPaths) {
  repo_.CommitFile("keep.txt", "k\n", "base");
  repo_.Write("a.txt", "a\n");
  repo_.Write("b.txt", "b\n");
  open();
  // Of the paths given below, a.txt is changed, keep.txt is committed and unchanged, and
  // missing.txt does not exist. Without includeGiven just a.txt is saved; with it keep.txt is
  // saved as well. missing.txt is passed over without an error, and b.txt stays out because it was
  // not given.
  struct Case {
    bool includeGiven;
    std::vector<std::string> want;
  } cases[] = {{false, {"a.txt"}}, {true, {"a.txt", "keep.txt"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.includeGiven);
    const auto snap = take({"a.txt", "keep.txt", "missing.txt"}, c.includeGiven);
    std::vector<std::string> names;
    for (const auto& [rel, entry] : readTree(abortTreeFolder(snap.Folder))) names.push_back(rel);
    EXPECT_EQ(names, c.want);
  }
}

TEST_F(ServiceWorktreeSnapshotTest, AStatusFailureIsReportedAsTheAbortsFailure) {
  testing::TempDir plain;
  // Opening a folder without a repository succeeds, so the failure shows only when the snapshot is
  // taken. take() would use the fixture's own repository, hence the call spelled out below.
  ASSERT_OK_AND_ASSIGN(auto opened, git_->Open(ctx_, plain.Path()));
  auto snap = svc_.snapshots().snapshotWorktreeMode(ctx_, **svc_.repos().state(opened.ID),
                                                    opened.ID, "m", "reset-hard", {}, false);
  ASSERT_FALSE(snap);
  auto e = apperr::AsError(snap.error());
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Op, "git.operation.abort");
}

TEST_F(ServiceWorktreeSnapshotTest, OneChangedFileRefusesTheWholeRestore) {
  for (int i = 0; i < 50; ++i) repo_.Write("f" + std::to_string(i) + ".txt", "base\n");
  repo_.Commit("base");
  for (int i = 0; i < 50; ++i) repo_.Write("f" + std::to_string(i) + ".txt", "mine\n");
  open();
  const auto snap = take();
  ASSERT_EQ(snap.Snapshot.Files, 50);
  repo_.Git({"reset", "--hard", "-q"});
  // Has to follow the reset: the restore compares the files with the state recorded here,
  // "base\n". Recorded earlier it would hold "mine\n", and the reset itself would look like a
  // later change.
  svc_.snapshots().recordAbortSnapshotState(repo_.Root(), snap.Folder);
  repo_.Write("f25.txt", "edited after the reset\n");

  EXPECT_THAT(restoreAbortTree(ctx_, st().runner, repo_.Root(), snap.Folder),
              testing::HasCode(apperr::codes::GitRestore, "git.restore.abort.stale",
                               "a file changed since the snapshot was taken"));
  // f0.txt and f49.txt sort on either side of f25.txt, so a restore that checked and wrote file by
  // file would have changed one of them before it met the edit. The checks must finish before the
  // first write.
  EXPECT_EQ(repo_.Read("f0.txt"), "base\n");
  EXPECT_EQ(repo_.Read("f49.txt"), "base\n");

  // The old content is enough to make the restore pass again, though the file was written anew.
  repo_.Write("f25.txt", "base\n");
  ASSERT_FALSE(restoreAbortTree(ctx_, st().runner, repo_.Root(), snap.Folder));
  EXPECT_EQ(repo_.Read("f25.txt"), "mine\n");
}

TEST_F(ServiceWorktreeSnapshotTest, RestoreNeverWritesThroughALinkOutOfTheTree) {
  testing::TempDir outside;
  repo_.CommitFile("base.txt", "b\n", "base");
  repo_.Write("sub/f.txt", "saved\n");
  repo_.Write("t.txt", "saved too\n");
  open();
  const auto snap = take();
  ASSERT_EQ(snap.Snapshot.Files, 2);

  // The folder on the way and the file itself become links to elsewhere.
  fs::remove_all(repo_.Path("sub"));
  // Through this link sub/f.txt names f.txt in the outside folder, so a restore that followed it
  // would create a file there.
  ASSERT_EQ(::symlink(outside.Path().c_str(), repo_.Path("sub").c_str()), 0);
  ASSERT_FALSE(base::WriteFileAtomic(outside.Join("victim.txt"), "outside\n", 0644));
  fs::remove(repo_.Path("t.txt"));
  ASSERT_EQ(::symlink(outside.Join("victim.txt").c_str(), repo_.Path("t.txt").c_str()), 0);

  // Without recorded states nothing is checked: the copies go back, but
  // never through a link.
  base::Err err = restoreAbortTree(ctx_, st().runner, repo_.Root(), snap.Folder);
  EXPECT_THAT(err, testing::HasCode(apperr::codes::GitSnapshot, "git.restore.mkdir"));
  EXPECT_FALSE(exists(outside.Join("f.txt")));
  EXPECT_EQ(*base::ReadFile(outside.Join("victim.txt")), "outside\n");

  // Removes the link alone, not the folder it points to, so the second restore can make sub as a
  // real folder.
  fs::remove(repo_.Path("sub"));
  ASSERT_FALSE(restoreAbortTree(ctx_, st().runner, repo_.Root(), snap.Folder));
  EXPECT_EQ(repo_.Read("sub/f.txt"), "saved\n");
  EXPECT_FALSE(fs::is_symlink(repo_.Path("t.txt")));  // the link itself was replaced
  EXPECT_EQ(repo_.Read("t.txt"), "saved too\n");
  EXPECT_EQ(*base::ReadFile(outside.Join("victim.txt")), "outside\n");
}

}  // namespace
}  // namespace larkspire::service
