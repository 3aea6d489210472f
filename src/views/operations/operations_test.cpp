// The operation banner's rules without Git: the abort commands, which
// operations skip a step, the hint and the title, the plan rows' buttons,
// keys and sizes, the reword modes and the guards that send nothing.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/operations/confirms.h"
#include "views/operations/operations_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

// The feature's part on the session alone.
using Record = OnePart<OperationsPart>;

namespace L = locales;

// Forty hex digits, as a full SHA-1 hash has, so that the cut to 12 can be seen: "0123456789ab".
const std::string kHead = "0123456789abcdef0123456789abcdef01234567";

// Checks both rules against one table, so a new kind of operation needs its abort command and its
// skip answer side by side.
TEST(OperationRules, AbortCommandAndSkipByKind) {
  struct Case {
    std::string kind, command;
    bool skips;
  };
  // A bisect ends with reset, not --abort, and like a merge has no skip here. The last three rows
  // fix the fallback: an empty, differently cased or unknown kind gives no command and no skip, so
  // the match is exact.
  const std::vector<Case> cases = {
      {"am", "git am --abort", true},
      {"merge", "git merge --abort", false},
      {"bisect", "git bisect reset", false},
      {"rebase", "git rebase --abort", true},
      {"revert", "git revert --abort", true},
      {"cherry-pick", "git cherry-pick --abort", true},
      {"", "", false},
      {"Merge", "", false},
      {"unknown", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(abortCommandFor(c.kind), c.command) << c.kind;
    EXPECT_EQ(operationSkippable(c.kind), c.skips) << c.kind;
  }
}

// A row offers each change except the one its command already stands for, in the order Drop,
// Squash, Reword, Edit, Fixup. A dropped line offers Keep alone, and Keep writes "pick" back.
TEST(OperationRules, PlanRowButtonsByCommandWord) {
  using B = PlanButton;
  // Long and one-letter command words must agree, and case is ignored, as "DROP abc" shows. An
  // empty line matches no command and so gets all five buttons.
  const std::vector<std::pair<std::string, std::vector<B>>> cases = {
      {"drop abc x", {B::Keep}},
      {"d abc x", {B::Keep}},
      {"DROP abc", {B::Keep}},
      {"pick abc x", {B::Drop, B::Squash, B::Reword, B::Edit, B::Fixup}},
      {"fixup abc x", {B::Drop, B::Squash, B::Reword, B::Edit}},
      {"f abc", {B::Drop, B::Squash, B::Reword, B::Edit}},
      {"edit abc", {B::Drop, B::Squash, B::Reword, B::Fixup}},
      {"e abc", {B::Drop, B::Squash, B::Reword, B::Fixup}},
      {"squash abc", {B::Drop, B::Reword, B::Edit, B::Fixup}},
      {"r abc", {B::Drop, B::Squash, B::Edit, B::Fixup}},
      {"", {B::Drop, B::Squash, B::Reword, B::Edit, B::Fixup}},
  };
  for (const auto& [line, want] : cases) EXPECT_EQ(planRowButtons(line), want) << line;
  EXPECT_EQ(planButtonCommand(B::Keep), "pick");
  EXPECT_EQ(planButtonCommand(B::Fixup), "fixup");
}

// Covers how a plan line is taken apart and how long plans are cut, both of which the banner's
// rows depend on.
TEST(OperationRules, PlanLineFieldsKeysAndSizes) {
  EXPECT_EQ(planCommandWord("  Pick  abc  msg"), "pick");
  EXPECT_EQ(planLineHash("pick abc123 msg"), "abc123");
  EXPECT_EQ(planLineHash("pick"), "");
  // The message starts after the first "#", so a later one stays in the text. Without a "#" the
  // result is empty, even when words follow the hash.
  EXPECT_EQ(planLineMessage("pick abc # Fix the # parser  "), "Fix the # parser");
  EXPECT_EQ(planLineMessage("pick abc Fix"), "");

  // Two identical lines, which would share a key if the key were the line alone.
  const std::vector<std::string> plan = {"pick a x", "pick a x"};
  EXPECT_EQ(planRowKey(plan, 0), "pick a x:0");
  EXPECT_EQ(planRowKey(plan, 1), "pick a x:1");  // equal lines keep apart
  // An index outside the plan has no line to use, so the key is the bare number, also for -1.
  EXPECT_EQ(planRowKey(plan, 2), "2");
  EXPECT_EQ(planRowKey(plan, -1), "-1");

  struct Size {
    size_t entries;
    int rows, height, more;
  };
  // Rows stop at 8 and each takes 28 pixels: 9 entries give 8 rows, 8 * 28 = 224 pixels and 1 left
  // over, and 32 entries leave 24.
  for (const Size& s : std::vector<Size>{{0, 0, 0, 0},
                                         {1, 1, 28, 0},
                                         {8, 8, 224, 0},
                                         {9, 8, 224, 1},
                                         {12, 8, 224, 4},
                                         {32, 8, 224, 24}}) {
    EXPECT_EQ(planRowsShown(s.entries), s.rows) << s.entries;
    EXPECT_EQ(planListHeight(s.entries), s.height) << s.entries;
    EXPECT_EQ(planMoreCount(s.entries), s.more) << s.entries;
  }
}

// Runs the feature on a session with a fake host and a hand-filled repository and status. Tests
// change the state through op() and read the part's answers at once, with no Git behind them.
class OperationsAppTest : public ::testing::Test {
 protected:
  // The status must be set here, because op() reaches into gitStatus without a check.
  OperationsAppTest() : app_(newOnePart(&host_, registerOperations)) {
    model::Repo repo;
    repo.ID = "r1";
    repo.Root = "/tmp/r1";
    app_->gitRepo = repo;
    app_->gitStatus = model::Worktree{};
    app_->gitStatus->Head = kHead;
  }
  model::Operation& op() { return app_->gitStatus->Operation; }

  FakeHost host_;
  std::unique_ptr<Record> app_;
};

// The hint is chosen by order of precedence, so several rows fill more fields than their case
// needs to show which one wins. Conflicts come before an edit stop, and an edit stop before a
// plain step.
TEST_F(OperationsAppTest, HintFollowsTheFirstMatchingCase) {
  struct Case {
    const char* name;
    model::Operation op;
    bool run;
    std::string want;
  };
  // Builds a whole operation from the five fields the hint depends on, leaving the rest at their
  // defaults.
  auto make = [](std::string kind, int64_t conflicts, std::string detail, std::string stopped,
                 bool edit) {
    model::Operation o;
    o.Kind = std::move(kind);
    o.Conflicts = conflicts;
    o.Detail = std::move(detail);
    o.Stopped = std::move(stopped);
    o.EditStop = edit;
    return o;
  };
  // The stopped hash in upper case with blanks around it must still count as HEAD, so the
  // comparison has to trim and ignore case.
  const std::string upperHead = " 0123456789ABCDEF0123456789ABCDEF01234567 ";
  const std::vector<Case> cases = {
      {"none", make("", 3, "x", "", false), false, ""},
      {"rebase conflicts first", make("rebase", 2, "step", kHead, true), false,
       L::WorkbenchOperationHintConflicts()},
      {"edit stop at HEAD, detail", make("rebase", 0, " Fix it ", upperHead, true), false,
       L::WorkbenchOperationHintEditStop("Fix it")},
      {"edit stop at HEAD, no detail: 12 of the hash", make("am", 0, " ", kHead, true), false,
       L::WorkbenchOperationHintEditStop("0123456789ab")},
      {"amended: not HEAD", make("rebase", 0, "Fix it", "ffff", true), false,
       L::WorkbenchOperationHintRebaseStep("Fix it")},
      {"amended, no detail", make("rebase", 0, "", "ffff", true), false,
       L::WorkbenchOperationHintContinue()},
      {"step", make("am", 0, "Add x", "", false), false,
       L::WorkbenchOperationHintRebaseStep("Add x")},
      {"bisect", make("bisect", 0, "", "", false), false, L::WorkbenchOperationHintBisect()},
      {"bisect run", make("bisect", 0, "", "", false), true, L::WorkbenchBisectRunBannerHint()},
      {"merge conflicts", make("merge", 1, "", "", false), false,
       L::WorkbenchOperationHintConflicts()},
      {"cherry-pick", make("cherry-pick", 0, "x", "", false), false,
       L::WorkbenchOperationHintContinue()},
  };
  // The whole operation is replaced on each pass, so no field is left over from the row before;
  // the run flag is set each time for the same reason.
  for (const Case& c : cases) {
    op() = c.op;
    app_->bisectRunRunning = c.run;
    EXPECT_EQ(app_->operationHint(), c.want) << c.name;
  }
}

// The title gets " 3/7" when the operation reports step 3 of 7. The two banners depend on
// different state, the operation's kind and the repository's Bare flag.
TEST_F(OperationsAppTest, TitleCountsStepsAndBannersFollowTheState) {
  EXPECT_FALSE(app_->operationBannerShown());
  EXPECT_FALSE(app_->bareBannerShown());
  op().Kind = "rebase";
  op().Step = 3;
  op().Total = 7;
  EXPECT_EQ(app_->operationTitle(), L::WorkbenchOperationRebase() + " 3/7");
  EXPECT_TRUE(app_->operationBannerShown());
  // Clears Step and Total too, so the merge title is checked without a count.
  op() = {};
  op().Kind = "merge";
  EXPECT_EQ(app_->operationTitle(), L::WorkbenchOperationMerge());
  EXPECT_FALSE(app_->canSkipOperation());
  app_->gitRepo->Bare = true;
  EXPECT_TRUE(app_->bareBannerShown());
}

TEST_F(OperationsAppTest, GuardsThatSendNothing) {
  // Without a Git service nothing runs; these guards refuse before that.
  op().Kind = "merge";
  // With a merge in progress, none of the calls up to the checks may open a confirmation or the
  // reword form.
  app_->requestStartBisect("abc");  // an operation in progress
  app_->requestInteractiveRebase({"p"});
  app_->openCommitReword("abc", "subject");
  app_->skipOperation();  // a merge skips no step
  EXPECT_FALSE(app_->confirmOpen());
  EXPECT_FALSE(app_->rebaseRewordOpen);

  // No operation now, so the blank commit alone is the reason for refusing.
  op() = {};
  app_->requestStartBisect("   ");
  EXPECT_FALSE(app_->confirmOpen());
  app_->requestStartBisect("  abc1234  ");
  EXPECT_TRUE(app_->confirming<operations::ConfirmStartBisect>());
  ASSERT_TRUE(app_->confirming<operations::ConfirmStartBisect>());
  EXPECT_EQ(app_->confirming<operations::ConfirmStartBisect>()->commit, "abc1234");
  // The confirmation has to be gone before the next block, which expects that none is open.
  app_->confirmCancel();
  app_->settleConfirm();

  // an automated bisect: no marks and no abort
  op().Kind = "bisect";
  app_->bisectRunRunning = true;
  app_->requestAbortOperation();
  app_->bisectMarkRev("abc", "good");
  app_->bisectMark("bad");
  EXPECT_FALSE(app_->confirmOpen());
  app_->bisectRunRunning = false;
  app_->requestAbortOperation();
  EXPECT_TRUE(app_->confirming<operations::ConfirmAbortOperation>());
  // Requests that did open a confirmation are covered as well: asking alone starts no task on the
  // host.
  EXPECT_TRUE(host_.tasks.empty());
}

// The base of the rebase is the first parent given; with no parents there is nothing to rebase
// onto, so the root flag is set and the base stays empty.
TEST_F(OperationsAppTest, InteractiveRebaseBaseOrRoot) {
  using Rebase = operations::ConfirmInteractiveRebase;
  // Two parents, as a merge commit has: "p1" is taken and "p2" ignored.
  app_->requestInteractiveRebase({"p1", "p2"});
  ASSERT_TRUE(app_->confirming<Rebase>());
  EXPECT_EQ(app_->confirming<Rebase>()->base, "p1");
  EXPECT_FALSE(app_->confirming<Rebase>()->root);
  app_->confirmCancel();
  app_->settleConfirm();
  app_->requestInteractiveRebase({});
  ASSERT_TRUE(app_->confirming<Rebase>());
  EXPECT_TRUE(app_->confirming<Rebase>()->base.empty());
  EXPECT_TRUE(app_->confirming<Rebase>()->root);
}

// The form has two modes sharing one set of fields. Queued mode takes hash and text from a plan
// line and keeps its index, while direct mode takes them from the caller. Closing must clear the
// fields, or one mode would show what the other left.
TEST_F(OperationsAppTest, RewordModes) {
  // queued, from a plan line: the hash is the second field, the text what
  // follows "#"
  app_->openRebaseReword(2, "pick abc123 # Old subject ");
  EXPECT_TRUE(app_->rebaseRewordOpen);
  EXPECT_FALSE(app_->rebaseRewordDirect);
  EXPECT_EQ(app_->rebaseRewordHash, "abc123");
  EXPECT_EQ(app_->rebaseRewordIndex, 2);
  EXPECT_EQ(app_->rebaseRewordText, "Old subject");
  app_->closeRewordModal();
  EXPECT_FALSE(app_->rebaseRewordOpen);
  EXPECT_TRUE(app_->rebaseRewordHash.empty() && app_->rebaseRewordText.empty());

  // a line without "#": empty text, and saving it sends nothing
  app_->openRebaseReword(0, "pick abc123 Subject");
  EXPECT_EQ(app_->rebaseRewordText, "");
  app_->rebaseRewordText = "   ";
  app_->saveRebaseReword();
  // Blank text is refused before the save is marked busy, so the form is still usable.
  EXPECT_FALSE(app_->rebaseRewordBusy);
  app_->closeRewordModal();
  app_->openRebaseReword(0, "pick");  // no hash: nothing opens
  EXPECT_FALSE(app_->rebaseRewordOpen);

  // direct, from the commit menu
  app_->rebaseRewordBusy = true;
  app_->openCommitReword(" abc123 ", "  Subject  ");
  EXPECT_TRUE(app_->rebaseRewordOpen && app_->rebaseRewordDirect);
  // The flag was set by hand above, as if an earlier save had left it behind; opening the form has
  // to clear it.
  EXPECT_FALSE(app_->rebaseRewordBusy);
  EXPECT_EQ(app_->rebaseRewordHash, "abc123");
  EXPECT_EQ(app_->rebaseRewordIndex, 0);
  EXPECT_EQ(app_->rebaseRewordText, "Subject");
  app_->closeRewordModal();
  EXPECT_FALSE(app_->rebaseRewordDirect);

  // the banner offers to apply a queued reword for exactly the stopped hash
  app_->rebaseRewordPending["abc123"] = "New";
  EXPECT_TRUE(app_->rewordQueuedFor("abc123"));
  // The lookup needs the full key, so a prefix of a queued hash doesn't match, nor does an empty
  // hash.
  EXPECT_FALSE(app_->rewordQueuedFor("abc12"));
  EXPECT_FALSE(app_->rewordQueuedFor(""));
  EXPECT_TRUE(host_.tasks.empty());
}

// The plan has two locks in turn: the editing flag while the edit runs, then a read count until a
// status that includes the edit has arrived. Without the second, a button could act on indexes of
// the old plan.
TEST_F(OperationsAppTest, PlanIsLockedUntilTheStatusOfTheEditLands) {
  op().Kind = "rebase";
  op().Todos = {"pick a 1", "pick b 2"};
  EXPECT_EQ(app_->rebasePlan().size(), 2u);
  EXPECT_FALSE(app_->rebasePlanLocked());
  app_->rebasePlanEditing = true;
  EXPECT_TRUE(app_->rebasePlanLocked());
  app_->rebasePlanEditing = false;
  // The plan waits for one read more than have finished, so it stays locked although the editing
  // flag is off.
  app_->rebasePlanWaitRead = app_->gitStatusReadDone + 1;
  EXPECT_TRUE(app_->rebasePlanLocked());
  // Reaching the awaited number is enough; the count needn't pass it.
  app_->gitStatusReadDone = app_->rebasePlanWaitRead;
  EXPECT_FALSE(app_->rebasePlanLocked());
  // another kind has no plan
  op().Kind = "merge";
  EXPECT_TRUE(app_->rebasePlan().empty());
}

}  // namespace
}  // namespace larkspire::views
