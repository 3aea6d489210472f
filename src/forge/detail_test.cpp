/*
 * Runs a Client against a fake forge server and checks both what it sends and what it makes of the
 * replies, next to direct tests of the text and merge-state helpers. A server test first registers
 * replies by method and target, then calls the client, then compares the result and often the
 * recorded requests. Registering the same target again replaces the earlier reply, which lets one
 * client pass through several situations. GitHub replies start from the examples of its API
 * description, those of the other providers mostly from stored documents, and tests change single
 * fields to reach a case.
 */
#include <gtest/gtest.h>

#include "base/context.h"
#include "forge/forge_fixture.h"
#include "forge/internal.h"
#include "testing/test_helpers.h"

namespace larkspire::forge::detail_tests {
namespace {

using larkspire::testing::Repeated;

using testing::CannedReply;
using testing::RecordedRequest;
using testsupport::canned;
using testsupport::docReply;
using testsupport::FakeForge;
using testsupport::GitHubDescription;
using testsupport::Json;
using testsupport::jsonReply;
using testsupport::remoteOf;

// Shared by the client calls below; no test here cancels it or gives it a deadline.
const base::Context kBg = base::Context::Background();

// Turns the recorded requests into lines such as "GET /path", so one comparison covers method,
// target, number and order of the requests.
std::vector<std::string> targets(const std::vector<RecordedRequest>& reqs) {
  std::vector<std::string> out;
  for (const auto& r : reqs) out.push_back(r.method + " " + r.target);
  return out;
}

// ---- Words and texts -------------------------------------------------------------------

TEST(Words, MergeMethodsAndReviewEventsAreReadTrimmedInAnyCase) {
  // An empty want means that the word is refused; the expected flag is derived from it and needs
  // no column of its own.
  struct Case {
    std::string in, want;
  };
  // " Squash " and "REBASE" show that blanks and case are forgiven, "merge commit" that a known
  // word inside a longer text is not enough.
  for (const Case& c :
       {Case{"merge", "merge"}, Case{" Squash ", "squash"}, Case{"REBASE", "rebase"},
        Case{"fast-forward", ""}, Case{"", ""}, Case{"merge commit", ""}}) {
    const auto [method, ok] = ParseMergeMethod(c.in);
    EXPECT_EQ(method, c.want) << c.in;
    EXPECT_EQ(ok, !c.want.empty()) << c.in;
  }
  // Only the spelling with an underscore is an event: "request-changes" is refused, and so is the
  // near miss "approved".
  for (const Case& c : {Case{"approve", "approve"}, Case{" Approve\t", "approve"},
                        Case{"COMMENT", "comment"}, Case{"request_changes", "request_changes"},
                        Case{"request-changes", ""}, Case{"approved", ""}, Case{"", ""}}) {
    const auto [event, ok] = ParseReviewEvent(c.in);
    EXPECT_EQ(event, c.want) << c.in;
    EXPECT_EQ(ok, !c.want.empty()) << c.in;
  }
  // Unlike the parser, RequiresBody does not normalize. It has to be given the word that
  // ParseReviewEvent returned.
  EXPECT_TRUE(RequiresBody("comment"));
  EXPECT_TRUE(RequiresBody("request_changes"));
  EXPECT_FALSE(RequiresBody("approve"));
  EXPECT_FALSE(RequiresBody("Comment")) << "exact words only";
}

TEST(Texts, ClampTextCountsCharactersNotBytes) {
  // n is the limit in characters, and want includes the ellipsis where a cut is expected.
  struct Case {
    std::string in;
    std::size_t n;
    std::string want;
  };
  // Three bytes in UTF-8, so 2000 of them are 6000 bytes. A limit that counted bytes would cut
  // that text, while the character limit leaves it whole.
  const std::string euro = "\u20ac";
  // The rows sit on the edges: one character over the limit, exactly at it, and at it once the
  // blanks around the text are gone. In "ab   cd" the limit of 4 falls among the blanks, which
  // must not remain before the ellipsis. Blanks alone give an empty text without an ellipsis.
  const Case cases[] = {
      {Repeated("a", 5000), 4000, Repeated("a", 4000) + "\u2026"},
      {Repeated("a", 4000), 4000, Repeated("a", 4000)},
      {"  " + Repeated("a", 4000) + "\n", 4000, Repeated("a", 4000)},
      {Repeated(euro, 4001), 4000, Repeated(euro, 4000) + "\u2026"},
      {Repeated(euro, 2000), 2000, Repeated(euro, 2000)},
      {"ab   cd", 4, "ab\u2026"},
      {"  ", 3, ""},
  };
  for (const Case& c : cases) {
    // Only the first 20 bytes go into the message, as some inputs are thousands of characters
    // long.
    EXPECT_EQ(clampText(c.in, c.n), c.want) << c.in.substr(0, 20) << " / " << c.n;
  }
  // Three characters of four bytes each and one letter: 13 bytes, but 4 characters.
  EXPECT_EQ(charCount(Repeated("\U0001F600", 3) + "a"), 4u);
  EXPECT_EQ(charCount("\xff\xfe"), 2u) << "a byte that starts nothing counts as one";
}

TEST(Texts, CommitSubjectAndBitbucketAuthor) {
  // The "\r\n" row checks that no carriage return stays on the subject. The row that begins with a
  // line break expects an empty subject and not the following line.
  const std::pair<std::string, std::string> subjects[] = {
      {"Fix it\n\nbody", "Fix it"},
      {"  Fix it  \r\nbody", "Fix it"},
      {"\nbody", ""},
      {"one line", "one line"},
  };
  for (const auto& [in, want] : subjects) EXPECT_EQ(commitSubject(in), want) << in;
  // The name ends before the first bracket. When the bracket comes first there is no name to take,
  // so the whole text is expected back.
  const std::pair<std::string, std::string> authors[] = {
      {"Bob Builder <bob@example.com>", "Bob Builder"},
      {"  Bob <bob@example.com>", "Bob"},
      {"<bob@example.com>", "<bob@example.com>"},
      {"bob", "bob"},
      {"", ""},
  };
  for (const auto& [in, want] : authors) EXPECT_EQ(bitbucketRawAuthor(in), want) << in;
}

// ---- Merge states -------------------------------------------------------------------------

TEST(MergeState, GitHubAndGitea) {
  // Each row feeds both functions; the last two columns hold the expected result for GitHub and
  // for Gitea.
  struct Case {
    std::string state;
    bool merged, draft;
    std::optional<bool> mergeable;
    std::string mergeableState, github, gitea;
  };
  // The rows that tell the two rules apart are those with a state word and a mergeable value that
  // disagree. With true and "behind" GitHub is blocked and Gitea clean; with no value and " DIRTY
  // " GitHub has a conflict and Gitea does not know. The merged row with the state "closed" checks
  // that the merge is looked at before the state.
  const Case cases[] = {
      {"open", false, false, std::nullopt, "unknown", "unknown", "unknown"},
      {"open", false, false, false, "unknown", "conflict", "conflict"},
      {"open", false, false, true, "clean", "clean", "clean"},
      {"open", false, true, true, "clean", "blocked", "blocked"},
      {"closed", false, false, true, "clean", "blocked", "blocked"},
      {"closed", true, false, true, "clean", "merged", "merged"},
      {" Merged ", false, false, std::nullopt, "", "merged", "merged"},
      {"open", false, false, std::nullopt, " DIRTY ", "conflict", "unknown"},
      {"open", false, false, true, "behind", "blocked", "clean"},
      {"open", false, false, true, "blocked", "blocked", "clean"},
      {"open", false, false, true, "draft", "blocked", "clean"},
      {"open", false, false, true, "unstable", "clean", "clean"},
      {"open", false, false, true, "has_hooks", "clean", "clean"},
      {"open", false, false, true, "", "unknown", "clean"},
      {"open", false, false, true, "something new", "unknown", "clean"},
  };
  for (const Case& c : cases) {
    internal::githubPull p;
    // A title without a draft mark, so that only the columns of the row can lead to "blocked".
    p.title = "Fix";
    p.state = c.state;
    p.merged = c.merged;
    p.draft = c.draft;
    p.mergeable = c.mergeable;
    p.mergeableState = c.mergeableState;
    EXPECT_EQ(internal::githubMergeState(p), c.github) << c.state << "/" << c.mergeableState;
    // Cleared before the Gitea call, so its result can only come from the mergeable value. The
    // message prints the word from the row, which is unchanged.
    p.mergeableState.clear();
    EXPECT_EQ(internal::giteaMergeState(p), c.gitea) << c.state << "/" << c.mergeableState;
  }
  // Everything here speaks for "clean" except the title, and the draft flag is not set. The result
  // "blocked" must come from the title.
  internal::githubPull wip;
  wip.state = "open";
  wip.title = "WIP: Fix";
  wip.mergeable = true;
  wip.mergeableState = "clean";
  EXPECT_EQ(internal::githubMergeState(wip), "blocked") << "a draft title";
  EXPECT_EQ(internal::giteaMergeState(wip), "blocked");
}

TEST(MergeState, GitLabAndBitbucket) {
  // detailed and status are the newer and the older status word; conflicts is the separate flag
  // that outranks both.
  struct Case {
    std::string state;
    bool draft, wip, conflicts;
    std::string detailed, status, want;
  };
  // "not_approved" beside "can_be_merged" shows that the detailed word wins, and the three rows
  // with an empty one show the fallback. The row with conflicts set has two favourable words and
  // still expects a conflict. The draft flag and the older work-in-progress flag must each block
  // on their own.
  const Case cases[] = {
      {"opened", false, false, false, "mergeable", "", "clean"},
      {"opened", false, false, false, "not_approved", "can_be_merged", "blocked"},
      {"opened", false, false, false, "ci_still_running", "", "blocked"},
      {"opened", false, false, false, "", "can_be_merged", "clean"},
      {"opened", false, false, false, "", "cannot_be_merged_recheck", "conflict"},
      {"opened", false, false, false, "", "checking", "unknown"},
      {"opened", false, false, false, " Broken_Status ", "", "conflict"},
      {"opened", false, false, false, "approvals_syncing", "", "unknown"},
      {"opened", false, false, true, "mergeable", "can_be_merged", "conflict"},
      {"opened", true, false, false, "mergeable", "", "blocked"},
      {"opened", false, true, false, "mergeable", "", "blocked"},
      {"closed", false, false, false, "mergeable", "", "blocked"},
      {"merged", false, false, false, "", "", "merged"},
  };
  for (const Case& c : cases) {
    internal::gitlabMergeRequest mr;
    mr.title = "Fix";
    mr.state = c.state;
    mr.draft = c.draft;
    mr.workInProgress = c.wip;
    mr.hasConflicts = c.conflicts;
    mr.detailedMergeStatus = c.detailed;
    mr.mergeStatus = c.status;
    EXPECT_EQ(internal::gitlabMergeState(mr), c.want) << c.state << "/" << c.detailed;
  }
  // One record serves all four rows, which works because both varying fields are set again in each
  // round.
  internal::bitbucketPull bb;
  bb.title = "Fix";
  // The states are in upper case, as Bitbucket sends them. "DECLINED" is neither merged nor open
  // and therefore blocks.
  for (const auto& [state, draft, want] :
       {std::tuple{"OPEN", false, "unknown"}, std::tuple{"OPEN", true, "blocked"},
        std::tuple{"DECLINED", false, "blocked"}, std::tuple{"MERGED", false, "merged"}}) {
    bb.state = state;
    bb.draft = draft;
    EXPECT_EQ(internal::bitbucketMergeState(bb), want) << state;
  }
}

// ---- GitHub -----------------------------------------------------------------------------

constexpr const char* kGHPull = "/repos/octo%20org/hello/pulls/7";

// Gives the documented 200 reply for one pull request. Tests take it as a value and overwrite only
// the fields that their case is about.
Json githubPullExample() {
  return GitHubDescription::Get().Example("GET", "/repos/{owner}/{repo}/pulls/{pull_number}",
                                          "200");
}

TEST(GitHub, DetailReadsMergeabilityAsTrueFalseOrNull) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  FakeForge forge;
  forge.checkGitHub();
  const Client c = forge.client("github");
  const Remote remote = remoteOf("github");
  // mergeable is a Json value and not an optional flag, so that a row can put a real null into the
  // reply.
  struct Case {
    Json mergeable;
    std::string mergeableState, want;
  };
  // A null leaves the decision to the state word, so null with "clean" is clean. A false wins over
  // "unknown", and "dirty" wins over a true.
  for (const Case& tc : {Case{nullptr, "unknown", "unknown"}, Case{false, "unknown", "conflict"},
                         Case{nullptr, "clean", "clean"}, Case{true, "dirty", "conflict"}}) {
    Json pull = githubPullExample();
    pull["mergeable"] = tc.mergeable;
    pull["mergeable_state"] = tc.mergeableState;
    // The two leading blanks must not count. After trimming, 5000 letters remain and 4000 are
    // kept; counting the blanks would leave 3998.
    pull["body"] = "  " + Repeated("b", 5000);
    forge.server.On("GET", kGHPull, jsonReply(pull));
    auto d = c.Detail(kBg, remote, 7);
    ASSERT_TRUE(d) << d.error().what();
    EXPECT_EQ(d->MergeState, tc.want) << tc.mergeable.dump() << " " << tc.mergeableState;
    // The number comes from the reply, not from the call, which asked for 7.
    EXPECT_EQ(d->Number, 1347);
    EXPECT_EQ(d->Title, "Amazing new feature");
    EXPECT_EQ(d->Author, "octocat");
    EXPECT_EQ(d->State, "open");
    EXPECT_EQ(d->Source, "new-topic");
    EXPECT_EQ(d->Target, "master");
    EXPECT_EQ(d->HeadSHA, "6dcb09b5b57875f334f61aebed695e2e4193db5e");
    EXPECT_EQ(d->URL, "https://github.com/octocat/Hello-World/pull/1347");
    EXPECT_EQ(d->Body, Repeated("b", 4000) + "\u2026");
    EXPECT_EQ(d->CreatedAt.RFC3339Nano(), "2011-01-26T19:01:12Z");
    EXPECT_EQ(d->MergeMethods, (std::vector<MergeMethod>{"merge", "squash", "rebase"}));
    EXPECT_EQ(d->ReviewEvents, (std::vector<ReviewEvent>{"comment", "approve", "request_changes"}));
  }
  // "mergeable" of another type is a reply that does not decode.
  Json bad = githubPullExample();
  // A string where true, false or null is expected. The call has to fail as a whole and not treat
  // the value as unknown.
  bad["mergeable"] = "yes";
  forge.server.On("GET", kGHPull, jsonReply(bad));
  auto d = c.Detail(kBg, remote, 7);
  ASSERT_FALSE(d);
  // The error names the path that was read, so a caller can tell which reply did not decode.
  EXPECT_TRUE(d.error().what().starts_with("forge: decode " + std::string(kGHPull)))
      << d.error().what();
  EXPECT_EQ(forge.server.Violations(), std::vector<std::string>{});
}

TEST(GitHub, CommitsAndComments) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  FakeForge forge;
  forge.checkGitHub();
  const Client c = forge.client("github");
  const Remote remote = remoteOf("github");
  // The first item of the documented list, used as the pattern for all the commits made below.
  const Json commit = GitHubDescription::Get().Example(
      "GET", "/repos/{owner}/{repo}/pulls/{pull_number}/commits", "200")[0];
  Json commits = Json::array();
  // 250 items are far more than the page asked for, as if the server ignored the page size. The
  // hash is the index in 40 hexadecimal digits, so the position of every commit can be recognized.
  for (int i = 0; i < 250; ++i) {
    Json item = commit;
    item["sha"] = fmt::format("{:040x}", i);
    // Only the first commit gets a message of two lines; the others keep the documented one, so
    // both forms are seen in one reply.
    if (i == 0) item["commit"]["message"] = "  First line  \nsecond line";
    commits.push_back(item);
  }
  forge.server.On("GET", std::string(kGHPull) + "/commits?per_page=100", jsonReply(commits));
  Json comment = GitHubDescription::Get().Example(
      "GET", "/repos/{owner}/{repo}/pulls/{pull_number}/comments", "200")[0];
  // The first comment stays as documented, and the second carries the odd link and the long body.
  Json comments = Json::array({comment, comment});
  comments[1]["html_url"] = "javascript:alert(1)";
  // One character above the limit of 2000, the smallest body that has to be cut.
  comments[1]["body"] = Repeated("c", 2001);
  forge.server.On("GET", std::string(kGHPull) + "/comments?per_page=50&sort=created&direction=asc",
                  jsonReply(comments));

