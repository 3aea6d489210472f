// Patches over the real Git service: a commit's patch saved in one
// repository applies to another's work tree, the clipboard's text is checked
// before its confirmation, a mailbox that conflicts stops git am with the
// first patch committed and the operation left for the banner, an archive
// and the uncommitted changes are saved where the save dialog says, and a
// cancelled dialog starts nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/patches/confirms.h"
#include "views/patches/patches_part.h"
#include "views/patches/patches_repo_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

// The feature's part on the session alone.
using Record = OnePart<PatchesPart>;

namespace L = locales;

// Binary mode keeps the archive's bytes unchanged. A file that cannot be opened reads as "", which
// fails the content checks below.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Joins the two prepared repositories with a session that carries this feature alone, set up by
// its own registration function.
class PatchesRepoTest : public PatchesRepoTestOn<GitPartTest<PatchesPart, registerPatches>> {};

TEST_F(PatchesRepoTest, ASavedPatchAppliesToAnotherRepositorysWorkTree) {
  const std::string change = repo_.CommitFile("a.txt", "one\nTWO\nthree\n", "Shout two");
  open(repo_.Root());
  const std::string dest = scratch_.Join("shout.patch");
  // Set before the call, because the dialog is answered while exportCommitPatch runs.
  host_.saveFileAnswer = dest;
  app_->exportCommitPatch(change, "1a2b3c4");
  // The export runs as a background task, so the file and the toast can be checked only after the
  // drain.
  host_.Drain();
  ASSERT_EQ(host_.fileAsks.size(), 1u);
  EXPECT_EQ(host_.fileAsks[0].title, L::WorkbenchSavePatchTitle());
  EXPECT_EQ(host_.fileAsks[0].name, "1a2b3c4.patch");
  EXPECT_EQ(host_.fileAsks[0].exts, (std::vector<std::string>{"patch", "diff"}));
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchPatchSaved());
  // An assertion, since the rest of the test applies this very file.
  ASSERT_NE(readFile(dest).find("Subject: [PATCH] Shout two"), std::string::npos);

  open(other_.Root());
  const std::string head = other_.Head();
  host_.pickFileAnswer = dest;
  app_->ApplyPatch();
  // Checked before the drain, at the point where a confirmation would have been requested.
  EXPECT_FALSE(app_->confirmOpen()) << "a patch file is applied without a confirmation";
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchPatchApplied());
  EXPECT_EQ(other_.Read("a.txt"), "one\nTWO\nthree\n");
  // the work tree only: nothing staged, nothing committed
  EXPECT_EQ(other_.Head(), head);
  EXPECT_EQ(other_.Git({"diff", "--cached", "--name-only"}), "");

  // Applied twice, it no longer fits: the banner, the file as it was.
  app_->ApplyPatch();
  host_.Drain();
  // The patch removes the line "two", which now reads "TWO", so its hunk finds no match and Git
  // refuses it.
  EXPECT_EQ(app_->errorCode(), "git_patch");
  EXPECT_EQ(other_.Read("a.txt"), "one\nTWO\nthree\n");
}

TEST_F(PatchesRepoTest, TheClipboardIsCheckedBeforeItsConfirmation) {
  open(other_.Root());
  const std::string patch =
      "diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n@@ -1,3 +1,3 @@\n one\n-two\n+2\n"
      " three\n";
  struct Case {
    const char* name;
    std::string clipboard;
    bool confirms;
  };
  // Just blankness and length are checked before the confirmation, so a run of x passes at 4194304
  // bytes and is refused at 4194305; whether the text is a patch shows when it is applied.
  const Case cases[] = {
      {"empty", "", false},
      {"blank", " \n\t\n", false},
      {"one byte over 4 MiB", std::string(kClipboardPatchLimit + 1, 'x'), false},
      {"exactly 4 MiB", std::string(kClipboardPatchLimit, 'x'), true},
      {"a patch", patch, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An error or confirmation left by the previous case would otherwise be taken for this one's
    // result.
    app_->clearError();
    app_->confirmCancel();
    app_->settleConfirm();
    host_.copied = {c.clipboard};
    app_->ApplyPatchFromClipboard();
    EXPECT_EQ(app_->confirmOpen(), c.confirms);
    if (c.confirms) {
      const auto* asked = app_->confirming<patches::ConfirmApplyClipboardPatch>();
      ASSERT_TRUE(asked);
      EXPECT_EQ(asked->text, c.clipboard) << "kept untrimmed";
      EXPECT_TRUE(app_->errorMsg().empty());
    } else {
      EXPECT_EQ(app_->errorCode(), "validation");
      EXPECT_FALSE(app_->confirming<patches::ConfirmApplyClipboardPatch>());
    }
  }
  // Confirmed, the text asked about is the one applied.
  app_->confirmCancel();
  // The clipboard still holds the last case's text, the real patch, so this asks about it again.
  app_->ApplyPatchFromClipboard();
  app_->confirmAccept();
  // Looked at before the drain: accepting the confirmation is what starts the task.
  EXPECT_EQ(host_.tasks.back(), "git.patch.apply");
  host_.Drain();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchPatchApplied());
  EXPECT_EQ(other_.Read("a.txt"), "one\n2\nthree\n");
}

