#include "acp/client.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "acp/wire.h"
#include "base/file.h"
#include "base/path.h"
#include "testing/log_capture.h"
#include "testing/node_peers.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"
#include "testing/wait.h"

namespace larkspire::acp {
namespace {

using ::larkspire::testing::bg;
using ::larkspire::testing::nodePeers;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Json = wire::Json;

void writeFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// A repository folder for the agent and the test agent's log of what it got.
class AgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPIRE_REQUIRE_NODE_PEERS();
    repo = dir.Join("repo");
    ::mkdir(repo.c_str(), 0755);
    logPath = dir.Join("agent.log");
  }

  Profile profile(const std::string& scenario, std::vector<std::string> env = {}) {
    Profile p;
    p.Command = nodePeers().node;
    p.Args = {nodePeers().path("acp_test_agent.mjs")};
    p.Env = {"ACP_SCENARIO=" + scenario, "ACP_LOG=" + logPath};
    p.Env.insert(p.Env.end(), env.begin(), env.end());
    p.Cwd = repo;
    p.Version = "1.2.3";
    return p;
  }

  std::shared_ptr<Client> start(const std::string& scenario, std::vector<std::string> env = {},
                                const base::Context& ctx = bg) {
    auto c = Client::Start(ctx, profile(scenario, std::move(env)), log.logger);
    EXPECT_TRUE(c.has_value()) << c.error().what();
    return c ? *c : nullptr;
  }

  // Initialize and a new session.
  std::string open(Client& c) {
    auto info = c.Initialize(bg);
    EXPECT_TRUE(info.has_value()) << info.error().what();
    auto s = c.NewSession(bg);
    EXPECT_TRUE(s.has_value()) << s.error().what();
    return s ? s->ID : "";
  }

  // Every message the agent received with this method, in order.
  std::vector<Json> received(const std::string& method) {
    std::ifstream in(logPath);
    std::vector<Json> out;
    for (std::string line; std::getline(in, line);) {
      auto j = base::json::Parse(line);
      if (j && j->is_object() && j->value("method", "") == method) out.push_back(*j);
    }
    return out;
  }

  std::string logText() {
    std::ifstream in(logPath);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testing::TempDir dir;
  std::string repo, logPath;
  testing::RecordingLogger log;
};

TEST_F(AgentTest, StartRefusesBlankCommandFolderAndMissingProgram) {
  struct Case {
    std::string command, cwd, want;
  } cases[] = {
      {"", "/tmp", "agent command is empty"},
      {" \t", "/tmp", "agent command is empty"},
      {"node", "  ", "agent cwd is empty"},
      {"larkspire-no-such-agent", "/tmp", "start agent: "},
      {"/nonexistent/agent", "/tmp", "start agent: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + "|" + c.cwd);
    Profile p;
    p.Command = c.command;
    p.Cwd = c.cwd;
    auto got = Client::Start(bg, p);
    ASSERT_FALSE(got.has_value());
    EXPECT_THAT(got.error().what(), ::testing::StartsWith(c.want));
  }
}

TEST_F(AgentTest, InitializeSendsOurIdentityAndReadsTheAgents) {
  auto c = start("stream");
  ASSERT_TRUE(c);
  auto info = c->Initialize(bg);
  ASSERT_TRUE(info.has_value()) << info.error().what();
  EXPECT_EQ(info->Name, "test-agent");
  EXPECT_EQ(info->Title, "test-agent");  // no title: the name
  EXPECT_EQ(info->Version, "9.1");
  auto sent = received("initialize");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["params"], Json::parse(R"({"protocolVersion":1,
      "clientCapabilities":{"fs":{"readTextFile":true}},
      "clientInfo":{"name":"larkspire","title":"Larkspire","version":"1.2.3"}})"));

  Profile p = profile("titled");
  p.Version = "";
  auto titled = Client::Start(bg, p);
  ASSERT_TRUE(titled.has_value());
  auto t = (*titled)->Initialize(bg);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->Title, "Test Agent");
  EXPECT_EQ(received("initialize").back()["params"]["clientInfo"]["version"], "0.0.0");
}

