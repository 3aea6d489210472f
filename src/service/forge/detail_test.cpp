/*
 * Drives pull request reading, merging and reviewing on four forges against a fake HTTP server,
 * with no real network host involved. A test points the repository's origin remote at a forge,
 * stores a token for that host, registers a canned reply per method and path, calls the service,
 * then compares the returned value or error code, the exact list of requests sent and the log
 * lines. The fixture's server and log live through a whole test, so loops note the request count
 * before each call and drain the log after it. GitHub bodies come from its API description, the
 * other forges' from documented replies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "base/strings.h"
#include "service/forge/forge.h"
#include "service/forge/forge_service_fixture.h"
#include "testing/matchers.h"

namespace larkspire::service::detail_tests {
namespace {

using forge::testsupport::canned;
using forge::testsupport::cannedOf;
using forge::testsupport::docReply;
using forge::testsupport::GitHubDescription;
using forge::testsupport::Json;
using forge::testsupport::jsonReply;
using forge::testsupport::octokitRecord;
using larkspire::testing::HasCode;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The paths the service must request come from the remote. The replies' own URLs name
// octocat/Hello-World instead, so a test can tell a value read from a reply from one built out of
// the remote.
const std::string kRepo = "/repos/octokit-fixture-org/hello-world";
// Must stay below kRepo: objects at namespace scope in one source file are initialised in order of
// definition, and this one copies kRepo's value.
const std::string kPull = kRepo + "/pulls/7";
// Planted as the head in githubPull and expected back in the body of a GitHub merge, which shows
// the value travelled from the read to the merge.
const std::string kHeadSHA = "0123456789abcdef0123456789abcdef01234567";

// Appends whole units, so a multi-byte character is never split. Zero or a negative n gives an
// empty string.
std::string repeat(std::string_view unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

// Reads the error only when there is one. A call that unexpectedly succeeds yields a default Err,
// so the following check on its text fails instead of reading an error that is not there.
template <class T>
base::Err errorOf(const base::Result<T>& r) {
  return r ? base::Err{} : r.error();
}

// The description's pull request, open and mergeable, with a known head.
Json githubPull() {
  Json pull =
      GitHubDescription::Get().Example("GET", "/repos/{owner}/{repo}/pulls/{pull_number}", "200");
  // The fields that decide whether a merge or review may go ahead are all pinned here, so the
  // tests do not depend on what the example holds for them. Callers get their own copy and change
  // single fields to build a refusal.
  pull["number"] = 7;
  pull["state"] = "open";
  pull["merged"] = false;
  pull["draft"] = false;
  pull["mergeable"] = true;
  pull["mergeable_state"] = "clean";
  pull["head"]["sha"] = kHeadSHA;
  return pull;
}

// The status only picks which documented body to use. The HTTP status of the reply is a separate
// argument of jsonReply, so an error example needs it twice, as in the 405 and 409 merge cases.
Json githubExample(const std::string& method, const std::string& path, const std::string& status) {
  return GitHubDescription::Get().Example(method, path, status);
}

// The other forges: a remote, its host, and the paths of pull request
// number of their documented replies.
struct OtherForge {
  const char* provider;
  const char* url;
  const char* host;
  int64_t number;
  std::string pull;  // the pull request's path
  // The name of the reply handed to docReply. It is null in the GitHub row of the review test,
  // which takes its body from githubPull, so code looping over forges must branch before using it.
  const char* detailReply;
};

// GitLab takes the whole project path as one path segment, so the slash in my-group/my-project has
// to reach the server as %2F.
const OtherForge kGitLab{"gitlab",
                         "https://gitlab.com/my-group/my-project.git",
                         "gitlab.com",
                         133,
                         "/projects/my-group%2Fmy-project/merge_requests/133",
                         "gitlab/merge_request_detail.json"};
// The remote is in the scp-like SSH form, so this forge also covers finding the host and the
// owner/repo path in something that is not a URL.
const OtherForge kGitea{"gitea", "git@codeberg.org:owner/repo.git", "codeberg.org",
                        4,       "/repos/owner/repo/pulls/4",       "gitea/pull_detail.json"};
const OtherForge kBitbucket{
    "bitbucket", "https://bitbucket.org/ws/repo.git",     "bitbucket.org",
    10,          "/repositories/ws/repo/pullrequests/10", "bitbucket/pullrequest.json"};

class ForgeDetail : public ForgeServiceFixture {
 protected:
  // Takes an earlier count() and returns what was sent after it, in order: with before = 2 and
  // four requests sent, the last two. The min keeps the start iterator inside the vector, so a
  // count that is too large gives an empty list.
  std::vector<std::string> sentSince(std::size_t before) const {
    auto all = sent();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end()};
  }
  // Taken right before the call under test, this is also the index of that call's first request,
  // which the review test uses to look into Requests() directly.
  std::size_t count() const { return fake_.server.Requests().size(); }

  // A fatal assertion in here leaves only this function, so tests wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  void github() {
    fake_.checkGitHub();
    ASSERT_NO_FATAL_FAILURE(forgeRemote(kGitHubURL, "github.com"));
  }
  void other(const OtherForge& f) {
    addRemote("origin", f.url);
    ASSERT_EQ(forge_->SetToken(f.host, kToken), nullptr);
    fake_.server.On("GET", f.pull, jsonReply(docReply(f.detailReply)));
    log_.handler->TakeLines();
  }
};

// ---- Reading ------------------------------------------------------------------------------------

// A missing number, method or action is refused before any remote is looked
// up: this repository has none, so any later check would say so instead.
TEST_F(ForgeDetail, BadRequestsAreRefusedBeforeTheRemoteIsRead) {
  // Zero is what an unset number looks like, and -3 covers the negative range. The method and the
  // event passed along are valid, so only the number can cause the refusal.
  for (int64_t n : {0, -3}) {
    SCOPED_TRACE(n);
    const std::string msg = "missing pull request number";
    EXPECT_THAT(forge_->PullRequestDetail(ctx_, id_, n),
                HasCode("validation", "forge.pull_request", msg));
    EXPECT_THAT(forge_->PullRequestCommits(ctx_, id_, n),
                HasCode("validation", "forge.pull_request.commits", msg));
    EXPECT_THAT(forge_->PullRequestComments(ctx_, id_, n),
                HasCode("validation", "forge.pull_request.comments", msg));
    EXPECT_THAT(forge_->MergePullRequest(ctx_, id_, {n, "merge", false}),
                HasCode("validation", "forge.merge", msg));
    EXPECT_THAT(forge_->SubmitPullRequestReview(ctx_, id_, {n, "approve", ""}),
                HasCode("validation", "forge.review", msg));
  }
  // The number is valid here, which leaves the method as the only fault. An empty method is
  // refused too; there is no default.
  for (const char* method : {"fast-forward", "", "merge commit"}) {
    EXPECT_THAT(forge_->MergePullRequest(ctx_, id_, {1, method, false}),
                HasCode("validation", "forge.merge", "unknown merge method"))
        << method;
  }
  // Near misses of the accepted names approve and request_changes. The text "x" is given so that a
  // missing body cannot be what refuses them.
  for (const char* event : {"approved", "request-changes", ""}) {
    EXPECT_THAT(forge_->SubmitPullRequestReview(ctx_, id_, {1, event, "x"}),
                HasCode("validation", "forge.review", "unknown review action"))
        << event;
  }
  // A good request reaches the remote lookup.
  EXPECT_THAT(forge_->MergePullRequest(ctx_, id_, {1, " Squash ", false}),
              HasCode("forge_no_remote"));
  // Covers every call above, including the well-formed one that stopped at the missing remote:
  // none of them sent a request or, as the next check shows, wrote a log line.
  EXPECT_THAT(sent(), IsEmpty());
  EXPECT_THAT(log_.handler->TakeLines(), IsEmpty());
}

TEST_F(ForgeDetail, GitHubDetailCommitsAndComments) {
  // Comes before githubPull and githubExample, which both read the description.
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  ASSERT_NO_FATAL_FAILURE(github());
  fake_.server.On("GET", kPull, jsonReply(githubPull()));
  // The query string is part of the registered target, so the page size and, for comments, the
  // sort order are pinned along with the path.
  fake_.server.On(
      "GET", kPull + "/commits?per_page=100",
      jsonReply(githubExample("GET", "/repos/{owner}/{repo}/pulls/{pull_number}/commits", "200")));
  fake_.server.On(
      "GET", kPull + "/comments?per_page=50&sort=created&direction=asc",
      jsonReply(githubExample("GET", "/repos/{owner}/{repo}/pulls/{pull_number}/comments", "200")));

  ASSERT_OK_AND_ASSIGN(auto d, forge_->PullRequestDetail(ctx_, id_, 7));
  EXPECT_EQ(d.Number, 7);
  EXPECT_EQ(d.Title, "Amazing new feature");
  EXPECT_EQ(d.Author, "octocat");
  EXPECT_EQ(d.State, "open");
  EXPECT_FALSE(d.Draft);
  EXPECT_EQ(d.Source, "new-topic");
  EXPECT_EQ(d.Target, "master");
  // Taken from the reply, not built from the remote or the number: githubPull sets the number to 7
  // but leaves the example's URL, which still ends in 1347.
  EXPECT_EQ(d.URL, "https://github.com/octocat/Hello-World/pull/1347");
  EXPECT_EQ(d.HeadSHA, kHeadSHA);
  EXPECT_EQ(d.MergeState, "clean");
  EXPECT_EQ(d.MergeMethods, (std::vector<std::string>{"merge", "squash", "rebase"}));
  // Vector equality also fixes the order in which the methods and events are offered.
  EXPECT_EQ(d.ReviewEvents, (std::vector<std::string>{"comment", "approve", "request_changes"}));
  EXPECT_EQ(d.CreatedAt.RFC3339Nano(), "2011-01-26T19:01:12Z");
  EXPECT_EQ(d.UpdatedAt.RFC3339Nano(), "2011-01-26T19:01:12Z");

  ASSERT_OK_AND_ASSIGN(auto commits, forge_->PullRequestCommits(ctx_, id_, 7));
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(commits[0].SHA, "6dcb09b5b57875f334f61aebed695e2e4193db5e");
  EXPECT_EQ(commits[0].Title, "Fix all the bugs");
  EXPECT_FALSE(commits[0].Author.empty());

  ASSERT_OK_AND_ASSIGN(auto comments, forge_->PullRequestComments(ctx_, id_, 7));
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments[0].Author, "octocat");
  EXPECT_EQ(comments[0].Body, "Great stuff!");
  EXPECT_EQ(comments[0].Path, "file1.txt");
  EXPECT_EQ(comments[0].URL, "https://github.com/octocat/Hello-World/pull/1#discussion-diff-1");

  // A pull request the forge does not know.
  fake_.server.On("GET", kRepo + "/pulls/8", canned(404, R"({"message":"Not Found"})"));
  EXPECT_THAT(forge_->PullRequestDetail(ctx_, id_, 8),
              HasCode("forge_not_found", "forge.pull_request", ""));
  // Nothing is registered for number 9, so the fake server's answer to an unknown path has to come
  // out as not found. The operation in the error names the call that failed, here the commits and
  // not the detail.
  EXPECT_THAT(forge_->PullRequestCommits(ctx_, id_, 9),
              HasCode("forge_not_found", "forge.pull_request.commits", ""));
  // Comparing with an empty vector, rather than checking a size, makes a failure print the
  // violations themselves.
  EXPECT_EQ(fake_.server.Violations(), std::vector<std::string>{});
}

TEST_F(ForgeDetail, OtherForgesReadDetailCommitsAndComments) {
  struct Case {
    // commits and comments are full request targets with their query; the matching Reply fields
    // name the documented bodies served for them.
    OtherForge forge;
    std::string commits, commitsReply, comments, commentsReply;
    std::string mergeState;
    std::vector<std::string> methods, events;
    std::size_t commitCount, commentCount;
  };
  // The rows differ where the forges do. Gitea keeps pull request comments under issues, GitLab
  // and Bitbucket offer neither a rebase merge nor a request for changes, and only GitLab's reply
  // leads to a known merge state; the other two must report "unknown" rather than guess.
  const Case cases[] = {
      {kGitLab,
       kGitLab.pull + "/commits?per_page=100",
       "gitlab/commits.json",
       kGitLab.pull + "/notes?per_page=50&sort=asc&order_by=created_at",
       "gitlab/notes.json",
       "clean",
       {"merge", "squash"},
       {"comment", "approve"},
       2,
       2},
      {kGitea,
       kGitea.pull + "/commits?limit=100&page=1",
       "gitea/commits.json",
       "/repos/owner/repo/issues/4/comments?limit=50",
       "gitea/comments.json",
       "unknown",
       {"merge", "squash", "rebase"},
       {"comment", "approve", "request_changes"},
       1,
       2},
      {kBitbucket,
       kBitbucket.pull + "/commits?pagelen=100",
       "bitbucket/commits.json",
       kBitbucket.pull + "/comments?pagelen=50&sort=created_on",
       "bitbucket/comments.json",
       "unknown",
       {"merge", "squash"},
       {"comment", "approve"},
       2,
       2},
  };
  // The remote is added once and then pointed at each forge in turn, because git refuses to add a
  // second remote with the same name.
  addRemote("origin", kGitLab.url);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.forge.provider);
    repo_.Git({"remote", "set-url", "origin", c.forge.url});
    // Tokens are stored per host, so each forge needs its own before the first request to it.
    ASSERT_EQ(forge_->SetToken(c.forge.host, kToken), nullptr);
    fake_.server.On("GET", c.forge.pull, jsonReply(docReply(c.forge.detailReply)));
    fake_.server.On("GET", c.commits, jsonReply(docReply(c.commitsReply)));
    fake_.server.On("GET", c.comments, jsonReply(docReply(c.commentsReply)));
    ASSERT_OK_AND_ASSIGN(auto d, forge_->PullRequestDetail(ctx_, id_, c.forge.number));
    EXPECT_EQ(d.Number, c.forge.number);
    EXPECT_EQ(d.State, "open");
    EXPECT_EQ(d.MergeState, c.mergeState);
    EXPECT_EQ(d.MergeMethods, c.methods);
    EXPECT_EQ(d.ReviewEvents, c.events);
    EXPECT_FALSE(d.HeadSHA.empty());
    ASSERT_OK_AND_ASSIGN(auto commits, forge_->PullRequestCommits(ctx_, id_, c.forge.number));
    EXPECT_EQ(commits.size(), c.commitCount);
    ASSERT_OK_AND_ASSIGN(auto comments, forge_->PullRequestComments(ctx_, id_, c.forge.number));
    EXPECT_EQ(comments.size(), c.commentCount);
  }
}

// ---- Merging ------------------------------------------------------------------------------------

TEST_F(ForgeDetail, GitHubMergeReadsThePullRequestThenSendsOnceWithItsHead) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  ASSERT_NO_FATAL_FAILURE(github());
  fake_.server.On("GET", kPull, jsonReply(githubPull()));
  fake_.server.On(
      "PUT", kPull + "/merge",
      jsonReply(githubExample("PUT", "/repos/{owner}/{repo}/pulls/{pull_number}/merge", "200")));
  // The method is trimmed and lower-cased before it is checked and sent: " Squash " goes out as
  // "squash" and "MERGE" as "merge".
  for (const auto& [given, method] : {std::pair{" Squash ", "squash"}, std::pair{"MERGE", "merge"},
                                      std::pair{"rebase", "rebase"}}) {
    SCOPED_TRACE(given);
    const std::size_t before = count();
    ASSERT_OK_AND_ASSIGN(auto r, forge_->MergePullRequest(ctx_, id_, {7, given, false}));
    EXPECT_TRUE(r.Merged);
    EXPECT_EQ(r.SHA, "6dcb09b5b57875f334f61aebed695e2e4193db5e");
    EXPECT_EQ(r.Message, "Pull Request successfully merged");
    EXPECT_FALSE(r.BranchDeleted);
    EXPECT_FALSE(r.BranchDeleteFailed);
    // Without branch deletion the merge takes exactly two requests. A third would mean a retry or
    // a needless second read.
    EXPECT_EQ(sentSince(before),
              (std::vector<std::string>{"GET " + kPull, "PUT " + kPull + "/merge"}));
    // The head from the read goes back with the merge, so GitHub refuses it if the branch has
    // moved in between and commits nobody looked at are not merged.
    EXPECT_EQ(Json::parse(fake_.server.Requests().back().body),
              (Json{{"merge_method", method}, {"sha", kHeadSHA}}));
    // Fetched before TakeLines drains the log. The single record also relies on the previous pass
    // having drained its own.
    const auto records = log_.handler->Records();
    ASSERT_EQ(records.size(), 1u);
    // The text line ends in a bare "delete_branch=" whether the flag is true or false, so the
    // value can only be checked on the record.
    EXPECT_FALSE(larkspire::testing::AttrOf<bool>(records[0], "delete_branch"));
    EXPECT_EQ(log_.handler->TakeLines(),
              std::vector<std::string>{fmt::format(
                  "INFO forge pull request merged host=github.com provider=github number=7 "
                  "method={} delete_branch=",
                  method)});
  }
  EXPECT_EQ(fake_.server.Violations(), std::vector<std::string>{});
}

// The merge state read just before decides; a pull request that cannot be
// merged gets no merge request.
TEST_F(ForgeDetail, TheStateReadBeforeTheMergeDecides) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  ASSERT_NO_FATAL_FAILURE(github());
  // Registered for the refused cases too, so a merge sent by mistake would succeed and show up in
  // the request list instead of hiding behind a server error.
  fake_.server.On(
      "PUT", kPull + "/merge",
      jsonReply(githubExample("PUT", "/repos/{owner}/{repo}/pulls/{pull_number}/merge", "200")));
  struct Case {
    std::string name;
    std::string state;
    bool merged;
    // Held as Json because the field has three values: true, false, and null while GitHub has not
    // worked it out yet.
    Json mergeable;
    std::string mergeableState;
    std::string code, msg;  // code "" : merged
  };
  // Each refusal turns on a different field. The closed row is mergeable and clean, so its state
  // alone stops it; the blocked row is open and mergeable, so mergeable_state does. The merged row
  // is closed as well, yet must give the more exact "already merged" message. A null mergeable
  // means not known, not refused, so the last row goes through and leaves the decision to the
  // forge.
  const Case cases[] = {
      {"conflicts", "open", false, false, "dirty", "forge_merge_conflict",
       "provider reports unresolved conflicts"},
      {"closed, not merged", "closed", false, true, "clean", "forge_merge_blocked",
       "pull request cannot be merged in its current state"},
      {"blocked by the forge", "open", false, true, "blocked", "forge_merge_blocked",
       "pull request cannot be merged in its current state"},
      {"already merged", "closed", true, nullptr, "unknown", "forge_merge_blocked",
       "pull request is already merged"},
      {"not yet known", "open", false, nullptr, "unknown", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json pull = githubPull();
    pull["state"] = c.state;
    pull["merged"] = c.merged;
    pull["mergeable"] = c.mergeable;
    pull["mergeable_state"] = c.mergeableState;
    // Registering the same method and path again replaces the reply of the previous pass.
    fake_.server.On("GET", kPull, jsonReply(pull));
    const std::size_t before = count();
    auto r = forge_->MergePullRequest(ctx_, id_, {7, "merge", true});
    if (c.code.empty()) {
      ASSERT_TRUE(r) << r.error().what();
      // Asking for the branch to be deleted adds two requests after the merge: a fresh read and
      // the deletion. No reply for the deletion is set up in this test, and the call must still
      // return success, because the merge has already happened.
      EXPECT_EQ(sentSince(before).size(), 4u) << "read, merge, read again, delete the branch";
      EXPECT_EQ(sentSince(before)[1], "PUT " + kPull + "/merge");
    } else {
      EXPECT_THAT(r, HasCode(c.code, "forge.merge", c.msg));
      EXPECT_EQ(sentSince(before), std::vector<std::string>{"GET " + kPull});
      // A refusal the service decides on from the read is not logged, unlike one that comes back
      // from the forge, which the next test expects in the log.
      EXPECT_THAT(log_.handler->TakeLines(), IsEmpty());
    }
  }
}

// A merge refused by the forge keeps the forge's reason; the refusal is
// logged and nothing is sent again.
TEST_F(ForgeDetail, MergeFailuresOverRealReplies) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  ASSERT_NO_FATAL_FAILURE(github());
  const std::string mergePath = "/repos/{owner}/{repo}/pulls/{pull_number}/merge";
  // A 200 whose body says merged is false: the status alone must not be taken as success.
  Json notMerged = githubExample("PUT", mergePath, "200");
  notMerged["merged"] = false;
  struct Case {
    std::string name;
    larkspire::testing::CannedReply reply;
    std::string code;
  };
  // 405 and 409 both become a conflict for the caller. The 422 is a recorded reply from a labels
  // request, usable here because the status and the error body are what gets mapped, not the
  // endpoint.
  const Case cases[] = {
      {"not mergeable (405)", jsonReply(githubExample("PUT", mergePath, "405"), 405),
       "forge_merge_conflict"},
      {"head moved (409)", jsonReply(githubExample("PUT", mergePath, "409"), 409),
       "forge_merge_conflict"},
      {"validation failed (422)",
       cannedOf(octokitRecord("errors", "post", "/repos/octokit-fixture-org/errors/labels")),
       "forge_rejected"},
      {"answered as not merged", jsonReply(notMerged), "forge_rejected"},
      {"bad credentials", canned(401, R"({"message":"Bad credentials"})"), "forge_auth"},
  };
  fake_.server.On("GET", kPull, jsonReply(githubPull()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.server.On("PUT", kPull + "/merge", c.reply);
    const std::size_t before = count();
    // Deletion is requested in each case, so the two-entry request list also shows that a failed
    // merge never goes on to touch the source branch.
    auto r = forge_->MergePullRequest(ctx_, id_, {7, "squash", true});
    EXPECT_THAT(r, HasCode(c.code, "forge.merge", ""));
    EXPECT_EQ(sentSince(before),
              (std::vector<std::string>{"GET " + kPull, "PUT " + kPull + "/merge"}))
        << "one merge, no branch deletion";
    const auto lines = log_.handler->TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("INFO forge request failed op=forge.merge host=github.com "
                                    "provider=github code=" +
                                    c.code));
  }
  // Registered again because the loop's last case left the 401 reply in place.
  fake_.server.On("PUT", kPull + "/merge", jsonReply(notMerged));
  EXPECT_THAT(errorOf(forge_->MergePullRequest(ctx_, id_, {7, "merge", false})).what(),
              HasSubstr("provider did not merge the pull request"));

  // The read before the merge fails: nothing is merged.
  for (const auto& [status, code] :
       {std::pair{404, "forge_not_found"}, std::pair{409, "forge_merge_conflict"}}) {
    fake_.server.On("GET", kRepo + "/pulls/8", canned(status, R"({"message":"no"})"));
    const std::size_t before = count();
    // The operation ends in preflight when the read fails, which tells a caller that no merge was
    // attempted. A 409 keeps its conflict code even on the read.
    EXPECT_THAT(forge_->MergePullRequest(ctx_, id_, {8, "merge", false}),
                HasCode(code, "forge.merge.preflight", ""));
    EXPECT_EQ(sentSince(before), std::vector<std::string>{"GET " + kRepo + "/pulls/8"});
  }
}

// A source branch that lives in a fork is not deleted; the merge still
// stands and says so, and the reason is only logged.
TEST_F(ForgeDetail, AMergedForkBranchIsNotDeleted) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  ASSERT_NO_FATAL_FAILURE(github());
  Json pull = githubPull();
  // Different full names for head and base are what mark the pull request as coming from a fork.
  pull["head"]["repo"]["full_name"] = "someone/Hello-World";
  pull["base"]["repo"]["full_name"] = "octocat/Hello-World";
  fake_.server.On("GET", kPull, jsonReply(pull));
  fake_.server.On(
      "PUT", kPull + "/merge",
      jsonReply(githubExample("PUT", "/repos/{owner}/{repo}/pulls/{pull_number}/merge", "200")));
  ASSERT_OK_AND_ASSIGN(auto r, forge_->MergePullRequest(ctx_, id_, {7, "merge", true}));
  EXPECT_TRUE(r.Merged);
  EXPECT_FALSE(r.BranchDeleted);
  // BranchDeleted alone could not tell "not asked for" from "asked for but not done". In the plain
  // merges both flags are false; here the second one is set.
  EXPECT_TRUE(r.BranchDeleteFailed);
  EXPECT_EQ(sent(),
            (std::vector<std::string>{"GET " + kPull, "PUT " + kPull + "/merge", "GET " + kPull}))
      << "no deletion request";
  // The branch line is logged before the merge line, so the merge record is the second one. Its
  // delete_branch is true although no branch was deleted: it records what was asked for.
  const auto records = log_.handler->Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(larkspire::testing::AttrOf<bool>(records[1], "delete_branch"));
  EXPECT_THAT(log_.handler->TakeLines(),
              ElementsAre("INFO forge source branch not deleted host=github.com number=7 "
                          "err=forge: source branch not deleted: it belongs to another repository",
                          "INFO forge pull request merged host=github.com provider=github "
                          "number=7 method=merge delete_branch="));
}

TEST_F(ForgeDetail, OtherForgesMergeWithWhatTheyOffer) {
  struct Case {
    OtherForge forge;
    std::string verb;
    const char* reply;  // nullptr: an empty 200
    std::string method;
    std::string code;  // "" : merged
    Json body;         // what the merge sends
  };
  // These forges take the branch deletion as a field of the merge request itself, so there is no
  // second read and no separate deletion. Names are translated per forge: "merge" becomes
  // "merge_commit" for Bitbucket. Only GitLab's body carries the head, taken from the detail
  // reply. The two refused rows send nothing, so their body is null and not looked at.
  const Case cases[] = {
      {kGitLab, "PUT", "gitlab/merged.json", "squash", "",
       Json{{"squash", true},
            {"should_remove_source_branch", true},
            {"sha", "e82eb4a098e32c796079ca3915e07487fc4db24c"}}},
      {kGitLab, "PUT", "gitlab/merged.json", "rebase", "forge_merge_unsupported", nullptr},
      {kGitea, "POST", nullptr, "rebase", "",
       Json{{"Do", "rebase"}, {"delete_branch_after_merge", true}}},
      {kBitbucket, "POST", "bitbucket/merged.json", "merge", "",
       Json{{"merge_strategy", "merge_commit"}, {"close_source_branch", true}}},
      {kBitbucket, "POST", "bitbucket/merged.json", "rebase", "forge_merge_unsupported", nullptr},
  };
  addRemote("origin", kGitLab.url);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.forge.provider) + " " + c.method);
    repo_.Git({"remote", "set-url", "origin", c.forge.url});
    ASSERT_EQ(forge_->SetToken(c.forge.host, kToken), nullptr);
    fake_.server.On("GET", c.forge.pull, jsonReply(docReply(c.forge.detailReply)));
    // Gitea answers a merge with an empty body, which has to count as merged; parsing it as JSON
    // would turn a finished merge into an error.
    fake_.server.On(c.verb, c.forge.pull + "/merge",
                    c.reply ? jsonReply(docReply(c.reply)) : canned(200, ""));
    const std::size_t before = count();
    auto r = forge_->MergePullRequest(ctx_, id_, {c.forge.number, c.method, true});
    if (!c.code.empty()) {
      EXPECT_THAT(r, HasCode(c.code, "forge.merge",
                             "provider does not support the " + c.method + " merge method"));
      // The remote already tells which provider it is, so an unsupported method is refused without
      // asking the forge anything.
      EXPECT_THAT(sentSince(before), IsEmpty()) << "not even the read";
      continue;
    }
    ASSERT_TRUE(r) << r.error().what();
    EXPECT_TRUE(r->Merged);
    EXPECT_EQ(
        sentSince(before),
        (std::vector<std::string>{"GET " + c.forge.pull, c.verb + " " + c.forge.pull + "/merge"}));
    EXPECT_EQ(Json::parse(fake_.server.Requests().back().body), c.body);
  }
}

// ---- Reviews ------------------------------------------------------------------------------------

TEST_F(ForgeDetail, EachForgeRecordsEachReviewItOffers) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  struct Case {
    OtherForge forge;  // provider "github": the GitHub remote
    std::string event;
    std::string body;
    // Pairs of "METHOD path" and body, in the order they must be sent. A null body means the
    // request has to go out with no body at all.
    std::vector<std::pair<std::string, Json>> want;  // requests after the read
  };
  const std::string ghReviews = "POST " + kPull + "/reviews";
  // Built here so GitHub can share the table with the other forges. It has no detailReply, and the
  // branch in the loop keeps it away from docReply.
  const OtherForge gh{"github", kGitHubURL, "github.com", 7, kPull, nullptr};
  // The same event is spelled differently by each forge: approve is "APPROVE" for GitHub,
  // "APPROVED" for Gitea, and a path of its own for GitLab and Bitbucket. A GitLab approval cannot
  // carry text, so the text goes first as a note and the approval follows. Bitbucket nests a
  // comment's text under content.raw.
  const Case cases[] = {
      {gh,
       "comment",
       " looks fine \n",
       {{ghReviews, {{"body", "looks fine"}, {"event", "COMMENT"}}}}},
      {gh, " Approve ", "", {{ghReviews, {{"event", "APPROVE"}}}}},
      {gh,
       "request_changes",
       "fix it",
       {{ghReviews, {{"body", "fix it"}, {"event", "REQUEST_CHANGES"}}}}},
      {kGitea,
       "approve",
       "ok",
       {{"POST /repos/owner/repo/pulls/4/reviews", {{"body", "ok"}, {"event", "APPROVED"}}}}},
      {kGitea,
       "request_changes",
       "no",
       {{"POST /repos/owner/repo/pulls/4/reviews",
         {{"body", "no"}, {"event", "REQUEST_CHANGES"}}}}},
      {kGitLab,
       "approve",
       "ship it",
       {{"POST " + kGitLab.pull + "/notes", {{"body", "ship it"}}},
        {"POST " + kGitLab.pull + "/approve", nullptr}}},
      {kGitLab, "comment", "why?", {{"POST " + kGitLab.pull + "/notes", {{"body", "why?"}}}}},
      {kBitbucket, "approve", "", {{"POST " + kBitbucket.pull + "/approve", nullptr}}},
      {kBitbucket,
       "comment",
       "hm",
       {{"POST " + kBitbucket.pull + "/comments", {{"content", {{"raw", "hm"}}}}}}},
  };
  addRemote("origin", kGitLab.url);
  for (const Case& c : cases) {
    const std::string provider = c.forge.provider;
    SCOPED_TRACE(provider + " " + c.event);
    if (provider == "github") {
      fake_.server.On("GET", kPull, jsonReply(githubPull()));
      fake_.server.On("POST", kPull + "/reviews",
                      jsonReply(githubExample(
                          "POST", "/repos/{owner}/{repo}/pulls/{pull_number}/reviews", "200")));
    } else {
      fake_.server.On("GET", c.forge.pull, jsonReply(docReply(c.forge.detailReply)));
    }
    // The replies for all the other forges are set on every pass, whichever one is under test. A
    // review sent to the wrong forge would therefore be answered, and is caught by the request
    // checks below.
    fake_.server.On("POST", "/repos/owner/repo/pulls/4/reviews",
                    jsonReply(docReply("gitea/review.json")));
    // GitLab answers a created note or approval with 201, so success must not be limited to status
    // 200.
    fake_.server.On("POST", kGitLab.pull + "/notes", jsonReply(docReply("gitlab/note.json"), 201));
    fake_.server.On("POST", kGitLab.pull + "/approve",
                    jsonReply(docReply("gitlab/approve.json"), 201));
    fake_.server.On("POST", kBitbucket.pull + "/comments",
                    jsonReply(docReply("bitbucket/comment.json"), 201));
    fake_.server.On("POST", kBitbucket.pull + "/approve",
                    jsonReply(docReply("bitbucket/approve.json")));
    repo_.Git({"remote", "set-url", "origin", c.forge.url});
    ASSERT_EQ(forge_->SetToken(c.forge.host, kToken), nullptr);
    // Drops whatever the setup logged, so the comparison at the end of the pass sees the review's
    // own line and nothing else.
    log_.handler->TakeLines();

    const std::size_t before = count();
    ASSERT_OK_AND_ASSIGN(
        auto r, forge_->SubmitPullRequestReview(ctx_, id_, {c.forge.number, c.event, c.body}));
    EXPECT_TRUE(r.Submitted);
    // The result and the log carry the normalised event: " Approve " comes back as "approve".
    const std::string event = std::string(base::ToLower(base::TrimSpace(c.event)));
    EXPECT_EQ(r.Event, event);
    const auto reqs = fake_.server.Requests();
    // One more than the table lists, for the read that comes first. This has to be fatal, since
    // the checks below index into reqs by these counts.
    ASSERT_EQ(reqs.size() - before, c.want.size() + 1);
    EXPECT_EQ(reqs[before].method + " " + reqs[before].target, "GET " + c.forge.pull);
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      const auto& req = reqs[before + 1 + i];
      EXPECT_EQ(req.method + " " + req.target, c.want[i].first);
      if (c.want[i].second.is_null()) {
        EXPECT_TRUE(req.body.empty()) << req.body;
      } else {
        Json got = Json::parse(req.body);
        // An approval without text may leave the body out or send it empty; both pass. An empty
        // one is removed so that the rest can still be compared exactly.
        if (!c.want[i].second.contains("body") && got.contains("body")) {
          EXPECT_EQ(got["body"], "") << "an approval without a text";
          got.erase("body");
        }
        EXPECT_EQ(got, c.want[i].second);
      }
    }
    // The length is logged after trimming: " looks fine \n" gives body_len=10. The text itself
    // stays out of the log. Bytes and characters agree for these ASCII texts; ReviewBodies covers
    // the case where they do not.
    const std::string trimmed(base::TrimSpace(c.body));
    EXPECT_EQ(log_.handler->TakeLines(),
              std::vector<std::string>{fmt::format(
                  "INFO forge review submitted host={} provider={} number={} event={} body_len={}",
                  c.forge.host, provider, c.forge.number, event, trimmed.size())});
  }
  EXPECT_EQ(fake_.server.Violations(), std::vector<std::string>{});
}

// The body is checked before anything is sent: present when the action needs
// it, at most 8000 characters however many bytes each takes.
TEST_F(ForgeDetail, ReviewBodies) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  ASSERT_NO_FATAL_FAILURE(github());
  fake_.server.On("GET", kPull, jsonReply(githubPull()));
  fake_.server.On(
      "POST", kPull + "/reviews",
      jsonReply(githubExample("POST", "/repos/{owner}/{repo}/pulls/{pull_number}/reviews", "200")));
  // A character of several bytes separates the two ways of counting: 8000 of them take 32000 bytes
  // and must still be accepted.
  const std::string face = "\U0001F600";  // four bytes
  struct Case {
    std::string name, event, body;
    std::string code, msg;  // "" : sent
  };
  // The limit is tried on both sides, 8000 and 8001. The accepted text has three blanks around it,
  // 8003 characters in all, so it passes only if trimming comes before the length check. The same
  // trimming turns the blank comment into an empty, refused one, while an approval needs no text.
  const Case cases[] = {
      {"blank comment", "comment", " \n\t ", "forge_review_body_required",
       "review body is required"},
      {"blank request for changes", "request_changes", "", "forge_review_body_required",
       "review body is required"},
      {"8001 characters", "comment", repeat(face, 8001), "forge_review_body_too_long",
       "review body is longer than the cap"},
      {"8000 characters and blanks around", "comment", "  " + repeat(face, 8000) + "\n", "", ""},
      {"an approval without a text", "approve", "   ", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = count();
    auto r = forge_->SubmitPullRequestReview(ctx_, id_, {7, c.event, c.body});
    if (!c.code.empty()) {
      EXPECT_THAT(r, HasCode(c.code, "forge.review", c.msg));
      // The body check comes before the read as well, so a text the user must correct costs no
      // request.
      EXPECT_THAT(sentSince(before), IsEmpty());
      EXPECT_THAT(log_.handler->TakeLines(), IsEmpty());
      continue;
    }
    ASSERT_TRUE(r) << r.error().what();
    ASSERT_EQ(sentSince(before),
              (std::vector<std::string>{"GET " + kPull, "POST " + kPull + "/reviews"}));
    const Json sentBody = Json::parse(fake_.server.Requests().back().body);
    // The default covers an approval whose body field is left out, which counts the same as an
    // empty one.
    EXPECT_EQ(sentBody.value("body", ""), std::string(base::TrimSpace(c.body)));
    const auto lines = log_.handler->TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    // The logged length is in characters too: 8000 here, where a byte count would say 32000.
    EXPECT_THAT(lines[0], HasSubstr(fmt::format("body_len={}", c.event == "approve" ? 0 : 8000)));
  }
  EXPECT_EQ(fake_.server.Violations(), std::vector<std::string>{});
}

TEST_F(ForgeDetail, ReviewRefusalsAndFailures) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  ASSERT_NO_FATAL_FAILURE(github());

  // A merged pull request: read, refused, no review sent.
  Json merged = githubPull();
  // A merged pull request is closed as well, so both fields change together.
  merged["state"] = "closed";
  merged["merged"] = true;
  fake_.server.On("GET", kPull, jsonReply(merged));
  auto closed = forge_->SubmitPullRequestReview(ctx_, id_, {7, "approve", "late"});
  EXPECT_THAT(closed, HasCode("forge_review_closed", "forge.review", ""));
  EXPECT_THAT(errorOf(closed).what(), HasSubstr("pull request is not open"));
  EXPECT_EQ(sent(), std::vector<std::string>{"GET " + kPull});
  // Unlike a merge refused after its read, a review refused this way is logged, under the same
  // "request failed" line as a refusal by the forge.
  EXPECT_THAT(log_.handler->TakeLines(),
              ElementsAre(HasSubstr("INFO forge request failed op=forge.review host=github.com "
                                    "provider=github code=forge_review_closed")));

  // The read fails; the forge refuses the review.
  fake_.server.On("GET", kPull, jsonReply(githubPull()));
  // Number 8 fails on the read and 7 on the review itself. The operation, forge.review.preflight
  // or forge.review, tells the caller which step went wrong.
  fake_.server.On("GET", kRepo + "/pulls/8", canned(404, R"({"message":"Not Found"})"));
  EXPECT_THAT(forge_->SubmitPullRequestReview(ctx_, id_, {8, "comment", "x"}),
              HasCode("forge_not_found", "forge.review.preflight", ""));
  fake_.server.On(
      "POST", kPull + "/reviews",
      cannedOf(octokitRecord("errors", "post", "/repos/octokit-fixture-org/errors/labels")));
  // Counted only now, because the calls above have already sent requests in this test.
  const std::size_t before = count();
  EXPECT_THAT(forge_->SubmitPullRequestReview(ctx_, id_, {7, "comment", "x"}),
              HasCode("forge_rejected", "forge.review", ""));
  EXPECT_EQ(sentSince(before),
            (std::vector<std::string>{"GET " + kPull, "POST " + kPull + "/reviews"}));

  // An action GitLab does not offer: nothing is sent, not even the read.
  repo_.Git({"remote", "set-url", "origin", kGitLab.url});
  // The token stored by github() belongs to github.com, so the new host needs one. With it in
  // place, the missing support is the only thing left to refuse the review.
  ASSERT_EQ(forge_->SetToken(kGitLab.host, kToken), nullptr);
  const std::size_t beforeGitLab = count();
  EXPECT_THAT(forge_->SubmitPullRequestReview(ctx_, id_, {133, "request_changes", "no"}),
              HasCode("forge_review_unsupported", "forge.review",
                      "provider does not support the request_changes review action"));
  EXPECT_EQ(count(), beforeGitLab);
}

}  // namespace
}  // namespace larkspire::service::detail_tests