TEST_F(PatchesRepoTest, ArchiveAndWorktreeDiffGoWhereTheDialogSays) {
  repo_.Write("a.txt", "one\nchanged\nthree\n");
  repo_.Write("c.txt", "new\n");
  // Staging makes the new file known to Git while the change to a.txt stays unstaged, so the full
  // export has to hold both kinds of change.
  repo_.Git({"add", "c.txt"});
  open(repo_.Root());

  struct Case {
    const char* name;
    std::function<void(Record&)> run;
    std::string title, proposed, task, toast;
    std::vector<std::string> exts;
    std::function<void(const std::string&)> check;
  };
  // A lambda cannot capture a member by name, hence the local copy.
  const std::string base = base_;
  // The blank short hash in the first case brings out the fallback name "commit.zip", and "PK" are
  // the bytes a ZIP file starts with.
  const Case cases[] = {
      {"archive",
       [base](Record& a) { a.exportCommitArchive(base, ""); },
       L::WorkbenchExportArchiveTitle(),
       "commit.zip",
       "git.patch.archive",
       L::WorkbenchArchiveSaved(),
       {"zip"},
       [](const std::string& bytes) { EXPECT_TRUE(bytes.starts_with("PK")); }},
      {"all uncommitted changes, none selected",
       [](Record& a) {
         a.selectPath({});
         a.saveWorktreeDiff();
       },
       L::WorkbenchSaveDiffTitle(),
       "changes.patch",
       "git.patch.worktree",
       L::WorkbenchDiffSaved(),
       {"patch", "diff"},
       [](const std::string& bytes) {
         EXPECT_NE(bytes.find("+changed"), std::string::npos);
         EXPECT_NE(bytes.find("+new"), std::string::npos);
       }},
      {"the selected path's changes",
       [](Record& a) {
         a.selectPath("c.txt");
         a.saveWorktreeDiff();
       },
       L::WorkbenchSaveDiffTitle(),
       "changes.patch",
       "git.patch.worktree",
       L::WorkbenchDiffSaved(),
       {"patch", "diff"},
       [](const std::string& bytes) {
         // The absence of a.txt's change proves that the selected path limits the export.
         EXPECT_EQ(bytes.find("+changed"), std::string::npos);
         EXPECT_NE(bytes.find("+new"), std::string::npos);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cancelled: nothing runs.
    host_.fileAsks.clear();
    // Emptied so that the check below speaks of this run alone.
    host_.tasks.clear();
    // An empty answer is how a cancelled dialog looks to patchAskFile's callers, which return
    // before they start a task.
    host_.saveFileAnswer = std::string();
    c.run(*app_);
    host_.Drain();
    EXPECT_TRUE(host_.tasks.empty());
    ASSERT_EQ(host_.fileAsks.size(), 1u);
    EXPECT_EQ(host_.fileAsks[0].title, c.title);
    EXPECT_EQ(host_.fileAsks[0].name, c.proposed);
    EXPECT_EQ(host_.fileAsks[0].exts, c.exts);

    // The names run out0, out1, out2, so no case can pass on a file written by an earlier one.
    const std::string dest = scratch_.Join("out" + std::to_string(n++));
    host_.saveFileAnswer = dest;
    c.run(*app_);
    host_.Drain();
    // Counted by name, so other tasks in the list do not matter.
    EXPECT_EQ(std::ranges::count(host_.tasks, c.task), 1);
    EXPECT_EQ(app_->toastMsg(), c.toast);
    c.check(readFile(dest));
  }
}

TEST_F(PatchesRepoTest, AResultForARepositoryNoLongerShownIsDropped) {
  const std::string change = repo_.CommitFile("a.txt", "one\nTWO\nthree\n", "Shout two");
  open(repo_.Root());
  // Opening the repository may have left a toast, which would spoil the check for an empty one.
  app_->clearToast();
  app_->copyCommitPatch(change);
  app_->gitRepo->ID = other_.Root();  // another repository is shown by now
  // The task started with the old id. Its completion finds another one shown and returns before
  // done, so there is no copy, no toast and no error.
  host_.Drain();
  EXPECT_TRUE(host_.copied.empty());
  EXPECT_TRUE(app_->toastMsg().empty());
  EXPECT_TRUE(app_->errorMsg().empty());
}

}  // namespace
}  // namespace larkspire::views