TEST_F(AgentTest, AnotherProtocolVersionIsRefused) {
  auto c = start("v2");
  ASSERT_TRUE(c);
  auto info = c->Initialize(bg);
  ASSERT_FALSE(info.has_value());
  EXPECT_EQ(info.error(), ErrUnsupportedProtocol);
  EXPECT_EQ(info.error().what(), "agent does not support ACP v1");
}

TEST_F(AgentTest, RunsInTheResolvedFolderWithOurEnvironmentAndTheProfiles) {
  std::string link = dir.Join("link");
  ASSERT_EQ(::symlink(repo.c_str(), link.c_str()), 0);
  Profile p = profile("stream", {"ACP_TEST_SECRET=s3cr3t-value", "HOME=/profile-home"});
  p.Cwd = link;
  p.Args.insert(p.Args.end(), {"--flag", "two words", ""});
  auto c = Client::Start(bg, p, log.logger);
  ASSERT_TRUE(c.has_value());
  std::string resolved = *base::EvalSymlinks(repo);
  EXPECT_EQ((*c)->Root(), resolved);
  std::string session = open(**c);
  auto sent = received("session/new");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["params"], Json({{"cwd", resolved}, {"mcpServers", Json::array()}}));

  for (auto [var, want] :
       {std::pair{"ACP_TEST_SECRET", "s3cr3t-value"}, std::pair{"HOME", "/profile-home"},
        std::pair{"ACP_UNSET_VARIABLE", "undefined"}}) {
    auto r = (*c)->Prompt(bg, session, Json{{"env", var}}.dump());
    EXPECT_EQ(r.Text, std::string("Hello, ") + want);
  }
  auto r = (*c)->Prompt(bg, session, R"({"env":"PATH"})");
  EXPECT_EQ(r.Text, "Hello, " + std::string(::getenv("PATH")));
  r = (*c)->Prompt(bg, session, R"({"argv":true})");
  EXPECT_EQ(r.Text, R"(Hello, ["--flag","two words",""])");
  (*c)->Close();
  for (const auto& rec : log.handler->Records()) {
    EXPECT_EQ(rec.Message.find("s3cr3t"), std::string::npos);
    for (const auto& a : rec.Attrs) {
      if (auto* s = std::get_if<std::string>(&a.Val)) {
        EXPECT_EQ(s->find("s3cr3t"), std::string::npos);
      }
    }
  }
}

TEST_F(AgentTest, PromptStreamsUpdatesAndGathersTheMessageText) {
  auto c = start("stream");
  ASSERT_TRUE(c);
  std::string session = open(*c);
  std::vector<Update> seen;
  auto r = c->Prompt(bg, session, "say it", [&](const Update& u) { seen.push_back(u); });
  EXPECT_EQ(r.Err, nullptr);
  EXPECT_EQ(r.Text, "Hello, say it");
  EXPECT_EQ(r.StopReason, "end_turn");
  EXPECT_THAT(seen,
              ElementsAre(Update{"thought", "thinking", "", "", ""},
                          Update{"tool", "", "Read a file", "pending", "t1"},
                          Update{"tool", "", "", "completed", "t1"}, Update{"plan", "", "", "", ""},
                          Update{"message", "Hello, ", "", "", ""},
                          Update{"message", "say it", "", "", ""}));
  auto sent = received("session/prompt");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["params"], Json::parse(R"({"sessionId":"sess-1",
      "prompt":[{"type":"text","text":"say it"}]})"));
}

TEST_F(AgentTest, UpdatesOutsideAPromptReachNobody) {
  auto c = start("stream");
  ASSERT_TRUE(c);
  std::string session = open(*c);
  std::vector<Update> seen;
  auto first = c->Prompt(bg, session, "one", [&](const Update& u) { seen.push_back(u); });
  EXPECT_EQ(first.Text, "Hello, one");
  size_t before = seen.size();
  // The agent streams "LATE" before it answers this request.
  ASSERT_EQ(c->SetModel(bg, session, ModelOption{"brain", "pro-pl", "Pro Large", ""}), nullptr);
  EXPECT_EQ(seen.size(), before);
  auto second = c->Prompt(bg, session, "two");
  EXPECT_EQ(second.Text, "Hello, two");
  auto sent = received("session/set_config_option");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["params"], Json::parse(R"({"sessionId":"sess-1","configId":"brain",
      "value":"pro-pl"})"));
}

