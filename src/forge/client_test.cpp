#include <gtest/gtest.h>

#include "base/context.h"
#include "forge/forge_fixture.h"
#include "forge/internal.h"
#include "forge/redact.h"

namespace larkspire::forge {
namespace {

using testing::CannedReply;
using testsupport::canned;
using testsupport::FakeForge;
using testsupport::jsonReply;
using testsupport::remoteOf;

const Provider kAll[] = {"github", "gitlab", "gitea", "bitbucket"};

// A GET of a record through the client's exchange.
base::Err getRecord(const Client& c, const std::string& path,
                    const base::Context& ctx = base::Context::Background()) {
  std::string name;
  return internal::requestRecord(c, ctx, "GET", path, std::nullopt, name,
                                 [](internal::Reader& r, std::string& v) { r.Get("name", v); });
}

TEST(NewClient, TrimsTheRootAndFallsBackToThePublicOne) {
  EXPECT_EQ(NewClient("gitea", "h.example", " https://h.example/api/v1// ", "").baseURL(),
            "https://h.example/api/v1");
  EXPECT_EQ(NewClient("gitlab", "gitlab.com", "   ", "").baseURL(), "https://gitlab.com/api/v4");
  EXPECT_EQ(NewClient("", "h.example", "", "").baseURL(), "");
  EXPECT_TRUE(base::Is(NewClient("", "h.example", "", "").checkSupported(), ErrUnsupportedHost));
  EXPECT_TRUE(base::Is(NewClient("github", "", "", "").checkSupported(), ErrUnsupportedHost));
  EXPECT_FALSE(NewClient("github", "github.com", "", "").checkSupported());
}

TEST(Client, CapabilitiesPerProvider) {
  struct Case {
    Provider provider;
    bool draft;
    std::vector<MergeMethod> methods;
    std::vector<ReviewEvent> events;
  };
  const Case cases[] = {
      {"github", true, {"merge", "squash", "rebase"}, {"comment", "approve", "request_changes"}},
      {"gitea", true, {"merge", "squash", "rebase"}, {"comment", "approve", "request_changes"}},
      {"gitlab", true, {"merge", "squash"}, {"comment", "approve"}},
      {"bitbucket", false, {"merge", "squash"}, {"comment", "approve"}},
      {"", false, {}, {}},
  };
  for (const auto& c : cases) {
    const Client client = NewClient(c.provider, "h.example", "", "");
    EXPECT_EQ(client.SupportsDraft(), c.draft) << c.provider;
    EXPECT_EQ(client.SupportedMergeMethods(), c.methods) << c.provider;
    EXPECT_EQ(client.SupportedReviewEvents(), c.events) << c.provider;
  }
  const Client gh = NewClient("github", "github.com", "", "");
  EXPECT_TRUE(gh.SupportsMergeMethod("squash"));
  EXPECT_FALSE(gh.SupportsMergeMethod("Squash"));
  EXPECT_FALSE(NewClient("gitlab", "gitlab.com", "", "").SupportsMergeMethod("rebase"));
  EXPECT_TRUE(gh.SupportsReviewEvent("approve"));
  EXPECT_FALSE(gh.SupportsReviewEvent("Approve"));
}

TEST(Client, PathsEscapeOwnerAndRepository) {
  const Remote remote = remoteOf("", "group/sub team", "my repo");
  const std::tuple<Provider, std::string, std::string> cases[] = {
      {"github", "/repos/group/sub%20team/my%20repo", "/repos/group/sub%20team/my%20repo/pulls/7"},
      {"gitea", "/repos/group/sub%20team/my%20repo", "/repos/group/sub%20team/my%20repo/pulls/7"},
      {"gitlab", "/projects/group%2Fsub%20team%2Fmy%20repo",
       "/projects/group%2Fsub%20team%2Fmy%20repo/merge_requests/7"},
      {"bitbucket", "/repositories/group/sub%20team/my%20repo",
       "/repositories/group/sub%20team/my%20repo/pullrequests/7"},
  };
  for (const auto& [provider, repo, pull] : cases) {
    const Client c = NewClient(provider, "h.example", "", "");
    EXPECT_EQ(c.repoPath(remote), repo);
    EXPECT_EQ(c.pullPath(remote, 7), pull);
  }
}

TEST(Request, SendsTheHeadersAndAuthenticationOfEachProvider) {
  FakeForge forge;
  forge.server.SetHandler([](const testing::RecordedRequest&) {
    return jsonReply({{"name", "x"}});
  });
  const std::pair<Provider, std::pair<const char*, std::string>> auth[] = {
      {"github", {"Authorization", "Bearer " + forge.token}},
      {"bitbucket", {"Authorization", "Bearer " + forge.token}},
      {"gitlab", {"PRIVATE-TOKEN", forge.token}},
      {"gitea", {"Authorization", "token " + forge.token}},
  };
  for (const auto& [provider, header] : auth) {
    ASSERT_FALSE(getRecord(forge.client(provider), "/x"));
    ASSERT_FALSE(getRecord(forge.clientWith(provider, ""), "/x"));
  }
  const auto reqs = forge.server.Requests();
  ASSERT_EQ(reqs.size(), 8u);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& withToken = reqs[2 * i];
    const auto& anonymous = reqs[2 * i + 1];
    EXPECT_EQ(withToken.header(auth[i].second.first), auth[i].second.second) << auth[i].first;
    EXPECT_EQ(withToken.header("Accept"), "application/json");
    EXPECT_EQ(withToken.header("User-Agent"), "Larkspire");
    EXPECT_FALSE(withToken.hasHeader("Content-Type"));
    EXPECT_FALSE(withToken.hasHeader("Accept-Encoding")) << "no compression is asked for";
    EXPECT_FALSE(anonymous.hasHeader("Authorization")) << auth[i].first;
    EXPECT_FALSE(anonymous.hasHeader("PRIVATE-TOKEN")) << auth[i].first;
    EXPECT_EQ(withToken.target.find(forge.token), std::string::npos);
  }
}

TEST(Request, ABodyIsSentAsJSON) {
  FakeForge forge;
  forge.server.SetHandler([](const testing::RecordedRequest&) {
    return jsonReply({{"name", "x"}});
  });
  std::string name;
  ASSERT_FALSE(internal::requestRecord(
      forge.client("gitea"), base::Context::Background(), "POST", "/p", internal::Json{{"a", "b"}},
      name, [](internal::Reader& r, std::string& v) { r.Get("name", v); }));
  ASSERT_FALSE(internal::requestNoReply(forge.client("gitea"), base::Context::Background(), "POST",
                                        "/q", std::nullopt));
  const auto reqs = forge.server.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
  EXPECT_EQ(reqs[0].body, R"({"a":"b"})");
  EXPECT_FALSE(reqs[1].hasHeader("Content-Type"));
  EXPECT_EQ(reqs[1].body, "");
  EXPECT_EQ(name, "x");
}

TEST(Request, RepliesOtherThan2xxAreHTTPErrors) {
  struct Case {
    const char* name;
    CannedReply reply;
    std::string want;  // the error text
    bool rateLimited;
  };
  FakeForge forge;
  const std::string big(5000, 'e');
  const Case cases[] = {
      {"404 without body", canned(404, "", "application/json"), "forge: github GET /c returned 404",
       false},
      {"403 rate limited",
       canned(403, "{\"message\":\"API rate limit exceeded\"}", "application/json",
              {{"X-RateLimit-Remaining", "0"}}),
       "forge: github GET /c returned 403 (rate limited): {\"message\":\"API rate limit "
       "exceeded\"}",
       true},
      {"403 with IETF header", canned(403, "", "application/json", {{"RateLimit-Remaining", "0"}}),
       "forge: github GET /c returned 403 (rate limited)", true},
      {"403 with 00 left", canned(403, "", "application/json", {{"X-RateLimit-Remaining", "00"}}),
       "forge: github GET /c returned 403", false},
      {"403 with 1 left", canned(403, "", "application/json", {{"X-RateLimit-Remaining", "1"}}),
       "forge: github GET /c returned 403", false},
      {"429", canned(429, "", "application/json"),
       "forge: github GET /c returned 429 (rate limited)", true},
      {"redirect not followed", canned(302, "", "text/html", {{"Location", "/elsewhere"}}),
       "forge: github GET /c returned 302", false},
      {"HTML error page", canned(502, "<html><body>Bad gateway</body></html>\n", "text/html"),
       "forge: github GET /c returned 502: <html><body>Bad gateway</body></html>", false},
      {"token echoed",
       canned(401, "bad token " + forge.token + " and " + forge.token, "text/plain"),
       "forge: github GET /c returned 401: bad token *** and ***", false},
      {"long body", canned(500, big, "text/plain"),
       "forge: github GET /c returned 500: " + big.substr(0, 4096), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forge.server.On("GET", "/c", c.reply);
    const base::Err err = getRecord(forge.client("github"), "/c");
    auto http = base::As<HTTPError>(err);
    ASSERT_TRUE(http) << err.what();
    EXPECT_EQ(err.what(), c.want);
    EXPECT_EQ(http->RateLimited, c.rateLimited);
    EXPECT_EQ(http->Status, c.reply.status);
  }
  for (const auto& r : forge.server.Requests())
    EXPECT_EQ(r.target, "/c") << "a redirect was followed";
}

// A forge that echoes the token in a JSON body escapes it: every spelling is
// masked, and so is a token the 4 KiB cap of the body cut short.
TEST(Request, TokenEchoedEscapedIsMasked) {
  FakeForge forge;
  const std::string token = "ghp_a/b+c\"d\\e";
  const std::string escaped = R"(ghp_a\/b+c\"d\\e)";
  const std::string unicode = R"(\u0067hp_a\u002Fb\u002bc\u0022d\u005ce)";
  const std::string body = R"({"message":"bad token )" + escaped + R"(","echo":")" + unicode +
                           R"(","url":"/u?t=ghp_a%2Fb%2Bc%22d%5Ce"})";
  forge.server.On("GET", "/c", canned(401, body, "application/json"));
  const base::Err err = getRecord(forge.clientWith("github", token), "/c");
  ASSERT_TRUE(base::As<HTTPError>(err)) << err.what();
  EXPECT_EQ(err.what(),
            R"(forge: github GET /c returned 401: {"message":"bad token ***","echo":"***",)"
            R"("url":"/u?t=***"})");

  const std::string cut = std::string(4096 - 7, 'x') + "ghp_a\\/";
  forge.server.On("GET", "/c", canned(500, cut + "b+c", "text/plain"));
  const base::Err cutErr = getRecord(forge.clientWith("github", token), "/c");
  EXPECT_EQ(cutErr.what(),
            "forge: github GET /c returned 500: " + std::string(4096 - 7, 'x') + "***");
}

