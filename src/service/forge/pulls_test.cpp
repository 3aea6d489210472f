/*
 * Runs the forge service against a fake HTTP server and a working git repository, then checks the
 * returned models, the requests sent and the log lines. A test points the origin remote at a
 * forge, registers replies by method and target, and calls the service; replies must be in place
 * before the call that needs them. GitHub replies start from its API description's examples or
 * from recorded exchanges, with single fields edited to make the case. The recorded requests also
 * show what was not sent, which is how early refusals are told from late ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "service/forge/forge.h"
#include "service/forge/forge_service_fixture.h"
#include "testing/matchers.h"

namespace larkspire::service {
namespace {

using forge::testsupport::canned;
using forge::testsupport::cannedOf;
using forge::testsupport::docReply;
using forge::testsupport::GitHubDescription;
using forge::testsupport::Json;
using forge::testsupport::jsonReply;
using forge::testsupport::octokitRecord;
using larkspire::testing::HasCode;
using larkspire::testing::IsOk;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Both the prefix of the longer targets and, on its own, the target of the default branch lookup.
constexpr const char* kRepo = "/repos/octokit-fixture-org/hello-world";
// The braces after page= are filled by listPage. The paging test compares whole targets, so a
// changed page size or sort order in the client shows up there.
constexpr const char* kList =
    "/repos/octokit-fixture-org/hello-world/pulls?state=open&per_page=30&page={}&sort=updated&"
    "direction=desc";

// Pads to 40 lowercase hex digits, the length of a SHA-1 commit id: sha(7) is 39 zeros and a 7.
// Different numbers give different commits, so each can have its own check-runs target.
std::string sha(int i) {
  return fmt::format("{:040x}", i);
}

std::string listPage(int page) {
  return fmt::format(fmt::runtime(kList), page);
}

// n pull requests from the description's example, numbered from first; a
// blank head when heads is false (no checks are looked up for them).
Json githubPulls(int n, int first = 1, bool heads = true) {
  // Only the first example item serves as the template. Fields other than the number and head
  // commit stay the same in all copies.
  const Json example =
      GitHubDescription::Get().Example("GET", "/repos/{owner}/{repo}/pulls", "200")[0];
  Json list = Json::array();
  for (int i = 0; i < n; ++i) {
    Json item = example;
    item["number"] = first + i;
    item["head"]["sha"] = heads ? sha(first + i) : " ";
    list.push_back(item);
  }
  return list;
}

// Adds to the shared fixture a view of the latest requests and the recorded repository reply. The
// expected default branch is read from the same record that serveRepo answers with, so the two
// cannot drift apart.
class ForgePulls : public ForgeServiceFixture {
 protected:
  // The requests sent since the earlier count.
  std::vector<std::string> sentSince(std::size_t before) const {
    // The clamp keeps the range valid when before exceeds the count: with 3 requests, 2 gives the
    // last one and 5 gives an empty list. Callers take before from the server's request count, so
    // sent() has to list the same requests in the same order.
    auto all = sent();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end()};
  }

  std::string repoRecordBranch() {
    return octokitRecord("get-repository", "get", kRepo)
        .response["default_branch"]
        .get<std::string>();
  }
  void serveRepo() {
    fake_.server.On("GET", kRepo, cannedOf(octokitRecord("get-repository", "get", kRepo)));
  }
};

// ---- Listing ------------------------------------------------------------------------------

TEST_F(ForgePulls, TheFirstPageWithItsDefaultBranchAndChecks) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  fake_.checkGitHub();
  ASSERT_NO_FATAL_FAILURE(forgeRemote(kGitHubURL, "github.com"));
  Json pulls = githubPulls(2);
  // The second item loses its head commit and no check-runs reply is registered for it, while the
  // first keeps sha(1), whose checks are served below.
  pulls[1]["head"]["sha"] = "";
  fake_.server.On("GET", listPage(1), jsonReply(pulls));
  Json runs = GitHubDescription::Get().Example(
      "GET", "/repos/{owner}/{repo}/commits/{ref}/check-runs", "200");
  // A completed run with a successful conclusion counts as passed, which gives the 1 of 1 and
  // "passing" expected below.
  runs["check_runs"][0]["status"] = "completed";
  runs["check_runs"][0]["conclusion"] = "success";
  fake_.server.On("GET", std::string(kRepo) + "/commits/" + sha(1) + "/check-runs?per_page=100",
                  jsonReply(runs));
  serveRepo();

  ASSERT_OK_AND_ASSIGN(auto page, forge_->ListPullRequests(ctx_, id_));
  EXPECT_EQ(page.Provider, "github");
  EXPECT_EQ(page.Host, "github.com");
  EXPECT_EQ(page.Owner, "octokit-fixture-org");
  EXPECT_EQ(page.Repo, "hello-world");
  EXPECT_EQ(page.DefaultBranch, repoRecordBranch());
  EXPECT_TRUE(page.DraftSupported);
  EXPECT_EQ(page.Page, 1);
  EXPECT_FALSE(page.HasMore);
  EXPECT_EQ(page.Cap, 100);
  EXPECT_FALSE(page.Capped);
  ASSERT_EQ(page.Items.size(), 2u);
  const model::PullRequest& first = page.Items[0];
  // The number was rewritten by githubPulls, but the title and URL are the example's own, so the
  // URL still ends in 1347.
  EXPECT_EQ(first.Number, 1);
  EXPECT_EQ(first.Title, "Amazing new feature");
  EXPECT_EQ(first.Author, "octocat");
  EXPECT_EQ(first.State, "open");
  EXPECT_EQ(first.Source, "new-topic");
  EXPECT_EQ(first.Target, "master");
  EXPECT_EQ(first.URL, "https://github.com/octocat/Hello-World/pull/1347");
  EXPECT_EQ(first.ChecksState, "passing");
  EXPECT_EQ(first.ChecksPassed, 1);
  EXPECT_EQ(first.ChecksTotal, 1);
  EXPECT_EQ(first.UpdatedAt.RFC3339Nano(), "2011-01-26T19:01:12Z");
  EXPECT_EQ(page.Items[1].ChecksState, "unknown") << "no head commit, no checks lookup";
  EXPECT_EQ(fake_.server.Violations(), std::vector<std::string>{});
  // The complete log is compared, so a message about an unavailable default branch would fail the
  // test too.
  EXPECT_EQ(log_.handler->TakeLines(),
            std::vector<std::string>{
                "INFO forge pull requests listed host=github.com provider=github page=1 count=2"});
}

TEST_F(ForgePulls, PagesAndTheCap) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  fake_.checkGitHub();
  ASSERT_NO_FATAL_FAILURE(forgeRemote(kGitHubURL, "github.com"));
  // Four full pages, numbered 1 to 30, 31 to 60, 61 to 90 and 91 to 120. The heads are blank so
  // that no check requests mix into the expected lists.
  for (int p = 1; p <= 4; ++p) {
    fake_.server.On("GET", listPage(p), jsonReply(githubPulls(30, 30 * (p - 1) + 1, false)));
  }
  serveRepo();
  // The asked and the reported page are kept apart because values below 1 are raised to 1.
  struct Want {
    int64_t asked;
    int64_t page;
    std::size_t items;
    bool hasMore;
    bool capped;
    std::vector<std::string> sent;
  };
  const std::string repo = std::string("GET ") + kRepo;
  // The cap of 100 falls inside page 4: three pages make 90, so only 10 of its 30 items are kept,
  // and it reports capped with nothing more to come. Page 5 lies wholly past the cap and is
  // answered empty without a request. Only the rows that end up on page 1 also read the
  // repository.
  const Want wants[] = {
      {0, 1, 30, true, false, {"GET " + listPage(1), repo}},
      {-3, 1, 30, true, false, {"GET " + listPage(1), repo}},
      {1, 1, 30, true, false, {"GET " + listPage(1), repo}},
      {2, 2, 30, true, false, {"GET " + listPage(2)}},
      {4, 4, 10, false, true, {"GET " + listPage(4)}},
      {5, 5, 0, false, true, {}},
  };
  for (const auto& w : wants) {
    SCOPED_TRACE(w.asked);
    // Requests pile up over the rows, so each row compares only what was sent after this count.
    const std::size_t before = fake_.server.Requests().size();
    ASSERT_OK_AND_ASSIGN(auto page, forge_->ListPullRequestsPage(ctx_, id_, w.asked));
    EXPECT_EQ(page.Page, w.page);
    EXPECT_EQ(page.Items.size(), w.items);
    EXPECT_EQ(page.HasMore, w.hasMore);
    EXPECT_EQ(page.Capped, w.capped);
    EXPECT_EQ(page.Cap, 100);
    EXPECT_EQ(sentSince(before), w.sent);
    EXPECT_EQ(page.DefaultBranch, w.page == 1 ? repoRecordBranch() : "");
  }
  EXPECT_EQ(fake_.server.Violations(), std::vector<std::string>{});
}

TEST_F(ForgePulls, AFailedDefaultBranchIsOnlyLogged) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  fake_.checkGitHub();
  ASSERT_NO_FATAL_FAILURE(forgeRemote(kGitHubURL, "github.com"));
  fake_.server.On("GET", listPage(1), jsonReply(githubPulls(1, 1, false)));
  // Only the repository lookup fails; the list reply above stays good, so the call as a whole has
  // to succeed.
  fake_.server.On("GET", kRepo, canned(500, "<html>down</html>", "text/html"));
  ASSERT_OK_AND_ASSIGN(auto page, forge_->ListPullRequests(ctx_, id_));
  EXPECT_EQ(page.Items.size(), 1u);
  EXPECT_EQ(page.DefaultBranch, "");
  // The order matters: the lookup runs before the listing is logged, so its message comes first.
  // The error text carries the method, target, status and body of the failed request.
  EXPECT_THAT(log_.handler->TakeLines(),
              ElementsAre("INFO forge default branch unavailable host=github.com err=forge: github "
                          "GET /repos/octokit-fixture-org/hello-world returned 500: "
                          "<html>down</html>",
                          "INFO forge pull requests listed host=github.com provider=github page=1 "
                          "count=1"));
}

// The other forges from the replies of their documentation.
TEST_F(ForgePulls, EveryProviderListsWithItsDraftSupport) {
  // The pairs in more are further replies needed for the checks of the listed pull requests. The
  // GitLab row has none and still expects a checks state.
  struct Case {
    const char* url;
    const char* host;
    const char* provider;
    const char* list;
    const char* listReply;
    std::vector<std::pair<std::string, std::string>> more;  // target, reply file
    const char* repoPath;
    const char* repoReply;
    std::string defaultBranch;
    bool drafts;
    int64_t firstNumber;
    const char* firstChecks;
  };
  // Each forge has its own name for the page size: per_page, limit or pagelen. GitLab takes the
  // project path as one segment, so the slash in my-group/my-project is sent as %2F. The Gitea row
  // uses the git@host:path form of a remote, which must resolve to host, owner and repository just
  // like the https form.
  const Case cases[] = {
      {"https://gitlab.com/my-group/my-project.git",
       "gitlab.com",
       "gitlab",
       "/projects/my-group%2Fmy-project/"
       "merge_requests?state=opened&per_page=30&page=1&order_by=updated_at&sort=desc",
       "gitlab/merge_requests.json",
       {},
       "/projects/my-group%2Fmy-project",
       "gitlab/project.json",
       "main",
       true,
       1,
       "pending"},
      {"git@codeberg.org:owner/repo.git",
       "codeberg.org",
       "gitea",
       "/repos/owner/repo/pulls?state=open&limit=30&page=1&sort=recentupdate",
       "gitea/pulls.json",
       {{"/repos/owner/repo/commits/abcdef0123456789abcdef0123456789abcdef01/status",
         "gitea/status.json"}},
       "/repos/owner/repo",
       "gitea/repo.json",
       "trunk",
       true,
       3,
       "pending"},
      {"https://bitbucket.org/ws/repo.git",
       "bitbucket.org",
       "bitbucket",
       "/repositories/ws/repo/pullrequests?state=OPEN&pagelen=30&page=1&sort=-updated_on",
       "bitbucket/pullrequests.json",
       {{"/repositories/ws/repo/commit/1234567890ab/statuses?pagelen=100",
         "bitbucket/statuses.json"}},
       "/repositories/ws/repo",
       "bitbucket/repository.json",
       "develop",
       false,
       9,
       "failing"},
  };
  // The remote is added once and then repointed in the loop, since git refuses to add a second
  // remote of the same name.
  addRemote("origin", cases[0].url);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider);
    repo_.Git({"remote", "set-url", "origin", c.url});
    // Tokens are stored by host, so every row stores one for its own. A null result means success.
    ASSERT_EQ(forge_->SetToken(c.host, kToken), nullptr);
    fake_.server.On("GET", c.list, jsonReply(docReply(c.listReply)));
    for (const auto& [target, file] : c.more)
      fake_.server.On("GET", target, jsonReply(docReply(file)));
    fake_.server.On("GET", c.repoPath, jsonReply(docReply(c.repoReply)));
    ASSERT_OK_AND_ASSIGN(auto page, forge_->ListPullRequests(ctx_, id_));
    EXPECT_EQ(page.Provider, c.provider);
    EXPECT_EQ(page.Host, c.host);
    EXPECT_EQ(page.DraftSupported, c.drafts);
    EXPECT_EQ(page.DefaultBranch, c.defaultBranch);
    // Stops here on an empty list, because the next lines index the first item.
    ASSERT_FALSE(page.Items.empty());
    EXPECT_EQ(page.Items[0].Number, c.firstNumber);
    EXPECT_EQ(page.Items[0].ChecksState, c.firstChecks);
  }
}

// ---- Checks ------------------------------------------------------------------------------------

TEST_F(ForgePulls, ChecksOfOnePullRequest) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  fake_.checkGitHub();
  // No token yet: a missing number is refused before the token is looked for.
  addRemote("origin", kGitHubURL);
  // Zero is the highest refused value and -4 stands for the negatives.
  for (int64_t n : {0, -4}) {
    EXPECT_THAT(forge_->PullRequestChecks(ctx_, id_, n),
                HasCode("validation", "forge.checks", "missing pull request number"));
  }
  ASSERT_EQ(forge_->SetToken("github.com", kToken), nullptr);
  Json pull =
      GitHubDescription::Get().Example("GET", "/repos/{owner}/{repo}/pulls/{pull_number}", "200");
  // Looking up checks takes two requests: the pull request for its head commit, then that commit's
  // check runs. Setting the head to sha(7) fixes the second target registered below.
  pull["head"]["sha"] = sha(7);
  fake_.server.On("GET", std::string(kRepo) + "/pulls/7", jsonReply(pull));
  Json runs = GitHubDescription::Get().Example(
      "GET", "/repos/{owner}/{repo}/commits/{ref}/check-runs", "200");
  // The example run is copied before the array is emptied, as it is the template for both runs.
  Json run = runs["check_runs"][0];
  runs["check_runs"] = Json::array();
  for (const auto& [name, conclusion, link] :
       {std::tuple{"build", "success", "https://ci.example/build"},
        std::tuple{"lint", "failure", "javascript:alert(1)"}}) {
    // The same object is reused for both runs, so every field the test looks at is set again in
    // each round.
    run["name"] = name;
    run["status"] = "completed";
    run["conclusion"] = conclusion;
    run["html_url"] = link;
    runs["check_runs"].push_back(run);
  }
  // Kept equal to the array's length, because the example's count belonged to its own list.
  runs["total_count"] = 2;
  fake_.server.On("GET", std::string(kRepo) + "/commits/" + sha(7) + "/check-runs?per_page=100",
                  jsonReply(runs));

  ASSERT_OK_AND_ASSIGN(auto checks, forge_->PullRequestChecks(ctx_, id_, 7));
  // One failed run makes the whole state "failing", although 1 of 2 passed.
  EXPECT_EQ(checks.State, "failing");
  EXPECT_EQ(checks.Passed, 1);
  EXPECT_EQ(checks.Total, 2);
  ASSERT_EQ(checks.Runs.size(), 2u);
  EXPECT_EQ(checks.Runs[0].Name, "build");
  EXPECT_EQ(checks.Runs[0].Status, "completed");
  EXPECT_EQ(checks.Runs[0].Conclusion, "success");
  EXPECT_EQ(checks.Runs[0].URL, "https://ci.example/build");
  // A javascript: link is blanked, but its run stays in the list and in the total.
  EXPECT_EQ(checks.Runs[1].URL, "") << "only web links reach the screen";
  // The one line comes from storing the token above; neither the refused numbers nor the
  // successful lookup add to it.
  EXPECT_THAT(log_.handler->TakeLines(), ElementsAre("INFO forge token stored host=github.com"))
      << "nothing is logged on success";

  fake_.server.On("GET", std::string(kRepo) + "/pulls/8",
                  canned(404, R"({"message":"Not Found"})"));
  // The pull request itself is not found, so the call fails on its first request, before any check
  // runs are asked for.
  EXPECT_THAT(forge_->PullRequestChecks(ctx_, id_, 8),
              HasCode("forge_not_found", "forge.checks", ""));
  EXPECT_EQ(fake_.server.Violations(), std::vector<std::string>{});
}

// ---- Creation
// --------------------------------------------------------------------------------------

TEST_F(ForgePulls, CreatesFromTheCurrentBranchIntoTheDefaultBranch) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  fake_.checkGitHub();
  ASSERT_NO_FATAL_FAILURE(forgeRemote(kGitHubURL, "github.com"));
  serveRepo();
  // The reply is the description's example and says nothing of the values sent. That lets the test
  // tell a result read from the reply from one echoed from the request.
  fake_.server.On(
      "POST", std::string(kRepo) + "/pulls",
      jsonReply(GitHubDescription::Get().Example("POST", "/repos/{owner}/{repo}/pulls", "201"),
                201));
  repo_.Git({"checkout", "-q", "-b", "feature"});

  // Blank title, source and target: the current branch is read, then the
  // title is missing; nothing is sent.
  EXPECT_THAT(forge_->CreatePullRequest(ctx_, id_, {"  ", "", " ", "", false}),
              HasCode("validation", "forge.create", "missing title"));
  EXPECT_THAT(sent(), IsEmpty());

  // The title and body carry outer blanks and a newline on purpose; the request body checked below
  // must hold "Add x" and "why".
  ASSERT_OK_AND_ASSIGN(
      auto created, forge_->CreatePullRequest(ctx_, id_, {" Add x ", "  why \n", "", "", false}));
  EXPECT_EQ(created.Number, 1347);
  EXPECT_EQ(created.Title, "Amazing new feature");
  EXPECT_EQ(created.ChecksState, "unknown");
  const auto reqs = fake_.server.Requests();
  // One read of the default branch and one creating request. The assertion also guards the two
  // indexes below.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method + " " + reqs[0].target, std::string("GET ") + kRepo);
  // Parsing makes key order and spacing irrelevant, while comparing the whole object still fails
  // on an extra key.
  EXPECT_EQ(
      Json::parse(reqs[1].body),
      (Json{
          {"title", "Add x"}, {"body", "why"}, {"head", "feature"}, {"base", repoRecordBranch()}}));
  EXPECT_EQ(
      log_.handler->TakeLines(),
      std::vector<std::string>{"INFO forge pull request created host=github.com number=1347"});

  // From the default branch itself, given or checked out: refused after the
  // default branch was read, without a creating request.
  const std::string main = repoRecordBranch();
  // The first round gives the source with a leading blank, so it equals the default branch only
  // after trimming. The second leaves the source blank and checks out a branch of that name.
  for (bool checkedOut : {false, true}) {
    SCOPED_TRACE(checkedOut);
    if (checkedOut) repo_.Git({"checkout", "-q", "-b", main});
    const std::size_t before = fake_.server.Requests().size();
    EXPECT_THAT(
        forge_->CreatePullRequest(ctx_, id_, {"T", "", checkedOut ? "" : " " + main, "", false}),
        HasCode("validation", "forge.create", "source and target branches are equal"));
    EXPECT_EQ(sentSince(before), std::vector<std::string>{std::string("GET ") + kRepo});
  }
  EXPECT_EQ(fake_.server.Violations(), std::vector<std::string>{});
}

TEST_F(ForgePulls, CreationRefusals) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  ASSERT_NO_FATAL_FAILURE(forgeRemote(kGitHubURL, "github.com"));

  // A detached HEAD or an unborn branch without a source, even when the
  // title is missing too.
  repo_.Git({"checkout", "-q", "--detach"});
  EXPECT_THAT(forge_->CreatePullRequest(ctx_, id_, {"", "", "", "", false}),
              HasCode("forge_branch", "forge.branch", "repository is not on a branch"));
  // An orphan checkout names a branch that has no commit yet; it is refused with the same error as
  // a detached HEAD.
  repo_.Git({"checkout", "-q", "--orphan", "fresh"});
  EXPECT_THAT(forge_->CreatePullRequest(ctx_, id_, {"T", "", "", "", false}),
              HasCode("forge_branch", "forge.branch", "repository is not on a branch"));
  // The orphan branch keeps the files of the commit it left staged, and -f drops them so that they
  // cannot block the switch. The new feature branch then gives a source that differs from main.
  repo_.Git({"checkout", "-q", "-f", "main"});
  repo_.Git({"checkout", "-q", "-b", "feature"});

  // A forge without a default branch, or one that cannot say.
  fake_.server.On("GET", kRepo, jsonReply({{"default_branch", " "}}));
  // The lookup succeeds with a blank name, which must count as no default branch and not as a
  // branch called " ".
  EXPECT_THAT(forge_->CreatePullRequest(ctx_, id_, {"T", "", "", "", false}),
              HasCode("forge_rejected", "forge.create", "no default branch"));
  // Replaces the reply registered for the same target above. A failed lookup is told from a blank
  // name by both its code and its operation name.
  fake_.server.On("GET", kRepo, canned(404, R"({"message":"Not Found"})"));
  EXPECT_THAT(forge_->CreatePullRequest(ctx_, id_, {"T", "", "", "", false}),
              HasCode("forge_not_found", "forge.create.default_branch", ""));

  // The forge refuses the pull request (its recorded validation failure).
  fake_.server.On(
      "POST", std::string(kRepo) + "/pulls",
      cannedOf(octokitRecord("errors", "post", "/repos/octokit-fixture-org/errors/labels")));
  // The target is given here, so the default branch is not looked up and the 404 still registered
  // for it plays no part.
  EXPECT_THAT(forge_->CreatePullRequest(ctx_, id_, {"T", "", "", "main", false}),
              HasCode("forge_rejected", "forge.create", ""));
  // The two lookups and the one creating request are all that was sent; the branch refusals at the
  // start never reached the server.
  EXPECT_EQ(sent(),
            (std::vector<std::string>{std::string("GET ") + kRepo, std::string("GET ") + kRepo,
                                      std::string("POST ") + kRepo + "/pulls"}));

  // Bitbucket opens no drafts: refused before anything is sent.
  repo_.Git({"remote", "set-url", "origin", "https://bitbucket.org/ws/repo.git"});
  // The host has changed, and without a token of its own the call could fail for that reason
  // instead of for the draft.
  ASSERT_EQ(forge_->SetToken("bitbucket.org", kToken), nullptr);
  const std::size_t before = fake_.server.Requests().size();
  // Source, title and target are all valid, which leaves the draft flag as the only ground for
  // refusal. The given target matters too: a blank one would cause a default branch request and
  // change the count.
  EXPECT_THAT(forge_->CreatePullRequest(ctx_, id_, {"T", "", "", "main", true}),
              HasCode("forge_draft_unsupported", "forge.create", ""));
  EXPECT_EQ(fake_.server.Requests().size(), before);
}

}  // namespace
}  // namespace larkspire::service
