// The push road's rules without Git: where a push of the current branch
// goes (diverged, no upstream, a tracked branch of another remote or name),
// the preflight dialog's rows (target label, sort, labels and places, the
// caps of 12 findings, 8 tag rows and 2 findings a tag), the phrase, the
// private key that leaves no way to push, and the push-as checks.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/push/confirms.h"
#include "views/push/push_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

// The feature's part on the session alone.
using Record = OnePart<PushPart>;

namespace L = locales;
using model::PushPreflightIssue;
namespace kind = model::push_target_kind;

// The fields are set by position, so these values must follow the order of the struct's members.
// The defaults give a finding without a place or detail.
PushPreflightIssue warn(std::string code, std::string path = "", int64_t line = 0,
                        std::string detail = "") {
  return {model::push_severity::Warn, std::move(code), std::move(path), line, std::move(detail), 0};
}
// Takes no detail, because the labels of the blocking codes checked here do not use one.
PushPreflightIssue block(std::string code, std::string path = "", int64_t line = 0) {
  return {model::push_severity::Block, std::move(code), std::move(path), line, "", 0};
}

TEST(PushRows, TargetLabelLeavesNoStraySlash) {
  struct Case {
    model::PushTarget t;
    std::string want;
  };
  // A target lists kind, remote, branch, tag, set-upstream and lease. Some rows fill a field their
  // kind must ignore, such as branch "main" beside tag "v1.0", which shows that the kind alone
  // picks the name.
  const std::vector<Case> cases = {
      {{kind::Branch, " origin ", " main ", "", false, false}, "origin/main"},
      {{kind::Head, "team/one", "feature/x", "", false, false}, "team/one/feature/x"},
      {{kind::Branch, "", "main", "", false, false}, "main"},
      {{kind::Branch, "origin", "", "", false, false}, "origin"},
      {{kind::Branch, "", "", "", false, false}, ""},
      {{kind::Tag, "origin", "main", "v1.0", false, false}, "origin/v1.0"},
      {{kind::Tag, "", "", "/v1/", false, false}, "v1"},
      {{kind::Tags, " origin ", "main", "v1", false, false}, "origin"},
  };
  for (const Case& c : cases) EXPECT_EQ(pushPreflightTargetLabel(c.t), c.want) << c.want;
}

TEST(PushRows, SortPutsBlockingFirstThenPathThenLineAndKeepsTies) {
  std::vector<PushPreflightIssue> in = {
      warn("w1", "b", 3),  warn("w2", "a", 9), block("b1", "z", 1), warn("w3", "a", 2),
      block("b2", "c", 4), warn("w4", "a", 2), warn("w5", "B", 1),  // "B" sorts before "a" in byte
                                                                    // order
  };
  std::vector<std::string> codes;
  for (const auto& i : pushPreflightSorted(in)) codes.push_back(i.Code);
  // The blocks lead by path, c before z. The warnings follow as B:1, a:2 twice, a:9 and b:3. w3
  // and w4 tie on every key and must keep their input order, which a sort that is not stable need
  // not do.
  EXPECT_EQ(codes, (std::vector<std::string>{"b2", "b1", "w5", "w3", "w4", "w2", "w1"}));
  EXPECT_EQ(in.front().Code, "w1") << "the input stays as it was";
}