TEST(Redact, OnlyTheTokenInAnySpellingIsMasked) {
  const struct {
    const char* token;
    std::string text;
    std::string want;
  } cases[] = {
      {"tok/1", "a tok/1 b tok\\/1 c", "a *** b *** c"},
      {"tok/1", "tok/2 to tok", "tok/2 to tok"},   // a beginning inside the text stays
      {"tok/1", "end tok\\/", "end ***"},          // cut short at the end
      {"tok/1", "end to", "end to"},               // too short to be taken for it
      {"TOPSECRET", "end TOPSECR&#6", "end ***"},  // cut short in an escape
      {"TOPSECRET", "end TOPSE%E2%81", "end ***"},
      {"TOPSECRET", "end TOPSECR\\u00", "end ***"},
      {"TOPSECRET", "end TOPSECR&#69; more", "end TOPSECR&#69; more"},
      {"tok", "\\u0074\\u006F\\u006b!", "***!"},
      {"tok", "%74%6F%6b", "***"},
      {"p\xC3\xA9", "x p\\u00e9 y p\xC3\xA9 z p%C3%A9", "x *** y *** z ***"},
      {"\xF0\x9F\x8E\x89k", "\\ud83c\\udf89k", "***"},
      // Split by an invisible character, encoded twice over, as HTML, or in
      // base64 (alone or in a Basic credential); the text around it stays.
      {"TOPSECRET", "a TOPSE\u2060CRET b", "a *** b"},
      {"TOPSECRET", "a TOPSE\\u2060CRET b", "a *** b"},
      {"TOPSECRET", "TOP\u00ADSE\u200B\u200DCRET", "***"},
      {"TOPSECRET", "TOPSE%E2%81%A0CRET", "***"},
      {"TOPSECRET", "TOPSE&#x2060;CRET TOPSE&NoBreak;CRET", "*** ***"},
      {"TOPSECRET", "x\u2060TOPSECRET\u2060y", "x\u2060***\u2060y"},
      {"TOPSECRET", "%2554%254F%2550SECRET", "***"},
      {"TOPSECRET", "%25%35%34OPSECRET %252554OPSECRET", "*** ***"},
      {"TOPSECRET", "&#84;&#x4f;&#X50;SECRET", "***"},
      {"a&b<c>d", "a&amp;b&lt;c&gt;d", "***"},
      {"TOPSECRET", "VE9QU0VDUkVU", "***"},
      {"TOPSECRET", "Basic eC1hY2Nlc3MtdG9rZW46VE9QU0VDUkVU", "Basic eC1hY2Nlc3MtdG9rZW46***"},
      {"TOPSECRET", "dXNlcjpUT1BTRUNSRVQ=", "dXNlcjp***Q="},
      {"tok>>>", "dG9rPj4+ dG9rPj4- dG9rPj4%2B", "*** *** ***"},
      {"tok???", "{\"a\":\"dG9rPz8\\/\"}", "{\"a\":\"***\"}"},
      // Near misses stay as they are.
      {"TOPSECRET", "TOPSE CRET TOPSE%20CRET TOPSE&#32;CRET",
       "TOPSE CRET TOPSE%20CRET TOPSE&#32;CRET"},
      {"TOPSECRET", "VE9QU0VDUk TOPSE&#x2060CRET!", "VE9QU0VDUk TOPSE&#x2060CRET!"},
      {"", "nothing", "nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RedactToken(c.text, c.token), c.want);
  }
}

TEST(Redact, ASpellingThatDecodesToTheTokenOrALongPartOfItIsMasked) {
  constexpr const char* kLong = "glpat-Xq7Lm2Vb9Rt4Kw8Zs3Nd";
  const struct {
    const char* token;
    std::string text;
    std::string want;
  } cases[] = {
      // Split by a line break, raw or escaped in a JSON string.
      {"TOPSECRET", "a TOPSE\nCRET b", "a *** b"},
      {"TOPSECRET", "a TOPSE\r\nCRET b", "a *** b"},
      {"TOPSECRET", R"({"m":"TOPSE\nCRET"})", R"({"m":"***"})"},
      // Base64 wrapped over lines.
      {"TOPSECRET", "eC1hY2Nlc3MtdG9r\nZW46VE9QU0VD\nUkVU", "eC1hY2Nlc3MtdG9r\nZW46***"},
      // Character references without their ';', byte and code point escapes.
      {"TOPSECRET", "&#84&#79&#80SECRET &#x54OPSECRET", "*** ***"},
      {"TOPSECRET", "\\x54\\x4f\\x50SECRET", "***"},
      {"TOP_SECRET", "TOP\\U0000005FSECRET", "***"},
      {"TOP_SECRET", "TOP=5FSECRET TOP_SE=\r\nCRET", "*** ***"},
      {"p\xC3\xA9x", "p=C3=A9x p\\xc3\\xa9x", "*** ***"},
      // Hexadecimal, in either case.
      {"TOPSECRET", "544f50534543524554 544F50534543524554", "*** ***"},
      // A long token less its first characters, or its long beginning, in
      // running text.
      {kLong, "token ending Lm2Vb9Rt4Kw8Zs3Nd.", "token ending ***."},
      {kLong, "token glpat-Xq7Lm2V was refused", "token *** was refused"},
      // A part too short or too plain to tell stays.
      {kLong, "see glpat-X and w8Zs3Nd.", "see glpat-X and w8Zs3Nd."},
      {"passwordmanager2024", "enter your password here", "enter your password here"},
      {"TOPSECRET", "a TOPSECRE b OPSECRET", "a TOPSECRE b OPSECRET"},
      {"TOP_SECRET", "a=5Fb TOP=5F x", "a=5Fb TOP=5F x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RedactToken(c.text, c.token), c.want);
  }
}

TEST(Request, GitHubRecordedValidationFailure) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  FakeForge forge;
  const auto rec =
      testsupport::octokitRecord("errors", "post", "/repos/octokit-fixture-org/errors/labels");
  forge.server.On("POST", "/repos/octokit-fixture-org/errors/labels", testsupport::cannedOf(rec));
  std::string name;
  const base::Err err =
      internal::requestRecord(forge.client("github"), base::Context::Background(), "POST",
                              "/repos/octokit-fixture-org/errors/labels",
                              internal::Json{{"name", "foo"}, {"color", "invalid"}}, name,
                              [](internal::Reader& r, std::string& v) { r.Get("name", v); });
  auto http = base::As<HTTPError>(err);
  ASSERT_TRUE(http);
  EXPECT_EQ(http->Status, 422);
  EXPECT_FALSE(http->RateLimited);
  EXPECT_NE(http->Message.find("Validation Failed"), std::string::npos);
}

TEST(Request, RepliesThatCannotBeDecodedFailClearly) {
  struct Case {
    const char* name;
    CannedReply reply;
    base::Err cause;  // null: any decode failure
  };
  const Case cases[] = {
      {"204 for a record", canned(204, "", "application/json"), ErrEndOfInput},
      {"empty 200", canned(200, "", "application/json"), ErrEndOfInput},
      {"blank 200", canned(200, "  \n", "application/json"), ErrEndOfInput},
      {"cut short", canned(200, "{\"name\": \"x", "application/json"), ErrUnexpectedEnd},
      {"over 4 MiB",
       canned(200, "{\"name\": \"" + std::string(5 << 20, 'a') + "\"}", "application/json"),
       ErrUnexpectedEnd},
      {"HTML page", canned(200, "<!DOCTYPE html><html></html>", "text/html"), nullptr},
      {"wrong type", canned(200, "{\"name\": 5}", "application/json"), nullptr},
      {"a list for a record", canned(200, "[]", "application/json"), nullptr},
      {"compressed though not asked",
       canned(200, std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8), "application/json",
              {{"Content-Encoding", "gzip"}}),
       nullptr},
  };
  FakeForge forge;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forge.server.On("GET", "/d", c.reply);
    const base::Err err = getRecord(forge.client("gitea"), "/d");
    ASSERT_TRUE(err);
    EXPECT_TRUE(err.what().starts_with("forge: decode /d: ")) << err.what();
    if (c.cause) {
      EXPECT_TRUE(base::Is(err, c.cause)) << err.what();
    }
    EXPECT_FALSE(base::As<HTTPError>(err));
  }
}