  auto got = c.Commits(kBg, remote, 7);
  ASSERT_TRUE(got) << got.error().what();
  ASSERT_EQ(got->size(), 100u) << "at most 100 commits";
  EXPECT_EQ((*got)[0].SHA, fmt::format("{:040x}", 0));
  EXPECT_EQ((*got)[0].Title, "First line");
  EXPECT_EQ((*got)[1].Title, "Fix all the bugs");
  EXPECT_EQ((*got)[0].Author, "Monalisa Octocat");
  EXPECT_EQ((*got)[0].CreatedAt.RFC3339Nano(), "2011-04-14T16:00:49Z");
  // The last one kept has index 99, so it is the front of the list that survives, in its original
  // order.
  EXPECT_EQ((*got)[99].SHA, fmt::format("{:040x}", 99));

  auto notes = c.Comments(kBg, remote, 7);
  ASSERT_TRUE(notes) << notes.error().what();
  ASSERT_EQ(notes->size(), 2u);
  EXPECT_EQ((*notes)[0].Author, "octocat");
  EXPECT_EQ((*notes)[0].Body, "Great stuff!");
  EXPECT_EQ((*notes)[0].Path, "file1.txt");
  EXPECT_EQ((*notes)[0].URL, "https://github.com/octocat/Hello-World/pull/1#discussion-diff-1");
  // A link that is not a web address comes back empty, while the comment itself is kept.
  EXPECT_EQ((*notes)[1].URL, "");
  EXPECT_EQ((*notes)[1].Body, Repeated("c", 2000) + "\u2026");
  EXPECT_EQ(forge.server.Violations(), std::vector<std::string>{});
}

