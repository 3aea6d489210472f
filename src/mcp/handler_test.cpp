// The handler without a socket: the screening of HTTP requests in its order,
// the JSON-RPC envelope, the methods, the tool-call errors and the JSON the
// handler writes.

#include "mcp/handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mcp/internal.h"
#include "mcp/mcp_fixture.h"
#include "testing/log_capture.h"

namespace larkspire::mcp {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// One handler per test, without an approver. The token function reads token_ at each call, so a
// test can change the token of the running handler by assigning to the member.
class HandlerTest : public ::testing::Test {
 protected:
  HandlerTest() {
    // A default status answer for repository "/r". Tests that need another replace the function
    // before they call.
    source_->status = [](const base::Context&) {
      model::Worktree wt;
      wt.RepoID = "/r";
      wt.Branch = "main";
      return wt;
    };
  }

  // Declared before h_ because members are initialised in this order and h_ takes source_ and
  // log_.logger when it is built. In reverse, h_ is destroyed first, while the others still exist.
  std::shared_ptr<StubSource> source_ = std::make_shared<StubSource>();
  larkspire::testing::RecordingLogger log_;
  std::string token_ = kTestToken;
  // The blanks around the version are there to be trimmed, and Initialize expects "1.2.3". The two
  // empty durations are zero and select the default limits.
  std::shared_ptr<Handler> h_ =
      NewHandler([this] { return token_; }, source_, nullptr, " 1.2.3 ", log_.logger, {}, {});
};

// One request and its expected answer. header names one more response field to compare; left
// empty, nothing more is compared.
struct ScreenCase {
  const char* name;
  std::string method;
  Headers headers;  // replace the well-formed ones; "<drop>" removes one
  int status;
  std::string body;
  std::pair<std::string, std::string> header = {};
};

// Requests with two faults show the order of the checks: a GET with a foreign Host gets 403 and
// not 405, and a wrong type without a token gets 415 and not 401.
TEST_F(HandlerTest, ScreeningRunsInOrder) {
  const std::string ok = R"({"jsonrpc":"2.0","id":1,"result":{}})"
                         "\n";
  const std::string tok = kTestToken;
  std::string offByOne = tok;
  // Changes one byte and keeps the length, so the comparison of contents has to catch it. The test
  // token must not hold 'b' at this index, or the case would send the right token.
  offByOne[17] = 'b';
  const std::vector<ScreenCase> cases = {
      {"plain", "POST", {}, 200, ok},
      {"localhost in capitals", "POST", {{"Host", "LOCALHOST:4111"}}, 200, ok},
      {"ipv6 loopback", "POST", {{"Host", "[::1]:4111"}}, 200, ok},
      {"ipv6 without port", "POST", {{"Host", "::1"}}, 200, ok},
      {"127/8", "POST", {{"Host", "127.3.4.5"}}, 200, ok},
      {"mapped ipv4", "POST", {{"Host", "[::ffff:127.0.0.1]:80"}}, 200, ok},
      {"lan address", "POST", {{"Host", "192.168.1.20:4111"}}, 403, "loopback host required\n"},
      {"other name", "POST", {{"Host", "example.com"}}, 403, "loopback host required\n"},
      {"lookalike", "POST", {{"Host", "localhost.evil.example"}}, 403, "loopback host required\n"},
      {"ipv6 other", "POST", {{"Host", "[fe80::1]:4111"}}, 403, "loopback host required\n"},
      {"mapped other", "POST", {{"Host", "[::ffff:10.0.0.1]"}}, 403, "loopback host required\n"},
      {"hex ip", "POST", {{"Host", "0x7f.0.0.1"}}, 403, "loopback host required\n"},
      {"empty host", "POST", {{"Host", ""}}, 403, "loopback host required\n"},
      {"no host", "POST", {{"Host", "<drop>"}}, 403, "loopback host required\n"},
      {"host before method", "GET", {{"Host", "10.0.0.2"}}, 403, "loopback host required\n"},
      {"foreign origin",
       "POST",
       {{"Origin", "http://evil.example"}},
       403,
       "loopback origin required\n"},
      {"null origin", "POST", {{"Origin", "null"}}, 403, "loopback origin required\n"},
      {"origin lookalike",
       "POST",
       {{"Origin", "http://localhost.evil.example:80"}},
       403,
       "loopback origin required\n"},
      {"loopback origin", "POST", {{"Origin", "http://localhost:3000"}}, 200, ok},
      {"loopback origin v6", "POST", {{"Origin", "https://[::1]:8443"}}, 200, ok},
      {"get", "GET", {}, 405, "method not allowed\n", {"Allow", "POST"}},
      {"delete", "DELETE", {}, 405, "method not allowed\n", {"Allow", "POST"}},
      {"post in lower case", "post", {}, 405, "method not allowed\n", {"Allow", "POST"}},
      {"charset", "POST", {{"Content-Type", "application/json; charset=utf-8"}}, 200, ok},
      {"capitals", "POST", {{"Content-Type", "Application/JSON"}}, 200, ok},
      {"trailing semicolon", "POST", {{"Content-Type", "application/json;"}}, 200, ok},
      {"plain text", "POST", {{"Content-Type", "text/plain"}}, 415, "application/json required\n"},
      {"malformed parameter",
       "POST",
       {{"Content-Type", "application/json; charset"}},
       415,
       "application/json required\n"},
      {"json suffix",
       "POST",
       {{"Content-Type", "application/jsonx"}},
       415,
       "application/json required\n"},
      {"no type", "POST", {{"Content-Type", "<drop>"}}, 415, "application/json required\n"},
      {"type before token",
       "POST",
       {{"Content-Type", "text/plain"}, {"Authorization", "<drop>"}},
       415,
       "application/json required\n"},
      {"no token",
       "POST",
       {{"Authorization", "<drop>"}},
       401,
       "unauthorized\n",
       {"WWW-Authenticate", "Bearer realm=\"larkspire\""}},
      {"empty token", "POST", {{"Authorization", ""}}, 401, "unauthorized\n"},
      {"scheme only", "POST", {{"Authorization", "Bearer"}}, 401, "unauthorized\n"},
      {"scheme and blank", "POST", {{"Authorization", "Bearer "}}, 401, "unauthorized\n"},
      {"lower-case scheme", "POST", {{"Authorization", "bearer " + tok}}, 401, "unauthorized\n"},
      {"other scheme", "POST", {{"Authorization", "Basic " + tok}}, 401, "unauthorized\n"},
      {"extra white space", "POST", {{"Authorization", "Bearer   " + tok + " \t"}}, 200, ok},
      {"one byte off", "POST", {{"Authorization", "Bearer " + offByOne}}, 401, "unauthorized\n"},
      {"one byte more", "POST", {{"Authorization", "Bearer " + tok + "a"}}, 401, "unauthorized\n"},
      {"1 MB token",
       "POST",
       {{"Authorization", "Bearer " + std::string(1 << 20, 'a')}},
       401,
       "unauthorized\n"},
  };
  for (const auto& c : cases) {
    HttpRequest r = Post(Rpc("ping"), c.headers);
    r.Method = c.method;
    // Makes sure that "<drop>" really removes the field. Otherwise the case would only repeat
    // "empty host".
    if (std::string(c.name) == "no host") {
      ASSERT_EQ(r.HeaderCount("Host"), 0u);
    }
    HttpResponse w = Serve(*h_, r);
    EXPECT_EQ(w.Status, c.status) << c.name;
    EXPECT_EQ(w.Body, c.body) << c.name;
    // Refusals are plain text; the replies with 200 are JSON and covered by the body comparison.
    if (c.status != 200) {
      EXPECT_EQ(w.Header("Content-Type"), "text/plain; charset=utf-8") << c.name;
    }
    if (!c.header.first.empty()) {
      EXPECT_EQ(w.Header(c.header.first), c.header.second) << c.name;
    }
  }
  // Screening logs nothing, so no token reaches a log.
  EXPECT_TRUE(log_.handler->TakeLines().empty());
}

// A second Host or Origin is refused even when every value names the
// loopback: which one a proxy or browser acted on cannot be known.
TEST_F(HandlerTest, TwoHostOrOriginHeadersAreRefused) {
  // The request from Post already has one Host, so adding one makes two; the lower-case name shows
  // that fields are counted without regard to case. The Origin cases bring both fields themselves.
  const Headers cases[] = {
      {{"host", "evil.example"}},
      {{"host", "127.0.0.1:4111"}},
      {{"Origin", "http://127.0.0.1:4111"}, {"origin", "http://evil.example"}},
      {{"Origin", "http://localhost"}, {"ORIGIN", "http://127.0.0.1"}},
  };
  for (const auto& extra : cases) {
    HttpRequest r = Post(Rpc("ping"));
    r.Headers.insert(r.Headers.end(), extra.begin(), extra.end());
    EXPECT_EQ(Serve(*h_, r).Status, 403) << extra.back().second;
  }
  // The control case: one loopback Origin passes, so the refusals above come from the second
  // field.
  EXPECT_EQ(Serve(*h_, Post(Rpc("ping"), {{"Origin", "http://localhost"}})).Status, 200);
}

TEST_F(HandlerTest, AnEmptyTokenRefusesEveryRequest) {
  token_ = "";
  // "Bearer " is the case that counts: what follows the scheme is empty, just like the token, and
  // still must not match.
  for (const std::string auth : {"Bearer ", "Bearer", "Bearer x"}) {
    EXPECT_EQ(Serve(*h_, Post(Rpc("ping"), {{"Authorization", auth}})).Status, 401) << auth;
  }
  // A rotated token counts from the next request on.
  token_ = std::string(64, 'z');
  // Post still sends the test token here, which is no longer the current one.
  EXPECT_EQ(Serve(*h_, Post(Rpc("ping"))).Status, 401);
  EXPECT_EQ(Serve(*h_, Post(Rpc("ping"), {{"Authorization", "Bearer " + token_}})).Status, 200);
}

TEST_F(HandlerTest, BodiesAreCappedAtOneMebibyte) {
  std::string exact = Rpc("ping");
  // JSON allows blanks after the value, so the request stays valid while it grows to exactly
  // kMaxBody bytes. One blank more makes it 413, which fixes the limit as inclusive.
  exact += std::string(kMaxBody - exact.size(), ' ');
  EXPECT_EQ(Serve(*h_, Post(exact)).Status, 200);
  HttpResponse over = Serve(*h_, Post(exact + " "));
  EXPECT_EQ(over.Status, 413);
  EXPECT_EQ(over.Body, "request too large\n");

  HttpRequest broken = Post("");
  // A read error other than BodyTooLarge answers 400, and the transport's own text stays out of
  // the response.
  broken.ReadBody = [](size_t) -> base::Result<std::string> {
    return base::Fail(base::New("connection reset"));
  };
  HttpResponse bad = Serve(*h_, broken);
  EXPECT_EQ(bad.Status, 400);
  EXPECT_EQ(bad.Body, "invalid request body\n");
}

// Three kinds of failure are kept apart. Text that cannot be decoded, or a member of the wrong
// type, is -32700 with a null id; a well-typed but wrong version or blank method is -32600 with
// the id echoed; an unknown method is -32601. The mebibyte of brackets nests over a million levels
// deep, so the decoder has to refuse it without using up the stack.
TEST_F(HandlerTest, EnvelopeErrors) {
  const std::string parse =
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error"}})";
  const std::string batch =
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"batch requests are not supported"}})";
  const struct {
    const char* name;
    std::string body;
    std::string reply;
  } cases[] = {
      {"batch", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", batch},
      {"batch after blanks", " \r\n\t[1]", batch},
      {"a mebibyte of brackets", std::string(kMaxBody, '['), batch},
      {"opening brace", "{", parse},
      {"empty", "", parse},
      {"blanks", "  \n", parse},
      {"number", "7", parse},
      {"trailing garbage", Rpc("ping") + "x", parse},
      {"NaN", R"({"jsonrpc":"2.0","id":1,"method":"ping","params":NaN})", parse},
      {"invalid UTF-8", "{\"jsonrpc\":\"2.0\",\"id\":\"\xff\",\"method\":\"ping\"}", parse},
      {"mistyped version", R"({"jsonrpc":2.0,"id":1,"method":"ping"})", parse},
      {"mistyped method", R"({"jsonrpc":"2.0","id":1,"method":["ping"]})", parse},
      {"old version", R"({"jsonrpc":"1.0","id":"x","method":"ping"})",
       R"({"jsonrpc":"2.0","id":"x","error":{"code":-32600,"message":"invalid JSON-RPC request"}})"},
      {"no version", R"({"id":4,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":4,"error":{"code":-32600,"message":"invalid JSON-RPC request"}})"},
      {"blank method", R"({"jsonrpc":"2.0","id":4,"method":" "})",
       R"({"jsonrpc":"2.0","id":4,"error":{"code":-32600,"message":"invalid JSON-RPC request"}})"},
      {"method in other case", Rpc("Ping"),
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"unknown method: Ping"}})"},
      {"method with blanks", Rpc(" ping"),
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"unknown method:  ping"}})"},
      {"escaped member name", R"({"jsonrpc":"2.0","\u0069d":5,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":5,"result":{}})"},
      {"member names in other case", R"({"JSONRPC":"2.0","Id":3,"METHOD":"ping","extra":1})",
       R"({"jsonrpc":"2.0","id":3,"result":{}})"},
  };
  // Envelope errors are JSON-RPC replies, so the HTTP status stays 200 and the type JSON in every
  // case.
  for (const auto& c : cases) {
    HttpResponse w = Serve(*h_, Post(c.body));
    EXPECT_EQ(w.Status, 200) << c.name;
    EXPECT_EQ(w.Header("Content-Type"), "application/json; charset=utf-8") << c.name;
    EXPECT_EQ(w.Body, c.reply + "\n") << c.name;
  }
}