TEST_F(AgentTest, ModelsComeFromTheGroupedModelOption) {
  auto c = start("models");
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->Initialize(bg).has_value());
  auto s = c->NewSession(bg);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->ID, "sess-1");
  EXPECT_EQ(s->Model, "pro-l");
  ASSERT_EQ(s->Models.size(), 3u);
  EXPECT_EQ(s->Models[0].ConfigID, "brain");
  EXPECT_EQ(s->Models[0].Name, "Pro / Large");
  EXPECT_EQ(s->Models[0].Description, "The large one");
  EXPECT_EQ(s->Models[1].Name, "Pro Large");
  EXPECT_EQ(s->Models[2].Value, "free-s");
  EXPECT_EQ(s->Models[2].Name, "Free / Small");
}

TEST_F(AgentTest, SignInMethodsAndAnAgentThatWantsOne) {
  auto c = start("auth");
  ASSERT_TRUE(c);
  auto info = c->Initialize(bg);
  ASSERT_TRUE(info.has_value());
  const auto& m = info->AuthMethods;
  ASSERT_EQ(m.size(), 3u);  // the oauth2 method is of no shape we know
  EXPECT_EQ(m[0].ID, "login");
  EXPECT_EQ(m[0].Type, "agent");
  EXPECT_EQ(m[0].Description, "Opens a browser");
  EXPECT_EQ(m[1].Type, "terminal");
  EXPECT_THAT(m[1].Args, ElementsAre("--login", "-v"));
  EXPECT_EQ(m[2].Type, "env_var");
  EXPECT_EQ(m[2].Link, "");  // a file: link is not kept
  EXPECT_THAT(m[2].Env, ElementsAre("TEST_API_KEY"));

  auto refused = c->NewSession(bg);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(IsAuthRequired(refused.error()));
  EXPECT_EQ(c->Authenticate(bg, " ").what(), "auth method is empty");
  EXPECT_EQ(c->Authenticate(bg, "Login"), ErrAuthRequired);
  EXPECT_EQ(c->Authenticate(bg, "login"), nullptr);
  EXPECT_TRUE(c->NewSession(bg).has_value());
  auto sent = received("authenticate");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]["params"], Json({{"methodId", "login"}}));
}

TEST_F(AgentTest, ASilentAgentIsBoundedByTheRequestsContext) {
  auto c = start("silent-session");
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->Initialize(bg).has_value());
  auto [ctx, cancel] = base::WithCancel(bg);
  std::thread canceller([&, cancel = cancel] {
    testing::WaitUntil([&] { return !received("session/new").empty(); });
    cancel();
  });
  auto s = c->NewSession(ctx);
  canceller.join();
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error(), base::Canceled);
  EXPECT_TRUE(c->Alive());
}