TEST(Request, TimesInAnotherFormFailTheReply) {
  FakeForge forge;
  forge.server.On(
      "GET", "/repos/o/r/pulls?state=open&limit=30&page=1&sort=recentupdate",
      jsonReply(internal::Json::array({{{"number", 1}, {"updated_at", "2024-01-02 03:04:05"}}})));
  auto page = forge.client("gitea").ListPullRequestsPage(base::Context::Background(),
                                                         remoteOf("gitea", "o", "r"), 1);
  ASSERT_FALSE(page);
  EXPECT_TRUE(page.error().what().starts_with("forge: decode /repos/o/r/pulls?"))
      << page.error().what();
}

TEST(Request, WithoutAReplyTheBodyIsDrained) {
  FakeForge forge;
  forge.server.On("DELETE", "/e", canned(200, std::string(3 << 20, 'x'), "text/plain"));
  EXPECT_FALSE(internal::requestNoReply(forge.client("github"), base::Context::Background(),
                                        "DELETE", "/e", std::nullopt));
}

TEST(Request, MergeRepliesMayBeEmpty) {
  FakeForge forge;
  forge.server.On("PUT", "/m", canned(204, ""));
  forge.server.On("PUT", "/bad", canned(200, "{\"state\": "));
  std::string state;
  const auto read = [](internal::Reader& r, std::string& v) { r.Get("state", v); };
  EXPECT_FALSE(internal::requestMerge(forge.client("gitlab"), base::Context::Background(), "PUT",
                                      "/m", internal::Json::object(), state, read));
  EXPECT_TRUE(internal::requestMerge(forge.client("gitlab"), base::Context::Background(), "PUT",
                                     "/bad", internal::Json::object(), state, read));
}

