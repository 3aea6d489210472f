// The pull request list, the create dialog and the forge tokens section on
// the feature alone over the real forge service, whose clients talk to a
// loopback server standing in for GitHub: the tests see exactly which
// requests the screens caused.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "platform/secrets.h"
#include "service/forge/forge.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"
#include "views/pullrequests/confirms.h"
#include "views/pullrequests/pullrequests_fixture.h"
#include "views/pullrequests/pullrequests_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using Json = nlohmann::json;

// Checks the pull request feature at two levels: the text and colour functions against tables of
// expected values, and the part itself, driven through a fake host and a loopback server. The
// fixture tests start an action on the part, may look at its busy flags while the result is still
// queued, then call host_.Drain() so that the result lands in the part's state. What was sent is
// read back with sent() and count(), often from a mark taken just before the action, so that
// requests made while opening the list do not blur the result.
class PullRequestsTest : public PullRequestsOn<PartWindow<PullRequestsPart, registerPullRequests>> {
};

// ---- tables ---------------------------------------------------------------------------

TEST(PullRequestTexts, ChecksSummaryAndItsColour) {
  struct Case {
    const char* state;
    std::string text;
    ForgeTone tone;
  };
  // The rows are tried with 1 passed of 3. Only "failing" and "passing" put the numbers in their
  // text, and the failing text also takes the passed count first, not the number of failures. An
  // empty state reads like "unknown".
  const Case cases[] = {
      {"none", L::WorkbenchPullRequestsChecksNone(), ForgeTone::Muted},
      {"failing", L::WorkbenchPullRequestsChecksFailing("1", "3"), ForgeTone::Danger},
      {"passing", L::WorkbenchPullRequestsChecksPassing("1", "3"), ForgeTone::Success},
      {"pending", L::WorkbenchPullRequestsChecksPending(), ForgeTone::Warning},
      {"unknown", L::WorkbenchPullRequestsChecksUnknown(), ForgeTone::Muted},
      {"", L::WorkbenchPullRequestsChecksUnknown(), ForgeTone::Muted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(checksSummary(c.state, 1, 3), c.text);
    EXPECT_EQ(checksStateTone(c.state), c.tone);
  }
}

TEST(PullRequestTexts, CheckRunColours) {
  struct Case {
    const char* status;
    const char* conclusion;
    ForgeTone tone;
  };
  // Conclusions match whatever their case and in several spellings: "timed-out" and "timed_out",
  // "canceled" and "Cancelled". Skipped and neutral runs count as success. A run still in progress
  // is muted, and so is a completed one whose conclusion is in neither group, such as
  // "action_required".
  const Case cases[] = {
      {"completed", "error", ForgeTone::Danger},
      {"completed", "FAILED", ForgeTone::Danger},
      {"completed", "failure", ForgeTone::Danger},
      {"completed", "canceled", ForgeTone::Danger},
      {"completed", "Cancelled", ForgeTone::Danger},
      {"completed", "timed-out", ForgeTone::Danger},
      {"completed", "timed_out", ForgeTone::Danger},
      {"completed", "passed", ForgeTone::Success},
      {"completed", "success", ForgeTone::Success},
      {"completed", "SKIPPED", ForgeTone::Success},
      {"completed", "neutral", ForgeTone::Success},
      {"in_progress", "", ForgeTone::Muted},
      {"completed", "action_required", ForgeTone::Muted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conclusion);
    // The braces fill the check run by position, so status has to stay its second field and
    // conclusion its third.
    EXPECT_EQ(checkRunTone({"run", c.status, c.conclusion, ""}), c.tone);
  }
}

TEST(PullRequestTexts, ProviderNamesLabelsAndHeader) {
  EXPECT_EQ(forgeProviderName("gitea"), "Gitea");
  // Provider words match exactly, unlike check conclusions: "github" is the word, while "GitHub"
  // is only its display name and so gives an empty text.
  EXPECT_EQ(forgeProviderName("GitHub"), "");
  struct Label {
    const char* override;
    const char* detected;
    std::string want;
  };
  // An override wins over the detected provider and is shown alone. Without one the label says
  // automatic, and adds the detected provider's name if there is one.
  const Label labels[] = {
      {"gitlab", "github", "GitLab"},
      {"", "", L::SettingsForgeProviderAuto()},
      {"", "bitbucket", L::SettingsForgeProviderAuto() + " · Bitbucket"},
  };
  for (const Label& l : labels) EXPECT_EQ(forgeProviderLabel(l.override, l.detected), l.want);

  model::ForgePullRequests info;
  info.Provider = "github";
  // The spaces around the owner and the slash after the repository are there to be trimmed: " octo
  // " and "hello/" must give "octo/hello", not a doubled or trailing slash.
  info.Owner = " octo ";
  info.Repo = "hello/";
  EXPECT_EQ(forgeHeaderText(info), "GitHub · octo/hello");
  // An unknown provider word has no display name, so the header must drop the separator together
  // with the name.
  info.Provider = "fossil";
  EXPECT_EQ(forgeHeaderText(info), "octo/hello") << "no leading separator";
  info.Owner.clear();
  info.Repo.clear();
  EXPECT_EQ(forgeHeaderText(info), "");
  EXPECT_EQ(pullRequestStateLabel("merged"), L::WorkbenchPullRequestsStateMerged());
  EXPECT_EQ(pullRequestStateLabel("draft"), "");
}

// ---- the list --------------------------------------------------------------------------

TEST_F(PullRequestsTest, WithoutAForgeServiceTheBannerSaysSo) {
  FakeHost host;
  // This part is built without the fixture's services, so opening is refused before the dialog
  // shows. The error therefore goes to the window's banner, while a listing that fails uses the
  // dialog's own box.
  auto app = newOnePart(&host, registerPullRequests);
  app->openPullRequests();
  EXPECT_FALSE(app->forgeOpen);
  EXPECT_EQ(app->errorCode(), "forge");
  EXPECT_EQ(app->errorMsg(), L::ErrorsForge());
}

TEST_F(PullRequestsTest, OpeningListsThePageAndLoadsTheFirstChecks) {
  open();
  EXPECT_TRUE(app_->forgeOpen);
  EXPECT_FALSE(app_->forgeBusy);
  EXPECT_EQ(app_->forgeLoadErr, "");
  EXPECT_EQ(app_->forgeInfo.Provider, "github");
  EXPECT_EQ(app_->forgeInfo.DefaultBranch, "develop");
  EXPECT_EQ(numbers(), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(forgeHeaderText(app_->forgeInfo), "GitHub · octo/hello");
  EXPECT_EQ(app_->forgeSelected, 0);
  // forgeChecksFor holds a pull request number, while forgeSelected is a row index: row 0 is
  // number 1 here.
  EXPECT_EQ(app_->forgeChecksFor, 1);
  EXPECT_FALSE(app_->forgeChecksBusy);
  EXPECT_EQ(app_->forgeChecks.State, "failing");
  ASSERT_EQ(app_->forgeChecks.Runs.size(), 2u);
  EXPECT_EQ(
      checksSummary(app_->forgeChecks.State, app_->forgeChecks.Passed, app_->forgeChecks.Total),
      L::WorkbenchPullRequestsChecksFailing("1", "2"));
  // The whole sequence is compared, so an extra or reordered request fails the test. The pull
  // request is read before its check runs because those are asked for by commit, here abc1.
  EXPECT_EQ(sent(),
            (std::vector<std::string>{
                "GET " + listTarget(1), std::string("GET ") + kRepoPath,
                std::string("GET ") + kRepoPath + "/pulls/1",
                std::string("GET ") + kRepoPath + "/commits/abc1/check-runs?per_page=100"}));
  for (const std::string& t : {std::string("forge.pull_requests"), std::string("forge.checks")}) {
    EXPECT_NE(std::find(host_.tasks.begin(), host_.tasks.end(), t), host_.tasks.end()) << t;
  }

  // Checks of the second row: highlighted, its checks replace the panel.
  app_->showPullRequestChecks(1);
  // Before the queue is drained the panel already belongs to number 2 (row index 1) and is marked
  // busy, so it cannot pass off the first row's checks as the second's.
  EXPECT_TRUE(app_->forgeChecksBusy);
  EXPECT_EQ(app_->forgeChecksFor, 2);
  host_.Drain();
  EXPECT_EQ(app_->forgeSelected, 1);
  EXPECT_FALSE(app_->forgeChecksBusy);
}

TEST_F(PullRequestsTest, LoadMoreThreeTimesReachesTheCap) {
  // With 30 to a page and a cap of 100, 130 open pull requests give 30, 60 and 90 rows, and then
  // 100 instead of 120.
  github_.open = 130;
  open();
  ASSERT_EQ(app_->forgeInfo.Items.size(), 30u);
  EXPECT_TRUE(app_->forgeInfo.HasMore);
  const std::vector<size_t> want = {60, 90, 100};
  for (size_t step = 0; step < want.size(); ++step) {
    app_->loadMorePullRequests();
    EXPECT_TRUE(app_->forgeMoreBusy);
    host_.Drain();
    EXPECT_FALSE(app_->forgeMoreBusy);
    EXPECT_EQ(app_->forgeInfo.Items.size(), want[step]) << step;
  }
  // HasMore goes false although 30 more are open on the server. Capped is what tells this end
  // apart from a list that is really complete.
  EXPECT_TRUE(app_->forgeInfo.Capped);
  EXPECT_FALSE(app_->forgeInfo.HasMore);
  EXPECT_EQ(app_->forgeInfo.Cap, 100);
  EXPECT_EQ(app_->forgeInfo.Items.back().Number, 100);

  // Capped: a fourth Load more sends nothing.
  const size_t before = count();
  app_->loadMorePullRequests();
  host_.Drain();
  EXPECT_EQ(sent(before), std::vector<std::string>{});
}

TEST_F(PullRequestsTest, ANumberListedAgainIsSkipped) {
  github_.open = 90;
  github_.repeated = {5};  // page 2 lists #5 again in place of #60
  open();
  app_->loadMorePullRequests();
  host_.Drain();
  const std::vector<int64_t> n = numbers();
  // Two pages of 30 hold 60 entries, and dropping the repeated number 5 leaves 59.
  ASSERT_EQ(n.size(), 59u);
  EXPECT_EQ(std::count(n.begin(), n.end(), 5), 1);
  EXPECT_EQ(n[4], 5) << "the first listing keeps its place";
  // Number 60 was replaced by the repeat on page 2, so the last row is 59.
  EXPECT_EQ(n.back(), 59);
}

TEST_F(PullRequestsTest, RefreshWhileLoadMoreRunsDropsTheOlderPage) {
  github_.open = 60;
  open();
  app_->loadMorePullRequests();  // its completion waits in the queue
  app_->reloadPullRequests();    // supersedes it
  host_.Drain();
  // Had the older page been added as well, the list would hold 60 rows.
  EXPECT_EQ(app_->forgeInfo.Items.size(), 30u) << "page 2 was dropped, page 1 replaced the list";
  EXPECT_EQ(app_->forgeInfo.Page, 1);
  EXPECT_FALSE(app_->forgeMoreBusy);
  EXPECT_FALSE(app_->forgeBusy);
}

TEST_F(PullRequestsTest, ARepositorySwitchMidLoadDropsTheResult) {
  // The part is called directly instead of through open(), since the switch below has to happen
  // while the listing is still on its way.
  app_->openPullRequests();  // the listing's completion waits
  app_->gitRepo->ID = "/elsewhere";
  host_.Drain();
  EXPECT_FALSE(app_->forgeBusy) << "Refresh works again at once";
  EXPECT_TRUE(app_->forgeInfo.Items.empty());
  // Zero means no checks were asked for: a dropped listing must not go on to load the checks of
  // its first row.
  EXPECT_EQ(app_->forgeChecksFor, 0);
}

TEST_F(PullRequestsTest, ARepositorySwitchDuringLoadMoreOrChecksLeavesNothingBusy) {
  github_.open = 60;
  open();
  const std::string shown = app_->gitRepo->ID;
  app_->loadMorePullRequests();  // both completions wait in the queue
  app_->showPullRequestChecks(1);
  app_->gitRepo->ID = "/elsewhere";
  host_.Drain();
  EXPECT_EQ(app_->forgeInfo.Items.size(), 30u) << "page 2 of the other repository is dropped";
  EXPECT_FALSE(app_->forgeMoreBusy) << "Load more works again";
  EXPECT_FALSE(app_->forgeChecksBusy) << "no spinner left in the checks panel";
  EXPECT_TRUE(app_->forgeChecks.Runs.empty());

  // Back on the repository: Load more asks for page 2 at once.
  app_->gitRepo->ID = shown;
  const size_t before = count();
  app_->loadMorePullRequests();
  host_.Drain();
  // The dropped load must not have advanced the page, or this request would ask for page 3 and
  // leave a gap of 30 rows.
  EXPECT_EQ(sent(before).front(), "GET " + listTarget(2));
  EXPECT_EQ(app_->forgeInfo.Items.size(), 60u);
}

TEST_F(PullRequestsTest, ListingErrorsShowTheBoxWithTheirAction) {
  // No token: the box, the text of its code and the "Git" button; nothing sent.
  ASSERT_EQ(forge_->DeleteToken("github.com"), nullptr);
  open();
  EXPECT_EQ(app_->forgeErrCode, "forge_no_token");
  EXPECT_EQ(app_->forgeLoadErr, L::ErrorsForgeNoToken());
  EXPECT_EQ(app_->forgeErrAction(), L::SettingsGit());
  EXPECT_EQ(app_->errorMsg(), "") << "the window's banner is not used";
  // Counted over the whole test so far: a missing token stops the read before any connection is
  // made.
  EXPECT_EQ(count(), 0u);

  // No forge remote: no button.
  repo_.Git({"remote", "remove", "origin"});
  // The reload looks at the remotes afresh, so removing origin changes the error without reopening
  // the dialog.
  app_->reloadPullRequests();
  host_.Drain();
  EXPECT_EQ(app_->forgeErrCode, "forge_no_remote");
  EXPECT_EQ(app_->forgeErrAction(), "");

  // A network failure: Refresh.
  repo_.Git({"remote", "add", "origin", "https://github.com/octo/hello.git"});
  // The token goes back first. Without it the read would stop at forge_no_token again and never
  // reach the network.
  ASSERT_EQ(forge_->SetToken("github.com", kToken), nullptr);
  // The base address now points to a local port where no server of this test listens, so the
  // connection itself fails.
  forge_->SetBaseURL([](std::string_view, std::string_view) { return "http://127.0.0.1:1"; });
  app_->reloadPullRequests();
  host_.Drain();
  EXPECT_EQ(app_->forgeErrCode, "forge_network");
  EXPECT_EQ(app_->forgeErrAction(), L::WorkbenchRefresh());
}

// A token the credential store cannot give: the box names the host and the
// cause, and so does the header line; nothing is sent.
TEST_F(PullRequestsTest, AnUnreadableTokenNamesTheHostAndWhy) {
  // Only reading fails here; storing and deleting report success. The text Get returns is the
  // cause expected in the second case's message.
  class LockedSecrets final : public platform::Secrets {
   public:
    base::Result<std::string> Get(std::string_view) const override {
      return base::Fail(base::New("secret service: read: collection is locked"));
    }
    base::Err Set(std::string_view, std::string_view) override { return nullptr; }
    base::Err Delete(std::string_view) override { return nullptr; }
  };
  const struct {
    const char* name;
    std::shared_ptr<platform::Secrets> store;
    std::string want;
  } cases[] = {
      {"no store", nullptr, L::ErrorsForgeTokenNoStore("github.com")},
      {"a failed read", std::make_shared<LockedSecrets>(),
       L::ErrorsForgeTokenUnreadable("github.com", "secret service: read: collection is locked")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new service is built on the case's own store and replaces the one the part uses, while the
    // repository stays the same.
    auto forge = service::NewForge(svc_.git, c.store, log_.logger);
    FrameworkFixture::services(*app_).Forge = forge;
    open();
    EXPECT_EQ(app_->forgeErrCode, "forge_token");
    EXPECT_EQ(app_->forgeLoadErr, c.want);
    // The host is known even though the listing failed, which lets the header name it.
    EXPECT_EQ(app_->forgeInfo.Host, "github.com");
    EXPECT_EQ(app_->forgeErrAction(), L::SettingsGit());
    // Closing lets the next case open the dialog anew with its own service.
    app_->closePullRequests();
  }
  EXPECT_EQ(count(), 0u);
}

// ---- creating ------------------------------------------------------------------------

TEST_F(PullRequestsTest, CreateOpensOnTheBranchWithTheNewestSubject) {
  EXPECT_FALSE(app_->canCreatePullRequest()) << "no listing yet";
  open();
  ASSERT_TRUE(app_->canCreatePullRequest());
  app_->openCreatePullRequest();
  EXPECT_TRUE(app_->forgeCreateOpen);
  // Source and target are set as soon as the dialog opens. The title needs a read of the
  // repository, so it is checked only after the queue is drained.
  EXPECT_EQ(app_->forgeCreateSource, app_->forgeBranch());
  EXPECT_EQ(app_->forgeCreateTarget, "develop");
  host_.Drain();
  EXPECT_EQ(app_->forgeCreateTitle, "Describe the project");

  // A title typed before the prefill arrives stays.
  app_->forgeCreateOpen = false;
  // A default branch of blanks counts as none, and the target falls back to "main".
  app_->forgeInfo.DefaultBranch = " ";
  app_->openCreatePullRequest();
  EXPECT_EQ(app_->forgeCreateTarget, "main") << "no default branch";
  // Typed while the prefill is still queued. The arriving subject may fill only a title that is
  // still empty.
  app_->forgeCreateTitle = "Mine";
  host_.Drain();
  EXPECT_EQ(app_->forgeCreateTitle, "Mine");
}

TEST_F(PullRequestsTest, LocalRefusalsSendNothing) {
  open();
  app_->openCreatePullRequest();
  host_.Drain();
  const size_t before = count();
  struct Case {
    const char* title;
    const char* target;
    std::string err;
  };
  // The last case keeps only a pointer to this text, so the string has to outlive the table. A
  // pointer into forgeCreateSource would depend on that field staying unchanged.
  const std::string source = app_->forgeCreateSource;
  // Each row has a single defect: a blank title, a blank target, or a target equal to the source.
  // The message therefore shows which check refused it.
  const Case cases[] = {
      {"  ", "develop", L::WorkbenchCreatePullRequestTitleMissing()},
      {"Fix", " ", L::WorkbenchCreatePullRequestBranchMissing()},
      {"Fix", source.c_str(), L::WorkbenchCreatePullRequestSameBranch()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    app_->forgeCreateTitle = c.title;
    app_->forgeCreateTarget = c.target;
    app_->requestCreatePullRequest();
    EXPECT_EQ(app_->forgeCreateErr, c.err);
    // The refusal comes before the confirmation, so the user is never asked to confirm a request
    // that cannot be sent.
    EXPECT_FALSE(app_->confirmOpen());
  }
  host_.Drain();
  EXPECT_EQ(sent(before), std::vector<std::string>{});
}

TEST_F(PullRequestsTest, ACreationIsConfirmedSentOnceAndReloadsTheList) {
  open();
  app_->openCreatePullRequest();
  host_.Drain();
  app_->forgeCreateTarget = "develop";
  app_->forgeCreateDraft = true;
  app_->requestCreatePullRequest();
  ASSERT_TRUE(app_->confirmOpen());
  EXPECT_TRUE(app_->confirming<pullrequests::ConfirmCreatePullRequest>());
  const size_t before = count();
  // Accepting runs the action registered for this confirmation, which calls
  // submitCreatePullRequest().
  app_->confirmAccept();
  app_->submitCreatePullRequest();  // a second press while the first runs
  host_.Drain();
  const auto reqs = sent(before);
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs[0], std::string("POST ") + kRepoPath + "/pulls");
  EXPECT_EQ(std::count(reqs.begin(), reqs.end(), std::string("POST ") + kRepoPath + "/pulls"), 1);
  // The mark is also the index of the first request after it, and reqs[0] was just shown to be the
  // POST, so this is the creation's body.
  const Json body = Json::parse(github_.Requests()[before].body);
  EXPECT_EQ(body["head"], app_->forgeCreateSource);
  EXPECT_EQ(body["base"], "develop");
  EXPECT_EQ(body["title"], "Describe the project");
  EXPECT_EQ(body["draft"], true);
  EXPECT_FALSE(app_->forgeCreateOpen);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchCreatePullRequestDone("77"));
  EXPECT_NE(std::find(reqs.begin(), reqs.end(), "GET " + listTarget(1)), reqs.end())
      << "the list is read again";
}

TEST_F(PullRequestsTest, ARejectedCreationShowsInTheBannerAndTheDialog) {
  github_.createStatus = 422;
  open();
  app_->openCreatePullRequest();
  host_.Drain();
  app_->forgeCreateBody = "Why";
  // Submitted directly, without the confirmation, because only the handling of the server's answer
  // matters here.
  app_->submitCreatePullRequest();
  host_.Drain();
  EXPECT_TRUE(app_->forgeCreateOpen);
  EXPECT_EQ(app_->errorCode(), "forge_rejected");
  EXPECT_EQ(app_->errorMsg(), L::ErrorsForgeRejected());
  EXPECT_EQ(app_->forgeCreateErr, L::ErrorsForgeRejected());
  EXPECT_EQ(app_->forgeCreateBody, "Why") << "what was typed stays for a retry";
  EXPECT_FALSE(app_->forgeCreateBusy);
}

TEST_F(PullRequestsTest, NoDraftIsAskedOfAProviderWithoutDrafts) {
  open();
  app_->openCreatePullRequest();
  host_.Drain();
  // Changed after the listing to stand for a provider without drafts. The draft choice is still
  // set, so the submit itself has to leave it out.
  app_->forgeInfo.DraftSupported = false;
  app_->forgeCreateDraft = true;
  const size_t before = count();
  app_->submitCreatePullRequest();
  host_.Drain();
  const Json body = Json::parse(github_.Requests()[before].body);
  // Both a missing field and an explicit false are accepted; only a true one would ask for a
  // draft.
  EXPECT_FALSE(body.contains("draft") && body["draft"] == true);
}

// ---- the forge tokens section -------------------------------------------------------

// A list that asked for a token lists the pull requests once the token is
// saved, without a Refresh.
TEST_F(PullRequestsTest, SavingTheTokenListsThePullRequestsThatWantedIt) {
  ASSERT_EQ(forge_->DeleteToken("github.com"), nullptr);
  open();
  ASSERT_EQ(app_->forgeErrCode, "forge_no_token");
  app_->ensureForgeHosts();
  host_.Drain();
  ASSERT_EQ(app_->forgeHosts.size(), 1u);
  app_->forgeHosts[0].Token = kToken;
  // Saving is the only step taken here; the test never calls reloadPullRequests(), so the rows
  // checked below come from a listing the save started.
  app_->saveForgeToken(0);
  host_.Drain();
  EXPECT_EQ(app_->forgeErrCode, "");
  EXPECT_EQ(app_->forgeLoadErr, "");
  EXPECT_FALSE(app_->forgeInfo.Items.empty());
}

TEST_F(PullRequestsTest, TokensAreSavedOnceDeletedAndNeverLogged) {
  app_->ensureForgeHosts();
  host_.Drain();
  ASSERT_EQ(app_->forgeHosts.size(), 1u);
  ASSERT_EQ(forge_->DeleteToken("github.com"), nullptr);
  // Takes away the lines logged so far, so the search at the end covers only the saves and the
  // delete that follow.
  log_.handler->TakeLines();

  app_->forgeHosts[0].Token = "   ";
  app_->saveForgeToken(0);
  EXPECT_FALSE(app_->forgeTokenBusy) << "a blank token is not saved";

  // The blanks around the token must be gone by the time it is stored, as the comparison with the
  // store shows below.
  const std::string typed = std::string("  ") + kToken + " ";
  app_->forgeHosts[0].Token = typed;
  app_->saveForgeToken(0);
  EXPECT_TRUE(app_->forgeTokenBusy);
  app_->deleteForgeToken(0);  // refused while one runs
  host_.Drain();
  EXPECT_FALSE(app_->forgeTokenBusy);
  EXPECT_TRUE(forge_->TokenStatus("github.com")) << "the delete was refused";
  // The field is emptied once the save has gone through, so the token does not linger in the row;
  // Configured alone says that one is stored.
  EXPECT_EQ(app_->forgeHosts[0].Token, "");
  EXPECT_TRUE(app_->forgeHosts[0].Configured);
  EXPECT_EQ(app_->toastMsg(), L::SettingsForgeTokenSaved("github.com"));
  auto stored = secrets_->Get("forge.github.com");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, kToken) << "stored trimmed";

  app_->deleteForgeToken(0);
  host_.Drain();
  EXPECT_FALSE(app_->forgeHosts[0].Configured);
  EXPECT_FALSE(forge_->TokenStatus("github.com"));
  EXPECT_EQ(app_->toastMsg(), L::SettingsForgeTokenDeleted("github.com"));
  for (const std::string& line : log_.handler->TakeLines()) {
    // Searching for the trimmed token also finds it inside a line that logged the text as typed,
    // blanks included.
    EXPECT_EQ(line.find(kToken), std::string::npos) << line;
  }
}

TEST_F(PullRequestsTest, ATypedTokenLeavesWithTheSettingsWindow) {
  app_->ensureForgeHosts();
  host_.Drain();
  ASSERT_EQ(app_->forgeHosts.size(), 1u);
  app_->Preferences();
  app_->forgeHosts[0].Token = "typed-but-not-saved";
  // Closing the settings raises the event on which registerPullRequests() hooked
  // dropForgeTokens(). The token was never saved, so this is what clears it.
  app_->SettingsClosed();
  EXPECT_EQ(app_->forgeHosts[0].Token, "");
  EXPECT_EQ(app_->forgeHosts[0].Host, "github.com") << "the rows stay";
}

}  // namespace
}  // namespace larkspire::views
