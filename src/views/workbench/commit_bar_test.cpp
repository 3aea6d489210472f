// What the commit bar shows, on the window state alone: the subject's
// length in characters, the recent messages' labels, the summary, the
// Commit button's rule and the hints with their 60 seconds.

#include "views/workbench/commit_bar.h"

#include <gtest/gtest.h>

#include <functional>

#include "locales/catalog_gen.h"
#include "views/session/part_fixture.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

// The feature's part on the session alone.
using Record = OnePart<WorkbenchPart>;

namespace L = locales;

// The expected length and warning are written by hand for each text, so the limit is pinned from
// both sides: 72 characters show "72/72" without a warning, 73 show "73/72" with one. Both
// commitSubjectLength and subjectCounter are checked against the same row, which keeps the bare
// count and the drawn counter from drifting apart.
TEST(CommitSubject, CountsCharactersAsReadersDo) {
  const std::string ascii72(72, 'a');
  struct Case {
    const char* name;
    std::string text;
    int64_t length;
    bool warn;
  } cases[] = {
      {"empty", "", 0, false},
      {"blank lines only", " \n \r\n\t", 0, false},
      {"72 ASCII", ascii72, 72, false},
      {"73 ASCII", ascii72 + "b", 73, true},
      {"subject of the first non-blank line", "\n\n  Fix it  \r\nbody\n", 6, false},
      {"Chinese", "修复提交栏的计数", 8, false},
      {"73 CJK characters of 3 bytes each",
       [] {
         // 73 characters of three bytes make 219 bytes, so a count of bytes would fail here while
         // a count of characters gives 73.
         std::string s;
         for (int i = 0; i < 73; ++i) s += "字";
         return s;
       }(),
       73, true},
      {"emoji with skin tone and a joined family", "ok 👍🏽 👨‍👩‍👧", 6, false},
      {"flag", "🇨🇳", 1, false},
      {"combining marks", "e\u0301e\u0301\u0323", 2, false},
      {"bytes that are not UTF-8 count one each", "a\xff\xfe", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(commitSubjectLength(c.text), c.length);
    const subjectCounterView counter = subjectCounter(c.text);
    EXPECT_EQ(counter.shown, c.length > 0);
    // A subject of length zero leaves the counter's text empty as well as hidden, rather than
    // "0/72".
    EXPECT_EQ(counter.text, c.length > 0 ? std::to_string(c.length) + "/72" : "");
    EXPECT_EQ(counter.warn, c.warn);
  }
  EXPECT_EQ(firstMessageLine("\n  Subject line \nbody"), "Subject line");
}

// The index passed is 2 and counts from zero, hence the "3. " in front of each label. In the last
// row the 63 letters and the "e" with its two marks make 64 characters, so the cut falls before
// "z" and both marks stay on their letter.
TEST(CommitSubject, RecentLabelsCutAt64CharactersWithoutSplittingOne) {
  const std::string x64(64, 'x');
  std::string cjk65;
  for (int i = 0; i < 65; ++i) cjk65 += "字";
  struct Case {
    std::string message;
    std::string label;
  } cases[] = {
      {x64 + "\n\nbody", "3. " + x64},
      {x64 + "y\nbody", "3. " + x64 + "…"},
      {cjk65, "3. " + cjk65.substr(0, 64 * 3) + "…"},
      {std::string(63, 'a') + "e\u0301\u0301z", "3. " + std::string(63, 'a') + "e\u0301\u0301…"},
  };
  for (const Case& c : cases) EXPECT_EQ(recentMessageLabel(2, c.message), c.label);
}

// A window showing /r with an empty status; changes are added by hand.
struct Bar {
  Bar() : app(newOnePart(&host, registerWorkbench)) {
    model::Repo r;
    r.ID = r.Root = "/r";
    app->gitRepo = r;
    app->gitStatus = model::Worktree{};
    app->gitStatus->RepoID = "/r";
  }

  // A change is either staged or unstaged here, never both.
  void change(std::string path, bool staged, int64_t add = 0, int64_t del = 0,
              bool conflict = false) {
    model::Change c;
    c.Path = std::move(path);
    c.Staged = staged;
    c.Unstaged = !staged;
    c.Conflict = conflict;
    c.Additions = add;
    c.Deletions = del;
    app->gitStatus->Changes.push_back(c);
    // The status holds its staged count apart from the list of changes, so the two must move
    // together; a test that clears Changes has to reset Staged too.
    if (staged) ++app->gitStatus->Staged;
  }

  // Declared before app because app is built with a pointer to it: members are constructed in this
  // order and destroyed in reverse, so the host outlives the part.
  FakeHost host;
  std::unique_ptr<Record> app;
};

// Bar is a plain struct mixed into the fixture so that a table test can also build a new one for
// each row.
class CommitBarTest : public ::testing::Test, public Bar {};

// The line counts add up the staged files only: 10 + 1 added and 2 + 0 deleted, while the 5 and 5
// of the unstaged "c" stay out.
TEST_F(CommitBarTest, SummaryCountsStagedLinesOrWhatStageAllTakes) {
  change("a", true, 10, 2);
  change("b", true, 1, 0);
  change("c", false, 5, 5);
  commitSummaryView v = commitSummary(*app);
  EXPECT_TRUE(v.staged);
  EXPECT_EQ(v.text, L::WorkbenchStaged() + " " + L::WorkbenchHistoryFiles(2) + " · +11 \u22122");

  app->gitStatus->Changes.clear();
  app->gitStatus->Staged = 0;
  change("c", false);
  change("d", false, 0, 0, /*conflict=*/true);
  EXPECT_EQ(commitSummary(*app),
            (commitSummaryView{false, L::WorkbenchStaged() + " " + L::WorkbenchHistoryFiles(0)}));
  // Two files are unstaged, but the expected count is "1" because stage-all leaves the conflicted
  // "d" out.
  app->gitStageAll = true;
  EXPECT_EQ(commitSummary(*app), (commitSummaryView{false, L::WorkbenchStageAllWillInclude("1")}));
}

// Each row changes one condition of a bar that could commit, so a wrong result points at that
// condition alone.
TEST_F(CommitBarTest, CommitIsEnabledOnlyWhenEverythingHolds) {
  struct Case {
    const char* name;
    std::function<void(Record&)> set;
    bool enabled;
  } cases[] = {
      {"staged with a message", [](Record&) {}, true},
      {"blank message", [](Record& a) { a.gitCommitMessage = " \n "; }, false},
      {"nothing staged", [](Record& a) { a.gitStatus->Staged = 0; }, false},
      {"nothing staged, stage-all",
       [](Record& a) {
         // Only the count is cleared; the change "a" stays in the list marked as staged. The
         // button therefore follows the count, not the list.
         a.gitStatus->Staged = 0;
         a.gitStageAll = true;
       },
       true},
      {"nothing staged, amend",
       [](Record& a) {
         a.gitStatus->Staged = 0;
         a.gitAmend = true;
       },
       true},
      {"operation in progress", [](Record& a) { a.gitStatus->Operation.Kind = "merge"; }, false},
      {"identity loaded without an e-mail",
       [](Record& a) {
         a.gitIdentityLoaded = true;
         a.gitIdentityName = "Ada";
         // An e-mail of blanks counts as missing.
         a.gitIdentityEmail = "  ";
       },
       false},
      {"identity loaded and whole",
       [](Record& a) {
         a.gitIdentityLoaded = true;
         a.gitIdentityName = "Ada";
         a.gitIdentityEmail = "ada@example.com";
       },
       true},
      {"identity not loaded yet", [](Record& a) { a.gitIdentityLoaded = false; }, true},
      {"repository still opening", [](Record& a) { a.gitOpening = true; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bar fresh;
    fresh.change("a", true);
    fresh.app->gitCommitMessage = "Fix";
    c.set(*fresh.app);
    EXPECT_EQ(commitButtonEnabled(*fresh.app), c.enabled);
    const commitBarView v = commitBar(*fresh.app, base::Time::Now());
    EXPECT_EQ(v.commitEnabled, c.enabled);
    // The button to set an identity shows only once the identity is loaded and incomplete; while
    // it is not loaded yet, Commit stays enabled and no button appears.
    EXPECT_EQ(v.identityButton, std::string_view(c.name) == "identity loaded without an e-mail");
  }
}

TEST_F(CommitBarTest, HintsLastSixtySecondsInTheirRepository) {
  const base::Time at = base::Time::FromUnix(1'700'000'000, 0);
  app->noteCommit({"abcdef0123", "abcdef0", "Fix", 3, "Fix"}, "/r", false, at);
  model::Snapshot reset;
  reset.Action = "reset-hard";
  // Noted 30 seconds after the commit, so the two hints expire at different moments: the commit's
  // at 60 seconds, the recovery's at 90.
  app->replaceUndoTarget({reset}, at.Add(std::chrono::seconds(30)));

  commitBarView v = commitBar(*app, at.Add(std::chrono::seconds(59)));
  EXPECT_EQ(v.commitHint, L::WorkbenchCommitDone(3, "abcdef0"));
  EXPECT_EQ(v.recovery, (recoveryHintView{L::WorkbenchResetSaved(), L::WorkbenchUndoReset()}));
  // The redraw is due at the earlier expiry: the commit hint has 1 second left, the recovery hint
  // 31.
  EXPECT_EQ(v.redrawAfter, std::chrono::milliseconds(1000));

  v = commitBar(*app, at.Add(std::chrono::seconds(61)));
  EXPECT_FALSE(v.commitHint);
  EXPECT_TRUE(v.recovery);
  // With the commit hint gone, only the recovery hint counts: 90 − 61 leaves 29 seconds.
  EXPECT_EQ(v.redrawAfter, std::chrono::milliseconds(29000));

  // The notice of the snapshot goes with its hint.
  app->restoreSnapshotNotice(at.Add(std::chrono::seconds(89)));
  EXPECT_EQ(app->gitLastSnapshot().Action, "reset-hard");
  // The snapshot is 61 seconds old now, against 59 in the call before, so its notice is dropped
  // and gitLastSnapshot has an empty action.
  app->restoreSnapshotNotice(at.Add(std::chrono::seconds(91)));
  EXPECT_EQ(app->gitLastSnapshot().Action, "");
  EXPECT_FALSE(commitBar(*app, at.Add(std::chrono::seconds(91))).recovery);

  // The same commit, one second old but noted for another repository, gives no hint while the
  // window shows /r.
  app->noteCommit(app->lastCommit(), "/elsewhere", false, at);
  EXPECT_FALSE(commitBar(*app, at.Add(std::chrono::seconds(1))).commitHint);
}

// A known action decides before the kind: an "abort" snapshot left by "reset-hard" gets the
// reset's text. The kind decides only when the action is empty, as in the last three checks.
TEST(CommitBarRecovery, HintByTheSnapshotFirstMatchWins) {
  auto snap = [](std::string kind, std::string action) {
    model::Snapshot s;
    s.Kind = std::move(kind);
    s.Action = std::move(action);
    s.Path = "stash@{0}";
    s.Files = 4;
    return s;
  };
  EXPECT_EQ(recoveryHint(snap("abort", "reset-hard")).text, L::WorkbenchResetSaved());
  EXPECT_EQ(recoveryHint(snap("stash", "discard-batch")),
            (recoveryHintView{L::WorkbenchBatchDiscardSaved("4"), L::WorkbenchUndoReset()}));
  EXPECT_EQ(recoveryHint(snap("abort", "")),
            (recoveryHintView{L::WorkbenchAbortSaved(), L::WorkbenchUndoAbort()}));
  EXPECT_EQ(recoveryHint(snap("stash", "")),
            (recoveryHintView{L::WorkbenchStashDropped("stash@{0}"), L::WorkbenchUndoDropStash()}));
  EXPECT_EQ(recoveryHint(snap("discard", "")),
            (recoveryHintView{L::WorkbenchDiscarded("stash@{0}"), L::WorkbenchUndoDiscard()}));
}

TEST_F(CommitBarTest, AmendWarnsOverTheUpstreamTipAndBareShowsOnlyItsRow) {
  app->gitAmend = true;
  app->gitStatus->Upstream = "origin/main";
  EXPECT_TRUE(commitBar(*app, base::Time::Now()).amendWarning);
  // One commit ahead of the upstream means the tip is not the upstream's own, so amending it needs
  // no warning.
  app->gitStatus->Ahead = 1;
  EXPECT_FALSE(commitBar(*app, base::Time::Now()).amendWarning);
  // Back to zero, so that the unborn branch alone is what turns the warning off.
  app->gitStatus->Ahead = 0;
  app->gitStatus->Unborn = true;
  EXPECT_FALSE(app->amendTouchesPushedTip());
  app->gitStatus->Unborn = false;
  // An upstream name of blanks counts as no upstream.
  app->gitStatus->Upstream = " ";
  EXPECT_FALSE(app->amendTouchesPushedTip());

  app->gitRepo->Bare = true;
  const commitBarView v = commitBar(*app, base::Time::Now());
  EXPECT_TRUE(v.bare);
  EXPECT_FALSE(v.commitEnabled);
}

}  // namespace
}  // namespace larkspire::views
