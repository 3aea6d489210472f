/*
 * Checks the conversions from agent JSON to records, the helpers for names, line ranges and
 * sign-in errors, the environment merge, and the splitter that cuts incoming bytes into lines.
 * Larger groups of cases sit in tables, run in a loop with a trace that names the failing row.
 * JSON inputs go through parse and then into the wire function under test, so a broken literal is
 * reported apart from a wrong conversion. The tests share no state.
 */
#include "acp/wire.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "acp/conn.h"
#include "acp/types.h"
#include "testing/log_capture.h"

namespace larkspire::acp {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Json = wire::Json;

// The arguments follow the field order of Update, since the aggregate is filled by position;
// fields left out stay empty, as update leaves them.
Update U(std::string kind, std::string text = {}, std::string title = {}, std::string status = {},
         std::string id = {}) {
  return Update{std::move(kind), std::move(text), std::move(title), std::move(status),
                std::move(id)};
}

// A text that does not parse fails the test but still returns a null Json, so the caller runs on
// and the message shows the text at fault.
Json parse(std::string_view text) {
  auto j = base::json::Parse(text);
  EXPECT_TRUE(j.has_value()) << text;
  return j ? *j : Json();
}

// The rows cover each way out of modelChoiceName: blank group, name equal to the group, blank
// name, group contained in the name, and the joined form. "Pro" with "pro" gives "pro", because
// the comparison ignores case but the result keeps the name's own spelling.
TEST(ModelChoiceName, NamesAChoiceInsideItsGroup) {
  struct Case {
    const char* group;
    const char* name;
    const char* want;
  } cases[] = {
      {"", "Large", "Large"},
      {"Pro", "Large", "Pro / Large"},
      {"Pro", "Pro Large", "Pro Large"},
      {"Pro", "pro", "pro"},
      {"  Pro ", "  Large ", "Pro / Large"},
      {"Pro", "", "Pro"},
      {"Pro", "  ", "Pro"},
      {"claude", "Claude Opus", "Claude Opus"},
      {"   ", "Large", "Large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.group) + "|" + c.name);
    EXPECT_EQ(modelChoiceName(c.group, c.name), c.want);
  }
}

TEST(SliceLines, StartsAtTheGivenLineAndTakesAtMostLimit) {
  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += "l" + std::to_string(i) + "\n";
  // Drops the last line feed; otherwise the text would have an eleventh, empty line and the rows
  // past the end would expect "" instead of "l10".
  ten.pop_back();
  struct Case {
    std::optional<int64_t> line, limit;
    const char* want;
  } cases[] = {
      {std::nullopt, std::nullopt, nullptr},  // the whole text unchanged
      {0, std::nullopt, nullptr},
      {-4, std::nullopt, nullptr},
      {1, 0, nullptr},
      {1, -1, nullptr},
      {3, 2, "l3\nl4"},
      {50, std::nullopt, "l10"},
      {50, 3, "l10"},
      {9, 5, "l9\nl10"},
      {10, 1, "l10"},
      {2, INT64_MAX, "l2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10"},
  };
  for (const auto& c : cases) {
    // -99 only marks an absent value in the trace; no row uses it as a real line or limit.
    SCOPED_TRACE(::testing::Message() << c.line.value_or(-99) << "," << c.limit.value_or(-99));
    EXPECT_EQ(sliceLines(ten, c.line, c.limit), c.want ? std::string(c.want) : ten);
  }
  // A final line feed makes a last empty line.
  EXPECT_EQ(sliceLines("a\nb\n", 3, std::nullopt), "");
  EXPECT_EQ(sliceLines("a\nb\n", 2, std::nullopt), "b\n");
  EXPECT_EQ(sliceLines("", 5, 2), "");
}

// Three results must stay apart: a full record, a record with empty fields (the image block, the
// null title), and no record for kinds that are not passed on. The last two rows have no usable
// sessionUpdate: one lacks the key, the other is a bare string.
TEST(UpdateMapping, EachKindOfSessionUpdate) {
  struct Case {
    const char* json;
    std::optional<Update> want;
  } cases[] = {
      {R"({"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"hi"}})",
       U("message", "hi")},
      {R"({"sessionUpdate":"user_message_chunk","content":{"type":"text","text":"me"}})",
       U("message", "me")},
      {R"({"sessionUpdate":"agent_message_chunk","content":{"type":"image","data":"x"}})",
       U("message")},
      {R"({"sessionUpdate":"agent_thought_chunk","content":{"type":"text","text":"hmm"}})",
       U("thought", "hmm")},
      {R"({"sessionUpdate":"tool_call","toolCallId":"t1","title":"Read","status":"pending","kind":"read"})",
       U("tool", "", "Read", "pending", "t1")},
      {R"({"sessionUpdate":"tool_call_update","toolCallId":"t1","status":"completed"})",
       U("tool", "", "", "completed", "t1")},
      {R"({"sessionUpdate":"tool_call_update","toolCallId":"t1","title":null})",
       U("tool", "", "", "", "t1")},
      {R"({"sessionUpdate":"plan","entries":[]})", U("plan")},
      {R"({"sessionUpdate":"usage_update","used":1,"size":2})", U("usage")},
      {R"({"sessionUpdate":"available_commands_update","availableCommands":[]})", std::nullopt},
      {R"({"sessionUpdate":"current_mode_update","currentModeId":"x"})", std::nullopt},
      {R"({"sessionUpdate":"config_option_update","configOptions":[]})", std::nullopt},
      {R"({"sessionUpdate":"session_info_update"})", std::nullopt},
      {R"({"content":{"type":"text","text":"x"}})", std::nullopt},
      {R"("agent_message_chunk")", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(wire::update(parse(c.json)), c.want);
  }
}