TEST(Request, NoReplyIsATransportErrorWithoutTheToken) {
  // A port nobody listens on.
  const testing::RefusingPort gone;
  const Client c = NewClient("github", "h.example", gone.url(), "tok-s3cr3t-value");
  const base::Err err = getRecord(c, "/x");
  ASSERT_TRUE(base::As<TransportError>(err)) << err.what();
  EXPECT_TRUE(err.what().starts_with("forge: request failed: ")) << err.what();
  EXPECT_EQ(err.what().find("tok-s3cr3t-value"), std::string::npos);
}

TEST(Request, AnUntrustedCertificateEndsTheExchangeBeforeAnythingIsSent) {
  testing::HTTPServer tls(true);
  tls.SetHandler([](const testing::RecordedRequest&) { return jsonReply({{"name", "x"}}); });
  const Client c = NewClient("github", "h.example", tls.url(), "tok-s3cr3t-value");
  const base::Err err = getRecord(c, "/x");
  ASSERT_TRUE(base::As<TransportError>(err)) << err.what();
  EXPECT_EQ(err.what().find("tok-s3cr3t-value"), std::string::npos);
  EXPECT_TRUE(tls.Requests().empty()) << "the token went to an unverified peer";
}

TEST(Request, CancellationEndsTheExchangeAndStaysRecognisable) {
  FakeForge forge;
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  cancel();
  const base::Err before = getRecord(forge.client("github"), "/x", ctx);
  EXPECT_TRUE(base::As<TransportError>(before));
  EXPECT_TRUE(base::Is(before, base::Canceled));
  EXPECT_TRUE(forge.server.Requests().empty());

  // A server that sends a few bytes and then nothing: cancelling ends the
  // wait at once.
  auto [dripCtx, dripCancel] = base::WithCancel(base::Context::Background());
  CannedReply drip = canned(200, "{\"name\": \"xxxxxxxxxxxxxxxx\"}");
  drip.drip = true;
  drip.onDripping = dripCancel;
  forge.server.On("GET", "/drip", drip);
  const base::Err err = getRecord(forge.client("github"), "/drip", dripCtx);
  EXPECT_TRUE(base::As<TransportError>(err)) << err.what();
  EXPECT_TRUE(base::Is(err, base::Canceled)) << err.what();
}