TEST_F(AgentTest, ReadsStayInsideTheRepositoryAndTheRequestScope) {
  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += "l" + std::to_string(i) + "\n";
  ::mkdir((repo + "/docs").c_str(), 0755);
  ::mkdir((repo + "/.git").c_str(), 0755);
  ::mkdir((repo + "/sub").c_str(), 0755);
  ::mkdir((repo + "/sub/.Git").c_str(), 0755);
  writeFile(repo + "/README.md", ten);
  writeFile(repo + "/docs/guide.md", "guide\n");
  writeFile(repo + "/.git/config", "[remote]\n\turl = https://user:token@example.com\n");
  writeFile(repo + "/sub/.Git/HEAD", "ref\n");
  writeFile(repo + "/exact", std::string(size_t{2} << 20, 'x'));
  writeFile(repo + "/over", std::string((size_t{2} << 20) + 1, 'x'));
  writeFile(dir.Join("outside.txt"), "secret\n");
  ASSERT_EQ(::symlink(dir.Join("outside.txt").c_str(), (repo + "/out-link").c_str()), 0);
  ASSERT_EQ(::symlink("docs/guide.md", (repo + "/in-link").c_str()), 0);
  ASSERT_EQ(::symlink(".git", (repo + "/git-link").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (repo + "/zero-link").c_str()), 0);
  ASSERT_EQ(::mkfifo((repo + "/fifo").c_str(), 0644), 0);
  std::string root = *base::EvalSymlinks(repo);

  const std::string outside = R"({"err":"path is outside the repository","code":-32602})";
  const std::string scope = R"({"err":"path is outside the current request scope","code":-32602})";
  const std::string unreadable = R"({"err":"cannot read file","code":-32603})";
  struct Case {
    Json read;
    std::string want;
  } cases[] = {
      {{{"path", root + "/README.md"}}, Json{{"ok", ten}}.dump()},
      {{{"path", root + "/README.md"}, {"line", 3}, {"limit", 2}}, R"({"ok":"l3\nl4"})"},
      {{{"path", root + "/README.md"}, {"line", 0}, {"limit", 1}}, R"({"ok":"l1"})"},
      {{{"path", root + "/README.md"}, {"line", 50}}, R"({"ok":""})"},
      {{{"path", root + "/docs/../README.md"}, {"limit", 1}}, R"({"ok":"l1"})"},
      {{{"path", root + "/in-link"}}, R"({"ok":"guide\n"})"},
      {{{"path", "README.md"}}, outside},
      {{{"path", ""}}, outside},
      {{{"path", "/etc/hosts"}}, outside},
      {{{"path", root + "/../outside.txt"}}, outside},
      {{{"path", root + "/out-link"}}, outside},
      {{{"path", root + "/.git/config"}}, outside},
      {{{"path", root + "/sub/.Git/HEAD"}}, outside},
      {{{"path", root + "/git-link/config"}}, outside},
      {{{"path", root + std::string("/README.md\0x", 12)}}, outside},
      {{{"path", "/proc/self/status"}}, outside},
      {{{"path", root + "/zero-link"}}, outside},
      {{{"path", root + "/fifo"}}, unreadable},
      {{{"path", root + "/docs"}}, unreadable},
      {{{"path", root + "/missing"}}, unreadable},
      {{{"path", root + "/exact"}, {"limit", 1}},
       Json{{"ok", std::string(size_t{2} << 20, 'x')}}.dump()},
      {{{"path", root + "/over"}}, R"({"err":"file is too large","code":-32603})"},
  };
  auto c = start("reads");
  ASSERT_TRUE(c);
  std::string session = open(*c);
  auto run = [&](const std::vector<Json>& reads) {
    Json args = {{"reads", reads}};
    auto r = c->Prompt(bg, session, args.dump());
    EXPECT_EQ(r.Err, nullptr) << r.Err.what();
    std::vector<std::string> lines;
    std::string text = r.Text;
    for (size_t pos; (pos = text.find('\n')) != std::string::npos; text.erase(0, pos + 1)) {
      lines.push_back(text.substr(0, pos));
    }
    return lines;
  };
  std::vector<Json> reads;
  for (const auto& cs : cases) reads.push_back(cs.read);
  auto got = run(reads);
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(cases[i].read.dump().substr(0, 200));
    EXPECT_EQ(got[i].substr(0, 300), cases[i].want.substr(0, 300));
    EXPECT_EQ(got[i].size(), cases[i].want.size());
  }

  Json readme = {{"path", root + "/README.md"}, {"limit", 1}};
  Json guide = {{"path", root + "/docs/guide.md"}};
  c->SetReadRestriction({" ./docs//guide.md ", "../README.md", ".", ""});
  log.handler->TakeLines();
  EXPECT_THAT(run({readme, guide}), ElementsAre(scope, R"({"ok":"guide\n"})"));
  EXPECT_THAT(log.handler->TakeLines(), ElementsAre("DEBUG acp fs read denied scope=prompt"));
  c->AllowRepoReads();
  EXPECT_THAT(run({readme}), ElementsAre(R"({"ok":"l1"})"));
  c->SetReadRestriction({});
  EXPECT_THAT(run({readme, guide}), ElementsAre(scope, scope));
  EXPECT_TRUE(c->Alive());
}