// The documented reply to a successful merge; it says merged and carries a commit hash and a
// message.
Json githubMerged() {
  return GitHubDescription::Get().Example("PUT", "/repos/{owner}/{repo}/pulls/{pull_number}/merge",
                                          "200");
}

TEST(GitHub, MergesWithEachMethod) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  FakeForge forge;
  forge.checkGitHub();
  forge.server.On("PUT", std::string(kGHPull) + "/merge", jsonReply(githubMerged()));
  const Client c = forge.client("github");
  for (const std::string method : {"merge", "squash", "rebase"}) {
    // The head commit is given with blanks on both sides and must arrive as "abc123". A branch is
    // named although no deletion is asked for, so the two branch flags below must stay false.
    auto r = c.Merge(kBg, remoteOf("github"), 7, {method, false, "new-topic", " abc123 "});
    ASSERT_TRUE(r) << r.error().what();
    EXPECT_TRUE(r->Merged);
    EXPECT_EQ(r->SHA, "6dcb09b5b57875f334f61aebed695e2e4193db5e");
    EXPECT_EQ(r->Message, "Pull Request successfully merged");
    EXPECT_FALSE(r->BranchDeleted);
    EXPECT_FALSE(r->BranchDeleteFailed);
  }
  ASSERT_TRUE(c.Merge(kBg, remoteOf("github"), 7, {"merge", false, "", ""}));
  const auto reqs = forge.server.Requests();
  // Three merges from the loop and one without a head commit, which is the last entry, at index 3.
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(Json::parse(reqs[1].body), Json::parse(R"({"merge_method":"squash","sha":"abc123"})"));
  EXPECT_EQ(Json::parse(reqs[2].body), Json::parse(R"({"merge_method":"rebase","sha":"abc123"})"));
  EXPECT_EQ(Json::parse(reqs[3].body), Json::parse(R"({"merge_method":"merge"})"))
      << "no head commit, no \"sha\"";
  EXPECT_EQ(forge.server.Violations(), std::vector<std::string>{});
}

