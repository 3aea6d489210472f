// The Branches tab over real repositories with two local bare remotes (one
// named with a "/"): create and switch, the dirty refusal, the three merges,
// the read-only previews, rebase and the rename. The upstreams and the
// deletes, which read the remotes and worktrees their features load, are the
// window's (views/branches_app_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "testing/tree_state.h"
#include "views/branches/branches_memory.h"
#include "views/branches/branches_part.h"
#include "views/branches/branches_repo_fixture.h"
#include "views/branches/requests.h"
#include "views/remotes/requests.h"
#include "views/session/part_fixture.h"
#include "views/worktrees/requests.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// GitPartTest supplies app_ and host_ with the part wired by registerBranches, and
// BranchesRepoTestOn supplies the repositories. Tests act on app_ and then call host_.Drain() so
// that the queued work and its results are in before they are checked.
class BranchesRepoTest : public BranchesRepoTestOn<GitPartTest<BranchesPart, registerBranches>> {};

// The feature branch is made before "second" is committed, so the two branches end in different
// commits and the newest subject tells whose history was loaded.
TEST_F(BranchesRepoTest, LoadSelectsTheCurrentBranchAndItsRecentCommits) {
  sideBranch("feature", "f.txt", "f\n");
  repo_.CommitFile("b.txt", "b\n", "second");
  open(repo_.Root());
  app_->selectWorkbenchTab(WorkbenchTab::Branches);  // the list reads while a screen shows it
  app_->askOnShownRepo(branches::Reload{});
  host_.Drain();
  ASSERT_NE(app_->selectedBranch(), nullptr);
  EXPECT_EQ(app_->selectedBranch()->Name, "main");
  app_->ensureBranchDetail();  // as the detail pane does when it shows
  host_.Drain();
  // The two are "first" from SetUp and "second", newest first. The commit on feature is not
  // reachable from main and must not be counted.
  ASSERT_EQ(app_->gitBranchCommits.size(), 2u);
  EXPECT_EQ(app_->gitBranchCommits[0].Subject, "second");
  EXPECT_EQ(app_->gitBranchTotal, 2);
  EXPECT_FALSE(app_->gitBranchLoading);
  // Selecting quickly: only the last selection's commits stay.
  const int featureRow = 2;  // header, main, feature
  ASSERT_EQ(app_->gitBranchRows[featureRow].Branch.Name, "feature");
  // Both selections come before the Drain, so the results for main must not replace those for
  // feature. Had they done so, the newest subject would be "second".
  app_->selectBranchRow(1);
  app_->selectBranchRow(featureRow);
  host_.Drain();
  ASSERT_FALSE(app_->gitBranchCommits.empty());
  EXPECT_EQ(app_->gitBranchCommits[0].Subject, "feature work");
}

// The chrome's branch popover and toolbar ask for what they show: the name
// typed in the popover's field, its Create at HEAD, the dialog as it was left.
TEST_F(BranchesRepoTest, ThePopoversRequestsCreateAtHeadAndKeepTheTypedName) {
  sideBranch("feature", "f.txt", "f\n");
  open(repo_.Root());
  app_->requests.ask(branches::SetNewName{"  popped "});
  // The name is kept exactly as typed, blanks included, while the dialog is open. It is trimmed
  // when the branch is created, which is why HEAD is later "popped".
  app_->requests.ask(branches::OpenCreate{});
  EXPECT_TRUE(app_->branchCreateOpen);
  EXPECT_EQ(app_->gitNewBranch, "  popped ") << "the dialog shows the name typed in the popover";
  app_->cancelCreateBranch();

  // This request carries no name, so its success also shows that cancelling the dialog kept the
  // typed one.
  app_->requests.ask(branches::CreateAtHead{});
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(headBranch(), "popped");
  EXPECT_EQ(repo_.Git({"rev-parse", "popped"}), repo_.Git({"rev-parse", "main"}));
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchBranchCreated("popped"));
  EXPECT_TRUE(app_->gitNewBranch.empty());

  // Taken after "popped" exists, so the comparison covers just the refused name. Git forbids ".."
  // in a branch name, and the failed text stays in the field for correction.
  const std::string before = refs();
  app_->requests.ask(branches::SetNewName{"a..b"});
  app_->requests.ask(branches::CreateAtHead{});
  host_.Drain();
  EXPECT_FALSE(app_->errorMsg().empty());
  EXPECT_EQ(app_->gitNewBranch, "a..b");
  EXPECT_EQ(refs(), before);

  app_->requests.ask(branches::OpenCreate{});
  // Runs the onClosed handler of registerBranches, which clears the flag.
  app_->repoEvents.publishClosed();
  EXPECT_FALSE(app_->branchCreateOpen) << "the dialog belongs to the repository it was opened in";
}