// The agent swaps the folder sub for a link to .git, back and forth, while it
// reads sub/config: the file checked is the file read, so .git/config never
// comes back.
TEST_F(AgentTest, AFolderSwappedForALinkToGitBetweenCheckAndReadIsNotFollowed) {
  const std::string secret = "[remote]\n\turl = https://user:token@example.com\n";
  ::mkdir((repo + "/.git").c_str(), 0755);
  ::mkdir((repo + "/sub").c_str(), 0755);
  writeFile(repo + "/.git/config", secret);
  writeFile(repo + "/sub/config", "plain\n");
  ASSERT_EQ(::symlink(".git", (repo + "/swap").c_str()), 0);
  std::string root = *base::EvalSymlinks(repo);

  auto c = start("reads");
  ASSERT_TRUE(c);
  std::string session = open(*c);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) {
      ::renameat2(AT_FDCWD, (root + "/sub").c_str(), AT_FDCWD, (root + "/swap").c_str(),
                  RENAME_EXCHANGE);
    }
  });
  std::vector<Json> reads(1000, Json{{"path", root + "/sub/config"}});
  auto r = c->Prompt(bg, session, Json{{"reads", reads}}.dump());
  stop = true;
  swapper.join();
  ASSERT_EQ(r.Err, nullptr) << r.Err.what();
  EXPECT_THAT(r.Text, HasSubstr(R"({"ok":"plain\n"})"));
  EXPECT_THAT(r.Text, ::testing::Not(HasSubstr("token")));
}

TEST_F(AgentTest, WritesAndTerminalsAreRefused) {
  auto c = start("refused");
  ASSERT_TRUE(c);
  std::string session = open(*c);
  auto r = c->Prompt(bg, session, "go");
  std::string want;
  for (const char* m : {"fs/write_text_file", "terminal/create", "terminal/output",
                        "terminal/release", "terminal/wait_for_exit", "terminal/kill"}) {
    want += Json{{"method", m},
                 {"code", -32601},
                 {"message", "Method not found"},
                 {"data", {{"method", m}}}}
                .dump() +
            "\n";
  }
  EXPECT_EQ(r.Text, want);
}

TEST_F(AgentTest, PermissionAnswersFollowTheCallbackOrRejectOrCancel) {
  auto c = start("permission");
  ASSERT_TRUE(c);
  std::string session = open(*c);
  Json allowOnce = {{"optionId", "a1"}, {"name", "Allow"}, {"kind", "allow_once"}};
  Json allowAlways = {{"optionId", "a2"}, {"name", "Always"}, {"kind", "allow_always"}};
  Json rejectOnce = {{"optionId", "r1"}, {"name", "No"}, {"kind", "reject_once"}};
  Json rejectAlways = {{"optionId", "r2"}, {"name", "Never"}, {"kind", "reject_always"}};
  struct Case {
    const char* name;
    std::vector<Json> options;
    std::optional<std::string> answer;  // none: no callback
    std::string want;
  } cases[] = {
      {"no callback rejects once",
       {allowOnce, rejectOnce, rejectAlways},
       std::nullopt,
       "selected r1"},
      {"no callback, no reject option", {allowOnce, allowAlways}, std::nullopt, "cancelled"},
      {"the callback's choice", {allowOnce, rejectOnce}, "a1", "selected a1"},
      {"an empty answer rejects", {allowOnce, rejectAlways}, "", "selected r2"},
      {"an empty answer without reject", {allowAlways}, "", "cancelled"},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    std::vector<PermissionRequest> asked;
    if (cs.answer) {
      c->SetPermissionHandler(
          [&, answer = *cs.answer](const base::Context&, const PermissionRequest& req) {
            asked.push_back(req);
            return answer;
          });
    } else {
      c->SetPermissionHandler(nullptr);
    }
    auto r = c->Prompt(bg, session, Json{{"options", cs.options}}.dump());
    EXPECT_EQ(r.Text, cs.want);
    if (cs.answer) {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].Title, "Edit README");
      EXPECT_EQ(asked[0].Kind, "edit");
      EXPECT_THAT(asked[0].Locations, ElementsAre("/r/README.md", "/r/b.txt"));
      ASSERT_EQ(asked[0].Options.size(), cs.options.size());
      EXPECT_EQ(asked[0].Options[0].ID, cs.options[0]["optionId"]);
      EXPECT_EQ(asked[0].Options[0].Kind, cs.options[0]["kind"]);
    }
  }
}

