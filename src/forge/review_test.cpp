#include <gtest/gtest.h>

#include "base/context.h"
#include "forge/forge_fixture.h"
#include "testing/test_helpers.h"

namespace larkspire::forge::review_tests {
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

const base::Context kBg = base::Context::Background();

// The pull request path of remoteOf(provider) and number 7.
std::string pullOf(const Provider& p) {
  if (p == "gitlab") return "/projects/octo%20org%2Fhello/merge_requests/7";
  if (p == "bitbucket") return "/repositories/octo%20org/hello/pullrequests/7";
  return "/repos/octo%20org/hello/pulls/7";
}

// Answers every review request of every provider with the reply its
// documentation shows.
void answerReviews(FakeForge& forge, const Provider& p) {
  const std::string pull = pullOf(p);
  if (p == "github") {
    forge.server.On("POST", pull + "/reviews",
                    jsonReply(GitHubDescription::Get().Example(
                        "POST", "/repos/{owner}/{repo}/pulls/{pull_number}/reviews", "200")));
  } else if (p == "gitea") {
    forge.server.On("POST", pull + "/reviews", jsonReply(docReply("gitea/review.json")));
  } else if (p == "gitlab") {
    forge.server.On("POST", pull + "/notes", jsonReply(docReply("gitlab/note.json"), 201));
    forge.server.On("POST", pull + "/approve", jsonReply(docReply("gitlab/approve.json"), 201));
  } else {
    forge.server.On("POST", pull + "/comments", jsonReply(docReply("bitbucket/comment.json"), 201));
    forge.server.On("POST", pull + "/approve", jsonReply(docReply("bitbucket/approve.json")));
  }
}

struct Sent {
  std::string target;  // path below the API root
  std::string body;    // JSON text, or "" for none

