// The branch list without Git: rows and filter, selection across filters and
// reloads, the name split, the worktree guard, the row menus and the
// detail pane's delete of a remote-tracking branch.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "locales/catalog_gen.h"
#include "views/branches/branch_list_fixture.h"
#include "views/branches/branches_part.h"
#include "views/branches/confirms.h"
#include "views/branches/requests.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// "H:<header>:<count>" for a header row, the name for a branch row.
std::vector<std::string> shape(const std::vector<branchListRow>& rows) {
  std::vector<std::string> out;
  for (const branchListRow& r : rows) {
    out.push_back(r.header() ? "H:" + r.Header + ":" + std::to_string(r.Count) : r.Branch.Name);
  }
  return out;
}

std::vector<std::string> labels(const std::vector<MenuItem>& menu) {
  std::vector<std::string> out;
  for (const MenuItem& m : menu) out.push_back(m.label + (m.enabled ? "" : " (off)"));
  return out;
}

TEST(BranchRows, FilterTable) {
  const std::string Lh = L::WorkbenchLocalBranches(), Rh = L::WorkbenchRemoteBranches();
  struct Case {
    std::string search;
    std::vector<std::string> rows;
  } cases[] = {
      {"",
       {"H:" + Lh + ":3", "main", "feature/x", "fix", "H:" + Rh + ":3", "origin/Feat-2",
        "origin/main", "team/sub/y"}},
      // trimmed, case-insensitive substring of the name
      {"  FEAT ", {"H:" + Lh + ":1", "feature/x", "H:" + Rh + ":1", "origin/Feat-2"}},
      // only remote matches: only the remote section
      {"origin/", {"H:" + Rh + ":2", "origin/Feat-2", "origin/main"}},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shape(buildBranchRows(kBranches, c.search)), c.rows) << c.search;
  }
  // Src points back into the list; header rows have -1.
  const auto rows = buildBranchRows(kBranches, "");
  EXPECT_EQ(rows[0].Src, -1);
  EXPECT_EQ(rows[5].Src, 3);
}