// Ids are echoed from their JSON text, not from a parsed value: as a double, 1.5e3 could come back
// as 1500.0 and the number of thirty digits would lose most of them. Blanks between tokens are
// dropped, and markup characters in strings come back escaped.
TEST_F(HandlerTest, IdsOfEveryTypeAreEchoed) {
  const struct {
    std::string id;
    std::string echoed;
  } cases[] = {
      {"7", "7"},
      {"-0", "-0"},
      {"1.5e3", "1.5e3"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {R"("abc")", R"("abc")"},
      {R"("a<b>&c")", R"("a\u003cb\u003e\u0026c")"},
      {"true", "true"},
      {"null", "null"},
      {R"({ "a" : [ 1, 2 ] })", R"({"a":[1,2]})"},
      {"[ ]", "[]"},
      {R"("a\"b c")", R"("a\"b c")"},
  };
  for (const auto& c : cases) {
    HttpResponse w = Serve(*h_, Post(Rpc("ping", "", c.id)));
    EXPECT_EQ(w.Body, R"({"jsonrpc":"2.0","id":)" + c.echoed + R"(,"result":{}})" + "\n") << c.id;
  }
}

// The third body names a tool that does not exist. With an id it would be an error; without one
// the method must not be looked at.
TEST_F(HandlerTest, NotificationsAreAcceptedAndIgnored) {
  for (const std::string& body :
       {std::string(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"),
        std::string(R"({"jsonrpc":"2.0","method":"ping"})"),
        std::string(R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"nope"}})")}) {
    HttpResponse w = Serve(*h_, Post(body));
    EXPECT_EQ(w.Status, 202) << body;
    EXPECT_EQ(w.Body, "") << body;
  }
  // A request that fails in dispatch leaves a debug line, so an empty log shows that none of the
  // three got that far.
  EXPECT_TRUE(log_.handler->TakeLines().empty());
}

TEST_F(HandlerTest, Initialize) {
  // The client asks for a version the server does not have, and the reply must name the server's
  // own.
  HttpResponse w = Serve(*h_, Post(Rpc("initialize", R"({"protocolVersion":"2099-01-01"})")));
  // Compares the whole body, which fixes the order of the members and the wording of the
  // instructions as well as the values.
  EXPECT_EQ(
      w.Body,
      R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2024-11-05","capabilities":{"tools":{"listChanged":false}},"serverInfo":{"name":"larkspire","version":"1.2.3"},"instructions":"Git access for the repositories open in Larkspire. Read tools never change repository state. git.fetch, index.stage and index.unstage require explicit user approval in the app: tools/call returns approval_required with an approvalId instead of acting. Only the user can approve, in the app. approval.resolve with approve false withdraws the request at once; with approve true it grants nothing but waits for the user's answer (until the request expires) and returns it: executed, denied or expired. Requests expire after two minutes. Pass the repository id (its opened path) in every call."}})"
      "\n");
  // Neither a source nor an approver is needed to answer initialize. The version of one blank must
  // turn into "dev".
  auto blank = NewHandler([] { return kTestToken; }, nullptr, nullptr, " ", {}, {}, {});
  auto reply = nlohmann::json::parse(Serve(*blank, Post(Rpc("initialize"))).Body);
  EXPECT_EQ(reply["result"]["serverInfo"]["version"], "dev");
}

TEST_F(HandlerTest, ToolsListPublishesTheTableInOrderWithSortedSchemas) {
  HttpResponse w = Serve(*h_, Post(Rpc("tools/list")));
  auto reply = nlohmann::ordered_json::parse(w.Body);
  const auto& tools = reply["result"]["tools"];
  std::vector<std::string> names;
  for (const auto& t : tools) names.push_back(t["name"]);
  // Compared as a list, so the order of the published tools counts too; a new tool has to be added
  // here at its place.
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "git_status", "git_diff", "git_log", "git_branches", "git_remotes", "git_stashes",
                "files_search", "files_read", "git.blame", "git.tags", "git.commit", "git.diffRefs",
                "git.fetch", "index.stage", "index.unstage", "approval.resolve"}));
  // The records in member order, the schema tables sorted, compact.
  EXPECT_THAT(
      w.Body,
      HasSubstr(
          R"({"name":"files_read","description":"Read a text file from an open repository, optionally starting near a line. Binary files return metadata only. Read-only; content is capped at 256 KiB.","inputSchema":{"additionalProperties":false,"properties":{"aroundLine":{"description":"Optional 1-based line to center the preview on.","minimum":0,"type":"integer"},"path":{"description":"Repository-relative path.","type":"string"},"repoId":{"description":"Repository id: the folder path shown by Larkspire when the repository is open.","type":"string"}},"required":["repoId","path"],"type":"object"}})"));
  EXPECT_THAT(w.Body, HasSubstr(R"("skip":{"minimum":0,"type":"integer"})"));
  // The closing brackets belong to the match: they show that approval.resolve ends the tools array
  // and the reply.
  EXPECT_THAT(w.Body, HasSubstr(R"("required":["approvalId","approve"],"type":"object"}}]}})"));
  // Holds for each published tool, so one added later is covered without a test of its own.
  for (const auto& t : tools) {
    EXPECT_EQ(t["inputSchema"]["type"], "object") << t["name"];
    EXPECT_EQ(t["inputSchema"]["additionalProperties"], false) << t["name"];
  }
}

