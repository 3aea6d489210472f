// Every destructive action, then Restore of the snapshot it left: the work
// tree and the index must come back byte for byte.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "service/recovery/recovery_fixture.h"
#include "service/recovery/snapshot_store.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/test_helpers.h"

namespace larkspire::service {
namespace {

using testing::EntryModeOf;

using ::larkspire::testing::IsOk;

namespace fs = std::filesystem;

// The hunk "two" → "TWO" of a.txt holding "one\ntwo\n".
constexpr const char* kTwoToUpper =
    "diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n"
    "@@ -1,2 +1,2 @@\n one\n-two\n+TWO\n";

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
    EXPECT_THAT(list, IsOk());
    for (const auto& s : *list) {
      if (s.Kind == kind) return s;
    }
    return {};
  }

  // Stashes "one", "two" and "three" of a.txt, the last the newest.
  void threeStashes() {
    repo_.CommitFile("a.txt", "0\n", "base");
    for (const char* message : {"one", "two", "three"}) {
      repo_.Write("a.txt", std::string(message) + "\n");
      repo_.Git({"stash", "push", "-q", "-m", message});
    }
  }

  // A merge stopped on a conflict in c.txt, with work done during it: a
  // half-resolved file and changes of every kind elsewhere (but none both
  // staged and changed again, which stops git from aborting at all).
  void stopOnMergeConflict() {
    repo_.Write("c.txt", "base\n");
    commitBase();
    repo_.Git({"checkout", "-q", "-b", "other"});
    repo_.Write("c.txt", "other\n");
    repo_.Write("from-other.txt", "merged in cleanly\n");
    repo_.Commit("other side");
    repo_.Git({"checkout", "-q", "main"});
    repo_.CommitFile("c.txt", "main\n", "main side");
    EXPECT_NE(testing::RunGit(repo_.Root(), {"merge", "other"}).ExitStatus, 0);
    changeEverything();
    repo_.Git({"add", "both.txt"});
    repo_.Write("c.txt", "<<<<<<< HEAD\nmain\n=======\nmine\n>>>>>>> other\n");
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
  ASSERT_OK_AND_ASSIGN(auto snap, git_->ResetHard(ctx_, id_, "HEAD"));
  EXPECT_EQ(repo_.Read("tracked.txt"), "one\ntwo\nthree\n");
  restore(snap);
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
  ASSERT_OK_AND_ASSIGN(auto snap, git_->DiscardHunk(ctx_, id_, "long.txt", 1, ""));
  EXPECT_EQ(repo_.Read("long.txt"), twentyLines({{3, "L3"}}));
  restore(snap);
  expectSame(before, capture());
}

TEST_F(ServiceRestoreTest, DiscardOfOneLine) {
  makeChangesWithHunks();
  open();
  const repoSnapshot before = capture();
  // Hunk 0 is l1 l2 -l3 +L3 l4 l5 l6: line 3 is the added "L3"; the removed
  // "l3" stays removed.
  ASSERT_OK_AND_ASSIGN(auto snap, git_->DiscardLines(ctx_, id_, "long.txt", 0, {3}, ""));
  std::string want = twentyLines({{15, "L15"}});
  want.erase(want.find("l3\n"), 3);
  EXPECT_EQ(repo_.Read("long.txt"), want);
  restore(snap);
  expectSame(before, capture());
}

TEST_F(ServiceRestoreTest, AbortOfAConflictedMerge) {
  stopOnMergeConflict();
  open();
  const repoSnapshot before = capture();

  ASSERT_OK_AND_ASSIGN(auto snap, git_->AbortOperation(ctx_, id_));
  EXPECT_FALSE(exists(repo_.Path("from-other.txt")));
  restore(snap);
  expectSame(before, capture());  // the stages of c.txt included
}

TEST_F(ServiceRestoreTest, HardResetOfAConflictedMerge) {
  stopOnMergeConflict();
  open();
  const repoSnapshot before = capture();

  ASSERT_OK_AND_ASSIGN(auto snap, git_->ResetHard(ctx_, id_, "HEAD"));
  EXPECT_EQ(repo_.Read("c.txt"), "main\n");
  restore(snap);
  expectSame(before, capture());
}

TEST_F(ServiceRestoreTest, ConflictStagedSinceTheAbortIsNotOverwritten) {
  stopOnMergeConflict();
  open();
  ASSERT_OK_AND_ASSIGN(auto snap, git_->AbortOperation(ctx_, id_));
  // Staged, with the file as the abort left it.
  repo_.Write("c.txt", "settled\n");
  repo_.Git({"add", "c.txt"});
  repo_.Write("c.txt", "main\n");
  const repoSnapshot staged = capture();
  EXPECT_THAT(git_->Restore(ctx_, id_, snap.ID),
              testing::HasCode(apperr::codes::GitRestore, "git.restore.index",
                               "the conflict of c.txt cannot come back: it was staged since the "
                               "snapshot was taken"));
  expectSame(staged, capture());
}

// Staging one side of the conflict, as a resolution by side does, loses
// nothing the restored stages do not hold: the conflict comes back.
TEST_F(ServiceRestoreTest, ConflictStagedAsOneOfItsSidesComesBack) {
  stopOnMergeConflict();
  open();
  const repoSnapshot before = capture();
  ASSERT_OK_AND_ASSIGN(auto snap, git_->AbortOperation(ctx_, id_));
  const std::string theirs = repo_.Git({"rev-parse", "other:c.txt"});
  repo_.Git(
      {"update-index", "--cacheinfo", "100644," + theirs.substr(0, theirs.size() - 1) + ",c.txt"});
  restore(snap);
  expectSame(before, capture());
}

// The newer commit changes a file that is then staged and edited again, and
// adds one that the reset to the older commit removes.
TEST_F(ServiceRestoreTest, HardResetToAnOlderCommit) {
  commitBase();
  repo_.Write("staged.txt", "s1\ns2\ns3 later\n");
  repo_.Write("later.txt", "only in the newer commit\n");
  const std::string newer = repo_.Commit("later");
  changeEverything();
  repo_.Write("staged.txt", "s1\nS2\ns3 later\n");
  repo_.Git({"add", "staged.txt"});
  repo_.Write("staged.txt", "s1\nS2\ns3 later\nedited\n");
  open();
  const repoSnapshot before = capture();

  ASSERT_OK_AND_ASSIGN(auto snap, git_->ResetHard(ctx_, id_, "HEAD~1"));
  EXPECT_FALSE(exists(repo_.Path("later.txt")));
  restore(snap);
  expectSame(before, capture());
  EXPECT_EQ(repo_.Git({"rev-parse", "HEAD"}), repo_.Git({"rev-parse", newer}));
  EXPECT_EQ(repo_.Git({"symbolic-ref", "HEAD"}), "refs/heads/main\n");
}

// Once the reflogs are gone, only the snapshot keeps the commit the reset
// left behind.
TEST_F(ServiceRestoreTest, HardResetToAnOlderCommitOutlivesAGarbageCollection) {
  commitBase();
  const std::string newer = repo_.CommitFile("later.txt", "only in the newer commit\n", "later");
  changeEverything();
  open();
  const repoSnapshot before = capture();

  ASSERT_OK_AND_ASSIGN(auto snap, git_->ResetHard(ctx_, id_, "HEAD~1"));
  repo_.Git({"reflog", "expire", "--expire=now", "--all"});
  repo_.Git({"gc", "-q", "--prune=now"});
  EXPECT_EQ(testing::RunGit(repo_.Root(), {"cat-file", "-e", newer}).ExitStatus, 0);
  restore(snap);
  expectSame(before, capture());
  EXPECT_EQ(repo_.Git({"rev-parse", "HEAD"}), repo_.Git({"rev-parse", newer}));
  EXPECT_EQ(repo_.Git({"symbolic-ref", "HEAD"}), "refs/heads/main\n");
}

// A hard reset killed while git wrote the work tree: its snapshot is saved,
// git has rewritten one changed file, cut a clean one short and removed
// another, and nothing after the reset ran. The restore writes the clean
// files back from the index it restores.
TEST_F(ServiceRestoreTest, HardResetCutShortComesBackWithItsCleanFiles) {
  commitBase();
  repo_.CommitFile("clean.txt", "a clean file\nof two lines\n", "clean");
  changeEverything();
  open();
  const repoSnapshot before = capture();
  ASSERT_OK_AND_ASSIGN(auto snap, svc_.snapshots().snapshotWorktreeMode(
                                      ctx_, st(), id_, "larkspire: hard reset HEAD",
                                      model::snapshot_action::ResetHard, {}, false));
  repo_.Write("tracked.txt", "one\ntwo\nthree\n");
  repo_.Write("keep.txt", "unch");
  ASSERT_EQ(::unlink(repo_.Path("clean.txt").c_str()), 0);

  restore(snap.Snapshot);
  expectSame(before, capture());
}

// After a reset that finished, a clean file changed since is the user's.
TEST_F(ServiceRestoreTest, HardResetRestoreKeepsACleanFileChangedSince) {
  makeChanges();
  open();
  ASSERT_OK_AND_ASSIGN(auto snap, git_->ResetHard(ctx_, id_, "HEAD"));
  repo_.Write("keep.txt", "changed after the reset\n");
  restore(snap);
  EXPECT_EQ(repo_.Read("keep.txt"), "changed after the reset\n");
  EXPECT_EQ(repo_.Read("tracked.txt"), "one\nTWO\nthree\n");
}

TEST_F(ServiceRestoreTest, HardResetIsNotUndoneOverANewCommit) {
  commitBase();
  repo_.CommitFile("later.txt", "only in the newer commit\n", "later");
  changeEverything();
  open();
  ASSERT_OK_AND_ASSIGN(auto snap, git_->ResetHard(ctx_, id_, "HEAD~1"));
  repo_.CommitFile("next.txt", "committed after the reset\n", "next");
  const repoSnapshot moved = capture();
  const std::string head = repo_.Git({"rev-parse", "HEAD"});
  EXPECT_THAT(git_->Restore(ctx_, id_, snap.ID),
              testing::HasCode(apperr::codes::GitRestore, "git.restore.head",
                               "the branch moved since the hard reset"));
  expectSame(moved, capture());
  EXPECT_EQ(repo_.Git({"rev-parse", "HEAD"}), head);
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

  ASSERT_OK_AND_ASSIGN(auto snap, git_->AbortOperation(ctx_, id_));
  EXPECT_EQ(repo_.Read("c.txt"), "feature\n");
  restore(snap);
  expectSame(before, capture());
}

// The rebase stopped on its second step, HEAD detached on the first step's
// new commit: the undo of its abort, after a garbage collection, resumes it
// there.
TEST_F(ServiceRestoreTest, AbortedRebaseComesBackAfterAGarbageCollection) {
  repo_.Write("c.txt", "base\n");
  commitBase();
  repo_.Git({"checkout", "-q", "-b", "feature"});
  repo_.CommitFile("first.txt", "picked cleanly\n", "first");
  repo_.CommitFile("c.txt", "feature\n", "feature side");
  repo_.Git({"checkout", "-q", "main"});
  repo_.CommitFile("c.txt", "main\n", "main side");
  repo_.Git({"checkout", "-q", "feature"});
  EXPECT_NE(testing::RunGit(repo_.Root(), {"rebase", "main"}).ExitStatus, 0);
  repo_.Write("c.txt", "resolving\n");
  open();
  const repoSnapshot before = capture();
  const std::string head = repo_.Git({"rev-parse", "HEAD"});
  const std::string todo = repo_.Read(".git/rebase-merge/done");

  ASSERT_OK_AND_ASSIGN(auto snap, git_->AbortOperation(ctx_, id_));
  EXPECT_EQ(repo_.Git({"symbolic-ref", "HEAD"}), "refs/heads/feature\n");
  repo_.Git({"reflog", "expire", "--expire=now", "--all"});
  repo_.Git({"gc", "-q", "--prune=now"});
  restore(snap);
  expectSame(before, capture());
  EXPECT_EQ(repo_.Git({"rev-parse", "HEAD"}), head);
  EXPECT_NE(testing::RunGit(repo_.Root(), {"symbolic-ref", "-q", "HEAD"}).ExitStatus, 0);
  EXPECT_EQ(repo_.Read(".git/rebase-merge/done"), todo);
  // The user goes on from where the rebase stopped.
  repo_.Git({"add", "c.txt"});
  EXPECT_EQ(
      testing::RunGit(repo_.Root(), {"-c", "core.editor=true", "rebase", "--continue"}).ExitStatus,
      0);
  EXPECT_EQ(repo_.Git({"symbolic-ref", "HEAD"}), "refs/heads/feature\n");
  EXPECT_EQ(repo_.Read("first.txt"), "picked cleanly\n");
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

// An undone drop puts the entry back where it was: the stash list and its
// reflog read byte for byte as before the drop, whichever entry it was.
TEST_F(ServiceRestoreTest, StashDropComesBackAtItsPlace) {
  threeStashes();
  open();
  const std::string log = repo_.Root() + "/.git/logs/refs/stash";
  for (const int index : {1, 0, 2}) {
    SCOPED_TRACE(index);
    const auto before = base::ReadFile(log);
    ASSERT_TRUE(before);
    const std::string list = repo_.Git({"stash", "list", "--format=%H %gd %gs"});
    const std::string tip = repo_.Git({"rev-parse", "refs/stash"});
    model::StashRequest drop;
    drop.RepoID = id_;
    drop.Ref = "stash@{" + std::to_string(index) + "}";
    drop.Drop = true;
    ASSERT_FALSE(git_->Stash(ctx_, drop));
    ASSERT_NE(repo_.Git({"stash", "list", "--format=%H %gd %gs"}), list);

    restore(newestOfKind("stash"));
    EXPECT_EQ(repo_.Git({"stash", "list", "--format=%H %gd %gs"}), list);
    EXPECT_EQ(repo_.Git({"rev-parse", "refs/stash"}), tip);
    EXPECT_EQ(base::ReadFile(log).value_or(""), *before);
  }
}

// While another command holds git's lock on the stash list, or where the
// repository keeps its refs in no files, the undo of a drop says why and
// changes nothing; once that is over it puts the entry back at its place.
TEST_F(ServiceRestoreTest, StashDropUndoGivesUpWhileTheStashListCannotBeRewritten) {
  threeStashes();
  open();
  const std::string log = repo_.Path(".git/logs/refs/stash");
  auto stashList = [&] { return repo_.Git({"stash", "list", "--format=%H %gd %gs"}); };
  const std::string full = stashList();
  struct Case {
    std::string name;
    std::string lock;     // a file held for the time of the undo
    std::string storage;  // else the ref storage the repository names
    std::string code, message;
  } cases[] = {
      {"the ref's lock held", ".git/refs/stash.lock", "", apperr::codes::GitLocked,
       "refs/stash.lock"},
      {"the reflog's lock held", ".git/logs/refs/stash.lock", "", apperr::codes::GitLocked,
       "logs/refs/stash.lock"},
      {"refs kept in a reftable", "", "reftable", apperr::codes::GitRestore,
       "does not keep its refs in files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::StashRequest drop;
    drop.RepoID = id_;
    drop.Ref = "stash@{1}";
    drop.Drop = true;
    ASSERT_FALSE(git_->Stash(ctx_, drop));
    const model::Snapshot snap = newestOfKind("stash");
    if (!c.lock.empty()) repo_.Write(c.lock, "");
    if (!c.storage.empty()) repo_.Git({"config", "extensions.refStorage", c.storage});
    const std::string list = stashList();
    const auto before = base::ReadFile(log);
    ASSERT_TRUE(before);

    EXPECT_THAT(git_->Restore(ctx_, id_, snap.ID),
                testing::HasCode(c.code, "git.restore.stash", ::testing::HasSubstr(c.message)));
    EXPECT_EQ(stashList(), list);
    EXPECT_EQ(base::ReadFile(log).value_or(""), *before);
    EXPECT_EQ(newestOfKind("stash").ID, snap.ID);

    if (!c.lock.empty()) {
      EXPECT_TRUE(exists(repo_.Path(c.lock))) << "another's lock is left alone";
      ASSERT_EQ(::unlink(repo_.Path(c.lock).c_str()), 0);
    }
    if (!c.storage.empty()) repo_.Git({"config", "--unset", "extensions.refStorage"});
    restore(snap);
    EXPECT_EQ(stashList(), full);
  }
}

// ---- under hostile settings ---------------------------------------------------------

// User settings that change how Git writes, shows and applies patches.
struct hostileCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> config;
  friend void PrintTo(const hostileCase& c, std::ostream* os) { *os << c.name; }
};

const hostileCase kHostile[] = {
    {"WhitespaceFix", {{"apply.whitespace", "fix"}}},
    // Git refuses tab-in-indent together with indent-with-non-tab.
    {"WhitespaceErrorTabInIndent",
     {{"apply.whitespace", "error"},
      {"core.whitespace",
       "blank-at-eol,blank-at-eof,space-before-tab,tab-in-indent,cr-at-eol,tabwidth=4"}}},
    {"WhitespaceErrorIndentWithNonTab",
     {{"apply.whitespace", "error"},
      {"core.whitespace", "blank-at-eol,blank-at-eof,space-before-tab,indent-with-non-tab"}}},
    {"AutocrlfTrue", {{"core.autocrlf", "true"}}},
    {"AutocrlfInputSafecrlf", {{"core.autocrlf", "input"}, {"core.safecrlf", "true"}}},
    {"Noprefix", {{"diff.noprefix", "true"}, {"diff.mnemonicPrefix", "true"}}},
    {"ColorAlways", {{"color.ui", "always"}, {"color.diff", "always"}}},
    {"NoContext", {{"diff.context", "0"}}},
    {"Everything",
     {{"apply.whitespace", "error"},
      {"core.whitespace", "blank-at-eol,blank-at-eof,space-before-tab,indent-with-non-tab"},
      {"core.autocrlf", "true"},
      {"core.safecrlf", "true"},
      {"diff.noprefix", "true"},
      {"color.ui", "always"},
      {"diff.context", "0"}}},
};

class ServiceRestoreHostileTest : public ServiceRestoreTest,
                                  public ::testing::WithParamInterface<hostileCase> {};

// Changes staged and unstaged (whitespace errors, CRLF lines, a change deep
// inside a long file, a mode change) through a hard reset and back.
TEST_P(ServiceRestoreHostileTest, HardResetComesBackExactly) {
  repo_.Write("long.txt", twentyLines());
  repo_.Write("run.sh", "#!/bin/sh\n");
  repo_.Write("ws.txt", "clean\n");
  commitBase();
  changeEverything();
  repo_.Write("long.txt", twentyLines({{10, "L10 \t"}}));
  repo_.Write("ws.txt", "clean\ntrailing  \n \tspace before tab\n        eight\n\n\n");
  repo_.Write("crlf.txt", "one\r\ntwo\r\n");
  ASSERT_EQ(::chmod(repo_.Path("run.sh").c_str(), 0755), 0);
  repo_.Git({"add", "long.txt", "ws.txt", "crlf.txt", "run.sh"});
  repo_.Write("long.txt", twentyLines({{10, "L10 \t"}, {11, "l11 again  "}}));
  repo_.Write("ws.txt", "clean\ntrailing  \n \tspace before tab\n        eight\nmore \n\n\n");
  // Set once the changes are made: some of them refuse the staging above.
  for (const auto& [key, value] : GetParam().config) repo_.Git({"config", key, value});
  open();
  const repoSnapshot before = capture();

  ASSERT_OK_AND_ASSIGN(auto snap, git_->ResetHard(ctx_, id_, "HEAD"));
  EXPECT_EQ(repo_.Git({"diff", "--cached", "--name-only"}), "");
  restore(snap);
  expectSame(before, capture());
}

INSTANTIATE_TEST_SUITE_P(Settings, ServiceRestoreHostileTest, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return info.param.name; });

// ---- the single-file kinds and the refusals --------------------------------------

TEST_F(ServiceRestoreTest, FileSnapshotChecksWhatIsThereNow) {
  repo_.CommitFile("a.txt", "a\n", "base");
  repo_.Write("u.txt", "discarded\n");
  open();
  // As a discard leaves it: the file saved, then gone, its state "absent".
  ASSERT_OK_AND_ASSIGN(auto saved, svc_.snapshots().saveFileSnapshot(id_, "u.txt", "discard-file",
                                                                     repo_.Path("u.txt"), false));
  fs::remove(repo_.Path("u.txt"));
  svc_.snapshots().recordSnapshotState(saved, repo_.Path("u.txt"));

  repo_.Write("u.txt", "made by the user since\n");
  EXPECT_THAT(git_->Restore(ctx_, id_, saved.ID),
              testing::HasCode(apperr::codes::GitRestore, "git.restore.stale",
                               "the file changed since the snapshot was taken"));
  EXPECT_EQ(repo_.Read("u.txt"), "made by the user since\n");

  fs::remove(repo_.Path("u.txt"));
  restore(saved);
  EXPECT_EQ(repo_.Read("u.txt"), "discarded\n");

  // Without a recorded state an existing file is kept unless overwriting
  // was asked for; an overwritten file gets the saved copy's mode back.
  auto plain = svc_.snapshots().saveBytesSnapshot(id_, "a.txt", "discard", "saved\n");
  ASSERT_TRUE(plain);
  EXPECT_THAT(git_->Restore(ctx_, id_, plain->ID),
              testing::HasCode(apperr::codes::GitRestore, "git.restore", "file already exists"));
  ASSERT_EQ(::chmod(repo_.Path("a.txt").c_str(), 0751), 0);
  ASSERT_EQ(::chmod(repo_.Path("u.txt").c_str(), 0740), 0);
  auto over = svc_.snapshots().saveFileSnapshot(id_, "a.txt", "discard", repo_.Path("u.txt"), true);
  ASSERT_TRUE(over);
  restore(*over);
  EXPECT_EQ(repo_.Read("a.txt"), "discarded\n");
  EXPECT_EQ(EntryModeOf(repo_.Path("a.txt")), 0740u);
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
  auto saved = svc_.snapshots().savePatchSnapshot(id_, "a.txt", "discard-hunk", kTwoToUpper);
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

// ---- interrupted restores -----------------------------------------------------------

// A restore killed half way leaves some entries written back; running it
// again finishes it.
TEST_F(ServiceRestoreTest, AnInterruptedWorktreeRestoreFinishesWhenRunAgain) {
  struct Case {
    std::string name;
    std::vector<std::string> written;  // copied back before the interruption
    bool indexApplied;
  } cases[] = {
      {"nothing yet", {}, false},
      {"some copies", {"added.txt", "both.txt", "link", "untracked.txt"}, false},
      {"everything but the removal",
       {"added.txt", "bin.dat", "both.txt", "expected.json", "index.patch", "link", "new.bin",
        "newdir/deep/file.txt", "staged.txt", "tracked.txt", "untracked.txt"},
       true},
  };
  makeChanges();
  open();
  const repoSnapshot before = capture();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_OK_AND_ASSIGN(auto snap, git_->ResetHard(ctx_, id_, "HEAD"));
    const std::string folder = trash() + "/" + snap.ID + ".abort";
    for (const std::string& rel : c.written) {
      fs::remove(repo_.Path(rel));
      fs::create_directories(fs::path(repo_.Path(rel)).parent_path());
      fs::copy(abortTreeFolder(folder) + "/" + rel, repo_.Path(rel),
               fs::copy_options::copy_symlinks);
    }
    if (c.indexApplied) repo_.Git({"apply", "--cached", folder + "/index.patch"});
    restore(snap);
    expectSame(before, capture());
    EXPECT_FALSE(exists(folder));
  }
}

TEST_F(ServiceRestoreTest, AnInterruptedFileOrPatchRestoreFinishesWhenRunAgain) {
  repo_.CommitFile("a.txt", "one\ntwo\n", "base");
  repo_.Write("tool.sh", "#!/bin/sh\n");
  ASSERT_EQ(::chmod(repo_.Path("tool.sh").c_str(), 0750), 0);
  open();

  // A discarded file, already written back with its mode.
  ASSERT_OK_AND_ASSIGN(auto file, svc_.snapshots().saveFileSnapshot(id_, "tool.sh", "discard-file",
                                                                    repo_.Path("tool.sh"), false));
  fs::remove(repo_.Path("tool.sh"));
  svc_.snapshots().recordSnapshotState(file, repo_.Path("tool.sh"));
  fs::copy(trash() + "/" + file.ID + ".file", repo_.Path("tool.sh"));
  ASSERT_EQ(::chmod(repo_.Path("tool.sh").c_str(), 0750), 0);
  restore(file);
  EXPECT_EQ(repo_.Read("tool.sh"), "#!/bin/sh\n");
  EXPECT_EQ(EntryModeOf(repo_.Path("tool.sh")), 0750u);

  // A discarded hunk, already applied again.
  auto patch = svc_.snapshots().savePatchSnapshot(id_, "a.txt", "discard-hunk", kTwoToUpper);
  ASSERT_TRUE(patch);
  repo_.Write("a.txt", "one\nTWO\n");
  restore(*patch);
  EXPECT_EQ(repo_.Read("a.txt"), "one\nTWO\n");
}

// A file comes back with the saved copy's permission bits, whether it is
// created or replaces what is there; saved bytes with those given when saved.
TEST_F(ServiceRestoreTest, AFileComesBackWithItsSavedMode) {
  repo_.CommitFile("a.txt", "a\n", "base");
  open();
  struct Case {
    std::string name;
    mode_t saved;
    bool present;  // something stands at the path when restoring
  } cases[] = {
      {"new, executable", 0755, false}, {"new, private", 0600, false}, {"over a file", 0750, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    repo_.Write("f.sh", "saved\n");
    ASSERT_EQ(::chmod(repo_.Path("f.sh").c_str(), c.saved), 0);
    ASSERT_OK_AND_ASSIGN(auto snap, svc_.snapshots().saveFileSnapshot(id_, "f.sh", "discard",
                                                                      repo_.Path("f.sh"), true));
    fs::remove(repo_.Path("f.sh"));
    if (c.present) {
      repo_.Write("f.sh", "something else\n");
      ASSERT_EQ(::chmod(repo_.Path("f.sh").c_str(), 0644), 0);
    }
    restore(snap);
    EXPECT_EQ(repo_.Read("f.sh"), "saved\n");
    EXPECT_EQ(EntryModeOf(repo_.Path("f.sh")), c.saved);
  }
  auto bytes = svc_.snapshots().saveBytesSnapshot(id_, "staged.bin", "discard", "bytes");
  ASSERT_TRUE(bytes);
  restore(*bytes);
  EXPECT_EQ(EntryModeOf(repo_.Path("staged.bin")), 0644u);
}

// ---- the index part -----------------------------------------------------------------

TEST_F(ServiceRestoreTest, AnIndexPartThatNoLongerAppliesKeepsTheSnapshot) {
  makeChanges();
  open();
  const repoSnapshot before = capture();
  ASSERT_OK_AND_ASSIGN(auto snap, git_->ResetHard(ctx_, id_, "HEAD"));

  // Staged meanwhile, the work tree left alone: the saved staged version of
  // staged.txt cannot go on top.
  const std::string other = std::string(base::TrimSpace(
      testing::RunGit(repo_.Root(), {"hash-object", "-w", "--stdin"}, "s1\nOTHER\n").Stdout));
  repo_.Git({"update-index", "--cacheinfo", "100644," + other + ",staged.txt"});
  const repoSnapshot meanwhile = capture();
  EXPECT_THAT(git_->Restore(ctx_, id_, snap.ID),
              testing::HasCode(apperr::codes::GitRestore, "git.restore.index",
                               "the staged version of staged.txt no longer applies"));
  expectSame(meanwhile, capture());
  EXPECT_TRUE(exists(trash() + "/" + snap.ID + ".json"));
  EXPECT_EQ(testing::RunGit(repo_.Root(),
                            {"rev-parse", "-q", "--verify", "refs/larkspire/snapshots/" + snap.ID})
                .ExitStatus,
            0);

  repo_.Git({"reset", "-q", "--", "staged.txt"});
  restore(snap);
  expectSame(before, capture());
}

// The staged versions a work-tree snapshot describes stay in the repository
// while the snapshot does, whatever collects garbage meanwhile.
TEST_F(ServiceRestoreTest, StagedVersionsOutliveAGarbageCollection) {
  makeChanges();
  open();
  const repoSnapshot before = capture();
  std::vector<std::string> staged;
  for (const char* path : {"staged.txt", "both.txt", "added.txt"}) {
    staged.push_back(
        std::string(base::TrimSpace(repo_.Git({"rev-parse", std::string(":") + path}))));
  }
  ASSERT_OK_AND_ASSIGN(auto snap, git_->ResetHard(ctx_, id_, "HEAD"));
  const std::string pin = "refs/larkspire/snapshots/" + snap.ID;

  repo_.Git({"reflog", "expire", "--expire=now", "--all"});
  repo_.Git({"gc", "-q", "--prune=now"});
  for (const std::string& blob : staged) {
    EXPECT_EQ(testing::RunGit(repo_.Root(), {"cat-file", "-e", blob}).ExitStatus, 0) << blob;
  }
  restore(snap);
  expectSame(before, capture());
  EXPECT_NE(testing::RunGit(repo_.Root(), {"rev-parse", "-q", "--verify", pin}).ExitStatus, 0);
}

// Snapshots removed without the repository at hand (delete, purge,
// housekeeping) leave their pin; opening the repository drops the pins of
// snapshots gone for longer than a save can take.
TEST_F(ServiceRestoreTest, OpeningARepositoryDropsPinsOfGoneSnapshots) {
  makeChanges();
  open();
  ASSERT_OK_AND_ASSIGN(auto snap, git_->ResetHard(ctx_, id_, "HEAD"));
  const std::string young = "refs/larkspire/snapshots/" + snap.ID;
  ASSERT_FALSE(git_->DeleteSnapshot(id_, snap.ID));

  const std::string head = repo_.Head();
  const int64_t twoHoursAgo = base::Time::Now().Add(-std::chrono::hours(2)).UnixNano();
  const std::string gone = "refs/larkspire/snapshots/" + std::to_string(twoHoursAgo);
  const std::string kept = "refs/larkspire/snapshots/" + std::to_string(twoHoursAgo + 1);
  const std::string foreign = "refs/larkspire/snapshots/not-ours";
  for (const std::string& ref : {gone, kept, foreign}) repo_.Git({"update-ref", ref, head});
  snapshotMeta meta;
  meta.ID = std::to_string(twoHoursAgo + 1);
  meta.RepoID = id_;
  meta.Kind = "abort";
  meta.Data = trash() + "/" + meta.ID + ".abort";
  meta.CreatedAt = base::Time::Now();
  ASSERT_FALSE(svc_.snapshots().writeSnapshotMeta(meta));

  open();
  auto has = [&](const std::string& ref) {
    return testing::RunGit(repo_.Root(), {"rev-parse", "-q", "--verify", ref}).ExitStatus == 0;
  };
  EXPECT_TRUE(has(young)) << "a snapshot may still be being saved";
  EXPECT_FALSE(has(gone));
  EXPECT_TRUE(has(kept));
  EXPECT_TRUE(has(foreign));
}

// ---- never into the Git folder ---------------------------------------------------

TEST_F(ServiceRestoreTest, NothingIsEverWrittenIntoAGitFolder) {
  repo_.CommitFile("a.txt", "a\n", "base");
  open();
  const repoSnapshot start = capture();
  for (const std::string& path :
       {std::string(".git/hooks/pre-commit"), std::string(".git/config"), std::string("sub/.git/x"),
        std::string(".GIT/x"), std::string("a/.Git")}) {
    SCOPED_TRACE(path);
    auto planted = svc_.snapshots().saveBytesSnapshot(id_, path, "discard", "#!/bin/sh\nevil\n");
    ASSERT_TRUE(planted);
    EXPECT_THAT(git_->Restore(ctx_, id_, planted->ID),
                testing::HasCode(apperr::codes::GitSnapshot, "git.restore.mkdir"));
  }
  // Git itself refuses such paths in a patch.
  auto patch = svc_.snapshots().savePatchSnapshot(
      id_, ".git/hooks/pre-commit", "discard-hunk",
      "diff --git a/.git/hooks/pre-commit b/.git/hooks/pre-commit\nnew file mode 100755\n"
      "--- /dev/null\n+++ b/.git/hooks/pre-commit\n@@ -0,0 +1 @@\n+evil\n");
  ASSERT_TRUE(patch);
  EXPECT_THAT(git_->Restore(ctx_, id_, patch->ID),
              testing::HasCode(apperr::codes::GitRestore, "git.restore.check"));
  EXPECT_FALSE(exists(repo_.Path(".git/hooks/pre-commit")));
  EXPECT_FALSE(exists(repo_.Path("sub")));
  expectSame(start, capture());

  // A work-tree snapshot folder holding such a path is refused whole.
  repo_.Write("a.txt", "changed\n");
  ASSERT_OK_AND_ASSIGN(auto snap, git_->ResetHard(ctx_, id_, "HEAD"));
  const std::string files = abortTreeFolder(trash() + "/" + snap.ID + ".abort");
  for (const char* planted : {".git/hooks/pre-commit", "sub/.GiT/config"}) {
    ASSERT_FALSE(base::MkdirAll(base::DirName(files + "/" + planted), 0700));
    ASSERT_FALSE(base::WriteFileAtomic(files + "/" + planted, "evil\n", 0755));
  }
  const repoSnapshot afterReset = capture();
  EXPECT_THAT(git_->Restore(ctx_, id_, snap.ID),
              testing::HasCode(apperr::codes::GitSnapshot, "git.restore.abort"));
  expectSame(afterReset, capture());
  EXPECT_FALSE(exists(repo_.Path(".git/hooks/pre-commit")));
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

  ASSERT_OK_AND_ASSIGN(auto snap,
                       svc_.snapshots().snapshotForcePush(ctx_, st(), id_, "origin", "main"));
  const std::string backup = "refs/larkspire/backup/" + snap.ID;
  repo_.Git({"push", "-q", "--force", "origin", "main"});

  // Someone else pushed meanwhile: nothing is overwritten.
  testing::TempRepo elsewhere;
  elsewhere.Git({"fetch", "-q", remote.Root(), "main"});
  elsewhere.Git({"checkout", "-q", "FETCH_HEAD"});
  elsewhere.CommitFile("c.txt", "c\n", "theirs");
  elsewhere.Git({"push", "-q", remote.Root(), "HEAD:main"});
  EXPECT_THAT(git_->Restore(ctx_, id_, snap.ID),
              testing::HasCode(apperr::codes::GitSnapshot, "git.restore.push",
                               "the remote moved since this force push; resolve it manually"));

  remote.Git({"update-ref", "refs/heads/main", pushed});
  restore(snap);
  EXPECT_EQ(base::TrimSpace(remote.Git({"rev-parse", "main"})), old);
  EXPECT_EQ(testing::RunGit(repo_.Root(), {"rev-parse", "--verify", "-q", backup}).ExitStatus, 1);
}

// A remote whose name holds a "/" and a branch holding one too: the stored
// place "team/one/feature/x" still names remote "team/one".
TEST_F(ServiceRestoreTest, ForcePushToARemoteNamedWithASlashComesBack) {
  testing::TempRepo remote(/*bare=*/true);
  repo_.CommitFile("a.txt", "a\n", "base");
  repo_.Git({"switch", "-q", "-c", "feature/x"});
  const std::string old = repo_.CommitFile("a.txt", "b\n", "second");
  repo_.Git({"remote", "add", "team/one", remote.Root()});
  repo_.Git({"push", "-q", "team/one", "feature/x"});
  repo_.Git({"commit", "-q", "--amend", "-m", "rewritten"});
  open();

  ASSERT_OK_AND_ASSIGN(
      auto snap, svc_.snapshots().snapshotForcePush(ctx_, st(), id_, "team/one", "feature/x"));
  repo_.Git({"push", "-q", "--force", "team/one", "feature/x"});
  restore(snap);
  EXPECT_EQ(base::TrimSpace(remote.Git({"rev-parse", "feature/x"})), old);
}

}  // namespace
}  // namespace larkspire::service