TEST(Request, ADrippingServerRunsIntoTheTimeLimit) {
  FakeForge forge;
  CannedReply drip = canned(200, "{\"name\": \"xxxxxxxxxxxxxxxx\"}");
  drip.drip = true;
  forge.server.On("GET", "/drip", drip);
  const Client c = NewClient("github", "h.example", forge.server.url(), "",
                             std::make_shared<const HTTPClient>(std::chrono::milliseconds(200)));
  const base::Err err = getRecord(c, "/drip");
  ASSERT_TRUE(base::As<TransportError>(err)) << err.what();
  EXPECT_NE(err.what().find("/drip"), std::string::npos);
}

TEST(Request, ATokenWithAControlCharacterIsNeverSent) {
  FakeForge forge;
  forge.server.SetHandler([](const testing::RecordedRequest&) {
    return jsonReply({{"name", "x"}});
  });
  for (const char* bad : {"abc\r\nX-Evil: 1", "abc\n", "a\x01", "tab\there", "del\x7f"}) {
    const base::Err err = getRecord(forge.clientWith("github", bad), "/x");
    EXPECT_TRUE(base::Is(err, ErrInvalidToken)) << err.what();
    EXPECT_EQ(err.what().find(bad), std::string::npos);
  }
  EXPECT_TRUE(forge.server.Requests().empty());
}