// Separates params that cannot be used from a usable object without a name: no params, an array, a
// string or a name of the wrong type are invalid, while null and a blank name mean the name is
// missing. " Git_Status " shows that names are trimmed but keep their case.
TEST_F(HandlerTest, ToolCallErrors) {
  const struct {
    std::string params;
    int code;
    std::string message;
  } cases[] = {
      {"", -32602, "invalid tools/call params"},
      {"[]", -32602, "invalid tools/call params"},
      {R"("git_status")", -32602, "invalid tools/call params"},
      {R"({"name":5})", -32602, "invalid tools/call params"},
      {"null", -32602, "missing tool name"},
      {R"({"name":"  "})", -32602, "missing tool name"},
      {R"({"name":"git.status"})", -32602, "unknown tool: git.status"},
      {R"({"name":" Git_Status "})", -32602, "unknown tool: Git_Status"},
  };
  for (const auto& c : cases) {
    auto reply = nlohmann::json::parse(Serve(*h_, Post(Rpc("tools/call", c.params))).Body);
    EXPECT_EQ(reply["error"]["code"], c.code) << c.params;
    EXPECT_EQ(reply["error"]["message"], c.message) << c.params;
    EXPECT_FALSE(reply["error"].contains("data"));
  }
  const auto lines = log_.handler->TakeLines();
  // One line per failed call: the handler logs protocol errors once and adds nothing else.
  ASSERT_EQ(lines.size(), std::size(cases));
  // The logged name has lost its blanks, so it is the trimmed name that is looked up and reported.
  EXPECT_EQ(lines.back(),
            "DEBUG mcp.request method=tools/call code=-32602 error=unknown tool: Git_Status");
}