TEST(GitHub, MergeRefusalsAreHTTPErrorsAndAnEmptyReplyIsNoMerge) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  const auto& gh = GitHubDescription::Get();
  // Both are documented refusals of a merge, and each body is the documented one for its status.
  for (const std::string status : {"405", "409"}) {
    FakeForge forge;
    forge.server.On(
        "PUT", std::string(kGHPull) + "/merge",
        jsonReply(gh.Example("PUT", "/repos/{owner}/{repo}/pulls/{pull_number}/merge", status),
                  std::stoi(status)));
    // Deletion is asked for with a usable branch name. Exactly one recorded request therefore
    // shows that the refusal ended the call before the branch was touched.
    auto r = forge.client("github").Merge(kBg, remoteOf("github"), 7, {"merge", true, "x", ""});
    ASSERT_FALSE(r);
    const auto http = base::As<HTTPError>(r.error());
    ASSERT_TRUE(http) << r.error().what();
    EXPECT_EQ(http->Status, std::stoi(status));
    EXPECT_EQ(forge.server.Requests().size(), 1u) << "no branch deletion after a refusal";
  }
  FakeForge forge;
  // A success status without a body. GitHub's reply must say whether it merged, so silence is an
  // error here, while the same silence from GitLab or Gitea counts as a merge.
  forge.server.On("PUT", std::string(kGHPull) + "/merge", canned(204, ""));
  auto r = forge.client("github").Merge(kBg, remoteOf("github"), 7, {"merge", false, "", ""});
  ASSERT_FALSE(r);
  // The cause can still be found below the text that names the path.
  EXPECT_TRUE(base::Is(r.error(), ErrEndOfInput)) << r.error().what();
}