TEST(PushRows, LabelsAndPlaces) {
  namespace c = model::push_code;
  // The expected texts come from the catalogue functions, so a reworded label does not break the
  // test; what it checks is which text a code and its detail select.
  const std::vector<std::pair<PushPreflightIssue, std::string>> labels = {
      {warn(c::LargeFile, "big.bin", 0, "20.0 MiB"),
       L::WorkbenchPushPreflightIssueLargeFile("20.0 MiB")},
      {warn(c::ConflictMarkers, "a", 1, "<<<<<<<"),
       L::WorkbenchPushPreflightIssueConflict("<<<<<<<")},
      {block(c::PrivateKey), L::WorkbenchPushPreflightIssuePrivateKey()},
      {block(c::AWSKey), L::WorkbenchPushPreflightIssueAWSKey()},
      {block(c::GitHubToken), L::WorkbenchPushPreflightIssueGitHubToken()},
      {block(c::SlackToken), L::WorkbenchPushPreflightIssueSlackToken()},
      {block(c::ServiceCredential), L::WorkbenchPushPreflightIssueServiceCredential()},
      {warn(c::HighEntropy), L::WorkbenchPushPreflightIssueHighEntropy()},
      // an incomplete scan says why it stopped
      {warn(c::Incomplete, "", 0, "shallow"), L::WorkbenchPushPreflightIssueIncomplete()},
      {warn(c::Incomplete, "", 0, "budget"), L::WorkbenchPushPreflightIssueIncompleteBudget()},
      {warn(c::Incomplete, "", 0, "tags"), L::WorkbenchPushPreflightIssueIncompleteTags()},
      {warn(c::Incomplete, "u16.txt", 0, "utf-16"),
       L::WorkbenchPushPreflightIssueIncompleteUnread()},
      {warn("push_preflight_new_kind"), "push_preflight_new_kind"},
  };
  for (const auto& [issue, want] : labels) {
    EXPECT_EQ(pushPreflightIssueLabel(issue), want) << issue.Code << " " << issue.Detail;
  }
  // If these two texts were equal, the table above could not notice the budget and shallow cases
  // being swapped.
  EXPECT_NE(L::WorkbenchPushPreflightIssueIncompleteBudget(),
            L::WorkbenchPushPreflightIssueIncomplete());

  // file names are literal: blanks around one are part of it
  EXPECT_EQ(pushPreflightIssueWhere(warn("x", " src/a.go ", 12)), " src/a.go :12");
  EXPECT_EQ(pushPreflightIssueWhere(warn("x", "big.bin", 0)), "big.bin");
  EXPECT_EQ(pushPreflightIssueWhere(warn("x", "", 4)), "");
}

TEST(PushRows, TagStates) {
  model::PushPreflightTag t;
  t.Published = true;
  // The count stays at 3 while Published changes below, which shows that being published outranks
  // the findings.
  t.Blocking = 3;
  EXPECT_EQ(pushPreflightTagState(t), L::WorkbenchPushPreflightTagPublished());
  t.Published = false;
  EXPECT_EQ(pushPreflightTagState(t), L::WorkbenchPushPreflightTagBlocked(3));
  t.Blocking = 0;
  t.Warnings = 2;
  EXPECT_EQ(pushPreflightTagState(t), L::WorkbenchPushPreflightTagWarned(2));
  t.Warnings = 0;
  EXPECT_EQ(pushPreflightTagState(t), L::WorkbenchPushPreflightTagClean());
}