TEST_F(BranchesRepoTest, CreateSwitchesAndBadNamesChangeNothing) {
  open(repo_.Root());
  app_->openCreateBranchFrom("");
  app_->gitNewBranch = "  topic ";
  app_->createNewBranch();
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(headBranch(), "topic");
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchBranchCreated("topic"));
  EXPECT_FALSE(app_->branchCreateOpen);
  EXPECT_TRUE(app_->gitNewBranch.empty());

  // The names fail for different reasons: the first looks like a command-line option, and the
  // others hold "..", a space and a line feed, none of which Git allows in a ref name. HEAD stays
  // on "topic" from the creation above.
  for (const std::string bad : {"-x", "a..b", "has space", "x\nfeed"}) {
    const std::string before = refs();
    // An error left by the previous name would satisfy the check below even if this name had been
    // accepted.
    app_->clearError();
    app_->openCreateBranchFrom("");
    app_->gitNewBranch = bad;
    app_->createNewBranch();
    host_.Drain();
    EXPECT_FALSE(app_->errorMsg().empty()) << bad;
    EXPECT_TRUE(app_->branchCreateOpen) << bad;  // the dialog keeps its text
    EXPECT_EQ(app_->gitNewBranch, bad);
    EXPECT_EQ(refs(), before) << bad;
    EXPECT_EQ(headBranch(), "topic");
  }
}

// The other branch and the uncommitted edit both change a.txt, so switching would overwrite the
// edit and Git refuses. The checks cover the error code, the banner flag and the untouched file.
TEST_F(BranchesRepoTest, SwitchRefusedForLocalChangesSetsTheDirtyBlockOnlyForTheShownRepo) {
  sideBranch("other", "a.txt", "changed on other\n");
  repo_.Write("a.txt", "local edit\n");
  open(repo_.Root());

  app_->switchBranch("other");
  host_.Drain();
  EXPECT_EQ(app_->errorCode(), "git_dirty");
  EXPECT_TRUE(app_->errorBanner().BranchDirtyBlock);
  EXPECT_EQ(headBranch(), "main");
  EXPECT_EQ(repo_.Read("a.txt"), "local edit\n");

  // A later success clears the banner and its actions.
  sideBranch("clean", "c.txt", "c\n");
  repo_.Git({"stash", "-q"});
  app_->switchBranch("clean");
  host_.Drain();
  EXPECT_EQ(headBranch(), "clean");
  EXPECT_TRUE(app_->errorMsg().empty());
  EXPECT_FALSE(app_->errorBanner().BranchDirtyBlock);

  // The same refusal arriving after another repository is shown: no dirty block there.
  repo_.Git({"switch", "-q", "main"});
  repo_.Write("a.txt", "local edit\n");
  app_->switchBranch("other");
  // Changing the ID between the request and the Drain makes the refusal arrive while a different
  // repository counts as shown. HEAD is still main because the real repository refused as before.
  app_->gitRepo->ID = "/elsewhere";
  host_.Drain();
  EXPECT_FALSE(app_->errorBanner().BranchDirtyBlock);
  EXPECT_EQ(headBranch(), "main");
}

// The order matters. The ff branch is merged first, while main has not moved since it was made, so
// a fast-forward is possible. After that main has diverged from the other two. Each branch adds
// its own file, so no merge can conflict.
TEST_F(BranchesRepoTest, ThreeMerges) {
  sideBranch("ff", "ff.txt", "ff\n");
  sideBranch("squash", "sq.txt", "sq\n");
  sideBranch("noff", "nf.txt", "nf\n");
  open(repo_.Root());

  const std::string ffTip = git({"rev-parse", "ff"});
  app_->mergeBranch("ff");
  host_.Drain();
  EXPECT_EQ(git({"rev-parse", "HEAD"}), ffTip);  // fast-forward allowed
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchMerged("ff"));

  // A squash stages the branch's changes and makes no commit: HEAD is still at ffTip and sq.txt is
  // in the index.
  app_->mergeBranchOptions("squash", false, true);
  host_.Drain();
  EXPECT_EQ(git({"rev-parse", "HEAD"}), ffTip);  // no commit made
  EXPECT_EQ(git({"diff", "--cached", "--name-only"}), "sq.txt");
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchSquashMerged("squash"));
  // Git refuses to merge while the index differs from HEAD, so the staged squash is committed
  // before the next merge.
  repo_.Git({"commit", "-q", "-m", "squashed"});

  app_->mergeBranchOptions("noff", true, false);
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  // The line holds the commit and its parents. A merge commit gives three 40-digit hashes and two
  // spaces, 122 characters, while a commit with one parent would give 81.
  EXPECT_EQ(git({"rev-list", "--parents", "-n", "1", "HEAD"}).size(), 3 * 40 + 2u);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchMerged("noff"));
}

// Both branches change a.txt from the same base. MERGE_HEAD exists while a merge is unfinished, so
// finding it shows that the conflicted merge was left in place to be resolved and not aborted.
TEST_F(BranchesRepoTest, ConflictingMergeReportsAndLeavesTheOperation) {
  sideBranch("clash", "a.txt", "theirs\n");
  repo_.CommitFile("a.txt", "ours\n", "ours");
  open(repo_.Root());
  app_->mergeBranch("clash");
  host_.Drain();
  EXPECT_EQ(app_->errorCode(), "git_conflict");
  EXPECT_TRUE(hasRef("MERGE_HEAD"));
}