TEST(Normalisers, StatesDraftsAndLinks) {
  EXPECT_EQ(normalizeState("  Opened "), "open");
  EXPECT_EQ(normalizeState("MERGED"), "merged");
  EXPECT_EQ(normalizeState("closed"), "closed");
  EXPECT_EQ(normalizeState("Locked"), "locked");

  for (const char* draft : {"WIP: x", "wip:x", "Draft: x", " dRaFt:x", "[WIP] x", "[wip]x"}) {
    EXPECT_TRUE(draftTitle(draft)) << draft;
  }
  for (const char* notDraft : {"Drafting x", "wip x", "draft", "wip", "", "x WIP:"}) {
    EXPECT_FALSE(draftTitle(notDraft)) << notDraft;
  }
  EXPECT_EQ(draftPrefixedTitle(" WIP: Fix "), "WIP: Fix");
  EXPECT_EQ(draftPrefixedTitle(" Fix "), "Draft: Fix");

  EXPECT_EQ(safeWebURL(" HTTPS://Example.com/X "), "HTTPS://Example.com/X");
  EXPECT_EQ(safeWebURL("http://e.example"), "http://e.example");
  for (const char* bad : {"javascript:alert(1)", "ftp://e.example/x", "data:text/html,x", "",
                          "//e.example", "file:///etc/passwd"}) {
    EXPECT_EQ(safeWebURL(bad), "") << bad;
  }
}