TEST(PushRows, PhraseIsPushInAnyCaseBetweenBlanks) {
  // Blanks are dropped at the ends only: "  PuSh \t" and "\npush\n" shrink to four letters, while
  // "p ush" keeps its inner blank and is five characters long.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"push", true}, {"PUSH", true}, {"  PuSh \t", true}, {"pushed", false},  {"push it", false},
      {"", false},    {"pus", false}, {"p ush", false},    {"\npush\n", true}, {"puSH!", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(pushPhraseMatches(text), want) << text;
}

// Runs the part against a fake host with one open repository and three remotes. No status is set
// at first, so a test that depends on the branch or its upstream calls status() beforehand. show()
// puts a finished scan into the preflight dialog without running one.
class PushAppTest : public ::testing::Test {
 protected:
  PushAppTest() : app_(newOnePart(&host_, registerPush)) {
    model::Repo r;
    r.ID = r.Root = "/tmp/repo";
    r.Branch = "main";
    app_->gitRepo = r;
    // "team/one" has a slash of its own: cutting the upstream "team/one/feat" at its first slash
    // would wrongly give remote "team" and branch "one/feat".
    app_->gitRemotes = {{"origin", "", ""}, {"team/one", "", ""}, {"upstream", "", ""}};
  }
  // Replaces the whole status, so nothing is left over from an earlier call. The repository's own
  // Branch stays "main" whatever branch is named here.
  void status(std::string branch, std::string upstream, int64_t ahead = 0, int64_t behind = 0) {
    model::Worktree s;
    s.Branch = std::move(branch);
    s.Upstream = std::move(upstream);
    s.Ahead = ahead;
    s.Behind = behind;
    app_->gitStatus = s;
  }
  // Shows a plan with these findings, as a scan's done step does.
  void show(model::PushPreflight report, std::string targetKind = kind::Branch,
            bool force = false) {
    // The totals are counted from the findings, overwriting what the caller put there, so they
    // cannot disagree with the lists. Findings of the report and of its tags both add up. A tag's
    // own Blocking and Warnings are not filled in; a test that needs them sets them itself.
    report.Blocking = report.Warnings = 0;
    auto count = [&](const std::vector<PushPreflightIssue>& issues) {
      for (const auto& i : issues) {
        (i.Severity == model::push_severity::Block ? report.Blocking : report.Warnings)++;
      }
    };
    count(report.Issues);
    for (const auto& t : report.Tags) count(t.Issues);
    // Remote, branch and tag are the same for every plan, so the kind decides whether the label
    // reads "origin/main", "origin/v1" or "origin".
    app_->pushPreflightPlan = {
        "/tmp/repo", {targetKind, "origin", "main", "v1", false, force}, report, "abc", {}};
    // The lease flag goes into the plan's target and into the request; the dialog's force note is
    // taken from the request.
    app_->pushPreflightReq = {"/tmp/repo", "", "", false, force, {}};
    app_->pushPreflightHasReq = true;
    // Each shown plan starts without a phrase, so one typed for an earlier plan cannot enable this
    // one.
    app_->pushPreflightPhrase.clear();
    app_->pushPreflightOpen = true;
  }
  // Declared before app_, so it is built first and destroyed last; app_ is created with a pointer
  // to it.
  FakeHost host_;
  std::unique_ptr<Record> app_;
};

// Feeds each branch state and request through pushRoute, which only decides and pushes nothing, so
// no host or Git is involved.
TEST_F(PushAppTest, RouteOfTheCurrentBranch) {
  struct Case {
    std::string name;
    std::string branch, upstream;
    int64_t ahead, behind;
    model::SyncRequest req;
    PushStep step;
    model::PushTarget target;  // when Scan
  };
  // Leaves the repository ID empty on purpose, because filling it in is part of what the route is
  // checked for.
  auto req = [](std::string remote, std::string branch, bool up, bool force) {
    return model::SyncRequest{"", std::move(remote), std::move(branch), up, force, {}};
  };
  // The cases come in contrasting groups. At 2 ahead and 1 behind an ordinary push stops as
  // Diverged, even with a named remote, but a lease turns the same counts into Scan. A missing
  // upstream asks first unless the request sets one or carries a lease. From "feature" tracking
  // "origin/y", a plain push gives OtherName and a lease gives Refused. The last case also shows
  // that " origin " and " x " come back trimmed.
  const std::vector<Case> cases = {
      {"tracked, ahead",
       "main",
       "origin/main",
       2,
       0,
       {},
       PushStep::Scan,
       {kind::Branch, "origin", "main", "", false, false}},
      {"diverged", "main", "origin/main", 2, 1, {}, PushStep::Diverged, {}},
      {"diverged, named remote",
       "main",
       "",
       2,
       1,
       req("origin", "main", false, false),
       PushStep::Diverged,
       {}},
      {"diverged, with lease",
       "main",
       "origin/main",
       2,
       1,
       req("", "", false, true),
       PushStep::Scan,
       {kind::Branch, "origin", "main", "", false, true}},
      {"no upstream", "main", "", 1, 0, {}, PushStep::AskUpstream, {}},
      {"no upstream, asked to set it",
       "main",
       "",
       1,
       0,
       req("", "", true, false),
       PushStep::Scan,
       {kind::Branch, "", "", "", true, false}},
      {"no upstream, with lease",
       "main",
       "",
       0,
       0,
       req("", "", false, true),
       PushStep::Scan,
       {kind::Branch, "", "", "", false, true}},
      // the branch goes where it tracks, not to "origin"
      {"tracks upstream/x",
       "x",
       "upstream/x",
       1,
       0,
       {},
       PushStep::Scan,
       {kind::Branch, "upstream", "x", "", false, false}},
      {"tracks a remote with a slash",
       "feat",
       "team/one/feat",
       1,
       0,
       {},
       PushStep::Scan,
       {kind::Branch, "team/one", "feat", "", false, false}},
      // push.default decides, the tracked branch is the target of "upstream"
      {"tracks origin/y from feature",
       "feature",
       "origin/y",
       1,
       0,
       {},
       PushStep::OtherName,
       {kind::Head, "origin", "y", "", false, false}},
      {"lease to a branch of another name",
       "feature",
       "origin/y",
       1,
       1,
       req("", "", false, true),
       PushStep::Refused,
       {}},
      {"a named remote wins",
       "x",
       "upstream/x",
       1,
       0,
       req(" origin ", " x ", false, false),
       PushStep::Scan,
       {kind::Branch, "origin", "x", "", false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status(c.branch, c.upstream, c.ahead, c.behind);
    const PushRoute r = app_->pushRoute(c.req);
    // An assertion that ends the test here, since comparing targets makes no sense once the step
    // is wrong.
    ASSERT_EQ(r.step, c.step);
    // Diverged, AskUpstream and Refused lead to no scan, so their target is not compared.
    if (c.step != PushStep::Scan && c.step != PushStep::OtherName) continue;
    EXPECT_EQ(r.target.Kind, c.target.Kind);
    EXPECT_EQ(r.target.Remote, c.target.Remote);
    EXPECT_EQ(r.target.Branch, c.target.Branch);
    EXPECT_EQ(r.target.SetUpstream, c.target.SetUpstream);
    EXPECT_EQ(r.target.ForceWithLease, c.target.ForceWithLease);
    // The request must now carry the shown repository's ID and the same remote as the target, so
    // that what is scanned and what is pushed go to one place.
    EXPECT_EQ(r.req.RepoID, "/tmp/repo");
    EXPECT_EQ(r.req.Remote, r.target.Remote);
  }
  // gitRepo is still set here, so this shows that an opening repository alone is enough to stop
  // the route.
  app_->gitOpening = true;
  EXPECT_EQ(app_->pushRoute({}).step, PushStep::None);
}

TEST_F(PushAppTest, DivergedShowsItsBannerAndNoUpstreamAsksFirst) {
  status("main", "origin/main", 2, 1);
  // The counts of 2 ahead and 1 behind must end in the banner, with no confirmation opened and no
  // task handed to the host.
  app_->runPush({});
  EXPECT_EQ(app_->errorMsg(), L::WorkbenchDiverged());
  EXPECT_TRUE(app_->errorCode().empty());
  EXPECT_TRUE(app_->errorBanner().DivergedBlock);
  EXPECT_FALSE(app_->confirmOpen());
  EXPECT_TRUE(host_.tasks.empty()) << "nothing is scanned";

  // Removes the first push's banner, so that what follows comes from the second push alone.
  app_->clearError();
  status("main", "");
  app_->runPush({});
  EXPECT_TRUE(app_->confirmOpen());
  EXPECT_TRUE(app_->confirming<push::ConfirmPushUpstream>());
  EXPECT_TRUE(host_.tasks.empty());

  // Closes the upstream question first; the force push must then open its own question instead of
  // pushing at once.
  app_->confirmCancel();
  app_->requestForcePush();
  EXPECT_TRUE(app_->confirming<push::ConfirmForcePush>());
}

TEST_F(PushAppTest, PreflightListsTwelveFindingsSortedWithTheirPlaces) {
  model::PushPreflight r;
  for (int i = 0; i < 14; ++i) {
    r.Issues.push_back(
        warn(model::push_code::ConflictMarkers, "f" + std::to_string(i % 10), i, "<<<<<<<"));
  }
  // Added last, yet it has to come out first: a limit applied before the sort would drop it.
  r.Issues.push_back(block(model::push_code::AWSKey, "keys.env", 3));
  r.Commits = 2;
  r.Files = 1;
  // A known base keeps the unknown-base note away.
  r.Base = "origin/main";
  show(r);
  const PushPreflightView v = app_->pushPreflightView();
  EXPECT_EQ(v.target, L::WorkbenchPushPreflightTarget("origin/main"));
  EXPECT_EQ(v.summary, L::WorkbenchPushPreflightMessage(2, 1));
  EXPECT_FALSE(v.unknownBase);
  // The 14 warnings are not mentioned as long as something blocks.
  EXPECT_EQ(v.counts, L::WorkbenchPushPreflightBlocked(1));
  EXPECT_EQ(v.countsTone, PushTone::Danger);
  ASSERT_EQ(v.issues.size(), 12u);
  EXPECT_EQ(v.issues[0], (PushIssueView{PushTone::Danger, L::WorkbenchPushPreflightIssueAWSKey(),
                                        "keys.env:3"}));
  EXPECT_EQ(v.issues[1].where, "f0");  // line 0: no ":"
  // Same path as the row before, so the line number decides: 0 before 10.
  EXPECT_EQ(v.issues[2].where, "f0:10");
  EXPECT_EQ(v.more, L::WorkbenchPushPreflightMore("3"));
  EXPECT_FALSE(v.tags);
  EXPECT_FALSE(v.forceNote);
}

TEST_F(PushAppTest, PhraseGatesBlockingFindingsOnly) {
  model::PushPreflight r;
  r.Issues = {block(model::push_code::AWSKey, "a", 1), warn(model::push_code::LargeFile, "b")};
  show(r);
  PushPreflightView v = app_->pushPreflightView();
  EXPECT_TRUE(v.phraseShown);
  EXPECT_TRUE(v.confirmShown);
  // show() has just emptied the phrase, so the button exists but cannot be used yet.
  EXPECT_FALSE(v.confirmEnabled);
  for (const auto& [typed, ok] : std::vector<std::pair<std::string, bool>>{
           {"pushed", false}, {" Push ", true}, {"PUSH", true}, {"no", false}}) {
    // Only the phrase changes between rounds; the view is asked for again each time because an
    // earlier copy does not follow it.
    app_->pushPreflightPhrase = typed;
    EXPECT_EQ(app_->pushPreflightView().confirmEnabled, ok) << typed;
  }
  // without a phrase the confirmation does not start
  app_->pushPreflightPhrase = "pushed";
  // Called directly, past the disabled button: confirmPushPreflight checks the phrase itself, so
  // "pushed" neither starts the work nor closes the dialog.
  app_->confirmPushPreflight();
  EXPECT_FALSE(app_->pushPreflightBusy);
  EXPECT_TRUE(app_->pushPreflightOpen);

  // warnings alone: enabled at once, no field
  r.Issues = {warn(model::push_code::LargeFile, "b")};
  // Showing the report again recounts it, which brings Blocking down to 0 and with it removes the
  // need for a phrase.
  show(r);
  v = app_->pushPreflightView();
  EXPECT_FALSE(v.phraseShown);
  EXPECT_TRUE(v.confirmEnabled);
  EXPECT_EQ(v.counts, L::WorkbenchPushPreflightWarned(1));
  EXPECT_TRUE(v.unknownBase) << "a branch push without a base";
}

TEST_F(PushAppTest, PrivateKeyLeavesNoWayToPushAlsoInsideOneTag) {
  model::PushPreflight r;
  r.Issues = {block(model::push_code::PrivateKey, "id_rsa", 1)};
  show(r);
  PushPreflightView v = app_->pushPreflightView();
  EXPECT_FALSE(v.overridable);
  EXPECT_TRUE(v.privateKeyNote);
  EXPECT_FALSE(v.phraseShown);
  EXPECT_FALSE(v.confirmShown);
  // The right phrase is typed here, so only the private key can be what holds the confirmation
  // back.
  app_->pushPreflightPhrase = "push";
  app_->confirmPushPreflight();
  EXPECT_FALSE(app_->pushPreflightBusy);

  model::PushPreflight tags;
  tags.Tags.resize(2);
  tags.Tags[0].Name = "v1";
  tags.Tags[1].Name = "v2";
  // The key sits in the second tag and the report's own Issues stay empty, so this fails if the
  // override rule looks at the report's findings alone.
  tags.Tags[1].Issues = {block(model::push_code::PrivateKey, "k", 2)};
  // Set by hand, because show() adds up only the report's totals.
  tags.Tags[1].Blocking = 1;
  show(tags, kind::Tags);
  v = app_->pushPreflightView();
  EXPECT_TRUE(v.privateKeyNote);
  EXPECT_FALSE(v.confirmShown);
}

TEST_F(PushAppTest, TagListShowsEightRowsOfTwoFindings) {
  model::PushPreflight r;
  // Ten tags, v0 to v9, are two more than the dialog lists. v0 has the findings, v1 is published
  // and the others are clean, so the first three rows cover three different states.
  for (int i = 0; i < 10; ++i) {
    model::PushPreflightTag t;
    t.Name = "v" + std::to_string(i);
    t.Published = i == 1;
    if (i == 0) {
      // Sorted, these become the block at y:5, the warning at a:1 and the large file z. The limit
      // of two drops z, which leaves 1 for the row's more text.
      t.Issues = {warn(model::push_code::LargeFile, "z", 0, "11.0 MiB"),
                  block(model::push_code::AWSKey, "y", 5),
                  warn(model::push_code::ConflictMarkers, "a", 1, "=======")};
      t.Blocking = 1;
      t.Warnings = 2;
    }
    r.Tags.push_back(t);
  }
  // These figures are independent of the ten rows; the view passes them on as the report gives
  // them.
  r.TagsScanned = 9;
  r.TagsSkipped = 3;
  r.Truncated = true;
  r.Issues = {warn(model::push_code::Incomplete, "", 0, "tags")};  // not listed
  show(r, kind::Tags, true);
  const PushPreflightView v = app_->pushPreflightView();
  EXPECT_TRUE(v.tags);
  EXPECT_TRUE(v.issues.empty());
  EXPECT_EQ(v.target, L::WorkbenchPushPreflightTarget("origin"));
  // The last two numbers are the totals from show(): one block, and three warnings made of v0's
  // two and the report's unlisted one.
  EXPECT_EQ(v.summary, L::WorkbenchPushPreflightTagsSummary("9", "3", "1", "3"));
  EXPECT_FALSE(v.unknownBase) << "tag pushes never show the missing base";
  ASSERT_EQ(v.tagRows.size(), 8u);
  // Counts the tags v8 and v9, not findings.
  EXPECT_EQ(v.more, L::WorkbenchPushPreflightMore("2"));
  const PushTagView& first = v.tagRows[0];
  EXPECT_EQ(first.state, L::WorkbenchPushPreflightTagBlocked(1));
  EXPECT_EQ(first.tone, PushTone::Danger);
  ASSERT_EQ(first.issues.size(), 2u);
  EXPECT_EQ(first.issues[0].where, "y:5");
  EXPECT_EQ(first.issues[1].where, "a:1");
  EXPECT_EQ(first.more, L::WorkbenchPushPreflightTagMore("1"));
  EXPECT_EQ(v.tagRows[1].state, L::WorkbenchPushPreflightTagPublished());
  EXPECT_EQ(v.tagRows[2].state, L::WorkbenchPushPreflightTagClean());
  EXPECT_EQ(v.tagRows[2].tone, PushTone::Normal);
  EXPECT_TRUE(v.truncated);
  EXPECT_EQ(v.skipped, L::WorkbenchPushPreflightTagSkipped(3));
  // Comes from the lease flag given to show() above.
  EXPECT_TRUE(v.forceNote);

  // A push of one tag has no base here either, yet shows no note about it, and its label takes
  // "v1" and not the branch "main".
  model::PushPreflight one;
  one.Issues = {warn(model::push_code::LargeFile, "z")};
  show(one, kind::Tag);
  EXPECT_FALSE(app_->pushPreflightView().unknownBase);
  EXPECT_EQ(app_->pushPreflightView().target, L::WorkbenchPushPreflightTarget("origin/v1"));
}

TEST_F(PushAppTest, CancelEmptiesTheDialogAndItsCloseKeepsThePlan) {
  model::PushPreflight r;
  r.Issues = {block(model::push_code::AWSKey, "a", 1)};
  show(r);
  app_->pushPreflightPhrase = "push";
  // Closing drops the request and the phrase, but the plan keeps its one finding.
  app_->closePushPreflight();
  EXPECT_FALSE(app_->pushPreflightOpen);
  EXPECT_FALSE(app_->pushPreflightHasReq);
  EXPECT_TRUE(app_->pushPreflightPhrase.empty());
  EXPECT_EQ(app_->pushPreflightPlan.Report.Issues.size(), 1u);
  // The plan is still there at this point, so this shows that a kept plan alone does not let a
  // confirmation start.
  app_->confirmPushPreflight();  // closed: nothing
  EXPECT_FALSE(app_->pushPreflightBusy);

  // Fills the dialog again, so that cancel is tested from a full state and not from what the close
  // left behind.
  show(r);
  app_->cancelPushPreflight();
  EXPECT_FALSE(app_->pushPreflightOpen);
  EXPECT_FALSE(app_->pushPreflightHasReq);
  // Unlike the close above, cancelling empties the plan as well.
  EXPECT_TRUE(app_->pushPreflightPlan.Report.Issues.empty());
}

TEST_F(PushAppTest, PushAsTakesTheTrackedRemoteAndRefusesBlanks) {
  status("main", "upstream/main");
  app_->openPushAs();
  EXPECT_TRUE(app_->pushAsOpen);
  // Taken from the status: "upstream/main" selects "upstream" although "origin" is listed first.
  EXPECT_EQ(app_->pushAsRemote, "upstream");
  EXPECT_EQ(app_->pushAsBranch, "main");
  app_->pushAsRemote = "gone";
  // This call does more than list the names: it also replaces a choice that is no longer among
  // them. The check below therefore has to come after it; before it the value is still "gone".
  EXPECT_EQ(app_->pushAsRemotes().size(), 3u);
  EXPECT_EQ(app_->pushAsRemote, "origin") << "a remote no longer listed becomes the first";

  // A name of blanks counts as missing. The dialog stays open so it can be corrected, it is not
  // left busy, and the host gets no task.
  app_->pushAsBranch = "   ";
  app_->runPushAs();
  EXPECT_EQ(app_->errorCode(), "validation");
  EXPECT_TRUE(app_->pushAsOpen);
  EXPECT_FALSE(app_->pushAsBusy);
  EXPECT_TRUE(host_.tasks.empty());

  app_->closePushAs();
  // Without an upstream there is no tracked remote to prefer, so the first listed one is expected.
  status("main", "");
  app_->openPushAs();
  EXPECT_EQ(app_->pushAsRemote, "origin");
  // Lowered by hand, so that a true value after the next call could only come from openPushAs()
  // itself.
  app_->pushAsOpen = false;
  app_->gitRemotes.clear();
  app_->openPushAs();
  EXPECT_FALSE(app_->pushAsOpen) << "no remote, no dialog";
}

}  // namespace
}  // namespace larkspire::views
