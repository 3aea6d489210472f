// The Worktrees dialog's rules without Git: the filter, the parent folder a
// stale worktree reveals, the row's ref line, the multi-selection that the
// bulk removal takes, the refusal to remove the open worktree, the clamp of
// the selected row and what a repository switch leaves.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/session/part_fixture.h"
#include "views/worktrees/confirms.h"
#include "views/worktrees/requests.h"
#include "views/worktrees/worktrees_part.h"

namespace larkspire::views {
namespace {

// The feature's part on the session alone.
using Record = OnePart<WorktreesPart>;

namespace L = locales;

model::WorktreeInfo worktree(std::string path, std::string head, std::string branch) {
  model::WorktreeInfo w;
  w.Path = std::move(path);
  w.Head = std::move(head);
  w.Branch = std::move(branch);
  return w;
}

// Four worktrees whose positions the tests below rely on: 0 is the current one, 1 an ordinary one,
// 2 stale and without a branch, 3 locked.
std::vector<model::WorktreeInfo> sample() {
  std::vector<model::WorktreeInfo> out = {
      worktree("/src/app", "a1b2c3d4e5f6", "main"),
      worktree("/src/app-Feature", "0badcafe1234", "feature/login"),
      worktree("/tmp/gone", "77aa88bb99cc", ""),
      worktree("/src/app-locked", "feedface0000", "rel"),
  };
  out[0].Current = true;
  out[2].Detached = out[2].Stale = true;
  out[3].Locked = true;
  return out;
}

// The expected values are positions in the unfiltered list, so "app-" gives {1, 3} and not {0, 1}.
TEST(FilterWorktrees, MatchesPathBranchOrHeadIgnoringCaseAndBlanks) {
  const auto wts = sample();
  // "  LOGIN " is trimmed and lower-cased to match the branch feature/login, "0BADCA" matches the
  // start of a head, and "/src/" leaves out only /tmp/gone.
  const struct {
    const char* query;
    std::vector<int> want;
  } cases[] = {
      {"", {0, 1, 2, 3}}, {"   ", {0, 1, 2, 3}}, {"feature", {1}},     {"  LOGIN ", {1}},
      {"0BADCA", {1}},    {"77aa8", {2}},        {"/src/", {0, 1, 3}}, {"nothing", {}},
      {"app-", {1, 3}},   {"rel", {3}},
  };
  for (const auto& c : cases) EXPECT_EQ(filterWorktrees(wts, c.query), c.want) << c.query;
}

// Without dropping the trailing slash, "/srv/wt/feature/" could yield the worktree's own folder.
// "/feature" and "./feature" have "/" and "." as parents, which count as no folder to reveal.
TEST(WorktreeParentFolder, DropsTrailingSlashAndRefusesRootAndDot) {
  const struct {
    const char* path;
    const char* want;
  } cases[] = {
      {"/srv/wt/feature", "/srv/wt"},
      {"/srv/wt/feature/", "/srv/wt"},
      {"/feature", ""},
      {"/", ""},
      {"feature", ""},
      {"./feature", ""},
      {"a b/c d", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(worktreeParentFolder(c.path), c.want) << c.path;
}

// A head shorter than eight characters is shown whole, and a worktree with neither branch nor head
// gives an empty line.
TEST(WorktreeRefLine, BranchElseEightCharactersOfHead) {
  EXPECT_EQ(worktreeRefLine(worktree("/w", "a1b2c3d4e5f6", "main")), "main");
  EXPECT_EQ(worktreeRefLine(worktree("/w", "a1b2c3d4e5f6", "")), "a1b2c3d4");
  EXPECT_EQ(worktreeRefLine(worktree("/w", "abc", "")), "abc");
  EXPECT_EQ(worktreeRefLine(worktree("/w", "", "")), "");
}

// Runs the registered part on a fake host and puts the sample straight into the session's list, so
// no load and no Git is involved.
class WorktreesAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = newOnePart(&host_, registerWorktrees);
    app_->gitWorktrees = sample();
  }
  // Declared before app_, which is given its address, so that the host is destroyed after the app.
  FakeHost host_;
  std::unique_ptr<Record> app_;
};

// The selection is a set of paths that may name rows no longer eligible or no longer listed;
// selectedWorktreePaths leaves those out when it is read, so the set itself need not be tidied.
TEST_F(WorktreesAppTest, MultiSelectionCountsNeitherTheCurrentNorAStaleWorktree) {
  const struct {
    const char* name;
    std::set<std::string> chosen;
    std::vector<std::string> want;
  } cases[] = {
      {"three with the current",
       {"/src/app", "/src/app-Feature", "/src/app-locked"},
       {"/src/app-Feature", "/src/app-locked"}},
      {"one eligible and the current", {"/src/app", "/src/app-Feature"}, {"/src/app-Feature"}},
      {"a stale one", {"/tmp/gone", "/src/app-locked"}, {"/src/app-locked"}},
      {"list order, not choice order",
       {"/src/app-locked", "/src/app-Feature"},
       {"/src/app-Feature", "/src/app-locked"}},
      {"a path no longer listed", {"/elsewhere", "/src/app-Feature"}, {"/src/app-Feature"}},
      {"none", {}, {}},
  };
  for (const auto& c : cases) {
    // Replaces the whole set, so no case inherits paths from the one before.
    app_->gitWorktreeSelection = c.chosen;
    EXPECT_EQ(app_->selectedWorktreePaths(), c.want) << c.name;
  }
}

// A single path opens no confirmation here; that removal has its own request, which goes by the
// selected row. For two, the confirmation keeps the paths in the order given.
TEST_F(WorktreesAppTest, BulkRemovalAsksOnlyForTwoOrMorePaths) {
  app_->requestRemoveWorktrees({"/src/app-Feature"});
  EXPECT_FALSE(app_->confirmOpen());
  app_->requestRemoveWorktrees({"/src/app-Feature", "/src/app-locked"});
  EXPECT_TRUE(app_->confirmOpen());
  const auto* many = app_->confirming<worktrees::ConfirmRemoveWorktrees>();
  ASSERT_TRUE(many);
  EXPECT_EQ(many->names, (std::vector<std::string>{"/src/app-Feature", "/src/app-locked"}));
}

TEST_F(WorktreesAppTest, RemovingTheOpenWorktreeIsRefusedInTheBanner) {
  // With no search text the filtered positions equal those in sample(), so 0 is the current
  // worktree.
  app_->gitWorktreeSelected = 0;
  app_->requestRemoveWorktree();
  EXPECT_FALSE(app_->confirmOpen());
  EXPECT_EQ(app_->errorMsg(), L::ErrorsValidation());

  app_->clearError();
  app_->gitWorktreeSelected = 2;  // the stale one can be removed
  app_->requestRemoveWorktree();
  EXPECT_TRUE(app_->confirmOpen());
  const auto* remove = app_->confirming<worktrees::ConfirmRemoveWorktree>();
  ASSERT_TRUE(remove);
  EXPECT_EQ(remove->path, "/tmp/gone");
}

// Follows one selection through narrowing, emptying and widening the filter, since the selected
// index means a different worktree whenever the rows change.
TEST_F(WorktreesAppTest, SelectionFollowsTheFilterAndTheCurrentRowIsReselected) {
  app_->gitWorktreeSelected = 3;
  // Rows {1, 3} remain, so the old position 3 is clamped to 1, the last one, which stands for
  // gitWorktrees[3], /src/app-locked.
  app_->setWorktreeSearch("app-");  // two rows left
  EXPECT_EQ(app_->gitWorktreeSelected, 1);
  ASSERT_NE(app_->selectedWorktree(), nullptr);
  EXPECT_EQ(app_->selectedWorktree()->Path, "/src/app-locked");
  app_->setWorktreeSearch("nothing");
  // With no rows left the clamp ends at -1, which selectedWorktree answers with null.
  EXPECT_EQ(app_->gitWorktreeSelected, -1);
  EXPECT_EQ(app_->selectedWorktree(), nullptr);

  // the current worktree: selected when the filter shows it, else nothing
  app_->setWorktreeSearch("");
  app_->selectCurrentWorktree();
  EXPECT_EQ(app_->gitWorktreeSelected, 0);
  // Leaves only /src/app-Feature. The current worktree is hidden, so the selection becomes -1 and
  // does not fall to another row.
  app_->setWorktreeSearch("feature");
  app_->selectCurrentWorktree();
  EXPECT_EQ(app_->gitWorktreeSelected, -1);
  // the list's keys are the filtered rows' paths
  EXPECT_EQ(app_->gitWorktreeList.Count(), 1);
  // Key 0 is the first filtered row, gitWorktrees[1], not the first worktree of the session.
  EXPECT_EQ(app_->gitWorktreeList.Key(0), "/src/app-Feature");
}

// Revealing the parent and repairing need a stale row, while opening needs one that is neither
// stale nor current. On other rows the calls do nothing.
TEST_F(WorktreesAppTest, StaleOnlyActionsAndOpeningKeepToTheirRows) {
  app_->gitWorktreeSelected = 1;  // not stale
  app_->revealSelectedWorktreeParent();
  app_->openWorktreeRepair();
  EXPECT_TRUE(host_.revealed.empty());
  EXPECT_FALSE(app_->worktreeRepairOpen);

  app_->gitWorktreeSelected = 2;  // stale
  app_->revealSelectedWorktreeParent();
  EXPECT_EQ(host_.revealed, std::vector<std::string>{"/tmp"});
  // Text from an earlier repair must not survive into a new one, where it could be taken for the
  // new worktree's location.
  app_->worktreeRepairPath = "left over";
  app_->openWorktreeRepair();
  EXPECT_TRUE(app_->worktreeRepairOpen);
  EXPECT_EQ(app_->worktreeRepairTarget, "/tmp/gone");
  EXPECT_EQ(app_->worktreeRepairPath, "");

  // a chosen folder replaces the path; an empty answer or a cancel does not
  host_.pickFolderAnswer = std::string("/moved/here");
  app_->chooseWorktreeRepairPath();
  EXPECT_EQ(app_->worktreeRepairPath, "/moved/here");
  host_.pickFolderAnswer = std::string();
  app_->chooseWorktreeRepairPath();
  EXPECT_EQ(app_->worktreeRepairPath, "/moved/here");
  EXPECT_EQ(host_.pickFolderTitles.back(), L::WorkbenchWorktreeRepairTitle());

  // opening: nothing for the stale or the current worktree
  app_->worktreesOpen = true;
  // Row 2, the stale one, is still selected for this first call; the dialog staying open is the
  // sign that neither call went ahead.
  app_->openSelectedWorktree();
  app_->gitWorktreeSelected = 0;
  app_->openSelectedWorktree();
  EXPECT_TRUE(app_->worktreesOpen);
}

TEST_F(WorktreesAppTest, CommitMenuPreparesADetachedAddAndASwitchEmptiesEverything) {
  // Leftovers of an earlier add: a detached worktree needs both the branch and the new-branch
  // choice cleared.
  app_->gitWorktreeBranch = "old";
  app_->gitWorktreeNewBranch = true;
  // Asked as a request, so the handler set in registerWorktrees is exercised along with
  // openWorktreeAtCommit.
  app_->requests.ask(worktrees::AtCommit{"0123456789abcdef"});
  EXPECT_TRUE(app_->worktreesOpen);
  EXPECT_EQ(app_->gitWorktreeTarget, "0123456789abcdef");
  EXPECT_EQ(app_->gitWorktreeBranch, "");
  EXPECT_FALSE(app_->gitWorktreeNewBranch);

  app_->gitWorktreeSelection = {"/src/app-Feature"};
  app_->gitWorktreeSearch = "app";
  app_->worktreeRepairOpen = true;
  // The close event reaches resetWorktrees through the handler added at registration.
  app_->repoEvents.publishClosed();
  EXPECT_FALSE(app_->worktreesOpen);
  EXPECT_FALSE(app_->worktreeRepairOpen);
  EXPECT_TRUE(app_->gitWorktrees.empty());
  EXPECT_TRUE(app_->gitWorktreeSelection.empty());
  // No row is selected after the reset, unlike the 0 that a new part starts with.
  EXPECT_EQ(app_->gitWorktreeSelected, -1);
  EXPECT_EQ(app_->gitWorktreeTarget, "");
  EXPECT_EQ(app_->gitWorktreeSearch, "");
}

}  // namespace
}  // namespace larkspire::views