TEST(GitHub, DeletesTheSourceBranchOnlyWhenItIsInTheBaseRepository) {
  LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
  // A recorded exchange for a deleted ref. Its reply is the default answer to a DELETE in the rows
  // below.
  const auto deleted = testsupport::octokitRecord(
      "git-refs", "delete", "/repos/octokit-fixture-org/git-refs/git/refs/heads/test");
  // The defaults describe the plain successful case, and a row names only what differs from it.
  // The default head repository is written in another letter case than the base, so every row that
  // deletes also checks that case is ignored.
  struct Case {
    std::string name;
    bool merged = true;
    bool deleteBranch = true;
    std::string branch = "feature/x";
    Json headRepo = Json{{"full_name", "OctoCat/Hello-World"}};
    int deleteStatus = 0;  // 0: the recorded 204
    bool wantDeleted = false, wantFailed = false;
    // The requests expected after the merge itself, in order; empty when nothing more may be sent.
    std::vector<std::string> wantAfterMerge = {};
  };
  const std::string pull = std::string("GET ") + kGHPull;
  const std::string del = "DELETE /repos/octo%20org/hello/git/refs/heads/feature/x";
  // The expected requests show how far each deletion gets. An unusable name stops before any
  // request, a fork after the pull request has been read, and a refused deletion only after the
  // DELETE was sent. Without a merge, or without the wish to delete, nothing follows and neither
  // flag is set.
  const Case cases[] = {
      {.name = "same repository", .wantDeleted = true, .wantAfterMerge = {pull, del}},
      {.name = "a branch name of several parts, escaped part by part",
       .branch = " feat ure/a+b ",
       .wantDeleted = true,
       .wantAfterMerge = {pull, "DELETE /repos/octo%20org/hello/git/refs/heads/feat%20ure/a+b"}},
      {.name = "a fork",
       .headRepo = Json{{"full_name", "someone/Hello-World"}},
       .wantFailed = true,
       .wantAfterMerge = {pull}},
      {.name = "a fork that is gone",
       .headRepo = nullptr,
       .wantFailed = true,
       .wantAfterMerge = {pull}},
      {.name = "an empty branch name", .branch = "  ", .wantFailed = true},
      {.name = "a name that climbs the path", .branch = "feature/../../x", .wantFailed = true},
      {.name = "the deletion refused",
       .deleteStatus = 422,
       .wantFailed = true,
       .wantAfterMerge = {pull, del}},
      {.name = "no deletion asked", .deleteBranch = false},
      {.name = "not merged", .merged = false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    FakeForge forge;
    forge.checkGitHub();
    Json merged = githubMerged();
    merged["merged"] = tc.merged;
    forge.server.On("PUT", std::string(kGHPull) + "/merge", jsonReply(merged));
    // What the read between merge and deletion finds: a pull request already closed and merged,
    // with the head repository of the row. A null there stands for a fork that is gone.
    Json pr = githubPullExample();
    pr["state"] = "closed";
    pr["merged"] = true;
    pr["head"]["repo"] = tc.headRepo;
    forge.server.On("GET", kGHPull, jsonReply(pr));
    // Answers only the DELETE. Returning no value leaves the other requests to the replies
    // registered above.
    forge.server.SetHandler([&](const RecordedRequest& r) -> std::optional<CannedReply> {
      if (r.method != "DELETE") return std::nullopt;
      if (tc.deleteStatus != 0) {
        return canned(tc.deleteStatus, R"({"message":"Reference does not exist"})");
      }
      return testsupport::cannedOf(deleted);
    });
    auto r = forge.client("github").Merge(kBg, remoteOf("github"), 7,
                                          {"squash", tc.deleteBranch, tc.branch, ""});
    // The call succeeds in every row, including those where the branch stays, because a failed
    // deletion does not undo the merge.
    ASSERT_TRUE(r) << r.error().what();
    EXPECT_EQ(r->Merged, tc.merged);
    EXPECT_EQ(r->BranchDeleted, tc.wantDeleted);
    EXPECT_EQ(r->BranchDeleteFailed, tc.wantFailed);
    // An error is present exactly when the deletion failed, so the flag and the error cannot drift
    // apart.
    EXPECT_EQ(static_cast<bool>(r->BranchError), tc.wantFailed);
    if (r->BranchError) {
      EXPECT_TRUE(r->BranchError.what().starts_with("forge: ")) << r->BranchError.what();
    }
    // The provider's refusal must remain readable as an HTTP error with its status, and not only
    // as text.
    if (tc.deleteStatus == 422) {
      ASSERT_TRUE(base::As<HTTPError>(r->BranchError));
      EXPECT_EQ(base::As<HTTPError>(r->BranchError)->Status, 422);
    }
    auto sent = targets(forge.server.Requests());
    // Stops the row here if nothing was sent; the next lines read and remove the first entry.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], std::string("PUT ") + kGHPull + "/merge");
    // The merge request is checked on its own, so the rows list only what follows it.
    sent.erase(sent.begin());
    EXPECT_EQ(sent, tc.wantAfterMerge);
    // A deletion is sent without a body, not with an empty object.
    for (const auto& req : forge.server.Requests()) {
      if (req.method == "DELETE") {
        EXPECT_EQ(req.body, "");
      }
    }
    EXPECT_EQ(forge.server.Violations(), std::vector<std::string>{});
  }
}

// ---- Every provider: refusals before any request -----------------------------------------

TEST(Merge, AMethodTheProviderDoesNotOfferSendsNothing) {
  // The method is handed to Merge as it stands, without going through ParseMergeMethod first.
  struct Case {
    Provider provider;
    std::string method;
  };
  // "rebase" is refused only where the provider does not offer it. "Squash" is refused by all
  // four, since Merge wants the exact lower-case word, and an empty method is no default.
  const Case cases[] = {{"gitlab", "rebase"},       {"bitbucket", "rebase"},
                        {"github", "Squash"},       {"gitea", "Squash"},
                        {"gitlab", "Squash"},       {"bitbucket", "Squash"},
                        {"github", "fast-forward"}, {"gitea", ""}};
  // All clients of this test talk to this one server, so the single check at the end covers every
  // call.
  FakeForge forge;
  for (const Case& c : cases) {
    auto r =
        forge.client(c.provider).Merge(kBg, remoteOf(c.provider), 7, {c.method, true, "b", "s"});
    ASSERT_FALSE(r) << c.provider << " " << c.method;
    EXPECT_TRUE(base::Is(r.error(), ErrMergeMethodUnsupported)) << r.error().what();
    // The refused method is appended unchanged; for the empty one the text ends after the colon
    // and the blank.
    EXPECT_EQ(r.error().what(), ErrMergeMethodUnsupported.what() + ": " + c.method);
  }
  for (const Provider p : {"github", "gitlab", "gitea", "bitbucket"}) {
    const Client c = forge.client(p);
    // Zero and a negative number are refused alike, by each of the four operations and with the
    // same text.
    for (int64_t n : {0, -1}) {
      EXPECT_EQ(c.Merge(kBg, remoteOf(p), n, {"merge", false, "", ""}).error().what(),
                "forge: pull request number is required");
      EXPECT_EQ(c.Detail(kBg, remoteOf(p), n).error().what(),
                "forge: pull request number is required");
      EXPECT_EQ(c.Commits(kBg, remoteOf(p), n).error().what(),
                "forge: pull request number is required");
      EXPECT_EQ(c.Comments(kBg, remoteOf(p), n).error().what(),
                "forge: pull request number is required");
    }
  }
  const Client none = forge.client("");
  const Client other = forge.client("sourcehut");
  // One client has no provider at all, the other a name that is not known. Both must end with the
  // same error.
  for (const Client* c : {&none, &other}) {
    // Without a provider even a missing number comes second.
    EXPECT_TRUE(
        base::Is(c->Detail(kBg, remoteOf(""), c == &none ? 0 : 1).error(), ErrUnsupportedHost));
    EXPECT_TRUE(base::Is(c->Commits(kBg, remoteOf(""), 1).error(), ErrUnsupportedHost));
    EXPECT_TRUE(base::Is(c->Comments(kBg, remoteOf(""), 1).error(), ErrUnsupportedHost));
    EXPECT_TRUE(base::Is(c->Merge(kBg, remoteOf(""), 1, {"merge", false, "", ""}).error(),
                         ErrUnsupportedHost));
  }
  // Holds for everything above: unsupported methods, bad numbers and unknown providers.
  EXPECT_TRUE(forge.server.Requests().empty());
}

// ---- GitLab ---------------------------------------------------------------------------------

constexpr const char* kGLMR = "/projects/my-group%2Fmy-project/merge_requests/133";

// The three reading calls share one server and one client, with all replies registered first. The
// targets include the query, so a changed page size or sort order would find no reply.
TEST(GitLab, DetailCommitsAndNotes) {
  FakeForge forge;
  const Remote remote = remoteOf("gitlab", "my-group", "my-project");
  forge.server.On("GET", kGLMR, jsonReply(docReply("gitlab/merge_request_detail.json")));
  forge.server.On("GET", std::string(kGLMR) + "/commits?per_page=100",
                  jsonReply(docReply("gitlab/commits.json")));
  forge.server.On("GET", std::string(kGLMR) + "/notes?per_page=50&sort=asc&order_by=created_at",
                  jsonReply(docReply("gitlab/notes.json")));
  const Client c = forge.client("gitlab");

  auto d = c.Detail(kBg, remote, 133);
  ASSERT_TRUE(d) << d.error().what();
  EXPECT_EQ(d->Number, 133);
  EXPECT_EQ(d->MergeState, "clean");
  EXPECT_EQ(d->State, "open");
  EXPECT_EQ(d->Author, "marcel.amirault");
  EXPECT_EQ(d->Body, "Manual job rules\n\nSee the pipeline.");
  EXPECT_EQ(d->HeadSHA, "e82eb4a098e32c796079ca3915e07487fc4db24c");
  // Fractions of a second survive the reading.
  EXPECT_EQ(d->CreatedAt.RFC3339Nano(), "2022-05-13T07:26:38.402Z");
  EXPECT_EQ(d->UpdatedAt.RFC3339Nano(), "2022-05-14T03:38:31.354Z");
  EXPECT_EQ(d->MergeMethods, (std::vector<MergeMethod>{"merge", "squash"}));
  // One event fewer than GitHub: "request_changes" is not offered for GitLab.
  EXPECT_EQ(d->ReviewEvents, (std::vector<ReviewEvent>{"comment", "approve"}));

  auto commits = c.Commits(kBg, remote, 133);
  ASSERT_TRUE(commits) << commits.error().what();
  ASSERT_EQ(commits->size(), 2u);
  EXPECT_EQ((*commits)[0].SHA, "ed899a2f4b50b4370feeea94676502b42383c746");
  EXPECT_EQ((*commits)[0].Title, "Replace sanitize with escape once");
  EXPECT_EQ((*commits)[0].Author, "Example User");
  // The time keeps the offset it was sent with and is not turned into UTC.
  EXPECT_EQ((*commits)[0].CreatedAt.RFC3339Nano(), "2012-09-20T11:50:22+03:00");
  EXPECT_EQ((*commits)[1].Title, "Sanitize for network graph") << "an empty title: the message";

  auto notes = c.Comments(kBg, remote, 133);
  ASSERT_TRUE(notes) << notes.error().what();
  ASSERT_EQ(notes->size(), 2u) << "the system note is left out";
  EXPECT_EQ((*notes)[0].Author, "pipin");
  EXPECT_EQ((*notes)[0].Body, "Comment for MR");
  EXPECT_EQ((*notes)[0].Path, "");
  // No link is read from a note, so the URL is empty for GitLab.
  EXPECT_EQ((*notes)[0].URL, "");
  EXPECT_EQ((*notes)[1].Path, "README.md") << "old_path when new_path is empty";
  // GitLab gets the token in a header of its own and without a prefix, unlike the providers below.
  EXPECT_EQ(forge.server.Requests()[0].header("PRIVATE-TOKEN"), forge.token);
}

TEST(GitLab, APageOfNotesWithSystemNotesKeepsTheOthers) {
  FakeForge forge;
  // One stored note is the pattern; only its id and the system mark change.
  const Json note = docReply("gitlab/notes.json")[0];
  Json notes = Json::array();
  for (int i = 0; i < 50; ++i) {
    Json n = note;
    n["id"] = i;
    // True for the remainders 0 and 1, so two of every five notes are system notes, spread over
    // the whole page and not gathered at one end.
    n["system"] = i % 5 < 2;  // 20 system notes
    notes.push_back(n);
  }
  forge.server.On("GET", std::string(kGLMR) + "/notes?per_page=50&sort=asc&order_by=created_at",
                  jsonReply(notes));
  auto got =
      forge.client("gitlab").Comments(kBg, remoteOf("gitlab", "my-group", "my-project"), 133);
  ASSERT_TRUE(got) << got.error().what();
  // 50 minus 20. The gap is not filled from another page; only the first page has a registered
  // reply.
  EXPECT_EQ(got->size(), 30u);
}

TEST(GitLab, MergesWithEachMethod) {
  FakeForge forge;
  const Remote remote = remoteOf("gitlab", "my-group", "my-project");
  const Client c = forge.client("gitlab");
  const std::string path = std::string(kGLMR) + "/merge";

  // The reply for this target is exchanged before each of the four merges, so the order of the
  // blocks matters.
  forge.server.On("PUT", path, jsonReply(docReply("gitlab/merged.json")));
  auto merged = c.Merge(kBg, remote, 133, {"merge", true, "manual-job-rules", "e82eb4a0"});
  ASSERT_TRUE(merged) << merged.error().what();
  EXPECT_TRUE(merged->Merged);
  EXPECT_EQ(merged->SHA, "9999999999999999999999999999999999999999");
  // Follows the reply, which says that the source branch is being removed.
  EXPECT_TRUE(merged->BranchDeleted);
  EXPECT_FALSE(merged->BranchDeleteFailed);

  Json squashed = docReply("gitlab/merged.json");
  // A null merge commit reads as empty, and the squash commit has to take its place.
  squashed["merge_commit_sha"] = nullptr;
  squashed["squash_commit_sha"] = "5555555555555555555555555555555555555555";
  // Deletion is asked for again, but the reply now denies it, so the failure flag must be set.
  squashed["should_remove_source_branch"] = false;
  forge.server.On("PUT", path, jsonReply(squashed));
  auto squash = c.Merge(kBg, remote, 133, {"squash", true, "", ""});
  ASSERT_TRUE(squash) << squash.error().what();
  EXPECT_EQ(squash->SHA, "5555555555555555555555555555555555555555");
  EXPECT_FALSE(squash->BranchDeleted);
  EXPECT_TRUE(squash->BranchDeleteFailed) << "the reply says the branch stays";

  // A success without a body: the merge counts as done, though there is no commit hash and no word
  // about the branch.
  forge.server.On("PUT", path, canned(200, ""));
  auto empty = c.Merge(kBg, remote, 133, {"merge", true, "", ""});
  ASSERT_TRUE(empty) << empty.error().what();
  EXPECT_TRUE(empty->Merged);
  EXPECT_FALSE(empty->BranchDeleted) << "an empty reply says nothing about the branch";
  EXPECT_FALSE(empty->BranchDeleteFailed);

  Json open = docReply("gitlab/merged.json");
  // A well-formed reply that still shows an open request must not be reported as merged, even
  // though the call itself succeeds.
  open["state"] = "opened";
  forge.server.On("PUT", path, jsonReply(open));
  auto notMerged = c.Merge(kBg, remote, 133, {"merge", false, "", ""});
  ASSERT_TRUE(notMerged) << notMerged.error().what();
  EXPECT_FALSE(notMerged->Merged);

  const auto reqs = forge.server.Requests();
  // One request for each merge and none for a branch, as GitLab removes it as part of the merge.
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0].method, "PUT");
  EXPECT_EQ(Json::parse(reqs[0].body),
            Json::parse(R"({"squash":false,"should_remove_source_branch":true,"sha":"e82eb4a0"})"));
  // No head commit was given, so the body has no "sha" at all.
  EXPECT_EQ(Json::parse(reqs[1].body),
            Json::parse(R"({"squash":true,"should_remove_source_branch":true})"));
  EXPECT_EQ(Json::parse(reqs[3].body),
            Json::parse(R"({"squash":false,"should_remove_source_branch":false})"));
}