// Which text counts depends on the kind of error. "auth_required" counts in a plain error but not
// in an RPCError, and "authentication required" the other way round. The sentinel carries that
// second text too, yet is recognised by identity, also through a wrap.
TEST(IsAuthRequired, RecognisesTheAgentsWaysOfSayingIt) {
  auto rpc = [](int64_t code, std::string msg) -> base::Err {
    return std::make_shared<const RPCError>(code, std::move(msg));
  };
  struct Case {
    const char* name;
    base::Err err;
    bool want;
  } cases[] = {
      {"no error", nullptr, false},
      {"the sentinel", ErrAuthRequired, true},
      {"the sentinel wrapped", base::Wrap(ErrAuthRequired, "ai.probe"), true},
      {"rpc -32000", rpc(-32000, "whatever"), true},
      {"rpc wrapped -32000", base::Wrap(rpc(-32000, "x"), "outer"), true},
      {"rpc message", rpc(-32603, "Authentication Required: sign in"), true},
      {"rpc other", rpc(-32603, "internal error"), false},
      {"rpc auth_required text does not count", rpc(-32603, "auth_required"), false},
      {"plain auth_required", base::New("agent said AUTH_REQUIRED"), true},
      {"plain authentication required", base::New("authentication required!"), false},
      {"plain other", base::New("broken pipe"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsAuthRequired(c.err), c.want);
  }
}

TEST(AuthMethods, KeepsKnownShapesInOrder) {
  // The json delimiter is needed here: the link "javascript:alert(1)" holds a parenthesis followed
  // by a quote, which would end a plain raw string.
  auto methods = wire::authMethods(parse(R"json([
    {"id":"login","name":"Log in","description":"Browser"},
    {"id":"oauth","name":"OAuth","type":"oauth2"},
    {"id":"term","name":"Terminal","type":"terminal","args":["--login"],"env":{"A":"1"}},
    {"name":"no id"},
    "text",
    {"id":"key","name":"API key","type":"env_var","link":"https://example.com/keys",
     "vars":[{"name":"API_KEY"},{"name":"ORG","optional":true}]},
    {"id":"bad-link","name":"Key","type":"env_var","link":"javascript:alert(1)","vars":[]},
    {"id":"agent2","name":"Explicit","type":"agent","description":null}
  ])json"));
  // Eight entries go in and three drop out: the unknown type "oauth2", the one without an id, and
  // the bare string. ASSERT stops the test here, since the lines below index the list.
  ASSERT_EQ(methods.size(), 5u);
  EXPECT_EQ(methods[0].ID, "login");
  EXPECT_EQ(methods[0].Type, "agent");
  EXPECT_EQ(methods[0].Description, "Browser");
  EXPECT_EQ(methods[1].Type, "terminal");
  EXPECT_THAT(methods[1].Args, ElementsAre("--login"));
  EXPECT_EQ(methods[2].Type, "env_var");
  EXPECT_EQ(methods[2].Link, "https://example.com/keys");
  EXPECT_THAT(methods[2].Env, ElementsAre("API_KEY", "ORG"));
  EXPECT_EQ(methods[3].ID, "bad-link");
  // A refused link costs only the link; the method itself stays in the list.
  EXPECT_EQ(methods[3].Link, "");
  EXPECT_EQ(methods[4].Type, "agent");
  EXPECT_EQ(methods[4].Description, "");
}

TEST(AgentInfo, TitleFallsBackToName) {
  auto info = wire::agentInfo(parse(R"({"agentInfo":{"name":"a","version":"1"}})"));
  EXPECT_EQ(info.Title, "a");
  EXPECT_EQ(info.Version, "1");
  // A reply without agentInfo gives an empty record, not a failure.
  auto none = wire::agentInfo(parse(R"({"protocolVersion":1})"));
  EXPECT_EQ(none.Name, "");
  EXPECT_EQ(none.Title, "");
}

TEST(SessionModels, FindsTheModelOptionFlatOrGrouped) {
  std::vector<ModelOption> models;
  std::string current;
  wire::sessionModels(parse(R"json([
    {"id":"mode","name":"Mode","type":"select","category":"mode","currentValue":"a",
     "options":[{"value":"a","name":"A"}]},
    {"id":"brain","name":"Model","type":"select","category":"model","currentValue":"pro-l",
     "options":[{"group":"pro","name":"Pro","options":[
        {"value":"pro-l","name":"Large","description":"big"},
        {"value":"pro-pl","name":"Pro Large"}]},
      {"group":"free","name":"Free","options":[{"value":"f","name":"Small"}]}]},
    {"id":"model","name":"Second","type":"select","currentValue":"x","options":[]}
  ])json"),
                      models, current);
  // "mode" is passed over by its category, "brain" matches by category though its id says nothing,
  // and the later option with the id "model" is never reached. Its two groups hold two choices and
  // one, which come out as one flat list of three.
  ASSERT_EQ(models.size(), 3u);
  EXPECT_EQ(current, "pro-l");
  EXPECT_EQ(models[0].ConfigID, "brain");
  EXPECT_EQ(models[0].Name, "Pro / Large");
  EXPECT_EQ(models[0].Description, "big");
  EXPECT_EQ(models[1].Name, "Pro Large");
  EXPECT_EQ(models[2].Name, "Free / Small");

  // The same variables are passed again on purpose: two models afterwards, not five, shows that
  // the old ones were cleared. "flag" is skipped for not being a select, and "models" matches by
  // id alone.
  wire::sessionModels(parse(R"json([
    {"id":"flag","name":"F","type":"boolean","currentValue":true},
    {"id":"models","name":"Models","type":"select","currentValue":"m2",
     "options":[{"value":"m1","name":"One"},{"value":"m2","name":"Two"}]}
  ])json"),
                      models, current);
  ASSERT_EQ(models.size(), 2u);
  EXPECT_EQ(models[1].Value, "m2");
  EXPECT_EQ(models[1].Name, "Two");
  EXPECT_EQ(current, "m2");

  // No option matches here, so both outputs must come back empty instead of keeping "m2" and its
  // list.
  wire::sessionModels(
      parse(R"json([{"id":"effort","type":"select","currentValue":"x","options":[]}])json"), models,
      current);
  EXPECT_THAT(models, IsEmpty());
  EXPECT_EQ(current, "");
}

