/*
 * Runs the service's discard calls on a temporary git repository and checks the files and index
 * they leave, the snapshots they save and the errors they refuse with. A test writes and stages
 * its files, calls open(), discards through git_, then compares worktree() and indexed() with
 * literal text. The returned snapshot leads by its ID to the stored record, and applying or
 * restoring it shows that the discarded content comes back. The cases of a table share one
 * repository and run in order, so a case uses a path of its own or rewrites the file first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/context.h"
#include "base/file.h"
#include "base/strings.h"
#include "config/settings.h"
#include "model/snapshot.h"
#include "service/core/patch_plan.h"
#include "service/git.h"
#include "service/recovery/snapshot_store.h"
#include "service/service_fixture.h"
#include "testing/coded_error.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

using ::larkspire::testing::IsOk;

namespace action = model::snapshot_action;
namespace kind = model::snapshot_kind;
using testing::ExpectCodedError;
using Discarded = base::Result<model::Snapshot>;

// Stands for a missing path, so that an expected empty string can still mean an empty file.
const std::string kAbsent = "<absent>";

// Lines l1 … l10 with l4 to l6 replaced by the given lines.
std::string tenLines(const std::vector<std::string>& middle = {"l4", "l5", "l6"}) {
  std::string out = "l1\nl2\nl3\n";
  // The replacement may have another length: {"n5", "l6"} gives nine lines, l1 l2 l3 n5 l6 and l7
  // to l10.
  for (const auto& l : middle) out += l + "\n";
  return out + "l7\nl8\nl9\nl10\n";
}

// Turns a success into a null error, so that a refusal table can hand on the outcome without
// calling error() on a result that holds a value.
base::Err errorOf(const Discarded& r) {
  return r ? nullptr : r.error();
}

class ServiceDiscardTest : public ServiceRepoFixture {
 protected:
  // The work-tree file's bytes (a link's target text), or kAbsent.
  std::string worktree(const std::string& path) const {
    // lstat looks at the link itself. With stat, a link pointing nowhere would count as absent and
    // one pointing out of the repository would be read through.
    struct stat sb;
    if (::lstat(repo_.Path(path).c_str(), &sb) != 0) return kAbsent;
    if (S_ISLNK(sb.st_mode)) {
      std::string target(4096, '\0');
      ssize_t n = ::readlink(repo_.Path(path).c_str(), target.data(), target.size());
      // readlink writes no terminating null and returns the length, so the buffer is cut to it; a
      // failure returns -1 and gives an empty target.
      target.resize(n < 0 ? 0 : static_cast<size_t>(n));
      return target;
    }
    return repo_.Read(path);
  }

  // Uses the same marker as worktree(), so one table column style covers both a file that is gone
  // and a path without an index entry.
  std::string indexed(const std::string& path) const {
    return ServiceRepoFixture::indexed(path, kAbsent);
  }

  // EXPECT rather than ASSERT, because a gtest ASSERT cannot return from a method with a value. A
  // failed read marks the test failed and goes on with empty metadata.
  snapshotMeta meta(const model::Snapshot& snap) const {
    auto m = svc_.snapshots().readSnapshot(snap.ID);
    EXPECT_THAT(m, IsOk());
    return m ? *m : snapshotMeta{};
  }

  // For file and patch snapshots, Data is the path of one file with the saved bytes. For a
  // work-tree snapshot it is a folder, so those cases read index.patch below it instead.
  std::string payload(const model::Snapshot& snap) const {
    auto bytes = base::ReadFile(meta(snap).Data);
    EXPECT_THAT(bytes, IsOk());
    return bytes ? *bytes : "";
  }

  // Applies a patch snapshot to the work tree as a restore would.
  void applyPayload(const model::Snapshot& snap) const {
    // Git reads the patch from standard input and, without --index, changes just the work tree.
    // The file must still be as the discard left it, or the context lines may not match.
    auto r = testing::RunGit(repo_.Root(), {"apply", "-"}, payload(snap));
    EXPECT_EQ(r.ExitStatus, 0) << r.Stderr;
  }

  // Has to match the fingerprint discardDiffPatch computes: the unstaged side (false) with the
  // default diff context. Another context would give a different diff, and a current view could be
  // refused as stale.
  std::string fingerprint(const std::string& path) {
    auto st = svc_.repos().state(id_);
    EXPECT_TRUE(st);
    auto fp = fileFingerprint(ctx_, **st, path, false, config::Default().Git.DiffContext);
    EXPECT_THAT(fp, IsOk());
    return fp ? *fp : "";
  }

  size_t snapshotCount() {
    auto list = git_->Snapshots(id_);
    EXPECT_THAT(list, IsOk());
    // A failed listing also counts as 0, but the expectation above has failed the test by then, so
    // it cannot pass for "no snapshots".
    return list ? list->size() : 0;
  }

  // A directory apart from the repository, holding the target that a discard or restore of a link
  // must not touch.
  testing::TempDir outside_;
};

// Sets up a file for several routes through discardPath: untracked, changed in the work tree,
// staged, added, renamed and binary. The paths of the cases do not overlap, so one discard does
// not disturb the next.
TEST_F(ServiceDiscardTest, WholeFilesReturnToTheirEarlierStateAfterASnapshot) {
  repo_.Write("both.txt", "one\n");
  repo_.Write("staged.txt", "one\n");
  repo_.Write("old.txt", "moved\ncontent\n");
  // The null byte makes git treat the file as binary, so its change is saved as a copy instead of
  // a text patch.
  repo_.Write("bin.dat", std::string("\0\1\2", 3));
  repo_.Commit("base");
  repo_.Write("untracked.txt", "untracked\n");
  repo_.Write("both.txt", "two\n");
  repo_.Git({"add", "both.txt"});
  // Three versions now differ: HEAD has "one", the index "two", the work tree "three". The discard
  // must stop at "two", which tells a return to the index from a return to HEAD.
  repo_.Write("both.txt", "three\n");
  repo_.Write("staged.txt", "two\n");
  repo_.Write("added.txt", "added\n");
  repo_.Git({"add", "staged.txt", "added.txt"});
  // The content is unchanged, so git reports a staged rename with old.txt as the origin.
  // discardStaged then has to bring the source back as well as remove the new path.
  repo_.Git({"mv", "old.txt", "new.txt"});
  repo_.Write("bin.dat", std::string("\0\3\4", 3));
  open();

  // The recorded state is known only after the discard has run, so the table carries this marker
  // and the loop computes the real value from the file at that moment.
  const std::string kNow = "<the file's state after the discard>";
  struct Side {
    std::string path, worktree, index;
  };
  struct Case {
    std::string name, path, kind, action;
    std::string payload;  // a file snapshot's bytes, or a part of the patch
    // True where the discard leaves a file at the path that the restore has to replace. The
    // untracked file is gone afterwards, so its snapshot is saved without it.
    bool overwrite;
    // The state the snapshot records for the path after the discard: "absent" for the deleted
    // file, kNow for one that remains, and empty for work-tree snapshots, which leave this field
    // unset.
    std::string expected;
    std::vector<Side> after;
  } cases[] = {
      {"untracked file",
       "untracked.txt",
       kind::File,
       action::DiscardFile,
       "untracked\n",
       false,
       "absent",
       {{"untracked.txt", kAbsent, kAbsent}}},
      {"staged and unstaged: the staged change stays",
       "both.txt",
       kind::File,
       action::Discard,
       "three\n",
       true,
       kNow,
       {{"both.txt", "two\n", "two\n"}}},
      // A staged change is saved as a work-tree snapshot: the file and the
      // staged diff, so that it comes back staged.
      {"staged only: back to HEAD",
       "staged.txt",
       kind::Abort,
       action::Discard,
       "-one\n+two\n",
       false,
       "",
       {{"staged.txt", "one\n", "one\n"}}},
      {"added file: unstaged and deleted",
       "added.txt",
       kind::Abort,
       action::Discard,
       "+added\n",
       false,
       "",
       {{"added.txt", kAbsent, kAbsent}}},
      {"staged rename to a path not in HEAD",
       "new.txt",
       kind::Abort,
       action::Discard,
       "+++ b/new.txt\n",
       false,
       "",
       {{"new.txt", kAbsent, kAbsent}, {"old.txt", "moved\ncontent\n", "moved\ncontent\n"}}},
      {"binary work-tree change",
       "bin.dat",
       kind::File,
       action::Discard,
       std::string("\0\3\4", 3),
       true,
       kNow,
       {{"bin.dat", std::string("\0\1\2", 3), std::string("\0\1\2", 3)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_OK_AND_ASSIGN(auto snap, git_->Discard(ctx_, id_, c.path));
    EXPECT_EQ(snap.Path, c.path);
    EXPECT_EQ(snap.Kind, c.kind);
    EXPECT_EQ(snap.Action, c.action);
    if (c.kind == kind::File) {
      EXPECT_EQ(payload(snap), c.payload);
    } else if (c.kind == kind::Abort) {
      // A missing index.patch reads as an empty string, so the search below fails as an
      // expectation instead of dereferencing an error.
      const std::string index = base::ReadFile(meta(snap).Data + "/index.patch").value_or("");
      EXPECT_TRUE(index.find(c.payload) != std::string::npos) << index;
    } else {
      EXPECT_TRUE(payload(snap).find(c.payload) != std::string::npos) << payload(snap);
    }
    const snapshotMeta m = meta(snap);
    EXPECT_EQ(m.Overwrite, c.overwrite);
    EXPECT_EQ(m.Expected,
              c.expected == kNow ? pathSnapshotState(repo_.Path(c.path)).value_or("") : c.expected);
    for (const Side& s : c.after) {
      EXPECT_EQ(worktree(s.path), s.worktree) << s.path;
      EXPECT_EQ(indexed(s.path), s.index) << s.path;
    }
  }
  // Only the staged change that a work-tree discard keeps is left.
  EXPECT_EQ(repo_.Git({"status", "--porcelain"}), "M  both.txt\n");
}

// As a git pathspec, a[1].txt is a pattern that also matches a1.txt. The neighbour gets a change
// of the same sort before the discards, so a path taken as a pattern would show up there.
TEST_F(ServiceDiscardTest, PathsAreTakenLiterally) {
  repo_.Write("a[1].txt", "base\n");
  repo_.Write("a1.txt", "base\n");
  repo_.Commit("base");
  repo_.Write("a[1].txt", "mine\n");
  repo_.Write("a1.txt", "other\n");
  open();

  // A work-tree change.
  ASSERT_OK_AND_ASSIGN(auto snap, git_->Discard(ctx_, id_, "a[1].txt"));
  EXPECT_EQ(worktree("a[1].txt"), "base\n");
  EXPECT_EQ(worktree("a1.txt"), "other\n");
  EXPECT_EQ(payload(snap).find("a1.txt"), std::string::npos);

  // One hunk of it.
  repo_.Write("a[1].txt", "mine\n");
  ASSERT_TRUE(git_->DiscardHunk(ctx_, id_, "a[1].txt", 0, ""));
  EXPECT_EQ(worktree("a[1].txt"), "base\n");
  EXPECT_EQ(worktree("a1.txt"), "other\n");

  // A staged change.
  repo_.Write("a[1].txt", "staged\n");
  repo_.Write("a1.txt", "staged\n");
  repo_.Git({"add", "a[1].txt", "a1.txt"});
  ASSERT_TRUE(git_->Discard(ctx_, id_, "a[1].txt"));
  EXPECT_EQ(indexed("a[1].txt"), "base\n");
  EXPECT_EQ(indexed("a1.txt"), "staged\n");
  EXPECT_EQ(worktree("a1.txt"), "staged\n");

  // An added file.
  repo_.Write("c[1].txt", "new\n");
  repo_.Write("c1.txt", "new\n");
  repo_.Git({"add", "c[1].txt", "c1.txt"});
  // HEAD does not hold this path, so the discard takes the route that unstages and deletes, where
  // a pattern would also drop c1.txt from the index.
  ASSERT_TRUE(git_->Discard(ctx_, id_, "c[1].txt"));
  EXPECT_EQ(indexed("c[1].txt"), kAbsent);
  EXPECT_EQ(indexed("c1.txt"), "new\n");
}

TEST_F(ServiceDiscardTest, LinksAreRemovedAsLinksAndSavedAsLinks) {
  const std::string secret = outside_.Join("secret.txt");
  // Its content is checked after both the discard and the restore: deleting, saving or writing
  // through the link would reach this file.
  ASSERT_FALSE(base::WriteFileAtomic(secret, "outside\n", 0644));
  repo_.CommitFile("keep.txt", "k\n", "base");
  ASSERT_EQ(::symlink(secret.c_str(), repo_.Path("out").c_str()), 0);
  ASSERT_EQ(::symlink("/nonexistent/nowhere", repo_.Path("dangling").c_str()), 0);
  ASSERT_EQ(::symlink("keep.txt", repo_.Path("added").c_str()), 0);
  repo_.Git({"add", "added"});
  open();

  // Untracked links are saved as the patch that creates them; a staged one
  // as a work-tree snapshot, whose copy is a link again.
  struct Case {
    // The index column is what the restore leaves. Git stores a link as a blob of its target text,
    // so the staged link comes back as "keep.txt", while the untracked ones stay out of the index.
    std::string name, path, target, kind, action, index;
  } cases[] = {
      {"untracked, pointing out of the work tree", "out", secret, kind::Patch, action::DiscardFile,
       kAbsent},
      {"untracked, pointing nowhere", "dangling", "/nonexistent/nowhere", kind::Patch,
       action::DiscardFile, kAbsent},
      {"added", "added", "keep.txt", kind::Abort, action::Discard, "keep.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_OK_AND_ASSIGN(auto snap, git_->Discard(ctx_, id_, c.path));
    EXPECT_EQ(snap.Kind, c.kind);
    EXPECT_EQ(snap.Action, c.action);
    EXPECT_EQ(worktree(c.path), kAbsent);
    EXPECT_EQ(indexed(c.path), kAbsent);
    EXPECT_EQ(*base::ReadFile(secret), "outside\n");
    if (c.kind == kind::Patch) {
      // 120000 is git's file mode for a symbolic link; a patch with a regular mode would bring
      // back a text file holding the target path.
      EXPECT_TRUE(payload(snap).find("new file mode 120000\n") != std::string::npos);
    }
    // Restore returns an error value, so false means that it succeeded.
    ASSERT_FALSE(git_->Restore(ctx_, id_, snap.ID));
    EXPECT_EQ(worktree(c.path), c.target);
    EXPECT_EQ(indexed(c.path), c.index);
    EXPECT_EQ(*base::ReadFile(secret), "outside\n");
  }
}

TEST_F(ServiceDiscardTest, AHunkOrLinesAreDiscardedFromTheWorkTreeOnly) {
  repo_.CommitFile("f.txt", "a\nb\nc\n", "base");
  repo_.CommitFile("g.txt", "x\n", "g");
  open();
  // One hunk: 0 " a", 1 "-b", 2 "+B", 3 " c".
  struct Case {
    std::string name;
    // Positions in the hunk, counted from 0 with context lines included. Taking 2 removes B but
    // leaves b deleted, "a\nc\n"; taking 1 brings b back beside B. A context line such as 0 adds
    // nothing to the pick.
    std::vector<int64_t> lines;
    std::string after;
  } cases[] = {
      {"the added line", {2}, "a\nc\n"},
      {"the removed line", {1}, "a\nb\nB\nc\n"},
      {"both", {1, 2}, "a\nb\nc\n"},
      {"context chosen with a change", {0, 2}, "a\nc\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    repo_.Write("f.txt", "a\nB\nc\n");
    ASSERT_OK_AND_ASSIGN(auto snap, git_->DiscardLines(ctx_, id_, "f.txt", 0, c.lines, ""));
    EXPECT_EQ(snap.Kind, kind::Patch);
    EXPECT_EQ(snap.Action, action::DiscardLines);
    EXPECT_EQ(worktree("f.txt"), c.after);
    EXPECT_EQ(indexed("f.txt"), "a\nb\nc\n");
    // The patch holds just the picked change, so it fits on the partly discarded file and leads
    // back to the content before the discard.
    applyPayload(snap);
    EXPECT_EQ(worktree("f.txt"), "a\nB\nc\n");
  }

  // A staged change is not touched by a hunk discard.
  repo_.Write("g.txt", "x\ny\n");
  repo_.Git({"add", "g.txt"});
  // The hunk is cut from the difference between index and work tree, so the staged y appears as
  // context and z is the one added line.
  repo_.Write("g.txt", "x\ny\nz\n");
  ASSERT_OK_AND_ASSIGN(auto snap, git_->DiscardHunk(ctx_, id_, "g.txt", 0, ""));
  EXPECT_EQ(snap.Action, action::DiscardHunk);
  // The patch is saved in its forward direction though the discard applies it in reverse: two
  // lines on the index side, three on the work-tree side. Applying it as it stands therefore
  // undoes the discard.
  EXPECT_EQ(payload(snap),
            "diff --git a/g.txt b/g.txt\n--- a/g.txt\n+++ b/g.txt\n@@ -1,2 +1,3 @@\n x\n y\n+z\n");
  EXPECT_EQ(worktree("g.txt"), "x\ny\n");
  EXPECT_EQ(indexed("g.txt"), "x\ny\n");
}

TEST_F(ServiceDiscardTest, PlansDiscardTheirPicksAsOnePatch) {
  std::vector<std::string> head;
  for (int i = 1; i <= 30; ++i) head.push_back("l" + std::to_string(i));
  auto text = [](const std::vector<std::string>& ls) { return base::Join(ls, "\n") + "\n"; };
  // Line numbers count from 1, and a dropped 0 means none. The drop comes after the replacements,
  // so both use the original numbering: with({2, 28}, 15) has 29 lines, with C2 and C28 and
  // without l15.
  auto with = [&](std::initializer_list<int> changed, int dropped = 0) {
    std::vector<std::string> ls = head;
    for (int at : changed) ls[static_cast<size_t>(at - 1)] = "C" + std::to_string(at);
    if (dropped) ls.erase(ls.begin() + dropped - 1);
    return text(ls);
  };
  repo_.CommitFile("f.txt", text(head), "base");
  open();
  // Three hunks; hunk 1 is l12 l13 l14, -l15, +C15, l16 l17 l18.
  struct Case {
    std::string name;
    // Pairs of a hunk and its line picks, where no lines means the whole hunk. In hunk 1, position
    // 4 is +C15; discarding it alone leaves l15 deleted too, hence the dropped line in the last
    // case.
    std::vector<model::DiffOp> ops;
    std::string after, action;
  } cases[] = {
      {"two hunks out of order", {{2, {}}, {0, {}}}, with({15}), action::DiscardHunk},
      {"a whole hunk beats its line picks",
       {{1, {4}}, {1, {}}},
       with({2, 28}),
       action::DiscardLines},
      {"line picks only", {{1, {4}}}, with({2, 28}, 15), action::DiscardLines},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The three changes lie far enough apart that their context lines do not meet, so git keeps
    // them as separate hunks.
    repo_.Write("f.txt", with({2, 15, 28}));
    ASSERT_OK_AND_ASSIGN(auto snap, git_->DiscardPlan(ctx_, id_, "f.txt", c.ops, ""));
    // The action depends on whether any operation names lines, not on the outcome: the second case
    // discards a whole hunk and is still recorded as a discard of lines.
    EXPECT_EQ(snap.Action, c.action);
    EXPECT_EQ(worktree("f.txt"), c.after);
    applyPayload(snap);
    EXPECT_EQ(worktree("f.txt"), with({2, 15, 28}));
  }
}

TEST_F(ServiceDiscardTest, UntrackedFilesAreDeletedOnlyWhenEveryLineGoes) {
  repo_.CommitFile("keep.txt", "k\n", "base");
  open();
  struct Case {
    std::string name, content;
    // An untracked file shows as one hunk of added lines, so positions equal line numbers from 0:
    // {0, 2} of x y z leaves y.
    std::vector<model::DiffOp> ops;
    std::string after;
  } cases[] = {
      {"the whole hunk", "x\ny\nz\n", {{0, {}}}, kAbsent},
      {"every line", "x\ny\nz\n", {{0, {0, 1, 2}}}, kAbsent},
      {"some lines", "x\ny\nz\n", {{0, {0, 2}}}, "y\n"},
      {"a last line without a line feed stays so", "x\ny\nz", {{0, {1}}}, "x\nz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    repo_.Write("n.txt", c.content);
    ASSERT_OK_AND_ASSIGN(auto snap, git_->DiscardPlan(ctx_, id_, "n.txt", c.ops, ""));
    EXPECT_EQ(worktree("n.txt"), c.after);
    // The new-file header belongs in the patch just when the file goes. With it, applying the
    // snapshot creates the file again; when lines remain, the patch must be an edit of the file
    // still there.
    EXPECT_EQ(payload(snap).find("new file") != std::string::npos, c.after == kAbsent);
    applyPayload(snap);
    EXPECT_EQ(worktree("n.txt"), c.content);
    ASSERT_EQ(::unlink(repo_.Path("n.txt").c_str()), 0);
  }

  repo_.Write("n.txt", "x\n");
  ASSERT_TRUE(git_->DiscardHunk(ctx_, id_, "n.txt", 0, ""));
  EXPECT_EQ(worktree("n.txt"), kAbsent);
}

TEST_F(ServiceDiscardTest, AStaleViewOrMixedLineEndsChangeNothing) {
  repo_.CommitFile("f.txt", tenLines(), "base");
  repo_.CommitFile("m.txt", "a\r\nb\r\n", "crlf");
  repo_.Write("f.txt", tenLines({"n4", "l5", "l6"}));
  // The committed lines end in CR LF and the new one in LF alone, which makes the work-tree file
  // mixed.
  repo_.Write("m.txt", "a\r\nb\r\nc\n");
  open();
  // Taken while l4 is the only changed line. The write below changes l5 as well, so this
  // fingerprint no longer fits the diff; the order of the two statements makes the view stale.
  const std::string shown = fingerprint("f.txt");
  repo_.Write("f.txt", tenLines({"n4", "n5", "l6"}));

  const std::string stale = "the diff changed since it was shown";
  const std::string mixed = "mixed line endings cannot be discarded by hunk";
  struct Case {
    std::string name;
    // The calls are stored and run later in the loop, each under its own trace. A stale view adds
    // ".stale" to the operation name, while mixed line ends keep the bare name.
    std::function<Discarded()> call;
    apperr::Code code;
    std::string op, msg;
  } cases[] = {
      {"stale hunk", [&] { return git_->DiscardHunk(ctx_, id_, "f.txt", 0, shown); },
       apperr::codes::GitStale, "git.discard.hunk.stale", stale},
      {"stale lines", [&] { return git_->DiscardLines(ctx_, id_, "f.txt", 0, {3}, shown); },
       apperr::codes::GitStale, "git.discard.lines.stale", stale},
      {"stale plan",
       [&] {
         return git_->DiscardPlan(ctx_, id_, "f.txt", {{0, {}}}, shown);
       },
       apperr::codes::GitStale, "git.discard.plan.stale", stale},
      {"mixed hunk", [&] { return git_->DiscardHunk(ctx_, id_, "m.txt", 0, ""); },
       apperr::codes::GitMixedEndings, "git.discard.hunk", mixed},
      {"mixed lines", [&] { return git_->DiscardLines(ctx_, id_, "m.txt", 0, {2}, ""); },
       apperr::codes::GitMixedEndings, "git.discard.lines", mixed},
      {"mixed plan",
       [&] {
         return git_->DiscardPlan(ctx_, id_, "m.txt", {{0, {}}}, "");
       },
       apperr::codes::GitMixedEndings, "git.discard.plan", mixed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectCodedError(errorOf(c.call()), c.code, c.op, c.msg);
  }
  EXPECT_EQ(worktree("f.txt"), tenLines({"n4", "n5", "l6"}));
  EXPECT_EQ(worktree("m.txt"), "a\r\nb\r\nc\n");
  // Both guards come before the snapshot is saved, so a refused discard leaves no entry behind.
  EXPECT_EQ(snapshotCount(), 0u);

  // The view of now passes, and no view skips the check.
  // The hunk: l1 l2 l3, -l4 -l5, +n4 +n5, l6 l7 l8.
  ASSERT_TRUE(git_->DiscardLines(ctx_, id_, "f.txt", 0, {5}, fingerprint("f.txt")));
  EXPECT_EQ(worktree("f.txt"), tenLines({"n5", "l6"}));
  ASSERT_TRUE(git_->DiscardHunk(ctx_, id_, "f.txt", 0, ""));
  EXPECT_EQ(worktree("f.txt"), tenLines());
  // The whole file goes back however its lines end.
  ASSERT_TRUE(git_->Discard(ctx_, id_, "m.txt"));
  EXPECT_EQ(worktree("m.txt"), "a\r\nb\r\n");
}

TEST_F(ServiceDiscardTest, RefusalsChangeNothing) {
  repo_.Write("f.txt", "a\nb\n");
  repo_.Write("clean.txt", "c\n");
  repo_.Write("bin.dat", std::string("\0\1", 2));
  repo_.Commit("base");
  repo_.Write("f.txt", "a\nB\n");
  repo_.Write("bin.dat", std::string("\0\2", 2));
  open();

  struct Case {
    std::string name;
    std::function<Discarded()> call;
    std::string op, msg, cause;
  } cases[] = {
      {"whole file, empty path", [&] { return git_->Discard(ctx_, id_, ""); }, "git.discard",
       "missing path", ""},
      {"whole file without changes", [&] { return git_->Discard(ctx_, id_, "clean.txt"); },
       "git.discard", "file has no changes", ""},
      {"whole file the status does not list", [&] { return git_->Discard(ctx_, id_, "nope.txt"); },
       "git.discard", "file has no changes", ""},
      {"hunk, empty path", [&] { return git_->DiscardHunk(ctx_, id_, "", 0, ""); },
       "git.discard.hunk", "missing path", ""},
      {"negative hunk", [&] { return git_->DiscardHunk(ctx_, id_, "f.txt", -1, ""); },
       "git.discard.hunk", "invalid hunk", ""},
      {"hunk index equal to the number of hunks",
       [&] { return git_->DiscardHunk(ctx_, id_, "f.txt", 1, ""); }, "git.discard.hunk", "",
       "hunk 1 out of range"},
      {"binary diff", [&] { return git_->DiscardHunk(ctx_, id_, "bin.dat", 0, ""); },
       "git.discard.hunk", "binary diff", ""},
      {"no lines, before anything else",
       [&] { return git_->DiscardLines(ctx_, "not open", "", -1, {}, ""); }, "git.discard.lines",
       "missing lines", ""},
      {"lines, empty path", [&] { return git_->DiscardLines(ctx_, id_, "", 0, {1}, ""); },
       "git.discard.lines", "missing path", ""},
      {"lines, negative hunk", [&] { return git_->DiscardLines(ctx_, id_, "f.txt", -1, {1}, ""); },
       "git.discard.lines", "invalid hunk", ""},
      {"line out of range", [&] { return git_->DiscardLines(ctx_, id_, "f.txt", 0, {9}, ""); },
       "git.discard.lines", "", "line 9 out of range"},
      {"plan, empty path",
       [&] {
         return git_->DiscardPlan(ctx_, id_, "", {{0, {}}}, "");
       },
       "git.discard.plan", "missing path or operations", ""},
      {"plan without operations", [&] { return git_->DiscardPlan(ctx_, id_, "f.txt", {}, ""); },
       "git.discard.plan", "missing path or operations", ""},
      {"plan with a hunk out of range",
       [&] {
         return git_->DiscardPlan(ctx_, id_, "f.txt", {{0, {}}, {5, {}}}, "");
       },
       "git.discard.plan", "", "hunk 5 out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::Err err = errorOf(c.call());
    ExpectCodedError(err, apperr::codes::Validation, c.op, c.msg);
    if (!c.cause.empty()) {
      auto e = apperr::AsError(err);
      // Stops the test before the next line reads the inner error of something that is not a coded
      // error or has no cause.
      ASSERT_TRUE(e && e->Err);
      EXPECT_EQ(e->Err.what(), c.cause);
    }
  }
  // The last plan also named the valid hunk 0. Its change is still here, so one bad pick refuses
  // the plan as a whole.
  EXPECT_EQ(worktree("f.txt"), "a\nB\n");
  EXPECT_EQ(worktree("bin.dat"), std::string("\0\2", 2));
  EXPECT_EQ(snapshotCount(), 0u);
}

}  // namespace
}  // namespace larkspire::service
