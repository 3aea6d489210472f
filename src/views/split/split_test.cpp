// The composer's rules without Git: rows and their reasons, the blocking
// texts, ticking, when the run is enabled, the plan the ticks make and the
// eligibility of a hash.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/framework/framework_fixture.h"
#include "views/session/part_fixture.h"
#include "views/split/split_part.h"

namespace larkspire::views {
namespace {

// The feature's part on the session alone.
using Record = OnePart<SplitPart>;

namespace L = locales;

// The context line counts as neither added nor deleted, so a row's counts equal the two arguments.
model::Hunk hunk(std::string header, int added, int deleted) {
  model::Hunk h;
  h.Header = std::move(header);
  h.Lines.push_back({' ', "ctx"});
  for (int i = 0; i < added; ++i) h.Lines.push_back({'+', "a"});
  for (int i = 0; i < deleted; ++i) h.Lines.push_back({'-', "d"});
  return h;
}

// Equal paths and modes make the file splittable as soon as it has a hunk. Hunk i has i + 1 added
// lines and one deleted line, so the hunks can be told apart: hunk 1 has the header "@@ -11 @@"
// and two added lines.
model::Diff textFile(std::string path, int hunks) {
  model::Diff d;
  d.Path = d.OldPath = d.NewPath = std::move(path);
  d.OldMode = d.NewMode = "100644";
  for (int i = 0; i < hunks; ++i) {
    d.Hunks.push_back(hunk("@@ -" + std::to_string(10 * i + 1) + " @@", i + 1, 1));
  }
  return d;
}

model::Diff binaryFile(std::string path) {
  model::Diff d = textFile(std::move(path), 0);
  d.Binary = true;
  return d;
}

// The blanks around the subject make trimming visible. No parents gives a root commit, two give a
// merge.
model::CommitDetail commitOf(std::vector<model::Diff> diffs, int parents = 1) {
  model::CommitDetail c;
  c.Hash = "abc123";
  c.Subject = "  Original subject  ";
  for (int i = 0; i < parents; ++i) c.Parents.push_back("p" + std::to_string(i));
  c.Diffs = std::move(diffs);
  return c;
}

TEST(SplitRows, WholeReasonsFollowTheirOrderAndHunkFilesGetHeaders) {
  model::Diff renamedNew = textFile("b", 1);
  renamedNew.OldPath = "a";
  renamedNew.NewFile = true;  // a rename is named before a new file
  model::Diff added = textFile("n", 1);
  added.OldMode.clear();
  added.NewFile = true;
  model::Diff gone = textFile("g", 1);
  gone.NewMode.clear();
  model::Diff mode = textFile("m", 1);
  mode.NewMode = "100755";
  // There are no hunks here, yet the mode change must be named rather than the general whole-file
  // reason.
  model::Diff modeOnly = textFile("mo", 0);
  modeOnly.NewMode = "100755";
  model::Diff sub = textFile("s", 1);
  sub.Submodule = true;
  // Both flags are set to show that binary is named before submodule.
  model::Diff binSub = binaryFile("bs");
  binSub.Submodule = true;
  struct Case {
    model::Diff diff;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {binaryFile("x.png"), L::WorkbenchSplitCommitWholeBinary()},
      {binSub, L::WorkbenchSplitCommitWholeBinary()},
      {sub, L::WorkbenchSplitCommitWholeSubmodule()},
      {renamedNew, L::WorkbenchSplitCommitWholeRename()},
      {added, L::WorkbenchSplitCommitWholeNew()},
      {gone, L::WorkbenchSplitCommitWholeDeleted()},
      {textFile("empty", 0), L::WorkbenchSplitCommitWholeFile()},
      {mode, L::WorkbenchSplitCommitWholeMode()},
      {modeOnly, L::WorkbenchSplitCommitWholeMode()},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(splitHunkSplittable(c.diff)) << c.diff.Path;
    EXPECT_EQ(splitWholeReason(c.diff), c.reason) << c.diff.Path;
    // A whole file gives one row even when its diff has hunks; they add to the counts but get no
    // rows of their own.
    const auto rows = buildSplitRows({c.diff});
    ASSERT_EQ(rows.size(), 1u) << c.diff.Path;
    EXPECT_EQ(rows[0].Kind, 2);
    EXPECT_EQ(rows[0].Hunk, -1);
    EXPECT_EQ(rows[0].Reason, c.reason);
  }

  const auto rows = buildSplitRows({binaryFile("x.png"), textFile("t.txt", 3)});
  std::vector<int> kinds, hunks;
  for (const auto& r : rows) {
    kinds.push_back(r.Kind);
    hunks.push_back(r.Hunk);
  }
  // The binary file is one whole row; the text file is a header and three hunk rows. Only hunk
  // rows carry an index, the others keep -1.
  EXPECT_EQ(kinds, (std::vector<int>{2, 0, 1, 1, 1}));
  EXPECT_EQ(hunks, (std::vector<int>{-1, -1, 0, 1, 2}));
  EXPECT_EQ(rows[1].HunkCount, 3);
  // The header row sums its hunks: 1, 2 and 3 added lines, and one deleted line in each.
  EXPECT_EQ(rows[1].Added, 1 + 2 + 3);
  EXPECT_EQ(rows[1].Deleted, 3);
  // Row 3 is the second hunk of t.txt, so its header starts at 10 * 1 + 1 = 11.
  EXPECT_EQ(rows[3].Header, "@@ -11 @@");
  EXPECT_EQ(rows[3].Added, 2);
  // The deleted count is written with the minus sign U+2212, not with a hyphen.
  EXPECT_EQ(splitStatText(12, 3), "+12 \u22123");
  EXPECT_EQ(splitPreviewLine("  \n  First line  \nsecond"), "First line");
}

// A repository that is never read: the rules here look only at the
// window's state.
class SplitAppTest : public GitPartTest<SplitPart, registerSplit> {
 protected:
  // HEAD is stored in upper case while the tests ask with lower-case hashes, so the comparison has
  // to ignore case.
  SplitAppTest() {
    app_->gitRepo = model::Repo{};
    app_->gitRepo->ID = "r1";
    app_->gitRepo->Root = "/repo";
    model::Worktree s;
    s.Head = "ABC123";
    app_->gitStatus = s;
  }
  // The dialog as a load would leave it, for commit.
  void compose(const model::CommitDetail& commit, bool editStop = false) {
    app_->splitOpen = true;
    app_->splitEditStop = editStop;
    // Two empty messages stand for two commits. ticked() takes the number of check columns from
    // the size of this list.
    app_->splitMessageDraft = {"", ""};
    app_->fillSplitComposer(commit);
  }
  // The rows ticked for one commit. splitChecks is a flat table with one cell per row and commit,
  // row after row: with two commits, row 3 and commit 1 are found at 3 * 2 + 1 = 7.
  std::vector<int> ticked(int commit) {
    std::vector<int> rows;
    const size_t n = app_->splitMessageDraft.size();
    for (size_t r = 0; r < app_->splitRows.size(); ++r) {
      if (app_->splitChecks[r * n + commit]) rows.push_back(static_cast<int>(r));
    }
    return rows;
  }
};

TEST_F(SplitAppTest, TicksMoveBetweenCommitsAndEnableTheRunWhileSomethingRemains) {
  compose(commitOf({binaryFile("x.png"), textFile("t.txt", 3)}));
  EXPECT_EQ(app_->splitSubject, "Original subject");
  EXPECT_TRUE(app_->splitBlocked.empty());
  // Five rows: the binary file, the header of t.txt and its three hunks. An assignment of -1 means
  // that the row stays in the remainder.
  EXPECT_EQ(app_->splitAssign, (std::vector<int>(5, -1)));
  // Five rows times two commits.
  EXPECT_EQ(app_->splitChecks.size(), 10u);
  EXPECT_FALSE(app_->splitCanRun());

  app_->splitToggle(2, 0);  // hunk 0 into commit 1
  app_->splitToggle(0, 1);  // the binary file into commit 2
  app_->splitToggle(1, 0);  // a header: ignored
  app_->splitToggle(9, 0);  // out of range: ignored
  app_->splitToggle(3, 2);  // no third commit: ignored
  // Only the first two toggles took effect; the three ignored ones left no trace in either commit.
  EXPECT_EQ(ticked(0), (std::vector<int>{2}));
  EXPECT_EQ(ticked(1), (std::vector<int>{0}));
  EXPECT_FALSE(app_->splitCanRun()) << "messages are empty";
  app_->splitMessageDraft = {"one", "  "};
  EXPECT_FALSE(app_->splitCanRun()) << "a blank message";
  app_->splitMessageDraft[1] = "two";
  EXPECT_TRUE(app_->splitCanRun());
  // A whole file is not counted as a hunk, but it does count as a selected file, hence one hunk
  // and two files.
  EXPECT_EQ(app_->splitSelectedHunks(), 1);
  EXPECT_EQ(app_->splitSelectedFiles(), 2);
  // Rows 3 and 4, the last two hunks of t.txt, are still free.
  EXPECT_FALSE(app_->splitNoRemainder());

  // Everything ticked: nothing remains, the run stays off.
  app_->splitToggle(3, 0);
  // Rows 0, 2, 3 and 4 are now assigned. The header in row 1 cannot be ticked and does not count
  // as something left over.
  app_->splitToggle(4, 1);
  EXPECT_TRUE(app_->splitNoRemainder());
  EXPECT_FALSE(app_->splitCanRun());
  model::SplitPlan plan;
  // The plan applies the same rule as the button, so it is refused here too.
  EXPECT_FALSE(app_->buildSplitCommitPlan(plan));

  // Ticking for commit 2 moves the row; ticking it again unticks it.
  app_->splitError = "old";
  app_->splitToggle(2, 1);
  EXPECT_EQ(app_->splitAssign[2], 1);
  // A toggle also drops the error of an earlier attempt.
  EXPECT_TRUE(app_->splitError.empty());
  app_->splitToggle(2, 1);
  EXPECT_EQ(app_->splitAssign[2], -1);
  // Row 2 is back in the remainder and commit 1 still owns row 3, so both commits have content and
  // something is left: the run is possible again.
  EXPECT_EQ(ticked(0), (std::vector<int>{3}));
  EXPECT_TRUE(app_->splitCanRun());

  // A commit with no row of its own blocks the run.
  app_->splitToggle(0, 1);
  // Commit 2 held rows 0 and 4. With both unticked it would be empty.
  app_->splitToggle(4, 1);
  EXPECT_FALSE(app_->splitCanRun());
  // Row 4 is ticked first so that the run is possible and the flag alone decides the outcome.
  // Unticking it at the end restores the starting state for the next flag.
  for (bool* flag : {&app_->splitLoading, &app_->splitBusy}) {
    app_->splitToggle(4, 1);
    ASSERT_TRUE(app_->splitCanRun());
    *flag = true;
    EXPECT_FALSE(app_->splitCanRun());
    *flag = false;
    app_->splitToggle(4, 1);
  }
}

TEST_F(SplitAppTest, PlanMergesHunksOfAFilePerCommitInRowOrder) {
  compose(commitOf({textFile("a.txt", 3), binaryFile("b.bin"), textFile("c.txt", 2)}));
  // rows: 0 a hdr, 1-3 a hunks, 4 b whole, 5 c hdr, 6-7 c hunks
  app_->splitMessageDraft = {"  first\n\nbody  ", "second"};
  // Hunk 2 is ticked before hunk 0 on purpose: the plan must list the hunks in row order, whatever
  // the order of the ticks.
  app_->splitToggle(3, 0);
  app_->splitToggle(1, 0);
  app_->splitToggle(2, 1);
  app_->splitToggle(4, 1);
  // Row 7 is the second hunk of c.txt, index 7 - 5 - 1 = 1. Row 6 stays free, which gives the plan
  // the remainder it requires.
  app_->splitToggle(7, 0);
  model::SplitPlan plan;
  ASSERT_TRUE(app_->buildSplitCommitPlan(plan));
  ASSERT_EQ(plan.Groups.size(), 2u);
  // Blanks around the message are removed, while the blank line between subject and body stays.
  EXPECT_EQ(plan.Groups[0].Message, "first\n\nbody");
  EXPECT_EQ(plan.Groups[1].Message, "second");
  const auto& g0 = plan.Groups[0].Selections;
  // The two hunks of a.txt share one selection, so the group has one entry per file.
  ASSERT_EQ(g0.size(), 2u);
  EXPECT_EQ(g0[0].Path, "a.txt");
  EXPECT_FALSE(g0[0].Whole);
  EXPECT_EQ(g0[0].HunkIndexes, (std::vector<int64_t>{0, 2}));
  EXPECT_EQ(g0[1].Path, "c.txt");
  EXPECT_EQ(g0[1].HunkIndexes, (std::vector<int64_t>{1}));
  const auto& g1 = plan.Groups[1].Selections;
  ASSERT_EQ(g1.size(), 2u);
  EXPECT_EQ(g1[0].Path, "a.txt");
  EXPECT_EQ(g1[0].HunkIndexes, (std::vector<int64_t>{1}));
  EXPECT_EQ(g1[1].Path, "b.bin");
  EXPECT_TRUE(g1[1].Whole);
  // A whole file is marked by the flag alone and lists no hunks.
  EXPECT_TRUE(g1[1].HunkIndexes.empty());
}

TEST_F(SplitAppTest, BlockingTextsByCommitShapeAndState) {
  // One untracked file is enough to make the work tree count as dirty.
  model::Worktree dirty = *app_->gitStatus;
  model::Change untracked;
  untracked.Path = "u.txt";
  untracked.Untracked = true;
  dirty.Changes.push_back(untracked);
  model::Diff renamed = textFile("new", 1);
  renamed.OldPath = "old";
  struct Case {
    std::string name;
    model::CommitDetail commit;
    bool editStop;
    bool dirty;
    std::string want;
  };
  // The table also fixes which text wins. A commit without changes says so even in a dirty work
  // tree. A merge has its own text at a rebase stop, while a root commit has the same text in both
  // places. A single change is refused at a stop but allowed at HEAD.
  const std::vector<Case> cases = {
      {"splittable", commitOf({textFile("a", 2)}), false, false, ""},
      {"no changes", commitOf({}), false, true, L::WorkbenchSplitCommitNoRows()},
      {"dirty", commitOf({textFile("a", 2)}), false, true, L::ErrorsGitSplitDirty()},
      {"root", commitOf({textFile("a", 2)}, 0), false, false, L::ErrorsGitSplitUnsupported()},
      {"merge", commitOf({textFile("a", 2)}, 2), false, false, L::ErrorsGitSplitUnsupported()},
      {"merge at stop", commitOf({textFile("a", 2)}, 2), true, false,
       L::ErrorsGitSplitRebaseMerge()},
      {"root at stop", commitOf({textFile("a", 2)}, 0), true, false,
       L::ErrorsGitSplitUnsupported()},
      {"one hunk at stop", commitOf({textFile("a", 1)}), true, false,
       L::WorkbenchSplitRebaseSingleChange()},
      {"one whole file at stop", commitOf({renamed}), true, false,
       L::WorkbenchSplitRebaseSingleChange()},
      {"two changes at stop", commitOf({textFile("a", 1), binaryFile("b")}), true, false, ""},
      {"one hunk at HEAD", commitOf({textFile("a", 1)}), false, false, ""},
  };
  // A copy is needed because the loop overwrites the window's status.
  const model::Worktree clean = *app_->gitStatus;
  for (const Case& c : cases) {
    app_->gitStatus = c.dirty ? dirty : clean;
    compose(c.commit, c.editStop);
    EXPECT_EQ(app_->splitBlocked, c.want) << c.name;
    // Row 1 has to exist before it can be ticked, so the commit without diffs and the lone renamed
    // file are left out.
    if (!c.want.empty() && app_->splitRows.size() > 1) {
      app_->splitMessageDraft = {"a", "b"};
      app_->splitToggle(1, 0);
      EXPECT_FALSE(app_->splitCanRun()) << c.name;
    }
  }
}

TEST_F(SplitAppTest, EligibilityOfTheHeadAndOfARebaseStop) {
  EXPECT_TRUE(canSplitHead(*app_, " abc123 ")) << "letter case and blanks do not matter";
  // A shortened hash is not accepted, even though it is a prefix of HEAD.
  EXPECT_FALSE(canSplitHead(*app_, "abc12"));
  EXPECT_FALSE(canSplitHead(*app_, ""));
  // HEAD matches, but without a rebase in progress there is no stop to split at.
  EXPECT_FALSE(canSplitRebaseHead(*app_, "abc123"));

  // A stop can be split when the operation is a rebase, it halted for editing and the stopped hash
  // is HEAD. The cases below break such conditions one at a time.
  app_->gitStatus->Operation.Kind = "rebase";
  app_->gitStatus->Operation.EditStop = true;
  app_->gitStatus->Operation.Stopped = "abc123";
  EXPECT_FALSE(canSplitHead(*app_, "abc123")) << "an operation is in progress";
  EXPECT_TRUE(canSplitRebaseHead(*app_, "ABC123"));
  // canSplitHead refuses this state, so the rebase stop alone is enough for canSplitCommit.
  EXPECT_TRUE(canSplitCommit(*app_, "abc123"));

  struct Case {
    std::string name;
    std::function<void(Record&)> change;
  };
  const std::vector<Case> refused = {
      {"not an edit stop", [](Record& a) { a.gitStatus->Operation.EditStop = false; }},
      {"a merge", [](Record& a) { a.gitStatus->Operation.Kind = "merge"; }},
      {"a conflict", [](Record& a) { a.gitStatus->Conflicts = 1; }},
      {"HEAD moved", [](Record& a) { a.gitStatus->Head = "def456"; }},
      {"a reword queued", [](Record& a) { a.rebaseRewordPending["abc123"] = "new"; }},
      {"bare", [](Record& a) { a.gitRepo->Bare = true; }},
      {"no repository", [](Record& a) { a.gitRepo.reset(); }},
      {"no Git service", [](Record& a) { FrameworkFixture::services(a).Git = nullptr; }},
  };
  for (const Case& c : refused) {
    // Saved by value, because a change may reset the repository or edit the status in place. Each
    // case then starts from the same eligible state.
    const auto repo = app_->gitRepo;
    const auto status = app_->gitStatus;
    const auto git = app_->services().Git;
    c.change(*app_);
    EXPECT_FALSE(canSplitRebaseHead(*app_, "abc123")) << c.name;
    // The request has to refuse by itself; it must not count on its caller having checked first.
    app_->requestSplitCommit("abc123");
    EXPECT_FALSE(app_->splitOpen) << c.name;
    app_->gitRepo = repo;
    app_->gitStatus = status;
    FrameworkFixture::services(*app_).Git = git;
    // The queued rewords are not among the saved copies. They were empty at the start, so clearing
    // restores them.
    app_->rebaseRewordPending.clear();
  }
}

TEST_F(SplitAppTest, CloseClearsEverythingAndARepositorySwitchCloses) {
  compose(commitOf({textFile("a.txt", 3)}));
  app_->splitMessageDraft = {"x", "y"};
  app_->splitToggle(1, 0);
  // The error and the result are filled by hand, since composing leaves no result; otherwise the
  // checks after closing would prove nothing about them.
  app_->splitError = "e";
  app_->splitResult.Commits = {"c"};
  app_->closeSplitCommit();
  EXPECT_FALSE(app_->splitOpen);
  EXPECT_TRUE(app_->splitRows.empty());
  EXPECT_TRUE(app_->splitAssign.empty());
  EXPECT_TRUE(app_->splitChecks.empty());
  EXPECT_TRUE(app_->splitMessageDraft.empty());
  EXPECT_TRUE(app_->splitError.empty());
  EXPECT_TRUE(app_->splitResult.Commits.empty());
  EXPECT_TRUE(app_->splitDetail.Diffs.empty());

  compose(commitOf({textFile("a.txt", 3)}));
  // The test does not call closeSplitCommit here: the event alone must close the dialog and drop
  // its rows.
  app_->repoEvents.publishClosed();
  EXPECT_FALSE(app_->splitOpen);
  EXPECT_TRUE(app_->splitRows.empty());
}

}  // namespace
}  // namespace larkspire::views
