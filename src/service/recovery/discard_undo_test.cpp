// Undoing whole-file discards: the restore of each discard's snapshot must
// give back the exact work tree and index the discard found.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/snapshot.h"
#include "service/recovery/recovery_fixture.h"
#include "testing/matchers.h"

namespace larkspire::service {
namespace {

namespace action = model::snapshot_action;
namespace kind = model::snapshot_kind;
using Paths = std::vector<std::string>;

// Drives the service's discard calls against real temporary git repositories and compares the
// state captured before a discard with the one after its restore. The fixture commits five files
// and keeps that clean state in base_; the table test returns its one repository to it before each
// row, makes the row's change, discards it and restores it. The batch tests do the same for
// several paths behind a single snapshot. The last test builds a fresh repository for each pair of
// conversion and selection, as it compares raw bytes. kBinary needs its length: it starts with a
// NUL, which would end a plain literal.
const std::string kBinary("\0\1\2binary\0", 10);

class ServiceDiscardUndoTest : public RecoveryFixture {
 protected:
  void SetUp() override {
    RecoveryFixture::SetUp();
    repo_.Write("text.txt", "t1\nt2\n");
    repo_.Write("bin.dat", kBinary);
    repo_.Write("old.txt", "moved\ncontent\nlong enough to be found again\n");
    repo_.Write("taken.txt", "taken\n");
    repo_.Write("keep.txt", "unchanged\n");
    repo_.Commit("base");
    open();
    base_ = capture();
  }

  // Puts the repository back to the base commit. The hard reset covers the index and tracked
  // files; clean then deletes what is left untracked, with -x ignored files too.
  void reset() {
    repo_.Git({"reset", "-q", "--hard"});
    repo_.Git({"clean", "-fdxq"});
  }

  // Listing untracked files one by one makes a file missing from an untracked folder show up,
  // where git would otherwise print just the folder's name.
  std::string status() { return repo_.Git({"status", "--porcelain", "--untracked-files=all"}); }