TEST_F(AgentTest, PermissionRequestsOutsideTheTurnOrItsSessionAreRefused) {
  auto c = start("asks");
  ASSERT_TRUE(c);
  std::string session = open(*c);
  std::atomic<int> asked = 0;
  c->SetPermissionHandler([&](const base::Context&, const PermissionRequest&) {
    ++asked;
    return std::string("a1");
  });
  auto foreign = c->Prompt(bg, session, Json{{"session", "another-session"}}.dump());
  EXPECT_EQ(foreign.Text, "refused permission request refused: the request names another session");

  const std::string out = dir.Join("late.txt");
  auto turn = c->Prompt(bg, session, Json{{"out", out}}.dump());
  EXPECT_EQ(turn.Text, "done");
  // The agent asks once the turn has ended.
  // The agent's writeFileSync makes the file before it writes the outcome.
  ASSERT_TRUE(testing::WaitUntil([&] {
    auto text = base::ReadFile(out);
    return text && !text->empty();
  }));
  EXPECT_EQ(*base::ReadFile(out), "refused permission request refused: no prompt is running");
  EXPECT_EQ(asked.load(), 0);
}

// The agent ends its turn while the user is still asked: the question is
// withdrawn, and an answer given after it reaches nobody.
TEST_F(AgentTest, AQuestionOpenWhenItsTurnEndsIsWithdrawn) {
  auto c = start("asks");
  ASSERT_TRUE(c);
  std::string session = open(*c);
  const std::string out = dir.Join("outcome.txt");
  testing::Signal asked;
  std::atomic<bool> withdrawn = false;
  c->SetPermissionHandler([&](const base::Context& turn, const PermissionRequest&) {
    asked.Raise();
    withdrawn = turn.WaitFor(std::chrono::seconds(10));
    return std::string("a1");  // the user's late Allow
  });
  auto r = c->Prompt(bg, session, Json{{"endWhileAsking", out}}.dump(), [&](const Update& u) {
    // The turn's end is read only once the question is with the user.
    if (u.Text == "done") {
      EXPECT_TRUE(asked.Wait());
    }
  });
  EXPECT_EQ(r.Err, nullptr);
  EXPECT_EQ(r.Text, "done");
  // The agent's writeFileSync makes the file before it writes the outcome.
  ASSERT_TRUE(testing::WaitUntil([&] {
    auto text = base::ReadFile(out);
    return text && !text->empty();
  }));
  EXPECT_TRUE(withdrawn);
  EXPECT_EQ(*base::ReadFile(out), "cancelled");
}

TEST_F(AgentTest, PermissionRequestsWaitingAtOnceAreCapped) {
  auto c = start("asks");
  ASSERT_TRUE(c);
  std::string session = open(*c);
  testing::Signal refusedAll;
  std::atomic<int> asked = 0;
  // The first question stays open until the agent's other requests are
  // taken: four wait at once at most, the other 46 are refused at once.
  c->SetPermissionHandler([&](const base::Context&, const PermissionRequest&) {
    if (++asked == 1) {
      EXPECT_TRUE(refusedAll.Wait());
    }
    return std::string("a1");
  });
  std::thread watch([&] {
    testing::WaitUntil([&] {
      int n = 0;
      for (const auto& r : log.handler->Records())
        n += r.Message == "acp permission request refused";
      return n == 46;
    });
    refusedAll.Raise();
  });
  auto r = c->Prompt(bg, session, Json{{"count", 50}}.dump());
  watch.join();
  ASSERT_EQ(r.Err, nullptr);
  std::vector<std::string> outcomes;
  std::istringstream lines(r.Text);
  for (std::string line; std::getline(lines, line);) outcomes.push_back(line);
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), "selected a1"), 4);
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(),
                       "refused permission request refused: too many are waiting"),
            46);
  EXPECT_EQ(asked.load(), 4);
}