TEST_F(BranchesRepoTest, PreviewsWriteNothing) {
  sideBranch("clean", "c.txt", "c\n");
  sideBranch("clash", "a.txt", "theirs\n");
  repo_.CommitFile("a.txt", "ours\n", "ours");
  repo_.Write("wip.txt", "untracked\n");
  open(repo_.Root());
  // Both snapshots are taken after the repository is opened, so they measure the previews alone.
  // The untracked wip.txt is there to show that previewing also works with an unclean tree.
  const testing::TreeState before = testing::TreeStateOf(repo_);
  const std::string refsBefore = refs();

  app_->previewMerge("clean");
  // The busy flag and both branch names are set before the Drain, so the dialog can name the merge
  // while its result is still being worked out.
  EXPECT_TRUE(app_->mergePreviewBusy);
  EXPECT_EQ(app_->mergePreview.Source, "clean");
  EXPECT_EQ(app_->mergePreview.Target, "main");
  host_.Drain();
  EXPECT_TRUE(app_->mergePreviewOpen);
  EXPECT_FALSE(app_->mergePreviewBusy);
  EXPECT_TRUE(app_->mergePreview.Clean);
  // The branches share "first", and each side then has one commit of its own: the branch's work
  // and "ours" on main.
  EXPECT_EQ(app_->mergePreview.Ahead, 1);
  EXPECT_EQ(app_->mergePreview.Behind, 1);

  app_->previewMerge("clash");
  host_.Drain();
  EXPECT_FALSE(app_->mergePreview.Clean);
  EXPECT_EQ(app_->mergePreview.Conflicts, (std::vector<std::string>{"a.txt"}));
  EXPECT_EQ(testing::TreeStateOf(repo_), before);
  EXPECT_EQ(refs(), refsBefore);

  // A second preview supersedes the first; Cancel drops even a failure.
  app_->previewMerge("clean");
  app_->previewMerge("clash");
  host_.Drain();
  EXPECT_EQ(app_->mergePreview.Source, "clash");
  app_->previewMerge("no-such-branch");
  // The preview is bound to fail, but it was cancelled before its result came in, so the failure
  // must neither reopen the dialog nor reach the error banner.
  app_->cancelMergePreview();
  host_.Drain();
  EXPECT_FALSE(app_->mergePreviewOpen);
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();

  // A failed preview closes the dialog and reports.
  app_->previewMerge("no-such-branch");
  host_.Drain();
  EXPECT_FALSE(app_->mergePreviewOpen);
  EXPECT_FALSE(app_->errorMsg().empty());

  // The preview's Merge runs a plain merge of its source, conflicts or not.
  app_->previewMerge("clean");
  host_.Drain();
  // This merge writes to the repository, so it comes after the snapshots have been compared.
  app_->mergeFromPreview();
  host_.Drain();
  EXPECT_FALSE(app_->mergePreviewOpen);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchMerged("clean"));
  EXPECT_EQ(repo_.Read("c.txt"), "c\n");
}

// Both branches get a commit after they split, so their merge base starts out as "first". Once
// topic is replayed on main, the merge base is main's tip, which is what the check compares.
TEST_F(BranchesRepoTest, RebaseOntoAnotherBranch) {
  repo_.Git({"switch", "-q", "-c", "topic"});
  repo_.CommitFile("t.txt", "t\n", "topic work");
  repo_.Git({"switch", "-q", "main"});
  const std::string mainTip = repo_.CommitFile("m.txt", "m\n", "main work");
  repo_.Git({"switch", "-q", "topic"});
  open(repo_.Root());
  app_->rebaseOnto("main");
  host_.Drain();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(git({"merge-base", "HEAD", "main"}), mainTip);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchRebased("main"));
}

// The first rename fails because "taken" already exists. The second changes just the target and
// does not call openRenameBranch again, so it works only if the failure also kept "old" as the
// branch to rename.
TEST_F(BranchesRepoTest, RenameKeepsTheDialogOnFailure) {
  sideBranch("old", "o.txt", "o\n");
  sideBranch("taken", "t.txt", "t\n");
  open(repo_.Root());
  app_->openRenameBranch("old");
  app_->branchRenameTo = "taken";
  app_->renameBranch();
  host_.Drain();
  EXPECT_FALSE(app_->errorMsg().empty());
  EXPECT_TRUE(app_->branchRenameOpen);
  EXPECT_EQ(app_->branchRenameTo, "taken");
  app_->branchRenameTo = "new-name";
  app_->renameBranch();
  host_.Drain();
  EXPECT_FALSE(app_->branchRenameOpen);
  EXPECT_TRUE(hasRef("refs/heads/new-name"));
  EXPECT_FALSE(hasRef("refs/heads/old"));
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchBranchRenamed("new-name"));
}

}  // namespace
}  // namespace larkspire::views