TEST(Summaries, ClassifyEveryCheck) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> checks;  // status, conclusion
    const char* state;
    int passed;
  };
  const Case cases[] = {
      {{}, "none", 0},
      {{{"completed", "success"}, {"queued", ""}}, "pending", 1},
      {{{"completed", "success"}, {"queued", ""}, {"failure", ""}}, "failing", 1},
      {{{" SUCCESS ", ""}, {"neutral", ""}, {"skipped", "x"}, {"passed", ""}}, "passing", 4},
      {{{"completed", "timed-out"}}, "pending", 0},
      {{{"timed-out", ""}}, "failing", 0},
      {{{"completed", "action_required"}}, "failing", 0},
      {{{"completed", "stale"}}, "failing", 0},
      {{{"completed", ""}}, "pending", 0},
      {{{"", ""}}, "pending", 0},
      {{{"canceled", ""}, {"success", ""}}, "failing", 1},
      {{{"completed", "Neutral"}}, "passing", 1},
  };
  for (const auto& c : cases) {
    std::vector<Check> checks;
    for (const auto& [s, conclusion] : c.checks) checks.push_back(Check{"n", s, conclusion, ""});
    const Checks got = summarizeChecks(checks);
    EXPECT_EQ(got.State, c.state) << ::testing::PrintToString(c.checks);
    EXPECT_EQ(got.Passed, c.passed);
    EXPECT_EQ(got.Total, static_cast<int64_t>(c.checks.size()));
    EXPECT_EQ(got.Runs, checks);
  }
  const std::pair<const char*, const char*> states[] = {
      {" stopped ", "cancelled"}, {"INPROGRESS", "in_progress"}, {"Successful", "success"},
      {"FAILED", "failure"},      {" Other ", "other"},
  };
  for (const auto& [in, want] : states) EXPECT_EQ(bitbucketStatusState(in), want) << in;
}

}  // namespace
}  // namespace larkspire::forge