TEST_F(HandlerTest, ToolNamesAreTrimmedAndArgumentsDefaultToAnEmptyObject) {
  auto ran = nlohmann::json::parse(
      Serve(*h_, Post(Rpc("tools/call", R"({"name":" git_status ","arguments":{"repoId":"/r"}})")))
          .Body);
  EXPECT_EQ(ran["result"]["isError"], false);
  // Arguments that are absent, null or an empty object must all lead to the same complaint about
  // repoId. That message comes from the tool's own argument check, so the tool was found, also
  // under a member spelled "NAME".
  for (const std::string params :
       {R"({"name":"git_status"})", R"({"name":"git_status","arguments":null})",
        R"({"NAME":"git_status","Arguments":{}})"}) {
    auto reply = nlohmann::json::parse(Serve(*h_, Post(Rpc("tools/call", params))).Body);
    EXPECT_EQ(reply["result"]["isError"], true) << params;
    EXPECT_EQ(reply["result"]["content"][0]["text"], "validation: mcp.args: repoId is required")
        << params;
  }
}

TEST_F(HandlerTest, WithoutASourceEveryToolFails) {
  auto h = NewHandler([] { return kTestToken; }, nullptr, nullptr, "", {}, {}, {});
  // The unknown tool gets the same tool error as the known one and not -32602, because the source
  // is checked before the name.
  for (const std::string name : {"git_status", "no.such.tool"}) {
    ToolReply r = CallTool(*h, name, "{}");
    EXPECT_TRUE(r.isError);
    EXPECT_EQ(r.text, "mcp: mcp.call: no Git source");
  }
}

