/*
 * Drives the AI service against a scripted agent run under node and judges it from both sides: the
 * replies, events and errors that come back, and the requests the agent wrote to its own log.
 * AgentPoolTest holds the state a test shares: temporary repository folders, one settings store,
 * one secret store in memory and a recording logger. A test picks a scenario, gets a service from
 * service(), sends prompts with runPrompt and then counts requests through received() and
 * starts(). The scenario and log path travel in environment variables, so they must be set before
 * an agent starts. A few plain tests check the helper functions for the run folder, the pool key
 * and the error mapping without an agent.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>

#include "acp/types.h"
#include "apperr/error.h"
#include "base/json.h"
#include "service/ai/ai.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/node_peers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::service {
namespace {

using larkspire::testing::bg;
using larkspire::testing::HasCode;
using larkspire::testing::IsOk;
using larkspire::testing::nodePeers;
using larkspire::testing::ScopedEnv;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Json = base::json::Json;

// An optional without a value means that the prompt's reads have no path limit; a list such as
// {"a.txt"} narrows them.
const std::optional<std::vector<std::string>> kAllFiles = std::nullopt;

// The stream is a temporary, so the file is flushed and closed when the statement ends and an
// agent can read it straight away. Binary mode keeps the bytes as given.
void writeFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// The window's AI service over the test agent: settings that run it under
// node, two repository folders, and the agent's log of everything it was
// sent (every agent of a test appends to the same log, so "initialize"
// lines count agent starts).
class AgentPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the rest because service() and agentArgs() take the node binary and the agent
    // script from nodePeers().
    LARKSPIRE_REQUIRE_NODE_PEERS();
    repo = dir.Join("repo");
    repo2 = dir.Join("repo2");
    ::mkdir(repo.c_str(), 0755);
    ::mkdir(repo2.c_str(), 0755);
    logPath = dir.Join("agent.log");
    auto opened = config::Store::Open(dir.Join("settings.json"));
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a store
    // that did not open.
    ASSERT_EQ(opened.Err, nullptr);
    cfg = opened.Store;
    secrets = platform::NewMemorySecrets();
    scenarioEnv.emplace("ACP_SCENARIO", "stream");
    logEnv.emplace("ACP_LOG", logPath.c_str());
  }

  // Call this before the first prompt, since a running agent keeps the environment it was started
  // with. emplace destroys the old ScopedEnv before it builds the new one, so the two do not
  // overlap on the same variable.
  void scenario(const char* name) { scenarioEnv.emplace("ACP_SCENARIO", name); }

  // Without an argument the scenario is left to ACP_SCENARIO. With "auth" the list becomes the
  // script path and "--scenario=auth", which lets one test run agents with different behaviour and
  // also makes the launch itself differ.
  std::vector<std::string> agentArgs(std::string scenarioArg = {}) {
    std::vector<std::string> args{nodePeers().path("acp_test_agent.mjs")};
    if (!scenarioArg.empty()) args.push_back("--scenario=" + scenarioArg);
    return args;
  }

  // The callback always reports success, so an error here comes from the store. ASSERT leaves just
  // this helper: the test is marked as failed, but its caller carries on.
  void edit(const std::function<void(config::AISettings&)>& change) {
    auto updated = cfg->Update([&](config::Settings& s) {
      change(s.AI);
      return base::Err{};
    });
    ASSERT_EQ(updated.Err, nullptr);
  }

  // A service whose settings run the test agent, then change.
  std::shared_ptr<AI> service(const std::function<void(config::AISettings&)>& change = {}) {
    // The change runs last so that it can override the defaults, for example turn Enabled off
    // again. Fields that neither step touches keep what an earlier call left in the shared store.
    edit([&](config::AISettings& s) {
      s.Enabled = true;
      s.Command = nodePeers().node;
      s.Args = agentArgs();
      if (change) change(s);
    });
    auto ai = AI::NewAI(cfg, nullptr, nullptr, logs.logger, "2.3.4");
    // The service gets the fixture's own store object, so a value that a test sets there later is
    // the one the next prompt finds.
    ai->SetSecretStore(secrets);
    return ai;
  }

  // The keys are names of environment variables and carry no values. A value is kept in the secret
  // store under profileSecretKey(id, key) and joins the environment when the agent is launched.
  config::AgentProfile agentProfile(std::string id, std::vector<std::string> envKeys = {}) {
    config::AgentProfile p;
    p.ID = id;
    p.Name = id;
    p.Command = nodePeers().node;
    p.Args = agentArgs();
    p.EnvKeys = std::move(envKeys);
    return p;
  }

  // Reads the log afresh on each call and returns the matching messages in the order they were
  // logged, so back() is the latest. Lines that are not JSON objects, and messages without a
  // method, are passed over. A log that does not exist gives an empty list, which is how starts()
  // can be 0.
  std::vector<Json> received(const std::string& method) {
    std::ifstream in(logPath);
    std::vector<Json> out;
    for (std::string line; std::getline(in, line);) {
      auto j = base::json::Parse(line);
      if (j && j->is_object() && j->value("method", "") == method) out.push_back(*j);
    }
    return out;
  }

  size_t starts() { return received("initialize").size(); }

  // Takes the recorded lines out of the logger, so a second call returns only what was logged
  // since the first. To check several things about the same lines, keep the returned string.
  std::string logText() {
    std::string all;
    for (const auto& line : logs.handler->TakeLines()) all += line + "\n";
    return all;
  }

  // Declared first and therefore destroyed last, after the store and the logger that are used
  // along with its files.
  larkspire::testing::TempDir dir;
  std::string repo, repo2, logPath;
  std::shared_ptr<config::Store> cfg;
  std::shared_ptr<SecretStore> secrets;
  // Optional because the values are not known until SetUp has the log path, and because scenario()
  // replaces one of them midway.
  std::optional<ScopedEnv> scenarioEnv, logEnv;
  larkspire::testing::RecordingLogger logs;
};

// Two prompts with unchanged settings: one agent, one session, and the
// streamed updates handed on as events.
TEST_F(AgentPoolTest, TwoPromptsShareOneAgentAndSession) {
  auto ai = service();
  std::mutex mu;
  std::vector<model::AIEvent> events;
  // The lock allows events to arrive on a thread other than the test's.
  auto onEvent = [&](const model::AIEvent& e) {
    std::lock_guard lock(mu);
    events.push_back(e);
  };
  auto first = ai->runPrompt(bg, repo, "one", kAllFiles, onEvent);
  ASSERT_THAT(first.Err, IsOk());
  EXPECT_EQ(first.Text, "Hello, one");
  // No callback is passed this time, so the events checked below all belong to the first prompt.
  auto second = ai->runPrompt(bg, repo, "two", kAllFiles, nullptr);
  ASSERT_THAT(second.Err, IsOk());
  EXPECT_EQ(second.Text, "Hello, two");

  EXPECT_EQ(starts(), 1u);
  auto sessions = received("session/new");
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0]["params"]["cwd"], repo);
  auto prompts = received("session/prompt");
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[0]["params"]["sessionId"], prompts[1]["params"]["sessionId"]);

  std::lock_guard lock(mu);
  std::vector<std::string> kinds;
  for (const auto& e : events) kinds.push_back(e.Kind);
  EXPECT_THAT(kinds, ElementsAre("thought", "tool", "tool", "plan", "message", "message"));
  // The indexing below needs this to be fatal; the check of the kinds above it would let the test
  // run on.
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].Text, "thinking");
  EXPECT_EQ(events[1].Title, "Read a file");
  EXPECT_EQ(events[1].Status, "pending");
  EXPECT_EQ(events[2].Status, "completed");
  // The reply came in two message events. Their joined text is compared, so the place where the
  // agent splits it does not matter.
  EXPECT_EQ(events[4].Text + events[5].Text, "Hello, one");
  EXPECT_THAT(logText(), HasSubstr("ai session ready agent=node models=0"));
}

// A change of the model, the active profile, a profile secret's value or
// the repository starts a new agent for the next prompt; the prompt after
// that reuses it.
TEST_F(AgentPoolTest, ChangedSettingsSecretOrRepositoryStartANewAgent) {
  // A case prepares the settings with "before", runs "change" between the first and second prompt,
  // and may send the later prompts to the other repository.
  struct Case {
    std::string name;
    std::function<void(config::AISettings&)> before;
    std::function<void()> change;
    bool otherRepo = false;
    std::string wantSecondReply = "Hello, go";
  };
  // The agent acts on a prompt that is JSON: this one makes it greet with the value of the named
  // variable. The reply thus shows which secret the running process really holds.
  const std::string envPrompt = R"({"env":"LARKSPIRE_TEST_TOKEN"})";
  std::vector<Case> cases = {
      {"model", {}, [this] { edit([](auto& s) { s.Model = "fast"; }); }},
      {"profile",
       [this](config::AISettings& s) {
         s.Profiles = {agentProfile("a"), agentProfile("b")};
         // Two profiles that launch the same thing would give equal pool keys, because
         // conversationKey takes in command, arguments, folder, model and environment but no
         // profile ID. The extra argument sets b apart while its behaviour stays "stream".
         s.Profiles[1].Args = agentArgs("stream");  // another launch
         s.ActiveProfile = "a";
       },
       [this] { edit([](auto& s) { s.ActiveProfile = "b"; }); }},
      {"secret",
       [this](config::AISettings& s) {
         s.Profiles = {agentProfile("a", {"LARKSPIRE_TEST_TOKEN"})};
         s.ActiveProfile = "a";
       },
       [this] {
         // The value is written straight to the store, behind the service's back, so the service
         // must look secrets up again for the next prompt rather than keep the ones it launched
         // with.
         ASSERT_EQ(secrets->Set(profileSecretKey("a", "LARKSPIRE_TEST_TOKEN"), "beta"), nullptr);
       },
       false, "Hello, beta"},
      {"repository", {}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(logPath.c_str());
    // The store outlives a case, and the "secret" case leaves "beta" behind, so the value is put
    // back at the start.
    ASSERT_EQ(secrets->Set(profileSecretKey("a", "LARKSPIRE_TEST_TOKEN"), "alpha"), nullptr);
    // Clears what the previous case left. Without it the "repository" case would still run under
    // profile "a" from the case before.
    edit([](config::AISettings& s) { s = {}; });
    // A new service starts with an empty pool. The first prompt therefore makes start 1 and the
    // changed prompt start 2, and the third must leave the count at 2.
    auto ai = service(c.before);
    const std::string prompt = c.name == "secret" ? envPrompt : "go";
    auto first = ai->runPrompt(bg, repo, prompt, kAllFiles, nullptr);
    ASSERT_THAT(first.Err, IsOk());
    EXPECT_EQ(first.Text, c.name == "secret" ? "Hello, alpha" : "Hello, go");
    if (c.change) c.change();
    const std::string& folder = c.otherRepo ? repo2 : repo;
    auto second = ai->runPrompt(bg, folder, prompt, kAllFiles, nullptr);
    ASSERT_THAT(second.Err, IsOk());
    EXPECT_EQ(second.Text, c.wantSecondReply);
    EXPECT_EQ(starts(), 2u);
    auto third = ai->runPrompt(bg, folder, prompt, kAllFiles, nullptr);
    ASSERT_THAT(third.Err, IsOk());
    EXPECT_EQ(starts(), 2u);
    if (c.otherRepo) {
      EXPECT_EQ(received("session/new").back()["params"]["cwd"], repo2);
    }
    if (c.name == "model") {
      // The stream agent offers no models: the prompt runs on its default.
      EXPECT_THAT(logText(), HasSubstr("ai model not offered model=fast models=0"));
      EXPECT_THAT(received("session/set_config_option"), IsEmpty());
    }
  }
}

// The configured model is applied when a choice's value or display name
// equals it exactly; otherwise a warning, and the prompt still runs.
TEST_F(AgentPoolTest, ModelChosenByExactValueOrName) {
  scenario("models");
  struct Case {
    // An empty wantValue means that no option may be sent. "Pro / Large" and "Pro Large" are two
    // different choices, pro-l and pro-pl, so a match that ignored punctuation could pick the
    // wrong one.
    std::string model, wantValue;
  } cases[] = {
      {"free-s", "free-s"}, {"Pro / Large", "pro-l"}, {"Pro Large", "pro-pl"}, {"pro large", ""},
      {"  ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    ::unlink(logPath.c_str());
    // Drops the lines of the previous case. Otherwise the warning for "pro large" would still be
    // there when the blank model is checked.
    logText();
    auto ai = service([&](auto& s) { s.Model = c.model; });
    auto run = ai->runPrompt(bg, repo, "go", kAllFiles, nullptr);
    ASSERT_THAT(run.Err, IsOk());
    EXPECT_EQ(run.Text, "Hello, go");
    auto set = received("session/set_config_option");
    if (c.wantValue.empty()) {
      EXPECT_THAT(set, IsEmpty());
    } else {
      ASSERT_EQ(set.size(), 1u);
      // The option is addressed by the ID the agent gave it in its offer, not by a fixed name.
      EXPECT_EQ(set[0]["params"]["configId"], "brain");
      EXPECT_EQ(set[0]["params"]["value"], c.wantValue);
    }
    const bool warned = logText().find("ai model not offered") != std::string::npos;
    // A blank model counts as no choice at all, so it sends nothing and gives no warning either; a
    // name that differs only in case does warn.
    EXPECT_EQ(warned, c.model == "pro large");
  }
}

// A failed first attempt is retried once on a fresh agent only when no text
// arrived and the failure is not one a retry cannot mend. An agent that
// exited is not reused by the next prompt.
TEST_F(AgentPoolTest, OneRetryOnAFreshAgentWhenNothingArrived) {
  struct Case {
    std::string name, prompt, wantText, wantCode;
    // Agent starts counted after the failing prompt and again after the follow-up. Exiting twice
    // gives 2 and then 3, since both agents are gone. A plain error gives 2 and stays at 2, since
    // the retry's agent is still alive and takes the follow-up.
    size_t wantStarts, wantStartsAfter;
  };
  // The retry runs in a new process with no memory of the first, so a file has to carry the fact
  // that one exit has already happened.
  const std::string marker = dir.Join("exited-once");
  const Case cases[] = {
      {"exit without text, then fine", R"({"exitOnce":")" + marker + R"("})", "recovered", "", 2,
       2},
      {"exit without text twice", R"({"exit":true})", "", "ai_protocol", 2, 3},
      {"exit after text", R"({"exitText":true})", "some text", "ai_protocol", 1, 2},
      {"error without text", R"({"fail":"boom"})", "", "ai_protocol", 2, 2},
      {"error that mentions authentication", R"({"fail":"Please authenticate first"})", "",
       "ai_auth", 1, 1},
      {"a reply too long to take, dropped", R"({"tooLong":true})", "", "ai_protocol", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(logPath.c_str());
    auto ai = service();
    auto run = ai->runPrompt(bg, repo, c.prompt, kAllFiles, nullptr);
    // Text that arrived before a failure is still returned beside the error, as "some text" shows.
    // It also explains the single start there: a retry could deliver that text a second time.
    EXPECT_EQ(run.Text, c.wantText);
    if (c.wantCode.empty()) {
      EXPECT_THAT(run.Err, IsOk());
    } else {
      EXPECT_THAT(run.Err, HasCode(c.wantCode, "ai.prompt"));
    }
    EXPECT_EQ(starts(), c.wantStarts);
    auto again = ai->runPrompt(bg, repo, "again", kAllFiles, nullptr);
    ASSERT_THAT(again.Err, IsOk());
    EXPECT_EQ(again.Text, "Hello, again");
    EXPECT_EQ(starts(), c.wantStartsAfter);
  }
}

// A prompt past its time limit, and one the caller cancels: the agent is
// told session/cancel, no retry, and it stays pooled for the next prompt.
TEST_F(AgentPoolTest, TimeLimitAndCancelStopTheTurnAndKeepTheAgent) {
  struct Case {
    std::string name;
    bool callerCancels;
    std::string wantCode;
  } cases[] = {
      {"time limit", false, "ai_timeout"},
      {"caller cancels", true, "cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(logPath.c_str());
    auto ai = service();
    AI::Limits limits;
    // The other case keeps the default limits, so that its prompt ends through the caller's cancel
    // and not through a timer.
    if (!c.callerCancels) limits.Prompt = std::chrono::milliseconds(300);
    ai->setLimits(limits);
    auto [ctx, cancel] = base::WithCancel(bg);
    auto onEvent = [&, cancel](const model::AIEvent& e) {
      // Waiting for the first thought makes sure that the agent is already working on the turn, so
      // there is something for session/cancel to stop.
      if (c.callerCancels && e.Kind == "thought") cancel();
    };
    auto run = ai->runPrompt(ctx, repo, R"({"wait":true})", kAllFiles, onEvent);
    EXPECT_THAT(run.Err, HasCode(c.wantCode, "ai.prompt"));
    EXPECT_EQ(run.Text, "");
    // Puts the defaults back before the follow-up, which would otherwise also have to finish
    // within 300 ms.
    ai->setLimits({});
    auto again = ai->runPrompt(bg, repo, "again", kAllFiles, nullptr);
    ASSERT_THAT(again.Err, IsOk());
    EXPECT_EQ(again.Text, "Hello, again");
    EXPECT_EQ(starts(), 1u);
    auto cancels = received("session/cancel");
    // Exactly one cancel for the session, together with the single start, shows that the turn was
    // stopped and not the process.
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0]["params"]["sessionId"], "sess-1");
  }
}

// Close while a prompt runs: the prompt ends cancelled, and no prompt starts
// an agent afterwards.
TEST_F(AgentPoolTest, CloseMidPromptCancelsAndNothingStartsAfter) {
  auto ai = service();
  std::promise<void> working;
  std::atomic<bool> told{false};
  auto onEvent = [&](const model::AIEvent& e) {
    // Setting a promise twice throws, so the flag lets just the first thought through.
    if (e.Kind == "thought" && !told.exchange(true)) working.set_value();
  };
  // The async policy is needed: a deferred task would not begin until get(), and the wait for the
  // first thought below would never end.
  auto running = std::async(std::launch::async, [&] {
    return ai->runPrompt(bg, repo, R"({"wait":true})", kAllFiles, onEvent);
  });
  // Holds Close back until the agent is in the middle of its turn; closing earlier would test a
  // different path.
  working.get_future().wait();
  ai->Close();
  auto run = running.get();
  EXPECT_THAT(run.Err, HasCode("cancelled"));
  EXPECT_TRUE(ai->stopped());

  auto after = ai->runPrompt(bg, repo, "again", kAllFiles, nullptr);
  // The operation is ai.run here, not ai.prompt: the call is turned away before it gets as far as
  // an agent.
  EXPECT_THAT(after.Err, HasCode("cancelled", "ai.run"));
  EXPECT_EQ(starts(), 1u);
}

// Without a command, and after Close, nothing starts.
TEST_F(AgentPoolTest, UnconfiguredOrClosedStartsNothing) {
  // Command and arguments are still filled in by service(). Turning Enabled off is enough for the
  // prompt to be refused as unconfigured.
  auto off = service([](auto& s) { s.Enabled = false; });
  EXPECT_THAT(off->runPrompt(bg, repo, "go", kAllFiles, nullptr).Err,
              HasCode("ai_unconfigured", "ai.run", "no ACP agent configured"));
  auto closed = service();
  closed->Close();
  EXPECT_THAT(closed->runPrompt(bg, repo, "go", kAllFiles, nullptr).Err,
              HasCode("cancelled", "ai.run"));
  EXPECT_EQ(starts(), 0u);
}

// Read paths bound one prompt only: the next prompt without them reads the
// whole repository again.
TEST_F(AgentPoolTest, ReadPathsHoldForOnePrompt) {
  scenario("reads");
  writeFile(repo + "/a.txt", "A");
  writeFile(repo + "/b.txt", "B");
  auto ai = service();
  // The agent is asked for absolute paths, while the limit given to runPrompt is relative to the
  // repository. The service has to bring the two together to allow a.txt and refuse b.txt.
  const std::string prompt =
      R"({"reads":[{"path":")" + repo + R"(/a.txt"},{"path":")" + repo + R"(/b.txt"}]})";
  auto limited = ai->runPrompt(bg, repo, prompt, std::vector<std::string>{"a.txt"}, nullptr);
  ASSERT_THAT(limited.Err, IsOk());
  std::vector<std::string> lines;
  // Splits the reply at newlines, one line for each read. The first line {"ok":"A"} is 10
  // characters long, so end is 10 and the next search begins at 11. Text after the last newline
  // would be ignored.
  for (size_t at = 0, end; (end = limited.Text.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(limited.Text.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 2u) << limited.Text;
  EXPECT_EQ(lines[0], R"({"ok":"A"})");
  EXPECT_THAT(lines[1], HasSubstr(R"("err")"));
  auto whole = ai->runPrompt(bg, repo, prompt, kAllFiles, nullptr);
  ASSERT_THAT(whole.Err, IsOk());
  EXPECT_EQ(whole.Text, "{\"ok\":\"A\"}\n{\"ok\":\"B\"}\n");
  // Both prompts went to one agent, so the limit belongs to the prompt and is not fixed when the
  // agent starts.
  EXPECT_EQ(starts(), 1u);
}

// The agent's permission question reaches the window's handler and its
// answer goes back.
TEST_F(AgentPoolTest, PermissionRequestsReachTheWindowHandler) {
  scenario("permission");
  auto ai = service();
  model::PermissionRequest asked;
  ai->SetPermissionHandler([&](const base::Context&, const model::PermissionRequest& r) {
    asked = r;
    // Picks the last option, "yes", so that an answer which merely defaulted to the first one
    // would be noticed. Without options the answer is an empty string.
    return r.Options.empty() ? std::string() : r.Options.back().ID;
  });
  auto run = ai->runPrompt(
      bg, repo,
      R"({"options":[{"optionId":"no","name":"Reject","kind":"reject_once"},{"optionId":"yes","name":"Allow","kind":"allow_once"}]})",
      kAllFiles, nullptr);
  ASSERT_THAT(run.Err, IsOk());
  // The agent repeats the option ID it was given, which proves the answer made the whole way back.
  EXPECT_EQ(run.Text, "selected yes");
  EXPECT_EQ(asked.Title, "Edit README");
  EXPECT_EQ(asked.Kind, "edit");
  ASSERT_EQ(asked.Options.size(), 2u);
  EXPECT_EQ(asked.Options[1].Name, "Allow");
}

// A profile secret reaches the agent but never the log, on the way in, on
// a failure and on a warning.
TEST_F(AgentPoolTest, SecretValuesNeverReachTheLog) {
  const std::string secret = "s3cr3t-Value-4711";
  auto ai = service([this](config::AISettings& s) {
    s.Profiles = {agentProfile("a", {"LARKSPIRE_TEST_TOKEN"})};
    // A model the agent does not offer brings out the warning, so that log line is covered by the
    // check as well.
    s.Profiles[0].Model = "missing-model";
    s.ActiveProfile = "a";
  });
  ASSERT_THAT(ai->SetEnvSecret("a", "LARKSPIRE_TEST_TOKEN", secret), IsOk());
  auto run = ai->runPrompt(bg, repo, R"({"env":"LARKSPIRE_TEST_TOKEN"})", kAllFiles, nullptr);
  ASSERT_THAT(run.Err, IsOk());
  // Shows that the agent did receive the secret; without this, its absence from the log would
  // prove nothing.
  EXPECT_EQ(run.Text, "Hello, " + secret);
  auto failed = ai->runPrompt(bg, repo, R"({"fail":"boom"})", kAllFiles, nullptr);
  EXPECT_THAT(failed.Err, HasCode("ai_protocol"));
  // Closes before the log is read, so that lines written while closing are searched too.
  ai->Close();
  const std::string logged = logText();
  // These two lines must be present, so the check below cannot pass on an empty log.
  EXPECT_THAT(logged, HasSubstr("ai session ready"));
  EXPECT_THAT(logged, HasSubstr("ai model not offered"));
  EXPECT_THAT(logged, Not(HasSubstr(secret)));
}

// Probe launches the agent it is handed, whatever the settings say, and reports what it learned
// from the handshake and a new session. The scenarios are passed as arguments because one service
// probes three different agents here.
TEST_F(AgentPoolTest, ProbeReportsIdentityModelsAndSignIn) {
  const std::string home = dir.Join("home");
  ::mkdir(home.c_str(), 0755);
  // A probe has no repository, so its session is expected to run in the home folder; a temporary
  // one keeps the real home out of the test.
  ScopedEnv homeEnv("HOME", home.c_str());
  auto ai = service();

  // The spaces around the command must be trimmed, or no such program would be found.
  ASSERT_OK_AND_ASSIGN(auto plain, ai->Probe(bg, "  " + nodePeers().node + " ", agentArgs()));
  EXPECT_EQ(plain.Name, "test-agent");
  EXPECT_EQ(plain.Title, "test-agent");
  EXPECT_EQ(plain.Version, "9.1");
  EXPECT_THAT(plain.Models, IsEmpty());
  EXPECT_EQ(plain.Current, "");
  EXPECT_FALSE(plain.NeedsAuth);
  EXPECT_EQ(received("session/new").back()["params"]["cwd"], home);
  EXPECT_THAT(logText(), HasSubstr("ai agent probed agent=test-agent models=0 auth=0"));

  ASSERT_OK_AND_ASSIGN(auto models, ai->Probe(bg, nodePeers().node, agentArgs("models")));
  ASSERT_EQ(models.Models.size(), 3u);
  EXPECT_EQ(models.Models[0].ConfigID, "brain");
  EXPECT_EQ(models.Models[0].Value, "pro-l");
  EXPECT_EQ(models.Models[0].Name, "Pro / Large");
  EXPECT_EQ(models.Models[0].Description, "The large one");
  EXPECT_EQ(models.Current, "pro-l");

  ASSERT_OK_AND_ASSIGN(auto auth, ai->Probe(bg, nodePeers().node, agentArgs("auth")));
  // Needing a sign-in is a result and not an error: the probe succeeds, with no models and the
  // list of methods to choose from.
  EXPECT_TRUE(auth.NeedsAuth);
  EXPECT_THAT(auth.Models, IsEmpty());
  std::vector<std::string> ids;
  for (const auto& m : auth.Auth) ids.push_back(m.ID);
  // The client leaves out the method of a type it does not know.
  ASSERT_THAT(ids, ElementsAre("login", "tui", "key"));
  EXPECT_EQ(auth.Auth[0].Description, "Opens a browser");
  EXPECT_EQ(auth.Auth[1].Type, "terminal");
  EXPECT_THAT(auth.Auth[1].Args, ElementsAre("--login", "-v"));
  EXPECT_EQ(auth.Auth[2].Link, "");  // not a web address
  EXPECT_THAT(auth.Auth[2].Env, ElementsAre("TEST_API_KEY"));
  EXPECT_THAT(logText(), HasSubstr("ai agent needs authentication agent=test-agent auth=3"));

  // Probes neither use nor disturb the pooled conversation.
  EXPECT_THAT(received("session/prompt"), IsEmpty());
}

// A probed agent runs in the home folder for no files of ours: a read of a
// file there is refused, though it lies inside the agent's folder.
TEST_F(AgentPoolTest, AProbedAgentMayReadNothing) {
  const std::string home = dir.Join("home");
  ::mkdir(home.c_str(), 0755);
  writeFile(home + "/note.txt", "private\n");
  ScopedEnv homeEnv("HOME", home.c_str());
  auto ai = service();

  ASSERT_OK_AND_ASSIGN(auto probe, ai->Probe(bg, nodePeers().node, agentArgs("probe-read")));
  ASSERT_EQ(probe.Models.size(), 1u);
  // A probe hands back no reply text, so the agent reports how its read went in the name of a
  // model, and the refusal can be checked here.
  EXPECT_EQ(probe.Models[0].Name, "refused -32602: path is outside the current request scope");
}

TEST_F(AgentPoolTest, ProbeFailures) {
  auto ai = service();
  struct Case {
    std::string command, scenario, wantCode;
    ::testing::Matcher<const std::string&> wantOp;
    // Long enough that a case which should fail for another reason does not run into the time
    // limit first.
    std::chrono::milliseconds limit{std::chrono::seconds(30)};
  } cases[] = {
      {" \t", "stream", "ai_unconfigured", "ai.probe"},
      {"/nonexistent/agent", "stream", "ai_protocol", "ai.probe.start"},
      {nodePeers().node, "v2", "ai_protocol", "ai.probe.initialize"},
      // The limit covers the whole probe: on a busy machine it may end while
      // node is still starting, before session/new.
      {nodePeers().node, "silent-session", "ai_timeout",
       ::testing::AnyOf("ai.probe.session", "ai.probe.initialize"), std::chrono::seconds(5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario + " " + c.command);
    AI::Limits limits;
    limits.Probe = c.limit;
    // Set for every case because the service is shared; each pass replaces the limits of the one
    // before.
    ai->setLimits(limits);
    // The operation tells how far the probe came: a blank command stops at ai.probe, a missing
    // program at start, an unsupported protocol version at initialize.
    EXPECT_THAT(ai->Probe(bg, c.command, agentArgs(c.scenario)), HasCode(c.wantCode, c.wantOp));
    if (c.command != nodePeers().node) {
      // The log is not removed between cases, so this count holds only while the cases that launch
      // nothing come before those that run node. Keep that order when adding one.
      EXPECT_EQ(starts(), 0u);  // nothing ran
    }
  }
}

// The first argument that is not empty wins, and a fixed folder stands in when both are empty.
TEST(AgentRunFolderTest, HomeElseTmpdirElseTmp) {
  EXPECT_EQ(agentRunFolder("/home/u", "/var/t"), "/home/u");
  EXPECT_EQ(agentRunFolder("", "/var/t"), "/var/t");
  EXPECT_EQ(agentRunFolder("", ""), "/tmp");
}

// Method IDs are compared exactly, so "Login" does not match the advertised "login". The agent is
// started to learn its methods, but the mismatch is settled on this side.
TEST_F(AgentPoolTest, AuthenticateNeedsAnAdvertisedMethodExactly) {
  auto ai = service();
  struct Case {
    std::string command, method, wantOp, wantMsg;
  } cases[] = {
      {"", "login", "ai.authenticate", "missing agent or auth method"},
      {nodePeers().node, " ", "ai.authenticate", "missing agent or auth method"},
      {nodePeers().node, "Login", "ai.authenticate", "the agent did not advertise this method"},
      {nodePeers().node, "tui", "ai.authenticate", ""},  // the agent refuses it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    EXPECT_THAT(ai->Authenticate(bg, c.command, agentArgs("auth"), c.method),
                HasCode("ai_auth", c.wantOp, c.wantMsg));
  }
  auto sent = received("authenticate");
  // Of the four cases just "tui" was advertised and therefore sent; the others ended before an
  // authenticate request was made.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["params"]["methodId"], "tui");
  EXPECT_THAT(ai->Authenticate(bg, nodePeers().node, agentArgs("v2"), "login"),
              HasCode("ai_protocol", "ai.authenticate.initialize"));
}

// A sign-in retires the pooled agent: the next prompt starts a new one even
// though nothing else changed.
TEST_F(AgentPoolTest, AuthenticateDropsThePooledAgent) {
  auto ai = service();
  ASSERT_THAT(ai->runPrompt(bg, repo, "one", kAllFiles, nullptr).Err, IsOk());
  EXPECT_EQ(starts(), 1u);
  // Command and method are both given with spaces around them and must arrive trimmed: the agent
  // sees "login".
  ASSERT_THAT(ai->Authenticate(bg, " " + nodePeers().node, agentArgs("auth"), " login "), IsOk());
  EXPECT_EQ(received("authenticate").back()["params"]["methodId"], "login");
  EXPECT_THAT(logText(), HasSubstr("ai authenticated agent=test-agent method=login"));
  EXPECT_EQ(starts(), 2u);
  ASSERT_THAT(ai->runPrompt(bg, repo, "two", kAllFiles, nullptr).Err, IsOk());
  ASSERT_THAT(ai->runPrompt(bg, repo, "three", kAllFiles, nullptr).Err, IsOk());
  // Start 1 is the pooled agent, start 2 the one run for the sign-in, and start 3 the new agent
  // for "two". The prompt "three" reuses that one.
  EXPECT_EQ(starts(), 3u);
}

TEST(ConversationKeyTest, PartsAndSeparators) {
  const acp::Profile base{
      .Command = "agent", .Args = {"a", "b"}, .Env = {"K=v"}, .Cwd = "/r", .Version = "1"};
  // The length is passed because the separator begins with a zero byte, at which a plain C string
  // would end. The same goes for the joined arguments below.
  const std::string sep("\x00\x01", 2);
  // The parts are command, arguments, folder and trimmed model, followed by 64 hex digits in place
  // of the readable environment. The arguments are joined by a single zero byte, so {"a", "b"} and
  // {"a b"} give different keys.
  EXPECT_EQ(conversationKey(base, " m "),
            "agent" + sep + std::string("a\0b", 3) + sep + "/r" + sep + "m" + sep +
                "532b36d36b2ed4696b34fd9a340ada848dcb2bdd918579035ad3146ca106cd32");

  struct Case {
    std::string name;
    std::function<void(acp::Profile&)> change;
    std::string model;
    // True where the change must still find the pooled agent. The version is left out of the key
    // and the model is trimmed, so those two cases keep it.
    bool same;
  } cases[] = {
      {"version", [](acp::Profile& p) { p.Version = "2"; }, "m", true},
      {"model spacing", {}, "m\t", true},
      {"model", {}, "n", false},
      {"command", [](acp::Profile& p) { p.Command = "agent2"; }, "m", false},
      {"args split", [](acp::Profile& p) { p.Args = {"a b"}; }, "m", false},
      {"folder", [](acp::Profile& p) { p.Cwd = "/s"; }, "m", false},
      {"env value", [](acp::Profile& p) { p.Env = {"K=w"}; }, "m", false},
      {"env order",
       [](acp::Profile& p) {
         p.Env = {"A=1", "K=v"};
       },
       "m", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    acp::Profile p = base;
    if (c.change) c.change(p);
    EXPECT_EQ(conversationKey(p, c.model) == conversationKey(base, "m"), c.same);
  }
  acp::Profile secret = base;
  secret.Env = {"TOKEN=hunter2-secret"};
  // The key must not show a secret in clear, though a changed value still has to change the key.
  EXPECT_EQ(conversationKey(secret, "m").find("hunter2"), std::string::npos);
}

TEST(MapACPErrorTest, FirstMatchingRuleDecides) {
  auto [cancelledCtx, cancel] = base::WithCancel(bg);
  cancel();
  auto [expiredCtx, expire] = base::WithTimeout(bg, std::chrono::milliseconds(0));
  // Waits until the context has really ended, so the table does not depend on when a timeout of
  // zero takes effect.
  expiredCtx.Wait();
  // The text says nothing about authentication, so this case can be decided by the error code
  // alone.
  const base::Err rpcAuth = std::make_shared<const acp::RPCError>(-32000, "nope");
  struct Case {
    std::string name;
    base::Context ctx;
    base::Err err;
    // The order of the rules shows where two could apply. An unsupported protocol wins over a
    // cancelled context, and a cancelled prompt counts as a timeout when the context has expired.
    // The search for "auth" in the text ignores case.
    std::string wantCode;
  } cases[] = {
      {"old protocol", bg, base::Wrap(acp::ErrUnsupportedProtocol, "initialize"), "ai_protocol"},
      {"old protocol, cancelled context", cancelledCtx, acp::ErrUnsupportedProtocol, "ai_protocol"},
      {"prompt cancelled", bg, acp::ErrPromptCancelled, "cancelled"},
      {"prompt cancelled by the time limit", expiredCtx, acp::ErrPromptCancelled, "ai_timeout"},
      {"context cancelled", bg, base::Wrap(base::Canceled, "call"), "cancelled"},
      {"cancelled context", cancelledCtx, base::New("agent connection closed"), "cancelled"},
      {"deadline", bg, base::DeadlineExceeded, "ai_timeout"},
      {"expired context", expiredCtx, base::New("agent connection closed"), "ai_timeout"},
      {"auth required", bg, acp::ErrAuthRequired, "ai_auth"},
      {"-32000", bg, rpcAuth, "ai_auth"},
      {"auth in text", bg, base::New("Not AUTHorized"), "ai_auth"},
      {"anything else", bg, base::New("boom"), "ai_protocol"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::Err got = mapACPError(c.ctx, "ai.prompt", c.err);
    EXPECT_THAT(got, HasCode(c.wantCode, "ai.prompt", ""));
    // The original error stays reachable inside the mapped one, so callers can still test for the
    // cause.
    EXPECT_TRUE(base::Is(got, c.err));
  }
  // No error stays no error, so a result can be passed through without checking it first.
  EXPECT_EQ(mapACPError(bg, "ai.prompt", nullptr), nullptr);
}

}  // namespace
}  // namespace larkspire::service