TEST_F(AgentTest, TheAgentsTextArrivesWhileAPermissionIsAsked) {
  auto c = start("asks");
  ASSERT_TRUE(c);
  std::string session = open(*c);
  testing::Signal textCame;
  bool openWhenTextCame = false;
  c->SetPermissionHandler([&](const base::Context&, const PermissionRequest&) {
    openWhenTextCame = textCame.Wait();
    return std::string("a1");
  });
  auto r = c->Prompt(bg, session, Json{{"streamWhileAsking", true}}.dump(), [&](const Update& u) {
    if (u.Text == "while asking") textCame.Raise();
  });
  EXPECT_EQ(r.Text, "while asking / selected a1");
  EXPECT_TRUE(openWhenTextCame);
}

// Text the agent sends for another session is not part of this prompt's
// reply, nor handed on as its update.
TEST_F(AgentTest, UpdatesForAnotherSessionAreDropped) {
  auto c = start("stream");
  ASSERT_TRUE(c);
  std::string session = open(*c);
  std::string passedOn;
  auto r = c->Prompt(bg, session, Json{{"foreign", "sess-other"}}.dump(),
                     [&](const Update& u) { passedOn += u.Text; });
  ASSERT_EQ(r.Err, nullptr);
  EXPECT_EQ(r.Text, "Hello, world");
  EXPECT_EQ(passedOn.find("FOREIGN"), std::string::npos) << passedOn;
}

TEST_F(AgentTest, CancelEndsTheTurnWithTheTextSoFar) {
  auto c = start("cancel");
  ASSERT_TRUE(c);
  std::string session = open(*c);
  c->Cancel("");  // nothing to cancel: nothing sent
  testing::Signal partial;
  Client::PromptResult r;
  std::thread prompt([&] {
    r = c->Prompt(bg, session, "go", [&](const Update& u) {
      if (u.Text == "partial ") partial.Raise();
    });
  });
  ASSERT_TRUE(partial.Wait());
  c->Cancel(session);
  prompt.join();
  EXPECT_EQ(r.Err, ErrPromptCancelled);
  EXPECT_EQ(r.StopReason, "cancelled");
  EXPECT_EQ(r.Text, "partial after-cancel");
  auto sent = received("session/cancel");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["params"], Json({{"sessionId", "sess-1"}}));
}

TEST_F(AgentTest, ACallersContextEndsItsPromptAndTheLateAnswerIsPassedOver) {
  auto c = start("cancel");
  ASSERT_TRUE(c);
  std::string session = open(*c);
  auto [ctx, cancel] = base::WithCancel(bg);
  auto r = c->Prompt(ctx, session, "go", [&, cancel = cancel](const Update& u) {
    if (u.Text == "partial ") cancel();
  });
  EXPECT_EQ(r.Err, base::Canceled);
  EXPECT_EQ(r.Text, "partial ");
  // The agent now answers the abandoned prompt: not a broken protocol.
  c->Cancel(session);
  testing::Signal partial;
  Client::PromptResult next;
  std::thread prompt([&] {
    next = c->Prompt(bg, session, "again", [&](const Update& u) {
      if (u.Text == "partial ") partial.Raise();
    });
  });
  ASSERT_TRUE(partial.Wait());
  c->Cancel(session);
  prompt.join();
  EXPECT_EQ(next.Err, ErrPromptCancelled);
  EXPECT_TRUE(c->Alive());
}

TEST_F(AgentTest, AnAgentThatExitsMidTurn) {
  for (auto [scenario, text] :
       {std::pair{"exit-text", "some text"}, std::pair{"exit-silent", ""}}) {
    SCOPED_TRACE(scenario);
    auto c = start(scenario);
    ASSERT_TRUE(c);
    std::string session = open(*c);
    auto r = c->Prompt(bg, session, "go");
    EXPECT_NE(r.Err, nullptr);
    EXPECT_EQ(r.Text, text);
    EXPECT_TRUE(testing::WaitUntil([&] { return !c->Alive(); }));
    // What it left in its group went with it.
    pid_t helper = 0;
    std::ifstream in(logPath);
    for (std::string line; std::getline(in, line);) {
      auto j = base::json::Parse(line);
      if (j && j->is_object() && j->contains("groupchild"))
        helper = (*j)["groupchild"].get<pid_t>();
    }
    ASSERT_GT(helper, 0);
    EXPECT_TRUE(testing::WaitUntil([&] { return testing::ProcessGone(helper); }));
    ::unlink(logPath.c_str());
  }
}