// The code stands in front of the text unless it is internal; an empty code and a plain error have
// none in front either. Cancellation and a passed deadline are turned into "cancelled" even when
// the error carries another code, and the inner text is kept. A null error still gives a message.
TEST_F(HandlerTest, ToolErrorTexts) {
  const struct {
    base::Err err;
    std::string text;
  } cases[] = {
      {nullptr, "mcp.call: tool failed"},
      {apperr::New("validation", "mcp.diff", "path is required"),
       "validation: mcp.diff: path is required"},
      {apperr::New("internal", "mcp.status", "git service unavailable"),
       "mcp.status: git service unavailable"},
      {apperr::New("", "mcp.x", "no code"), "mcp.x: no code"},
      {base::New("plain failure"), "plain failure"},
      {apperr::Wrap("git_not_repo", "git.repo", base::New("repository is not open")),
       "git_not_repo: git.repo: repository is not open"},
      {apperr::Wrap("git", "git.status", base::DeadlineExceeded),
       "cancelled: mcp.call: git.status: context deadline exceeded"},
      {base::Canceled, "cancelled: mcp.call: context canceled"},
  };
  for (const auto& c : cases) {
    ToolResult r = ToolError(c.err);
    EXPECT_TRUE(r.IsError);
    EXPECT_EQ(r.Text, c.text);
  }
}

