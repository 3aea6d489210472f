/*
 * Runs the forge client's listing, checks, creation and default-branch calls against an in-process
 * fake server and compares both the returned records and the requests that were sent. A test
 * registers replies by method and exact target, so a wrong path, query or page number finds no
 * reply. It then calls the client and reads back what the server recorded: request counts, bodies
 * and headers. The builders at the top make replies whose commit hashes differ per pull request,
 * which ties each checks lookup to its item. GitHub, GitLab, Gitea and Bitbucket have their own
 * tests, and the shared rules on paging, concurrency, unsupported hosts and token masking follow
 * or sit between them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "base/context.h"
#include "forge/forge_fixture.h"
#include "forge/internal.h"

namespace larkspire::forge {
namespace {

using testing::CannedReply;
using testing::RecordedRequest;
using testsupport::docReply;
using testsupport::FakeForge;
using testsupport::GitHubDescription;
using testsupport::Json;
using testsupport::jsonReply;
using testsupport::remoteOf;

// Shared by the tests and never cancelled; the cancellation test derives its own context from it.
const base::Context kBg = base::Context::Background();

// Forty lowercase hex digits padded with zeros: sha(7) is 39 zeros and a 7, sha(10) ends in "a".
// Distinct numbers give distinct commit paths, so a reply can be registered for one pull request
// alone.
std::string sha(int i) {
  return fmt::format("{:040x}", i);
}

// n GitHub pull requests from the description's example, numbered from first.
Json githubPulls(int n, int first = 1) {
  // Only the first entry of the example list serves as the template. Title, author, branches and
  // link are therefore the same in each generated item.
  const Json example =
      GitHubDescription::Get().Example("GET", "/repos/{owner}/{repo}/pulls", "200")[0];
  Json list = Json::array();
  for (int i = 0; i < n; ++i) {
    Json item = example;
    // Number and hash move together: githubPulls(29, 31) yields numbers 31 to 59, with heads
    // sha(31) to sha(59).
    item["number"] = first + i;
    item["head"]["sha"] = sha(first + i);
    list.push_back(item);
  }
  return list;
}

// Each entry is a state and a context. The combined "state" of the reply stays "pending" whatever
// the entries say, so a test that expects "passing", "failing" or "none" also proves that the
// client works the result out from the single statuses.
Json statusOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  Json statuses = Json::array();
  for (const auto& [state, context] : entries) {
    statuses.push_back(
        {{"state", state}, {"context", context}, {"target_url", "https://ci.example/" + context}});
  }
  return {{"state", "pending"}, {"statuses", statuses}};
}

// ---- GitHub ----------------------------------------------------------------------

constexpr const char* kGHList =
    "/repos/octo%20org/hello/pulls?state=open&per_page=30&page={}&sort=updated&direction=desc";

// The three heads take the three routes a GitHub lookup can take: check runs found, no runs but
// statuses, and neither. Results must land on the item whose head was asked for, in the order of
// the listing.
TEST(GitHub, ListsAPageWithChecksOfEachHead) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  FakeForge forge;
  forge.checkGitHub();
  // The default owner has a space in it, which is why the registered targets spell it octo%20org.
  // A client that failed to escape the path segment would match none of them.
  const Remote remote = remoteOf("github");
  forge.server.On("GET", fmt::format(kGHList, 1), jsonReply(githubPulls(3)));
  // 1: check runs; 2: no runs, falls back to its statuses; 3: neither.
  Json runs = GitHubDescription::Get().Example(
      "GET", "/repos/{owner}/{repo}/commits/{ref}/check-runs", "200");
  // Status and conclusion are set here so that the expected "passing" does not depend on what the
  // description's example happens to contain.
  runs["check_runs"][0]["status"] = "completed";
  runs["check_runs"][0]["conclusion"] = "success";
  // The run itself must survive with an empty URL; only the link is dropped, so the run count
  // below is still 1.
  runs["check_runs"][0]["html_url"] = "javascript:alert(1)";
  const std::string base = "/repos/octo%20org/hello/commits/";
  forge.server.On("GET", base + sha(1) + "/check-runs?per_page=100", jsonReply(runs));
  forge.server.On("GET", base + sha(2) + "/check-runs?per_page=100",
                  jsonReply({{"total_count", 0}, {"check_runs", Json::array()}}));
  forge.server.On("GET", base + sha(2) + "/status",
                  jsonReply(statusOf({{"success", "ci"}, {"failure", "lint"}})));
  forge.server.On("GET", base + sha(3) + "/check-runs?per_page=100",
                  jsonReply({{"total_count", 0}, {"check_runs", Json::array()}}));
  forge.server.On("GET", base + sha(3) + "/status", jsonReply(statusOf({})));

  // Page 0 is out of range and is treated as page 1, both in the request sent and in the page
  // number reported back.
  auto page = forge.client("github").ListPullRequestsPage(kBg, remote, 0);
  ASSERT_TRUE(page) << page.error().what();
  EXPECT_EQ(page->Page, 1);
  // Three items are fewer than the 30 asked for, which the client reads as the end of the list.
  EXPECT_FALSE(page->HasMore);
  EXPECT_FALSE(page->Capped);
  ASSERT_EQ(page->Items.size(), 3u);
  const PullRequest& first = page->Items[0];
  EXPECT_EQ(first.Number, 1);
  EXPECT_EQ(first.Title, "Amazing new feature");
  EXPECT_EQ(first.Author, "octocat");
  EXPECT_EQ(first.State, "open");
  EXPECT_EQ(first.Source, "new-topic");
  EXPECT_EQ(first.Target, "master");
  // The link ends in 1347 while the number is 1: the template's link is passed on as received, not
  // built from the pull request number.
  EXPECT_EQ(first.URL, "https://github.com/octocat/Hello-World/pull/1347");
  EXPECT_EQ(first.UpdatedAt.RFC3339Nano(), "2011-01-26T19:01:12Z");
  EXPECT_EQ(first.Checks.State, "passing");
  ASSERT_EQ(first.Checks.Runs.size(), 1u);
  EXPECT_EQ(first.Checks.Runs[0].URL, "") << "a javascript: link never reaches a record";
  // One success and one failure give "failing" with 1 of 2 passed, although the combined state in
  // the same reply says "pending".
  EXPECT_EQ(page->Items[1].Checks.State, "failing");
  EXPECT_EQ(page->Items[1].Checks.Passed, 1);
  EXPECT_EQ(page->Items[1].Checks.Total, 2);
  EXPECT_EQ(page->Items[1].Checks.Runs[0].URL, "https://ci.example/ci");
  // "none" means that the lookup worked and found nothing, as opposed to "unknown", which stands
  // for a lookup that was not made or did not succeed.
  EXPECT_EQ(page->Items[2].Checks.State, "none");
  EXPECT_EQ(forge.server.Violations(), std::vector<std::string>{});
  // One listing, three check-run lookups and two status lookups for the heads without runs. The
  // first head must not cause a status request, since its runs already answered.
  EXPECT_EQ(forge.server.Requests().size(), 1u + 5u);
}

// The listing ends at 100 pull requests. With 30 to a page, pages 1 to 3 cover 90 places, page 4
// has room for 10 more, and page 5 would start beyond the end.
TEST(GitHub, PagingStopsAtTheCap) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  FakeForge forge;
  forge.checkGitHub();
  const Remote remote = remoteOf("github");
  // No head commits: the checks are not looked up and show "unknown".
  const auto noHeads = [](Json list) {
    // A space rather than an empty text, so the test also covers that a blank hash counts as
    // missing. It keeps the request count down to the listings themselves.
    for (auto& item : list) item["head"]["sha"] = " ";
    return list;
  };
  forge.server.On("GET", fmt::format(kGHList, 1), jsonReply(noHeads(githubPulls(30, 1))));
  forge.server.On("GET", fmt::format(kGHList, 2), jsonReply(noHeads(githubPulls(29, 31))));
  forge.server.On("GET", fmt::format(kGHList, 3), jsonReply(Json::array()));
  // A full reply, numbers 91 to 120, of which the client may keep only ten.
  forge.server.On("GET", fmt::format(kGHList, 4), jsonReply(noHeads(githubPulls(30, 91))));
  const Client c = forge.client("github");

  struct Want {
    int64_t page;
    std::size_t items;
    bool hasMore;
    bool capped;
  };
  // HasMore needs a full page that is not the last allowed one: 30 items on page 1 give true, 29
  // on page 2 give false, and page 4 gives false in spite of its full reply. Capped is set from
  // page 4 on, while the empty page 3 is simply the end of the list.
  for (const Want& w :
       {Want{1, 30, true, false}, Want{2, 29, false, false}, Want{3, 0, false, false},
        Want{4, 10, false, true}, Want{5, 0, false, true}, Want{9, 0, false, true}}) {
    // Names the page in a failure message, since all rows share the same assertions.
    SCOPED_TRACE(w.page);
    auto page = c.ListPullRequestsPage(kBg, remote, w.page);
    ASSERT_TRUE(page) << page.error().what();
    EXPECT_EQ(page->Page, w.page);
    EXPECT_EQ(page->Items.size(), w.items);
    EXPECT_EQ(page->HasMore, w.hasMore);
    EXPECT_EQ(page->Capped, w.capped);
    for (const auto& item : page->Items) EXPECT_EQ(item.Checks.State, "unknown");
  }
  EXPECT_EQ(forge.server.Requests().size(), 4u) << "pages 5 and later send nothing";
  EXPECT_EQ(forge.server.Violations(), std::vector<std::string>{});
}

// Checks needs up to three requests on GitHub: the pull request for its head hash, the check runs
// of that commit, and the statuses when there are no runs. Each reply is registered under the hash
// from the step before, so a skipped or swapped step shows up as a failure.
TEST(GitHub, ChecksOfOnePullRequestAndItsDefaultBranch) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  FakeForge forge;
  forge.checkGitHub();
  const Remote remote = remoteOf("github", "octokit-fixture-org", "hello-world");
  Json pull =
      GitHubDescription::Get().Example("GET", "/repos/{owner}/{repo}/pulls/{pull_number}", "200");
  // Replaces the example's hash so that the two commit paths below can be written from the same
  // value.
  pull["head"]["sha"] = sha(7);
  forge.server.On("GET", "/repos/octokit-fixture-org/hello-world/pulls/7", jsonReply(pull));
  forge.server.On(
      "GET",
      "/repos/octokit-fixture-org/hello-world/commits/" + sha(7) + "/check-runs?per_page=100",
      jsonReply({{"total_count", 0}, {"check_runs", Json::array()}}));
  // The recorded combined status of a commit with a failed and a passed status.
  const auto status = testsupport::octokitRecord("create-status", "get",
                                                 "/repos/octokit-fixture-org/create-status/commits/"
                                                 "0000000000000000000000000000000000000001/status");
  // The recording was made for a different repository and commit. It is served here under
  // hello-world and sha(7), so the client has to go by the statuses and not by any path.
  forge.server.On("GET", "/repos/octokit-fixture-org/hello-world/commits/" + sha(7) + "/status",
                  testsupport::cannedOf(status));
  const auto repo =
      testsupport::octokitRecord("get-repository", "get", "/repos/octokit-fixture-org/hello-world");
  forge.server.On("GET", "/repos/octokit-fixture-org/hello-world", testsupport::cannedOf(repo));

  const Client c = forge.client("github");
  auto checks = c.Checks(kBg, remote, 7);
  ASSERT_TRUE(checks) << checks.error().what();
  EXPECT_EQ(checks->State, "failing");
  EXPECT_EQ(checks->Total, 2);
  EXPECT_EQ(checks->Passed, 1);
  auto branch = c.DefaultBranch(kBg, remote);
  ASSERT_TRUE(branch) << branch.error().what();
  // The expected name is read from the recording itself, so the two cannot drift apart when the
  // recording is replaced.
  EXPECT_EQ(*branch, repo.response["default_branch"].get<std::string>());

  // A pull request without a head commit, and no number at all.
  pull["head"]["sha"] = "  ";
  forge.server.On("GET", "/repos/octokit-fixture-org/hello-world/pulls/8", jsonReply(pull));
  auto noHead = c.Checks(kBg, remote, 8);
  ASSERT_FALSE(noHead);
  EXPECT_EQ(noHead.error().what(), "forge: pull request 8 has no head commit");
  // Taken after the lookup for number 8, which did fetch the pull request before it found no head.
  // Number 0 must be refused without any request, so the count has to stay the same from here.
  const std::size_t sent = forge.server.Requests().size();
  auto zero = c.Checks(kBg, remote, 0);
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().what(), "forge: pull request number is required");
  EXPECT_EQ(forge.server.Requests().size(), sent);
  EXPECT_EQ(forge.server.Violations(), std::vector<std::string>{});
}

// Covers how the options turn into a request body: texts are trimmed, a blank body and a false
// draft flag are left out altogether, and the record returned comes from the reply.
TEST(GitHub, CreatesAPullRequest) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  FakeForge forge;
  forge.checkGitHub();
  const Remote remote = remoteOf("github");
  forge.server.On(
      "POST", "/repos/octo%20org/hello/pulls",
      jsonReply(GitHubDescription::Get().Example("POST", "/repos/{owner}/{repo}/pulls", "201"),
                201));
  const Client c = forge.client("github");
  // The options are title, body, source, target and draft. " Title " is sent as "Title", the blank
  // body is omitted instead of being sent empty, and the padded branch names lose their spaces.
  auto plain = c.CreatePullRequest(kBg, remote, {" Title ", "  ", " feature ", " main ", false});
  ASSERT_TRUE(plain) << plain.error().what();
  EXPECT_EQ(plain->Number, 1347);
  auto draft = c.CreatePullRequest(kBg, remote, {"Title", "Body", "feature", "main", true});
  ASSERT_TRUE(draft) << draft.error().what();
  const auto reqs = forge.server.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  // Both sides are parsed before they are compared, so member order and spacing do not matter, but
  // an extra or missing member does.
  EXPECT_EQ(Json::parse(reqs[0].body),
            Json::parse(R"({"title":"Title","head":"feature","base":"main"})"));
  EXPECT_EQ(Json::parse(reqs[1].body),
            Json::parse(
                R"({"title":"Title","body":"Body","head":"feature","base":"main","draft":true})"));
  EXPECT_EQ(forge.server.Violations(), std::vector<std::string>{});

  // Missing texts are refused before anything is sent.
  for (const CreateOptions& bad :
       {CreateOptions{" ", "b", "s", "t", false}, CreateOptions{"x", "b", "", "t", false},
        CreateOptions{"x", "b", "s", "\t", false}}) {
    auto r = c.CreatePullRequest(kBg, remote, bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().what(), "forge: title, source and target are required");
  }
  // Still the two creations from above; the three refused calls added nothing.
  EXPECT_EQ(forge.server.Requests().size(), 2u);
}

// This tests the description's checker, not the client. Check returns an empty text for a request
// it accepts and a non-empty one for a request it refuses.
TEST(GitHub, TheDescriptionRefusesWhatNoOperationDeclares) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  const auto check = [](std::string method, std::string target, std::string body = "") {
    testing::RecordedRequest r;
    r.method = std::move(method);
    r.target = std::move(target);
    r.body = std::move(body);
    return GitHubDescription::Get().Check(r);
  };
  // The query the real listing uses must be accepted. Without this case a checker that refused
  // everything would pass all the assertions that follow.
  EXPECT_EQ(
      check("GET", "/repos/o/r/pulls?state=open&per_page=30&page=1&sort=updated&direction=desc"),
      "");
  // Several of the refused spellings ("opened", "order_by", "merge_requests", "description") are
  // the ones the GitLab requests further down use, so a mix-up between the providers would be
  // noticed.
  EXPECT_NE(check("GET", "/repos/o/r/pulls?state=opened"), "") << "a value outside the enum";
  EXPECT_NE(check("GET", "/repos/o/r/pulls?order_by=updated"), "") << "an undeclared query name";
  EXPECT_NE(check("PATCH", "/repos/o/r/pulls"), "") << "no such method on the path";
  EXPECT_NE(check("GET", "/repos/o/r/merge_requests"), "") << "no such path";
  EXPECT_NE(
      check("POST", "/repos/o/r/pulls", R"({"title":"t","head":"h","base":"b","description":"x"})"),
      "")
      << "an undeclared body member";
  EXPECT_NE(check("PUT", "/repos/o/r/pulls/1/merge", R"({"merge_method":"fast-forward"})"), "")
      << "a body value outside the enum";
}

// ---- enrichChecks -------------------------------------------------------------------

TEST(EnrichChecks, NeverRunsMoreThanFourLookupsAtOnce) {
  FakeForge forge;
  // Ten items, of which two need no lookup, leave eight requests. That is twice the limit of four,
  // enough to show that later lookups wait for earlier ones.
  std::vector<PullRequest> items(10);
  for (int i = 0; i < 10; ++i) items[i].HeadSHA = sha(i + 1);
  items[3].HeadSHA = " ";             // not looked up
  items[4].Checks.State = "passing";  // already known
  // Answers a status request for whichever commit is asked for; other requests get no reply from
  // this handler.
  forge.server.SetHandler([](const RecordedRequest& r) -> std::optional<CannedReply> {
    if (r.path().ends_with("/status")) return jsonReply(statusOf({{"success", "ci"}}));
    return std::nullopt;
  });
  // The 4 and the 8 are the same figures that are asserted below as the peak and the total number
  // of requests.
  forge.server.Gate("/status", 4, 8);
  // The items are changed in place, each by its own lookup, and keep their positions.
  forge.client("gitea").enrichChecks(kBg, remoteOf("gitea"), items);
  EXPECT_EQ(forge.server.Requests().size(), 8u);
  // Equality and not just an upper bound: lookups made one after another would fail here as well
  // as too many at once.
  EXPECT_EQ(forge.server.MaxInFlight(), 4);
  for (int i = 0; i < 10; ++i) {
    if (i == 3) {
      // enrichChecks leaves a skipped item's state as it was, here empty. The "unknown" that a
      // listing shows for an item without a head is therefore not set by this call.
      EXPECT_EQ(items[i].Checks.State, "") << i;
    } else {
      EXPECT_EQ(items[i].Checks.State, "passing") << i;
    }
  }
}

// A listing that has its items must not be lost because the checks lookups fail. The cancellation
// comes while the lookups run, after the listing's own reply has been received.
TEST(EnrichChecks, CancelledTheListingStillReturnsItsItems) {
  FakeForge forge;
  Json pulls = Json::array();
  for (int i = 1; i <= 6; ++i) {
    // The head hash is what makes an item eligible for a lookup; without it no status request
    // would arrive and nothing would trigger the cancellation.
    pulls.push_back({{"number", i},
                     {"title", "t"},
                     {"state", "open"},
                     {"head", {{"ref", "b"}, {"sha", sha(i)}}}});
  }
  forge.server.On("GET",
                  "/repos/octo%20org/hello/pulls?state=open&limit=30&page=1&sort=recentupdate",
                  jsonReply(pulls));
  auto [ctx, cancel] = base::WithCancel(kBg);
  // Atomic because lookups run side by side and the handler may be entered by several at once. The
  // increment lets exactly one of them see 0 and cancel.
  std::atomic<int> lookups = 0;
  // The first lookup to arrive cancels the listing; it and the others fail.
  forge.server.SetHandler(
      [&, cancel = cancel](const RecordedRequest& r) -> std::optional<CannedReply> {
        // Lets the listing request through to the reply registered above, so only status requests
        // can cancel.
        if (!r.path().ends_with("/status")) return std::nullopt;
        if (lookups++ == 0) cancel();
        CannedReply drip = jsonReply(statusOf({{"success", "ci"}}));
        drip.drip = true;
        return drip;
      });
  auto page = forge.client("gitea").ListPullRequestsPage(ctx, remoteOf("gitea"), 1);
  ASSERT_TRUE(page) << page.error().what();
  ASSERT_EQ(page->Items.size(), 6u);
  // Failed lookups end as "unknown", not as an error of the page and not as "none", which would
  // claim that the commit has no checks.
  for (const auto& item : page->Items) EXPECT_EQ(item.Checks.State, "unknown") << item.Number;
}

// ---- GitLab ---------------------------------------------------------------------------

constexpr const char* kGLProject = "/projects/my-group%2Fmy-project";

// GitLab delivers the pipeline inside each merge request, so one request fills both the items and
// their checks.
TEST(GitLab, ListsMergeRequestsWithTheirPipelines) {
  FakeForge forge;
  const Remote remote = remoteOf("gitlab", "my-group", "my-project");
  // The project is one path segment, group and name joined by an escaped slash (%2F). A plain
  // slash would make two segments and address something else.
  forge.server.On(
      "GET",
      std::string(kGLProject) +
          "/merge_requests?state=opened&per_page=30&page=2&order_by=updated_at&sort=desc",
      jsonReply(docReply("gitlab/merge_requests.json")));
  auto page = forge.client("gitlab").ListPullRequestsPage(kBg, remote, 2);
  ASSERT_TRUE(page) << page.error().what();
  EXPECT_FALSE(page->HasMore);
  ASSERT_EQ(page->Items.size(), 2u);
  const PullRequest& a = page->Items[0];
  EXPECT_EQ(a.Number, 1);
  // The query uses GitLab's word "opened", while the record uses "open", the same as for the other
  // providers.
  EXPECT_EQ(a.State, "open");
  EXPECT_EQ(a.Author, "admin");
  EXPECT_EQ(a.Source, "test1");
  EXPECT_EQ(a.Target, "main");
  EXPECT_EQ(a.URL, "http://gitlab.example.com/my-group/my-project/merge_requests/1");
  EXPECT_FALSE(a.Draft);
  EXPECT_EQ(a.Checks.State, "pending") << "head_pipeline null falls back to pipeline";
  ASSERT_EQ(a.Checks.Runs.size(), 1u);
  // A pipeline becomes a single run whose name is made from its number.
  EXPECT_EQ(a.Checks.Runs[0].Name, "Pipeline #29626725");
  const PullRequest& b = page->Items[1];
  EXPECT_TRUE(b.Draft) << "a Draft: title";
  EXPECT_EQ(b.URL, "");
  EXPECT_EQ(b.Checks.State, "passing");
  // Fractions of a second are kept: the .123 must still be there.
  EXPECT_EQ(b.UpdatedAt.RFC3339Nano(), "2017-04-30T09:00:00.123Z");
  EXPECT_EQ(forge.server.Requests().size(), 1u) << "GitLab needs no checks lookups";
  EXPECT_EQ(forge.server.Requests()[0].header("PRIVATE-TOKEN"), forge.token);
}

// Only the pipelines of merge request 7 are registered, not the merge request itself, so Checks
// has to reach them with the number alone and without a head hash.
TEST(GitLab, ChecksCreationAndDefaultBranch) {
  FakeForge forge;
  const Remote remote = remoteOf("gitlab", "my-group", "my-project");
  forge.server.On("GET", std::string(kGLProject) + "/merge_requests/7/pipelines",
                  jsonReply(docReply("gitlab/pipelines.json")));
  forge.server.On("POST", std::string(kGLProject) + "/merge_requests",
                  jsonReply(docReply("gitlab/merge_request.json"), 201));
  forge.server.On("GET", kGLProject, jsonReply(docReply("gitlab/project.json")));
  const Client c = forge.client("gitlab");

  auto checks = c.Checks(kBg, remote, 7);
  ASSERT_TRUE(checks) << checks.error().what();
  EXPECT_EQ(checks->State, "pending");
  // One of the two pipelines has passed and the overall state is still "pending"; a partial
  // success is not reported as passing.
  EXPECT_EQ(checks->Passed, 1);
  ASSERT_EQ(checks->Runs.size(), 2u);
  EXPECT_EQ(checks->Runs[0].Name, "Pipeline #77");
  EXPECT_EQ(checks->Runs[1].URL, "") << "an ftp link is dropped";

  // On GitLab the draft mark travels in the title, not in a flag. "Fix" goes out as "Draft: Fix",
  // and the empty body is left out of the request.
  auto draft = c.CreatePullRequest(kBg, remote, {"Fix", "", "feature", "main", true});
  ASSERT_TRUE(draft) << draft.error().what();
  EXPECT_EQ(draft->Number, 7);
  EXPECT_TRUE(draft->Draft);
  EXPECT_EQ(draft->Checks.State, "none")
      << "a created merge request takes its checks from head_pipeline";
  // "WIP:" already marks a draft, so no second prefix may be added. The third creation is not a
  // draft and keeps its title as given.
  ASSERT_TRUE(c.CreatePullRequest(kBg, remote, {"WIP: Fix", "Body", "feature", "main", true}));
  ASSERT_TRUE(c.CreatePullRequest(kBg, remote, {"Fix", "", "feature", "main", false}));

  auto branch = c.DefaultBranch(kBg, remote);
  ASSERT_TRUE(branch);
  EXPECT_EQ(*branch, "main");

  // The server has recorded the GET requests too. The POST bodies keep the order of the three
  // creations, which the indexes below rely on.
  std::vector<Json> bodies;
  for (const auto& r : forge.server.Requests()) {
    if (r.method == "POST") bodies.push_back(Json::parse(r.body));
  }
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(
      bodies[0],
      Json::parse(R"({"title":"Draft: Fix","source_branch":"feature","target_branch":"main"})"));
  EXPECT_EQ(
      bodies[1],
      Json::parse(
          R"({"title":"WIP: Fix","description":"Body","source_branch":"feature","target_branch":"main"})"));
  EXPECT_EQ(bodies[2],
            Json::parse(R"({"title":"Fix","source_branch":"feature","target_branch":"main"})"));
}

// ---- Gitea ----------------------------------------------------------------------------

TEST(Gitea, ListsChecksAndCreates) {
  FakeForge forge;
  const Remote remote = remoteOf("gitea", "owner", "repo");
  // Has to equal the head hash in the pull request documents served below, because the client
  // builds the status path from it and this is the one status path registered.
  const std::string head = "abcdef0123456789abcdef0123456789abcdef01";
  forge.server.On("GET", "/repos/owner/repo/pulls?state=open&limit=30&page=1&sort=recentupdate",
                  jsonReply(docReply("gitea/pulls.json")));
  forge.server.On("GET", "/repos/owner/repo/commits/" + head + "/status",
                  jsonReply(docReply("gitea/status.json")));
  forge.server.On("GET", "/repos/owner/repo/pulls/4", jsonReply(docReply("gitea/pull.json")));
  forge.server.On("POST", "/repos/owner/repo/pulls", jsonReply(docReply("gitea/pull.json"), 201));
  forge.server.On("GET", "/repos/owner/repo", jsonReply(docReply("gitea/repo.json")));
  const Client c = forge.client("gitea");

  auto page = c.ListPullRequestsPage(kBg, remote, 1);
  ASSERT_TRUE(page) << page.error().what();
  ASSERT_EQ(page->Items.size(), 1u);
  const PullRequest& pr = page->Items[0];
  EXPECT_EQ(pr.Number, 3);
  EXPECT_TRUE(pr.Draft) << "a WIP: title";
  EXPECT_EQ(pr.Author, "alice");
  // The zone offset is preserved; the time is not converted to UTC.
  EXPECT_EQ(pr.UpdatedAt.RFC3339Nano(), "2024-01-03T03:04:05+01:00");
  EXPECT_EQ(pr.Checks.State, "pending");
  // One of two statuses has passed, so the result is "pending" until the other one is decided.
  EXPECT_EQ(pr.Checks.Passed, 1);
  EXPECT_EQ(pr.Checks.Total, 2);
  EXPECT_EQ(pr.Checks.Runs[1].URL, "");

  auto checks = c.Checks(kBg, remote, 4);
  ASSERT_TRUE(checks) << checks.error().what();
  EXPECT_EQ(checks->State, "pending");

  auto created = c.CreatePullRequest(kBg, remote, {"Fix", "", "feature", "main", true});
  ASSERT_TRUE(created) << created.error().what();
  EXPECT_TRUE(created->Draft);
  auto branch = c.DefaultBranch(kBg, remote);
  ASSERT_TRUE(branch);
  EXPECT_EQ(*branch, "trunk");
  const auto reqs = forge.server.Requests();
  // Creation is one request among several, so it is picked out by its method.
  const auto post =
      std::find_if(reqs.begin(), reqs.end(), [](const auto& r) { return r.method == "POST"; });
  ASSERT_NE(post, reqs.end());
  // Unlike GitLab, Gitea gets the draft as a flag and the title stays "Fix".
  EXPECT_EQ(Json::parse(post->body),
            Json::parse(R"({"title":"Fix","head":"feature","base":"main","draft":true})"));
  EXPECT_EQ(post->header("Authorization"), "token " + forge.token);
}

// ---- Bitbucket ------------------------------------------------------------------------

TEST(Bitbucket, ListsChecksAndCreates) {
  FakeForge forge;
  const Remote remote = remoteOf("bitbucket", "ws", "repo");
  forge.server.On(
      "GET", "/repositories/ws/repo/pullrequests?state=OPEN&pagelen=30&page=1&sort=-updated_on",
      jsonReply(docReply("bitbucket/pullrequests.json")));
  // The same document with only "next" changed. Both pages hold a single item, so the different
  // HasMore results can come from nothing but that member.
  Json last = docReply("bitbucket/pullrequests.json");
  last["next"] = " ";
  forge.server.On(
      "GET", "/repositories/ws/repo/pullrequests?state=OPEN&pagelen=30&page=2&sort=-updated_on",
      jsonReply(last));
  // The short hash from the listing is used in the path as it stands, without being padded or
  // resolved first.
  forge.server.On("GET", "/repositories/ws/repo/commit/1234567890ab/statuses?pagelen=100",
                  jsonReply(docReply("bitbucket/statuses.json")));
  forge.server.On("GET", "/repositories/ws/repo/pullrequests/10",
                  jsonReply(docReply("bitbucket/pullrequest.json")));
  forge.server.On("POST", "/repositories/ws/repo/pullrequests",
                  jsonReply(docReply("bitbucket/pullrequest.json"), 201));
  forge.server.On("GET", "/repositories/ws/repo", jsonReply(docReply("bitbucket/repository.json")));
  const Client c = forge.client("bitbucket");

  auto page = c.ListPullRequestsPage(kBg, remote, 1);
  ASSERT_TRUE(page) << page.error().what();
  EXPECT_TRUE(page->HasMore) << "\"next\" is set";
  ASSERT_EQ(page->Items.size(), 1u);
  const PullRequest& pr = page->Items[0];
  EXPECT_EQ(pr.Number, 9);
  EXPECT_EQ(pr.Author, "bob") << "a blank display name falls back to the nickname";
  EXPECT_EQ(pr.State, "open");
  EXPECT_EQ(pr.Source, "feature");
  EXPECT_EQ(pr.Target, "main");
  EXPECT_EQ(pr.HeadSHA, "1234567890ab");
  // The three runs are one passed, one in progress and one cancelled. The cancelled one counts as
  // a failure and outranks the one still running, hence "failing" and not "pending".
  EXPECT_EQ(pr.Checks.State, "failing");
  EXPECT_EQ(pr.Checks.Passed, 1);
  ASSERT_EQ(pr.Checks.Runs.size(), 3u);
  EXPECT_EQ(pr.Checks.Runs[1].Name, "LINT");
  EXPECT_EQ(pr.Checks.Runs[1].Status, "in_progress");
  EXPECT_EQ(pr.Checks.Runs[2].Conclusion, "cancelled");
  EXPECT_EQ(pr.Checks.Runs[2].URL, "");
  auto second = c.ListPullRequestsPage(kBg, remote, 2);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->HasMore) << "a blank \"next\"";

  auto checks = c.Checks(kBg, remote, 10);
  ASSERT_TRUE(checks) << checks.error().what();
  EXPECT_EQ(checks->Total, 3);

  const std::size_t before = forge.server.Requests().size();
  // A draft gives an error of its own kind, which callers can tell apart with base::Is, instead of
  // a normal pull request being opened unasked.
  auto draft = c.CreatePullRequest(kBg, remote, {"Fix", "", "feature", "main", true});
  ASSERT_FALSE(draft);
  EXPECT_TRUE(base::Is(draft.error(), ErrDraftUnsupported));
  EXPECT_EQ(forge.server.Requests().size(), before) << "a refused draft sends nothing";

  auto created = c.CreatePullRequest(kBg, remote, {"Fix", " Body ", "feature", "main", false});
  ASSERT_TRUE(created) << created.error().what();
  EXPECT_EQ(created->Author, "Bob Builder");
  auto branch = c.DefaultBranch(kBg, remote);
  ASSERT_TRUE(branch);
  EXPECT_EQ(*branch, "develop");
  const auto reqs = forge.server.Requests();
  // The first POST is the accepted creation, since the refused draft left none behind.
  const auto post =
      std::find_if(reqs.begin(), reqs.end(), [](const auto& r) { return r.method == "POST"; });
  ASSERT_NE(post, reqs.end());
  EXPECT_EQ(
      Json::parse(post->body),
      Json::parse(
          R"({"title":"Fix","description":"Body","source":{"branch":{"name":"feature"}},"destination":{"branch":{"name":"main"}}})"));
  EXPECT_EQ(post->header("Authorization"), "Bearer " + forge.token);
}

// Repeats the page limit for the remaining providers, whose paths, number fields and signs of a
// further page differ, to show that the outcome is the same for each.
TEST(Listing, PagingAndTheCapOnEveryOtherProvider) {
  struct Case {
    Provider provider;
    std::string path;  // {} is the page
    // Builds a page of n items; "next" matters to Bitbucket alone, the other two ignore it.
    std::function<Json(int n, bool next)> reply;
  };
  // The items carry no head and no pipeline, so no checks lookups take place and the request count
  // below covers listings only. The key is the provider's own name for the number.
  const auto numbered = [](const char* key, int n) {
    Json list = Json::array();
    for (int i = 1; i <= n; ++i) list.push_back({{key, i}, {"title", "t"}, {"state", "open"}});
    return list;
  };
  const Case cases[] = {
      {"gitlab",
       "/projects/octo%20org%2Fhello/"
       "merge_requests?state=opened&per_page=30&page={}&order_by=updated_at&sort=desc",
       [&](int n, bool) { return numbered("iid", n); }},
      {"gitea", "/repos/octo%20org/hello/pulls?state=open&limit=30&page={}&sort=recentupdate",
       [&](int n, bool) { return numbered("number", n); }},
      {"bitbucket",
       "/repositories/octo%20org/hello/pullrequests?state=OPEN&pagelen=30&page={}&sort=-updated_on",
       [&](int n, bool next) {
         return Json{{"values", numbered("id", n)},
                     {"next", next ? "https://api.bitbucket.org/2.0/x?page=2" : ""}};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider);
    // A new server for each provider, so the request count starts at zero each time.
    FakeForge forge;
    // A full page 1 whose provider says more; page 2 empty; a full page 4.
    forge.server.On("GET", fmt::format(fmt::runtime(c.path), 1), jsonReply(c.reply(30, true)));
    forge.server.On("GET", fmt::format(fmt::runtime(c.path), 2), jsonReply(c.reply(0, false)));
    forge.server.On("GET", fmt::format(fmt::runtime(c.path), 4), jsonReply(c.reply(30, true)));
    const Client client = forge.client(c.provider);
    const Remote remote = remoteOf(c.provider);

    // A negative page is raised to 1, like page 0 in the GitHub test.
    auto first = client.ListPullRequestsPage(kBg, remote, -3);
    ASSERT_TRUE(first) << first.error().what();
    EXPECT_EQ(first->Page, 1);
    EXPECT_EQ(first->Items.size(), 30u);
    EXPECT_TRUE(first->HasMore);
    EXPECT_FALSE(first->Capped);
    // GitLab's listing is itself the answer about pipelines, so a missing one means "none". The
    // other two would need a head for a lookup, and without one the state is "unknown".
    EXPECT_EQ(first->Items[0].Checks.State, c.provider == "gitlab" ? "none" : "unknown");

    auto second = client.ListPullRequestsPage(kBg, remote, 2);
    ASSERT_TRUE(second) << second.error().what();
    EXPECT_TRUE(second->Items.empty());
    EXPECT_FALSE(second->HasMore);

    auto fourth = client.ListPullRequestsPage(kBg, remote, 4);
    ASSERT_TRUE(fourth) << fourth.error().what();
    // Three pages of 30 make 90, which leaves 10 of the 30 items received. HasMore is false even
    // where the provider names a next page.
    EXPECT_EQ(fourth->Items.size(), 10u);
    EXPECT_FALSE(fourth->HasMore);
    EXPECT_TRUE(fourth->Capped);

    auto fifth = client.ListPullRequestsPage(kBg, remote, 5);
    ASSERT_TRUE(fifth);
    EXPECT_TRUE(fifth->Items.empty());
    EXPECT_TRUE(fifth->Capped);
    EXPECT_EQ(forge.server.Requests().size(), 3u) << "page 5 sends nothing";
  }
}

// ---- Every provider ---------------------------------------------------------------------

TEST(Operations, AnUnsupportedHostSendsNothing) {
  FakeForge forge;
  const Client none = forge.client("");
  const Client noRoot = NewClient("github", "", "", forge.token);
  // Both clients must fail alike in each operation: one has no provider, the other a known
  // provider but no root to send to.
  for (const Client* c : {&none, &noRoot}) {
    EXPECT_TRUE(
        base::Is(c->ListPullRequestsPage(kBg, remoteOf(""), 1).error(), ErrUnsupportedHost));
    EXPECT_TRUE(base::Is(c->DefaultBranch(kBg, remoteOf("")).error(), ErrUnsupportedHost));
    // Number 0 here and the empty options below would be refused on a supported host too. Getting
    // ErrUnsupportedHost shows that the host is checked before the arguments.
    EXPECT_TRUE(base::Is(c->Checks(kBg, remoteOf(""), 0).error(), ErrUnsupportedHost));
    EXPECT_TRUE(base::Is(c->CreatePullRequest(kBg, remoteOf(""), {}).error(), ErrUnsupportedHost));
  }
  EXPECT_TRUE(forge.server.Requests().empty());
}

TEST(Operations, TheTokenIsInNoErrorOfAFailedListing) {
  FakeForge forge;
  // The reply repeats the token in its message, as a server might, so an error that quotes the
  // reply would expose it unless it is masked.
  forge.server.SetHandler([&](const RecordedRequest&) {
    return testsupport::canned(401, "{\"message\":\"Bad credentials: " + forge.token + "\"}");
  });
  for (const Provider p : {"github", "gitlab", "gitea", "bitbucket"}) {
    auto page = forge.client(p).ListPullRequestsPage(kBg, remoteOf(p), 1);
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error().what().find(forge.token), std::string::npos) << page.error().what();
    // The asterisks prove that the server's message did reach the error with the token replaced,
    // and was not just left out.
    EXPECT_NE(page.error().what().find("***"), std::string::npos);
  }
  // The token belongs in a header; it must not show up in a path or query, which are commonly
  // logged.
  for (const auto& r : forge.server.Requests())
    EXPECT_EQ(r.target.find(forge.token), std::string::npos);
}

}  // namespace
}  // namespace larkspire::forge