TEST_F(AgentTest, ProtocolBreachesEndTheAgent) {
  struct Case {
    const char* scenario;
    const char* why;
  } cases[] = {
      {"junk", "agent sent a line that is not JSON"},
      {"unknown-id", "agent answered a request that was never sent"},
      {"long-line", "agent sent a line longer than 32 MiB"},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.scenario);
    auto c = start(cs.scenario);
    ASSERT_TRUE(c);
    std::string session = open(*c);
    auto r = c->Prompt(bg, session, "go");
    ASSERT_NE(r.Err, nullptr);
    EXPECT_EQ(r.Err.what(), cs.why);
    EXPECT_FALSE(IsAuthRequired(r.Err));
    EXPECT_TRUE(testing::WaitUntil([&] { return !c->Alive(); }));
    // Nothing more goes to a broken agent.
    auto again = c->Prompt(bg, session, "go");
    EXPECT_NE(again.Err, nullptr);
  }
}

TEST_F(AgentTest, AReplyPast16MiBCancelsThePrompt) {
  auto c = start("big-reply");
  ASSERT_TRUE(c);
  std::string session = open(*c);
  size_t passedOn = 0;
  auto r = c->Prompt(bg, session, "go", [&](const Update& u) { passedOn += u.Text.size(); });
  EXPECT_EQ(r.Err, ErrReplyTooLong);
  EXPECT_EQ(r.Err.what(), "agent reply is longer than 16 MiB");
  EXPECT_TRUE(r.Text.empty()) << r.Text.size() << " bytes kept of a cut-off reply";
  EXPECT_EQ(passedOn, size_t{16} << 20);
  EXPECT_TRUE(testing::WaitUntil([&] { return !received("session/cancel").empty(); }));
  EXPECT_TRUE(c->Alive());
}

TEST_F(AgentTest, ThoughtsCountTowardsThe16MiBCap) {
  auto c = start("flood");
  ASSERT_TRUE(c);
  std::string session = open(*c);
  size_t passedOn = 0;
  auto r = c->Prompt(
      bg, session, Json{{"chunks", 17}, {"size", 1 << 20}, {"kind", "agent_thought_chunk"}}.dump(),
      [&](const Update& u) { passedOn += u.Text.size(); });
  EXPECT_EQ(r.Err, ErrReplyTooLong);
  EXPECT_EQ(r.Text, "");
  EXPECT_EQ(passedOn, size_t{16} << 20);
}

TEST_F(AgentTest, StderrKeepsTheLast4096BytesTrimmed) {
  auto c = start("stderr");
  ASSERT_TRUE(c);
  open(*c);
  EXPECT_TRUE(testing::WaitUntil([&] { return c->StderrTail().size() == 4094; }));
  EXPECT_EQ(c->StderrTail(), std::string(4094, 'b'));
}

TEST_F(AgentTest, CloseKillsAnAgentThatIgnoresSigtermOnce) {
  auto c = start("sigterm");
  ASSERT_TRUE(c);
  std::string session = open(*c);
  c->Close();
  EXPECT_FALSE(c->Alive());
  c->Close();
  EXPECT_FALSE(c->Alive());
  auto r = c->Prompt(bg, session, "go");
  EXPECT_NE(r.Err, nullptr);
}

TEST_F(AgentTest, TheStartContextBoundsTheAgentsLife) {
  auto [ctx, cancel] = base::WithCancel(bg);
  auto c = start("stream", {}, ctx);
  ASSERT_TRUE(c);
  open(*c);
  EXPECT_TRUE(c->Alive());
  cancel();
  EXPECT_FALSE(c->Alive());
}

TEST_F(AgentTest, AGrandchildHoldingTheOutputDoesNotHoldClose) {
  auto c = start("grandchild");
  ASSERT_TRUE(c);
  open(*c);
  c->Close();
  EXPECT_FALSE(c->Alive());
  c.reset();  // joins the reader: it must have ended
  std::ifstream in(logPath);
  for (std::string line; std::getline(in, line);) {
    auto j = base::json::Parse(line);
    if (j && j->is_object() && j->contains("grandchild")) {
      ::kill((*j)["grandchild"].get<pid_t>(), SIGKILL);
    }
  }
}

}  // namespace
}  // namespace larkspire::acp