// ---- Gitea ------------------------------------------------------------------------------------

TEST(Gitea, DetailCommitsAndComments) {
  FakeForge forge;
  const Remote remote = remoteOf("gitea", "owner", "repo");
  forge.server.On("GET", "/repos/owner/repo/pulls/4",
                  jsonReply(docReply("gitea/pull_detail.json")));
  forge.server.On("GET", "/repos/owner/repo/pulls/4/commits?limit=100&page=1",
                  jsonReply(docReply("gitea/commits.json")));
  // Comments are asked for under "issues", while the detail and the commits use "pulls".
  forge.server.On("GET", "/repos/owner/repo/issues/4/comments?limit=50",
                  jsonReply(docReply("gitea/comments.json")));
  const Client c = forge.client("gitea");

  auto d = c.Detail(kBg, remote, 4);
  ASSERT_TRUE(d) << d.error().what();
  // A missing mergeable value must not be taken for false, which would give "conflict".
  EXPECT_EQ(d->MergeState, "unknown") << "mergeable null";
  EXPECT_EQ(d->Body, "Fixes the paddings.");
  EXPECT_EQ(d->Author, "alice");
  EXPECT_EQ(d->CreatedAt.RFC3339Nano(), "2024-01-02T03:04:05Z");
  EXPECT_EQ(d->MergeMethods, (std::vector<MergeMethod>{"merge", "squash", "rebase"}));

  auto commits = c.Commits(kBg, remote, 4);
  ASSERT_TRUE(commits) << commits.error().what();
  ASSERT_EQ(commits->size(), 1u);
  EXPECT_EQ((*commits)[0].SHA, "abcdef0123456789abcdef0123456789abcdef01");
  EXPECT_EQ((*commits)[0].Title, "Fix the paddings");
  EXPECT_EQ((*commits)[0].Author, "Alice");
  EXPECT_EQ((*commits)[0].CreatedAt.RFC3339Nano(), "2024-01-02T03:04:05+01:00");

  auto comments = c.Comments(kBg, remote, 4);
  ASSERT_TRUE(comments) << comments.error().what();
  ASSERT_EQ(comments->size(), 2u);
  EXPECT_EQ((*comments)[0].Author, "bob");
  EXPECT_EQ((*comments)[0].URL, "https://gitea.example.com/owner/repo/pulls/4#issuecomment-21");
  EXPECT_EQ((*comments)[0].Path, "");
  EXPECT_EQ((*comments)[1].URL, "") << "a javascript: link is dropped";
  // The same header as Bitbucket's, but with the word "token" before the value.
  EXPECT_EQ(forge.server.Requests()[0].header("Authorization"), "token " + forge.token);
}