  friend bool operator==(const Sent&, const Sent&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << "POST " << s.target << " " << s.body;
  }
};

std::vector<Sent> sent(const FakeForge& forge) {
  std::vector<Sent> out;
  for (const auto& r : forge.server.Requests()) {
    EXPECT_EQ(r.method, "POST");
    out.push_back({r.target, r.body.empty() ? "" : Json::parse(r.body).dump()});
  }
  return out;
}

TEST(Review, EachEventOnEachProvider) {
  struct Case {
    Provider provider;
    std::string event, body;
    std::vector<Sent> want;  // targets relative to the pull request path
  };
  const Case cases[] = {
      {"gitea", "comment", "Nice", {{"/reviews", R"({"body":"Nice","event":"COMMENT"})"}}},
      {"gitea", "approve", "", {{"/reviews", R"({"event":"APPROVED"})"}}},
      {"gitea",
       "request_changes",
       "Fix it",
       {{"/reviews", R"({"body":"Fix it","event":"REQUEST_CHANGES"})"}}},
      {"gitlab", "comment", " Nice ", {{"/notes", R"({"body":"Nice"})"}}},
      {"gitlab", "approve", "", {{"/approve", ""}}},
      {"gitlab", "approve", "LGTM", {{"/notes", R"({"body":"LGTM"})"}, {"/approve", ""}}},
      {"bitbucket", "comment", "Nice", {{"/comments", R"({"content":{"raw":"Nice"}})"}}},
      {"bitbucket", "approve", " ", {{"/approve", ""}}},
      {"bitbucket",
       "approve",
       "LGTM",
       {{"/comments", R"({"content":{"raw":"LGTM"}})"}, {"/approve", ""}}},
      // GitHub last: without node its cases are skipped.
      {"github", "comment", " Nice \n", {{"/reviews", R"({"body":"Nice","event":"COMMENT"})"}}},
      {"github", "approve", "  ", {{"/reviews", R"({"event":"APPROVE"})"}}},
      {"github", "approve", "LGTM", {{"/reviews", R"({"body":"LGTM","event":"APPROVE"})"}}},
      {"github",
       "request_changes",
       "Fix it",
       {{"/reviews", R"({"body":"Fix it","event":"REQUEST_CHANGES"})"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.provider + " " + c.event + " [" + c.body + "]");
    if (c.provider == "github") {
      LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
    }
    FakeForge forge;
    if (c.provider == "github") forge.checkGitHub();
    answerReviews(forge, c.provider);
    auto r = forge.client(c.provider).SubmitReview(kBg, remoteOf(c.provider), 7, c.event, c.body);
    ASSERT_TRUE(r) << r.error().what();
    EXPECT_EQ(r->Event, c.event);
    EXPECT_TRUE(r->Submitted);
    std::vector<Sent> want;
    for (const auto& w : c.want) {
      want.push_back(
          {pullOf(c.provider) + w.target, w.body.empty() ? "" : Json::parse(w.body).dump()});
    }
    EXPECT_EQ(sent(forge), want);
    EXPECT_EQ(forge.server.Violations(), std::vector<std::string>{});
  }
}

TEST(Review, EveryCheckComesBeforeAnyRequest) {
  const std::string over = Repeated("\U0001F600", 8001);
  struct Case {
    Provider provider;
    int64_t number;
    std::string event, body;
    base::Err want;        // a fixed error, or
    std::string wantText;  // the whole text
  };
  const Case cases[] = {
      {"github", 7, "comment", " \t\n", ErrReviewBodyRequired, ""},
      {"gitea", 7, "request_changes", "", ErrReviewBodyRequired, ""},
      {"gitlab", 7, "comment", "", ErrReviewBodyRequired, ""},
      {"gitlab", 7, "request_changes", "", ErrReviewUnsupported,
       "forge: provider does not support this review action: request_changes"},
      {"bitbucket", 7, "request_changes", over, ErrReviewUnsupported, ""},
      {"github", 7, "Approve", "", ErrReviewUnsupported,
       "forge: provider does not support this review action: Approve"},
      {"bitbucket", 7, "APPROVE", "", ErrReviewUnsupported, ""},
      {"github", 7, "dismiss", "x", ErrReviewUnsupported, ""},
      {"github", 7, "approve", over, ErrReviewBodyTooLong, ""},
      {"gitlab", 7, "comment", over, ErrReviewBodyTooLong, ""},
      {"github", 0, "approve", "", nullptr, "forge: pull request number is required"},
      {"gitea", -2, "dismiss", "", nullptr, "forge: pull request number is required"},
      {"", 7, "approve", "", ErrUnsupportedHost, ""},
  };
  FakeForge forge;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.provider + " " + c.event);
    auto r =
        forge.client(c.provider).SubmitReview(kBg, remoteOf(c.provider), c.number, c.event, c.body);
    ASSERT_FALSE(r);
    if (c.want) {
      EXPECT_TRUE(base::Is(r.error(), c.want)) << r.error().what();
    }
    if (!c.wantText.empty()) {
      EXPECT_EQ(r.error().what(), c.wantText);
    }
  }
  EXPECT_TRUE(forge.server.Requests().empty());
}

TEST(Review, EightThousandCharactersOfFourBytesPassAfterTrimming) {
  const std::string body = Repeated("\U0001F600", 8000);
  ASSERT_EQ(body.size(), 32000u);
  for (const Provider p : {"gitea", "gitlab", "bitbucket", "github"}) {
    SCOPED_TRACE(p);
    if (p == "github") {
      LARKSPIRE_REQUIRE_GITHUB_DESCRIPTION();
    }
    FakeForge forge;
    if (p == "github") forge.checkGitHub();
    answerReviews(forge, p);
    auto r = forge.client(p).SubmitReview(kBg, remoteOf(p), 7, "comment", "\n  " + body + "  ");
    ASSERT_TRUE(r) << r.error().what();
    const auto reqs = forge.server.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    const Json sentBody = Json::parse(reqs[0].body);
    const std::string text = p == "bitbucket" ? sentBody["content"]["raw"].get<std::string>()
                                              : sentBody["body"].get<std::string>();
    EXPECT_EQ(text, body) << "sent trimmed, whole";
    EXPECT_EQ(forge.server.Violations(), std::vector<std::string>{});

    auto tooLong =
        forge.client(p).SubmitReview(kBg, remoteOf(p), 7, "comment", body + "\U0001F600");
    ASSERT_FALSE(tooLong);
    EXPECT_TRUE(base::Is(tooLong.error(), ErrReviewBodyTooLong));
    EXPECT_EQ(forge.server.Requests().size(), 1u);
  }
}

TEST(Review, AnApprovalWithATextStopsAtAFailedCommentAndKeepsItWhenTheApprovalFails) {
  for (const Provider p : {"gitlab", "bitbucket"}) {
    SCOPED_TRACE(p);
    const std::string pull = pullOf(p);
    const std::string comment = pull + (p == "gitlab" ? "/notes" : "/comments");
    {
      FakeForge forge;
      forge.server.On("POST", comment, canned(403, R"({"message":"403 Forbidden"})"));
      forge.server.On("POST", pull + "/approve", canned(201, "{}"));
      auto r = forge.client(p).SubmitReview(kBg, remoteOf(p), 7, "approve", "LGTM");
      ASSERT_FALSE(r);
      const auto http = base::As<HTTPError>(r.error());
      ASSERT_TRUE(http) << r.error().what();
      EXPECT_EQ(http->Path, comment);
      EXPECT_EQ(http->Status, 403);
      ASSERT_EQ(forge.server.Requests().size(), 1u) << "no approval after a failed comment";
    }
    {
      FakeForge forge;
      answerReviews(forge, p);
      forge.server.On("POST", pull + "/approve",
                      canned(401, R"({"message":"401 Unauthorized: )" + forge.token + "\"}"));
      auto r = forge.client(p).SubmitReview(kBg, remoteOf(p), 7, "approve", "LGTM");
      ASSERT_FALSE(r);
      const auto http = base::As<HTTPError>(r.error());
      ASSERT_TRUE(http) << r.error().what();
      EXPECT_EQ(http->Path, pull + "/approve");
      EXPECT_EQ(r.error().what().find(forge.token), std::string::npos) << r.error().what();
      EXPECT_NE(r.error().what().find("***"), std::string::npos);
      const auto reqs = forge.server.Requests();
      ASSERT_EQ(reqs.size(), 2u);
      EXPECT_EQ(reqs[0].target, comment) << "the comment went first and stays";
    }
  }
}

}  // namespace
}  // namespace larkspire::forge::review_tests