TEST(PermissionRequest, TakesTheToolCallAndOptions) {
  auto req = wire::permissionRequest(parse(R"({"sessionId":"s","toolCall":{"toolCallId":"t",
    "title":"Edit","kind":"edit","locations":[{"path":"/r/a"},{"path":"/r/b","line":3}]},
    "options":[{"optionId":"o1","name":"Allow","kind":"allow_once"},
               {"optionId":"o2","name":"Never","kind":"reject_always"}]})"));
  EXPECT_EQ(req.Title, "Edit");
  EXPECT_EQ(req.Kind, "edit");
  EXPECT_THAT(req.Locations, ElementsAre("/r/a", "/r/b"));
  ASSERT_EQ(req.Options.size(), 2u);
  EXPECT_EQ(req.Options[1].ID, "o2");
  // The allowing option comes first and has to be skipped, so the answer is the second id.
  EXPECT_EQ(wire::firstReject(req.Options), "o2");
  EXPECT_EQ(wire::firstReject({{"a", "A", "allow_once"}, {"b", "B", "allow_always"}}), "");
}

TEST(MergeEnv, LaterEntriesWinAndBadOnesAreSkippedWithoutTheirValues) {
  testing::RecordingLogger log;
  // The explicit lengths 6 and 9 keep the NUL inside the strings. Without them the last would be
  // cut to "V=se", a valid entry, and the case would test nothing.
  auto env = wire::mergeEnv({"PATH=/bin", "HOME=/h", "KEEP=1"},
                            {"HOME=/other", "NEW=a=b", "=nameless", "NOEQUALS",
                             std::string("NU\0L=x", 6), std::string("V=se\0cret", 9), "NEW=c"},
                            log.logger);
  // PATH and KEEP keep their places, HOME moves to the end with its new value, and NEW=c replaces
  // NEW=a=b, whose name ends at the first "=".
  EXPECT_THAT(env, ElementsAre("PATH=/bin", "KEEP=1", "HOME=/other", "NEW=c"));
  auto lines = log.handler->TakeLines();
  // One warning for each skipped entry: no name, no "=", a NUL in the name, a NUL in the value.
  EXPECT_EQ(lines.size(), 4u);
  for (const auto& l : lines) {
    EXPECT_THAT(l, ::testing::StartsWith("WARN acp env entry skipped"));
    // "cret" is the part after the NUL, so this also catches a log line that prints the value
    // beyond it.
    EXPECT_EQ(l.find("cret"), std::string::npos);
    EXPECT_EQ(l.find("nameless"), std::string::npos);
  }
}