TEST(Gitea, MergesWithEachMethodAndAnEmptyReplyIsAMerge) {
  FakeForge forge;
  const Remote remote = remoteOf("gitea", "owner", "repo");
  // One empty reply serves all three methods.
  forge.server.On("POST", "/repos/owner/repo/pulls/4/merge", canned(200, ""));
  const Client c = forge.client("gitea");
  for (const auto& [method, del] :
       {std::pair{"merge", true}, std::pair{"squash", false}, std::pair{"rebase", true}}) {
    auto r = c.Merge(kBg, remote, 4, {method, del, "feature", "abc"});
    ASSERT_TRUE(r) << r.error().what();
    EXPECT_TRUE(r->Merged);
    // An empty reply names no commit, so the hash stays empty although the merge counts.
    EXPECT_EQ(r->SHA, "");
    // The reply says nothing about the branch, so the flag repeats what was asked.
    EXPECT_EQ(r->BranchDeleted, del);
    EXPECT_FALSE(r->BranchDeleteFailed);
  }
  const auto reqs = forge.server.Requests();
  ASSERT_EQ(reqs.size(), 3u);
  // The method travels unchanged under "Do", and the wish to delete the branch is always sent,
  // also when it is false.
  EXPECT_EQ(Json::parse(reqs[0].body),
            Json::parse(R"({"Do":"merge","delete_branch_after_merge":true})"));
  EXPECT_EQ(Json::parse(reqs[1].body),
            Json::parse(R"({"Do":"squash","delete_branch_after_merge":false})"));
  EXPECT_EQ(Json::parse(reqs[2].body),
            Json::parse(R"({"Do":"rebase","delete_branch_after_merge":true})"));

  // A reply that names the pull request: merged by its flag or its state.
  Json pull = docReply("gitea/pull_detail.json");
  // Only the flag is changed to true and the state stays as stored, so the merge must be
  // recognized by the flag alone.
  pull["merged"] = true;
  pull["merge_commit_sha"] = "7777777777777777777777777777777777777777";
  forge.server.On("POST", "/repos/owner/repo/pulls/4/merge", jsonReply(pull));
  auto named = c.Merge(kBg, remote, 4, {"merge", true, "", ""});
  ASSERT_TRUE(named) << named.error().what();
  EXPECT_TRUE(named->Merged);
  EXPECT_EQ(named->SHA, "7777777777777777777777777777777777777777");
  // Now neither the state nor the flag says merged. Deletion is asked for, yet the branch must not
  // be reported as deleted.
  pull["merged"] = false;
  forge.server.On("POST", "/repos/owner/repo/pulls/4/merge", jsonReply(pull));
  auto open = c.Merge(kBg, remote, 4, {"merge", true, "", ""});
  ASSERT_TRUE(open) << open.error().what();
  EXPECT_FALSE(open->Merged);
  EXPECT_FALSE(open->BranchDeleted);
}