  repoSnapshot base_;
};

// One row of the table: change makes the work tree and index to start from, path is what gets
// discarded, and kind and action are what the snapshot must carry.
struct UndoCase {
  std::string name;
  std::function<void(testing::TempRepo&)> change;
  std::string path, kind, action;
  std::string staged;  // the path's status left by the discard: a kept staged change
};

std::vector<UndoCase> undoCases() {
  // These helpers build the change functions. Their lambdas capture by value because they run only
  // after undoCases has returned, when its arguments and locals are gone.
  auto write = [](std::string path, std::string content) {
    return [=](testing::TempRepo& r) { r.Write(path, content); };
  };
  auto then = [](auto first, std::vector<std::string> git) {
    return [=](testing::TempRepo& r) {
      first(r);
      r.Git(git);
    };
  };
  auto git = [](std::vector<std::string> args) {
    return [=](testing::TempRepo& r) { r.Git(args); };
  };
  auto remove = [](std::string path) {
    // A failed ASSERT returns from this lambda alone; the test body that called it goes on.
    return [=](testing::TempRepo& r) { ASSERT_EQ(::unlink(r.Path(path).c_str()), 0); };
  };
  // The expected kind follows where the change lies: Patch when only the work tree differs from
  // the index, Abort when the index differs from HEAD or holds an add -N entry, File when a staged
  // change was edited again and its staged part has to outlive the discard.
  return {
      {"a file added with git add -N",
       then(write("ita.txt", "planned\n"), {"add", "-N", "ita.txt"}), "ita.txt", kind::Abort,
       action::Discard, ""},
      {"a file added with git add -N over a path HEAD holds",
       [](testing::TempRepo& r) {
         // Dropping the entry but not the file lets the add -N below make a new intent-to-add
         // entry for a path HEAD still holds.
         r.Git({"rm", "-q", "--cached", "taken.txt"});
         r.Write("taken.txt", "mine\n");
         r.Git({"add", "-N", "taken.txt"});
       },
       "taken.txt", kind::Abort, action::Discard, ""},
      {"a deleted binary file", remove("bin.dat"), "bin.dat", kind::Patch, action::Discard, ""},
      {"a deleted text file", remove("text.txt"), "text.txt", kind::Patch, action::Discard, ""},
      {"a staged deletion of a binary file", git({"rm", "-q", "bin.dat"}), "bin.dat", kind::Abort,
       action::Discard, ""},
      {"a staged change", then(write("text.txt", "t1\nT2\n"), {"add", "text.txt"}), "text.txt",
       kind::Abort, action::Discard, ""},
      {"a staged binary change",
       then(write("bin.dat", std::string("\0\7BINARY", 8)), {"add", "bin.dat"}), "bin.dat",
       kind::Abort, action::Discard, ""},
      {"a staged new file", then(write("new.txt", "new\n"), {"add", "new.txt"}), "new.txt",
       kind::Abort, action::Discard, ""},
      {"a staged mode change",
       [](testing::TempRepo& r) {
         // Git records of a file's mode only whether it is executable, so this stages 100755 with
         // the content unchanged.
         ASSERT_EQ(::chmod(r.Path("keep.txt").c_str(), 0755), 0);
         r.Git({"add", "keep.txt"});
       },
       "keep.txt", kind::Abort, action::Discard, ""},
      {"a staged rename", git({"mv", "old.txt", "new.txt"}), "new.txt", kind::Abort,
       action::Discard, ""},
      // Git sees a change of the path moved onto, not a rename.
      {"a file moved onto a path HEAD holds", git({"mv", "-f", "old.txt", "taken.txt"}),
       "taken.txt", kind::Abort, action::Discard, ""},
      {"a staged change, changed again",
       [](testing::TempRepo& r) {
         r.Write("text.txt", "t1\nT2\n");
         r.Git({"add", "text.txt"});
         // The index now holds T2 and the work tree also t3. The discard may drop only t3, which
         // leaves the status "M  text.txt".
         r.Write("text.txt", "t1\nT2\nt3\n");
       },
       "text.txt", kind::File, action::Discard, "M  text.txt\n"},
      {"a staged binary change, changed again",
       [](testing::TempRepo& r) {
         r.Write("bin.dat", std::string("\0\7BINARY", 8));
         r.Git({"add", "bin.dat"});
         // The length of 14 counts the 8 staged bytes, a second NUL and "again"; without it the
         // string would be empty.
         r.Write("bin.dat", std::string("\0\7BINARY\0again", 14));
       },
       "bin.dat", kind::File, action::Discard, "M  bin.dat\n"},
  };
}

TEST_F(ServiceDiscardUndoTest, RestoringAWholeFileDiscardGivesBackTheTreeAndIndexItFound) {
  for (const UndoCase& c : undoCases()) {
    SCOPED_TRACE(c.name);
    // The previous row ended with its change restored, so that change must go before the next one
    // is made.
    reset();
    c.change(repo_);
    const repoSnapshot before = capture();
    const std::string statusBefore = status();

    // The rows share one test body, so a failed ASSERT here or at the restore ends the test and
    // leaves the later rows unrun.
    ASSERT_OK_AND_ASSIGN(auto snap, git_->Discard(ctx_, id_, c.path));
    EXPECT_EQ(snap.Kind, c.kind);
    EXPECT_EQ(snap.Action, c.action);
    EXPECT_EQ(snap.Path, c.path);
    // Only the change of the path is gone: its index entry and file are
    // HEAD's again, or its staged change stays when the work tree differed.
    EXPECT_EQ(repo_.Git({"status", "--porcelain", "--", c.path}), c.staged);
    // After the discard the file exists exactly when the base commit had it: bin.dat is back after
    // a deletion, new.txt is gone after an add.
    EXPECT_EQ(readTree(repo_.Root()).contains(c.path), base_.tree.contains(c.path));

    ASSERT_FALSE(git_->Restore(ctx_, id_, snap.ID));
    expectSame(before, capture());
    EXPECT_EQ(status(), statusBefore);
  }
}

TEST_F(ServiceDiscardUndoTest, RestoringABatchDiscardGivesBackTheTreeAndIndexItFound) {
  // Every change of the table at once, on paths of their own.
  repo_.Write("ita.txt", "planned\n");
  repo_.Git({"add", "-N", "ita.txt"});
  ASSERT_EQ(::unlink(repo_.Path("bin.dat").c_str()), 0);
  // Deletes the file and stages the deletion, unlike bin.dat above, whose index entry stays.
  repo_.Git({"rm", "-q", "taken.txt"});
  repo_.Write("text.txt", "t1\nT2\n");
  repo_.Write("new.txt", "new\n");
  repo_.Git({"add", "text.txt", "new.txt"});
  repo_.Write("text.txt", "t1\nT2\nt3\n");
  ASSERT_EQ(::chmod(repo_.Path("keep.txt").c_str(), 0755), 0);
  repo_.Git({"add", "keep.txt"});
  repo_.Git({"mv", "old.txt", "moved.txt"});
  const repoSnapshot before = capture();
  // old.txt is not listed, though the rename took it away. Discarding moved.txt must bring it
  // back, or the status checked below would still show its deletion.
  const Paths paths = {"ita.txt", "bin.dat",  "taken.txt", "text.txt",
                       "new.txt", "keep.txt", "moved.txt"};

  auto [out, snaps, err] = git_->BatchDiscard(ctx_, id_, paths);
  ASSERT_FALSE(err) << err.what();
  EXPECT_EQ(out.Succeeded, paths);
  EXPECT_TRUE(out.Complete());
  // Only text.txt was edited again after staging, so only its staged T2 survives; the other six
  // paths match HEAD again.
  EXPECT_EQ(status(), "M  text.txt\n");
  // The batch shares one snapshot, so the single restore below has to undo the discard of seven
  // paths.
  ASSERT_EQ(snaps.size(), 1u);

  ASSERT_FALSE(git_->Restore(ctx_, id_, snaps[0].ID));
  expectSame(before, capture());
}

TEST_F(ServiceDiscardUndoTest, ABatchOfDeletionsIsUndoneByDeletingAgain) {
  ASSERT_EQ(::unlink(repo_.Path("bin.dat").c_str()), 0);
  ASSERT_EQ(::unlink(repo_.Path("text.txt").c_str()), 0);
  const repoSnapshot before = capture();

  auto [out, snaps, err] = git_->BatchDiscard(ctx_, id_, {"bin.dat", "text.txt"});
  ASSERT_FALSE(err) << err.what();
  EXPECT_EQ(out.Succeeded, (Paths{"bin.dat", "text.txt"}));
  // Discarding a deletion brings the file back, so the state must equal the clean base, not merely
  // contain the two names.
  expectSame(base_, capture());
  ASSERT_EQ(snaps.size(), 1u);

  ASSERT_FALSE(git_->Restore(ctx_, id_, snaps[0].ID));
  expectSame(before, capture());
}

// Undoing a hunk or line discard gives back the file byte for byte, whatever
// conversion the configuration asks of git between the work tree and the
// index: line ends kept as CRLF in the work tree, or a clean filter.
TEST(ServiceDiscardUndoBytes, UndoingAHunkOrLineDiscardGivesBackTheBytesUnderAnyConversion) {
  const std::string crlf = "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\nk\r\nl\r\n";
  const std::string crlfEdited = "a\r\nB\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\nK\r\nl\r\n";
  struct Config {
    std::string name;
    std::vector<std::vector<std::string>> git;  // run before the commit
    std::string attributes;                     // .gitattributes, committed
    // The index can hold other bytes than these. Under the lower filter "Alpha" is stored as
    // "alpha", and the smudge command cat does not bring the capital back, so a restore that went
    // through git's conversion would change lines nobody edited.
    std::string committed, edited;              // work-tree bytes
  } configs[] = {
      {"core.autocrlf=input", {{"config", "core.autocrlf", "input"}}, "", crlf, crlfEdited},
      {"core.autocrlf=true", {{"config", "core.autocrlf", "true"}}, "", crlf, crlfEdited},
      {"core.eol=crlf with text", {{"config", "core.eol", "crlf"}}, "* text\n", crlf, crlfEdited},
      {"eol=crlf in the attributes", {}, "f.txt eol=crlf\n", crlf, crlfEdited},
      {"a clean filter",
       {{"config", "filter.lower.clean", "tr A-Z a-z"}, {"config", "filter.lower.smudge", "cat"}},
       "f.txt filter=lower\n",
       "Alpha\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nLima\n",
       "Alpha\nbb\nc\nd\ne\nf\ng\nh\ni\nj\nkk\nLima\n"},
  };
  // Lines are counted from 0 within the hunk: the first one reads a, removed b, added B, so 2
  // picks the added line.
  struct Pick {
    std::string name;
    std::vector<int64_t> lines;  // empty: the hunk
    bool plan;                   // a plan: this hunk's added line and the other hunk
  } picks[] = {{"the hunk", {}, false}, {"its added line", {2}, false}, {"a plan", {}, true}};
  for (const Config& c : configs) {
    for (const Pick& p : picks) {
      SCOPED_TRACE(c.name + ", " + p.name);
      testing::TempRepo repo;
      repo.Git({"config", "user.name", "Tester"});
      repo.Git({"config", "user.email", "tester@example.com"});
      for (const auto& args : c.git) repo.Git(args);
      // Configuration and attributes come before f.txt is committed, so the committed blob has
      // already gone through the conversion.
      if (!c.attributes.empty()) repo.Write(".gitattributes", c.attributes);
      repo.Write("f.txt", c.committed);
      repo.Commit("base");
      repo.Write("f.txt", c.edited);
      testing::RecordingLogger log;
      TestService svc = NewTestService(nullptr, nullptr, log.logger);
      auto opened = svc.git->Open(base::Context::Background(), repo.Root());
      ASSERT_THAT(opened, testing::IsOk());
      const auto ctx = base::Context::Background();

      const std::vector<model::DiffOp> plan = {{.Hunk = 0, .Lines = {2}}, {.Hunk = 1, .Lines = {}}};
      // plan is tested first because the plan's row has no lines either and would otherwise be
      // taken for the whole hunk.
      auto snap = p.plan ? svc.git->DiscardPlan(ctx, opened->ID, "f.txt", plan, "")
                  : p.lines.empty()
                      ? svc.git->DiscardHunk(ctx, opened->ID, "f.txt", 0, "")
                      : svc.git->DiscardLines(ctx, opened->ID, "f.txt", 0, p.lines, "");
      ASSERT_THAT(snap, testing::IsOk());
      // Without this check a discard that did nothing would pass, since the file would still equal
      // c.edited at the end.
      EXPECT_NE(repo.Read("f.txt"), c.edited);
      ASSERT_THAT(svc.git->Restore(ctx, opened->ID, snap->ID), testing::IsOk());
      EXPECT_EQ(repo.Read("f.txt"), c.edited);
    }
  }
}

}  // namespace
}  // namespace larkspire::service