TEST(BranchRows, SplitUpstreamTable) {
  const std::vector<std::string> remotes = {"origin", "team", "team/sub"};
  struct Case {
    std::string name;
    std::optional<upstreamSplit> want;
  } cases[] = {
      {"origin/feature", upstreamSplit{"origin", "feature"}},
      {" origin/a/b ", upstreamSplit{"origin", "a/b"}},
      // the first listed remote that fits wins
      {"team/sub/x", upstreamSplit{"team", "sub/x"}},
      // no such remote: cut at the first "/"
      {"upstream/x", upstreamSplit{"upstream", "x"}},
      {"origin/", std::nullopt},
      {"feature", std::nullopt},
      {"/x", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(splitUpstreamName(c.name, remotes), c.want) << c.name;
  // A remote whose own name holds "/" listed first keeps its whole name.
  EXPECT_EQ(splitUpstreamName("team/sub/x", {"team/sub", "team"}),
            (upstreamSplit{"team/sub", "x"}));
}

TEST(BranchRows, DefaultSelectionTable) {
  EXPECT_EQ(defaultBranchSelection(kBranches), 0);
  EXPECT_EQ(defaultBranchSelection({remote("o/a"), local("b"), local("c", true)}), 2);
  // detached: the first local branch
  EXPECT_EQ(defaultBranchSelection({remote("o/a"), local("b")}), 1);
  EXPECT_EQ(defaultBranchSelection({remote("o/a"), remote("o/b")}), 0);
  EXPECT_EQ(defaultBranchSelection({}), -1);
}

TEST(BranchRows, LineTextFlattensControlCharacters) {
  EXPECT_EQ(branchLineText("a\nb\r\tc"), "a b  c");
  EXPECT_EQ(branchLineText("<b>分支</b> \u202Eabc"), "<b>分支</b> \u202Eabc");
}

class BranchListTest : public BranchListOn<PartTest<BranchesPart, registerBranches>> {};

TEST_F(BranchListTest, FilterKeepsTheSelectedBranchForTheDetailPane) {
  EXPECT_EQ(app_->gitBranchRowSelected, rowOf("feature/x"));
  app_->setBranchSearch("fix");
  EXPECT_EQ(app_->gitBranchRowSelected, -1);
  EXPECT_EQ(app_->gitBranchSelected, 1);
  ASSERT_NE(app_->selectedBranch(), nullptr);
  EXPECT_EQ(app_->selectedBranch()->Name, "feature/x");
  app_->setBranchSearch("");
  EXPECT_EQ(app_->gitBranchRowSelected, rowOf("feature/x"));
  // The queue drawer's filter asks the list, which rebuilds its rows at once.
  app_->requests.ask(branches::Search{"fix"});
  EXPECT_EQ(app_->gitBranchSearch, "fix");
  EXPECT_EQ(app_->gitBranchRowSelected, -1);
}

TEST_F(BranchListTest, HeaderRowsAreNeitherSelectedNorSubmitted) {
  app_->selectBranchRow(0);
  EXPECT_EQ(app_->gitBranchSelected, 1);
  app_->submitBranchRow(0);
  EXPECT_EQ(host_.Drain(), 0);
  app_->selectBranchRow(rowOf("origin/main"));
  EXPECT_EQ(app_->gitBranchSelected, 4);
  // The list's keys: "hdr:" and the header, else the branch name.
  EXPECT_EQ(app_->gitBranchList.Key(0), "hdr:" + L::WorkbenchLocalBranches());
  EXPECT_EQ(app_->gitBranchList.Key(rowOf("fix")), "fix");
}

TEST_F(BranchListTest, WorktreeGuard) {
  auto wt = [](std::string path, std::string branch, bool current = false, bool stale = false) {
    model::WorktreeInfo w;
    w.Path = std::move(path);
    w.Branch = std::move(branch);
    w.Current = current;
    w.Stale = stale;
    return w;
  };
  app_->gitWorktrees = {wt("/tmp/repo", "fix", true), wt("/gone", "fix", false, true),
                        wt("/tmp/wt/", "feature/x"), wt("/", "main")};
  EXPECT_EQ(app_->worktreeHoldingBranch("fix"),
            "");  // only the open one and a missing one
  EXPECT_EQ(app_->worktreeHoldingBranch(" feature/x "), "wt");
  EXPECT_EQ(app_->worktreeHoldingBranch("main"), "/");

  // The direct delete refuses with the busy text in the banner and opens
  // nothing.
  app_->requestDeleteBranch("feature/x");
  EXPECT_FALSE(app_->confirmOpen());
  EXPECT_EQ(app_->errorMsg(), L::WorkbenchDeleteBranchBusy("wt"));
  EXPECT_TRUE(app_->errorCode().empty());
  // The menu shows the busy entry disabled instead of the delete.
  const auto menu = labels(app_->branchRowMenu(rowOf("feature/x")));
  EXPECT_EQ(menu.back(), L::WorkbenchDeleteBranchBusy("wt") + " (off)");
}

TEST_F(BranchListTest, MenuTables) {
  app_->gitStatus = model::Worktree{};
  app_->gitStatus->Branch = "main";
  const std::string target = "main";
  // the current branch, with an upstream: no merges, no local delete
  EXPECT_EQ(labels(app_->branchRowMenu(rowOf("main"))),
            (std::vector<std::string>{
                L::WorkbenchSwitchBranch(), L::WorkbenchCreatePullRequest(),
                L::WorkbenchOpenBranchOnRemote(), L::WorkbenchCopyBranchLink(),
                L::WorkbenchRenameBranch(), L::WorkbenchCopyBranchName(), L::WorkbenchPush(),
                L::WorkbenchUnsetUpstream(), L::WorkbenchPushToRemote("origin"),
                L::WorkbenchPushToRemote("team"), L::WorkbenchDeleteRemoteBranch()}));
  // another local branch without upstream
  EXPECT_EQ(labels(app_->branchRowMenu(rowOf("fix"))),
            (std::vector<std::string>{
                L::WorkbenchSwitchBranch(), L::WorkbenchCreatePullRequest(),
                L::WorkbenchOpenBranchOnRemote(), L::WorkbenchCopyBranchLink(),
                L::WorkbenchPreviewMergeInto(target), L::WorkbenchMergeIntoCurrent(),
                L::WorkbenchSquashMerge(), L::WorkbenchMergeNoFF(), L::WorkbenchRebaseOnto(),
                L::WorkbenchCompareWithCurrent(), L::WorkbenchRenameBranch(),
                L::WorkbenchCopyBranchName(), L::WorkbenchDeleteBranch()}));
  // a remote-tracking branch
  EXPECT_EQ(
      labels(app_->branchRowMenu(rowOf("origin/main"))),
      (std::vector<std::string>{
          L::WorkbenchCheckoutTracking(), L::WorkbenchPreviewMergeInto(target),
          L::WorkbenchMergeIntoCurrent(), L::WorkbenchSquashMerge(), L::WorkbenchMergeNoFF(),
          L::WorkbenchRebaseOnto(), L::WorkbenchCompareWithCurrent(), L::WorkbenchCopyBranchName(),
          L::WorkbenchSetAsUpstream(), L::WorkbenchOpenBranchOnRemote(),
          L::WorkbenchCopyBranchLink(), L::WorkbenchDeleteRemoteBranch()}));
  // Detached without a branch in the repository record: no preview entry.
  app_->gitStatus->Branch = "";
  app_->gitRepo->Branch = "";
  for (const auto& l : labels(app_->branchRowMenu(rowOf("fix")))) {
    EXPECT_NE(l, L::WorkbenchPreviewMergeInto(""));
  }
}

TEST_F(BranchListTest, BatchEntriesFollowTheMultiSelection) {
  const std::string Lh = L::WorkbenchLocalBranches();
  // The current branch and a header are never part of a batch.
  app_->gitBranchSelection = {"main", "fix", "hdr:" + Lh};
  EXPECT_EQ(app_->selectedLocalBranchesForDelete(), (std::vector<std::string>{"fix"}));
  for (const auto& l : labels(app_->branchRowMenu(rowOf("fix")))) {
    EXPECT_NE(l, L::WorkbenchDeleteBranches("1"));
  }
  app_->gitBranchSelection = {"fix", "feature/x", "origin/main", "team/sub/y"};
  EXPECT_EQ(app_->selectedLocalBranchesForDelete(), (std::vector<std::string>{"feature/x", "fix"}));
  EXPECT_EQ(app_->selectedRemoteBranchesForDelete(),
            (std::vector<std::string>{"origin/main", "team/sub/y"}));
  const auto menu = app_->branchRowMenu(rowOf("fix"));
  auto it = std::ranges::find_if(
      menu, [](const MenuItem& m) { return m.label == L::WorkbenchDeleteBranches("2"); });
  ASSERT_NE(it, menu.end());
  it->run();
  const auto* many = app_->confirming<branches::ConfirmDeleteBranches>();
  ASSERT_TRUE(many);
  EXPECT_EQ(many->names, (std::vector<std::string>{"feature/x", "fix"}));
}

TEST_F(BranchListTest, DetailDeleteOfARemoteTrackingBranchDeletesOnTheRemote) {
  app_->gitRemotes = {{"team/sub", "", ""}, {"team", "", ""}};
  app_->gitBranchSelected = 5;  // team/sub/y
  app_->requestDeleteShownBranch();
  const auto* remote = app_->confirming<branches::ConfirmDeleteRemoteBranch>();
  ASSERT_TRUE(remote);
  EXPECT_EQ(remote->remote, "team/sub");
  EXPECT_EQ(remote->branch, "y");

  app_->confirmCancel();
  app_->gitBranchSelected = 2;  // fix, a local branch
  app_->requestDeleteShownBranch();
  const auto* local = app_->confirming<branches::ConfirmDeleteBranch>();
  ASSERT_TRUE(local);
  EXPECT_EQ(local->branch, "fix");
}

TEST_F(BranchListTest, CreateWithABlankNameIsRefusedBeforeGit) {
  app_->openCreateBranchFrom("  abc123 ");
  EXPECT_EQ(app_->gitNewBranchStart, "abc123");
  EXPECT_TRUE(app_->branchCreateOpen);
  app_->gitNewBranch = "   ";
  app_->createNewBranch();
  EXPECT_EQ(host_.Drain(), 0);
  EXPECT_EQ(app_->errorCode(), "validation");
  EXPECT_FALSE(app_->branchCreateBusy);
  // Cancel keeps the typed name but forgets the start.
  app_->gitNewBranch = "keep";
  app_->cancelCreateBranch();
  EXPECT_FALSE(app_->branchCreateOpen);
  EXPECT_EQ(app_->gitNewBranch, "keep");
  EXPECT_TRUE(app_->gitNewBranchStart.empty());
}

TEST_F(BranchListTest, RenameNeedsADifferentName) {
  app_->openRenameBranch("  fix ");
  EXPECT_EQ(app_->branchRenameFrom, "fix");
  EXPECT_FALSE(app_->canRenameBranch());
  app_->branchRenameTo = " fix  ";
  EXPECT_FALSE(app_->canRenameBranch());
  app_->renameBranch();
  EXPECT_FALSE(app_->branchRenameBusy);
  app_->branchRenameTo = "fix2";
  EXPECT_TRUE(app_->canRenameBranch());
  app_->openRenameBranch("  ");
  EXPECT_EQ(app_->branchRenameFrom, "fix");
}

}  // namespace
}  // namespace larkspire::views