// ---- Bitbucket --------------------------------------------------------------------------------

TEST(Bitbucket, DetailCommitsAndComments) {
  // The commits and comments come wrapped in an object here, unlike the plain lists of the other
  // providers, and the client must unwrap them.
  FakeForge forge;
  const Remote remote = remoteOf("bitbucket", "ws", "repo");
  forge.server.On("GET", "/repositories/ws/repo/pullrequests/10",
                  jsonReply(docReply("bitbucket/pullrequest.json")));
  forge.server.On("GET", "/repositories/ws/repo/pullrequests/10/commits?pagelen=100",
                  jsonReply(docReply("bitbucket/commits.json")));
  forge.server.On("GET",
                  "/repositories/ws/repo/pullrequests/10/comments?pagelen=50&sort=created_on",
                  jsonReply(docReply("bitbucket/comments.json")));
  const Client c = forge.client("bitbucket");

  auto d = c.Detail(kBg, remote, 10);
  ASSERT_TRUE(d) << d.error().what();
  EXPECT_EQ(d->MergeState, "unknown") << "an open Bitbucket pull request is never clean";
  EXPECT_EQ(d->Author, "Bob Builder");
  // A hash of 12 digits is passed on as it is; nothing requires the full length of 40.
  EXPECT_EQ(d->HeadSHA, "1234567890ab");
  EXPECT_EQ(d->CreatedAt.RFC3339Nano(), "2024-05-01T10:00:00Z");
  // Like GitLab, without "request_changes".
  EXPECT_EQ(d->ReviewEvents, (std::vector<ReviewEvent>{"comment", "approve"}));

  auto commits = c.Commits(kBg, remote, 10);
  ASSERT_TRUE(commits) << commits.error().what();
  ASSERT_EQ(commits->size(), 2u);
  EXPECT_EQ((*commits)[0].Author, "Bob Builder") << "a blank display name: the raw author";
  EXPECT_EQ((*commits)[0].Title, "Fix the build");
  EXPECT_EQ((*commits)[0].CreatedAt.RFC3339Nano(), "2024-05-01T09:00:00Z");
  // Here the display name is present and is used in place of the raw author.
  EXPECT_EQ((*commits)[1].Author, "Wendy Works");

  auto comments = c.Comments(kBg, remote, 10);
  ASSERT_TRUE(comments) << comments.error().what();
  ASSERT_EQ(comments->size(), 2u) << "the deleted comment is left out";
  EXPECT_EQ((*comments)[0].Author, "Wendy Works");
  EXPECT_EQ((*comments)[0].Body, "Please rename this.");
  EXPECT_EQ((*comments)[0].Path, "src/main.c");
  EXPECT_EQ((*comments)[0].URL,
            "https://bitbucket.org/ws/repo/pull-requests/10/_/diff#comment-501");
  EXPECT_EQ((*comments)[1].Body, "Done.");
  EXPECT_EQ((*comments)[1].Path, "");
}

TEST(Bitbucket, MergesWithEachMethod) {
  FakeForge forge;
  const Remote remote = remoteOf("bitbucket", "ws", "repo");
  // This one reply, with the state MERGED, answers both merges below. Differences between the two
  // results can only come from the options.
  forge.server.On("POST", "/repositories/ws/repo/pullrequests/10/merge",
                  jsonReply(docReply("bitbucket/merged.json")));
  const Client c = forge.client("bitbucket");
  auto merged = c.Merge(kBg, remote, 10, {"merge", true, "feature", "abc"});
  ASSERT_TRUE(merged) << merged.error().what();
  EXPECT_TRUE(merged->Merged) << "state MERGED";
  // Taken from the hash inside "merge_commit".
  EXPECT_EQ(merged->SHA, "fedcba9876543210fedcba9876543210fedcba98");
  EXPECT_TRUE(merged->BranchDeleted);
  auto squash = c.Merge(kBg, remote, 10, {"squash", false, "feature", "abc"});
  ASSERT_TRUE(squash) << squash.error().what();
  // The pull request is merged again as far as the reply goes, but no deletion was asked for, so
  // the flag is false.
  EXPECT_FALSE(squash->BranchDeleted);
  const auto reqs = forge.server.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  // The method "merge" is renamed to "merge_commit" on the way out, while "squash" keeps its name.
  EXPECT_EQ(Json::parse(reqs[0].body),
            Json::parse(R"({"merge_strategy":"merge_commit","close_source_branch":true})"));
  EXPECT_EQ(Json::parse(reqs[1].body),
            Json::parse(R"({"merge_strategy":"squash","close_source_branch":false})"));
  // The token is sent with the word "Bearer" before it.
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer " + forge.token);
}

}  // namespace
}  // namespace larkspire::forge::detail_tests