TEST_F(HandlerTest, AToolCallOutlastingTheLimitEndsCancelled) {
  source_->status = [](const base::Context& ctx) -> base::Result<model::Worktree> {
    // Blocks until the context ends. The test therefore finishes only if the handler puts its
    // limit on the very context it gives to the source.
    ctx.Wait();
    return base::Fail(apperr::Wrap("git", "git.status", ctx.Err()));
  };
  // The 20 milliseconds are the tool call's limit; the empty value after it leaves the life of
  // approvals at its default.
  auto h = NewHandler([] { return kTestToken; }, source_, nullptr, "", {},
                      std::chrono::milliseconds(20), {});
  ToolReply r = CallTool(*h, "git_status", R"({"repoId":"/r"})");
  EXPECT_TRUE(r.isError);
  // Only the start is compared, as the code in front is what a client can rely on.
  EXPECT_THAT(r.text, StartsWith("cancelled: "));
}

TEST_F(HandlerTest, StringsEscapeMarkupAndMembersKeepTheirOrder) {
  source_->status = [](const base::Context&) {
    model::Worktree wt;
    wt.RepoID = "/r";
    // Holds the three characters that must not appear unescaped in the reply.
    wt.Branch = "a<b>&c";
    model::Change c;
    c.Path = "x";
    c.Index = ".";
    c.Worktree = "M";
    wt.Changes.push_back(c);
    return wt;
  };
  HttpResponse w = Serve(*h_, Post(Call("git_status", R"({"repoId":"/r"})")));
  // Looks at the whole body, so an unescaped character in the envelope would fail the test as
  // well.
  EXPECT_EQ(w.Body.find_first_of("<>&"), std::string::npos) << w.Body;
  EXPECT_THAT(w.Body, HasSubstr(R"(a\\u003cb\\u003e\\u0026c)"));
  // The same call with the reply already decoded once, so each escape has a single backslash in
  // the text compared below.
  ToolReply r = CallTool(*h_, "git_status", R"({"repoId":"/r"})");
  // Fixes the order of the members. The counts are 0 although one change is listed, because they
  // are taken from the source's answer and not worked out from the changes.
  EXPECT_EQ(
      r.text,
      R"({"repoId":"/r","branch":"a\u003cb\u003e\u0026c","upstream":"","head":"","ahead":0,"behind":0,"detached":false,"unborn":false,"bare":false,"staged":0,"unstaged":0,"conflicts":0,"changes":[{"path":"x","index":".","worktree":"M","staged":false,"unstaged":false,"untracked":false,"conflict":false,"additions":0,"deletions":0}],"changesTruncated":false})");
}

}  // namespace
}  // namespace larkspire::mcp