TEST(LineSplitter, CutsLinesAndRefusesOneOverTheLimit) {
  std::vector<std::string> got;
  auto add = [&](std::string_view l) { got.emplace_back(l); };
  LineSplitter s(8);
  EXPECT_TRUE(s.Feed("ab\ncd", add));
  // The first piece left "cd" waiting, which "ef" completes. The empty line is reported too, and a
  // line of exactly eight bytes is still within the limit.
  EXPECT_TRUE(s.Feed("ef\n\n12345678\n", add));
  EXPECT_THAT(got, ElementsAre("ab", "cdef", "", "12345678"));
  EXPECT_TRUE(s.Feed("1234", add));
  EXPECT_TRUE(s.Feed("5678", add));
  EXPECT_FALSE(s.Feed("9", add));  // the ninth byte of an unended line
  EXPECT_EQ(s.Pending(), 0u);      // nothing more is kept
  // The refusal lasts: the short line "ok" is not delivered either, so got stays at four.
  EXPECT_FALSE(s.Feed("\nok\n", add));
  EXPECT_EQ(got.size(), 4u);

  LineSplitter t(4);
  got.clear();
  // The line before the long one is still handed out, although the call as a whole reports
  // failure.
  EXPECT_FALSE(t.Feed("12\n12345\n", add));  // a whole long line in one piece
  EXPECT_THAT(got, ElementsAre("12"));
}

}  // namespace
}  // namespace larkspire::acp
