// The AI tab's form on the settings part alone, over a real settings file
// and the real AI service: loading and saving the "ai" section, the profile
// select and its edits, the credential row against a memory store (and one
// that refuses), the tables behind the select and card texts, and
// detection, selection and a connection test against the SDK test agent
// found on a temporary PATH.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "appsvc/settings.h"
#include "config/store.h"
#include "locales/catalog_gen.h"
#include "service/ai/ai.h"
#include "testing/log_capture.h"
#include "testing/node_peers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/settings/confirms.h"
#include "views/settings/settings_fixture.h"

namespace larkspire::views {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A credential store in memory that refuses every call when told to.
class AITestSecrets : public service::SecretStore {
 public:
  base::Result<std::string> Get(std::string_view key) const override {
    std::lock_guard lock(mu);
    if (refuse) return base::Fail(base::New("keyring is locked"));
    auto it = values.find(std::string(key));
    if (it == values.end()) return base::Fail(platform::SecretNotFound);
    return it->second;
  }
  base::Err Set(std::string_view key, std::string_view value) override {
    std::lock_guard lock(mu);
    if (refuse) return base::New("keyring is locked");
    values[std::string(key)] = std::string(value);
    return nullptr;
  }
  base::Err Delete(std::string_view key) override {
    std::lock_guard lock(mu);
    if (refuse) return base::New("keyring is locked");
    values.erase(std::string(key));
    return nullptr;
  }
  mutable std::mutex mu;
  std::map<std::string, std::string> values;
  bool refuse = false;
};

config::AgentProfile aiProfile(std::string id, std::string name, std::string command = "agent",
                               std::vector<std::string> envKeys = {}, std::string model = {}) {
  config::AgentProfile p;
  p.ID = std::move(id);
  p.Name = std::move(name);
  p.Command = std::move(command);
  p.Args = std::vector<std::string>{};
  p.Model = std::move(model);
  p.EnvKeys = std::move(envKeys);
  return p;
}

class AISettingsForm : public ::testing::Test {
 protected:
  // A window over the settings file after edit, with the real AI service.
  void open(const std::function<void(config::AISettings&)>& edit = {}) {
    app.reset();
    store = config::Store::Open(dir.Join("settings.json")).Store;
    if (edit) {
      ASSERT_EQ(store
                    ->Update([&](config::Settings& s) {
                      edit(s.AI);
                      return base::Err();
                    })
                    .Err,
                nullptr);
    }
    auto ai = service::AI::NewAI(store, nullptr, nullptr, logs.logger, "1.0.0");
    ai->SetSecretStore(secrets);
    service::Services services;
    services.Settings = std::make_shared<appsvc::Settings>(store);
    services.AI = ai;
    host = std::make_unique<FakeHost>(FakeHost::Run::Deferred);
    app = newSettingsPart(host.get(), config::Default(), std::move(services));
    host->Drain();
    host->tasks.clear();
  }
  config::AISettings saved() const { return store->Snapshot().AI; }
  // Runs the tasks and the ones their completions start, until none is left.
  void settle() {
    while (host->Drain() > 0) {
    }
  }

  testing::TempDir dir;
  testing::RecordingLogger logs;
  std::shared_ptr<AITestSecrets> secrets = std::make_shared<AITestSecrets>();
  std::shared_ptr<config::Store> store;
  std::unique_ptr<FakeHost> host;
  std::unique_ptr<OnePart<SettingsPart>> app;
};

TEST(SplitEnvKeys, CutsTrimsAndDropsRepeats) {
  struct Case {
    std::string text;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"KEY_A, KEY_B;KEY_A\tKEY_C", {"KEY_A", "KEY_B", "KEY_C"}},
      {"A_KEY,B_KEY;A_KEY", {"A_KEY", "B_KEY"}},
      {" ,;\t\n ,", {}},
      {"", {}},
      {"ONE\nTWO", {"ONE", "TWO"}},
      // A carriage return is no separator; at an edge it is trimmed.
      {"A\rB C\r", {"A\rB", "C"}},
      // Quotes are names like any other text.
      {"\"QUOTED\" 'X'", {"\"QUOTED\"", "'X'"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splitEnvKeys(c.text), c.names) << c.text;
  }
}

TEST(AgentCommandLabel, ProgramNameAndArguments) {
  EXPECT_EQ(agentCommandLabel("/usr/local/bin/gemini", {"--experimental-acp"}),
            "gemini --experimental-acp");
  EXPECT_EQ(agentCommandLabel("  /opt/bin/pi-acp ", {}), "pi-acp");
  EXPECT_EQ(agentCommandLabel("/opt/bin/", {"a", "b"}), "/opt/bin/ a b");
  EXPECT_EQ(agentCommandLabel(".", {}), ".");
}

TEST_F(AISettingsForm, LoadsTheActiveProfileOrTheTopLevelAgent) {
  struct Case {
    std::string name;
    std::function<void(config::AISettings&)> edit;
    std::string id, command, args, model, envKeys, style;
  };
  const std::vector<Case> cases = {
      {"no profiles",
       [](config::AISettings& ai) {
         ai.Command = "/bin/agent";
         ai.Args = std::vector<std::string>{"--acp", "-v"};
         ai.Model = "fast";
       },
       "", "/bin/agent", "--acp -v", "fast", "", "conventional"},
      {"unknown active profile loads the first",
       [](config::AISettings& ai) {
         ai.Model = "top";
         ai.Profiles = {aiProfile("p1", "One", "/bin/one", {"K1", "K2"}),
                        aiProfile("p2", "Two", "/bin/two", {}, "m2")};
         ai.ActiveProfile = "gone";
         ai.CommitStyle = "plain";
       },
       "p1", "/bin/one", "", "top", "K1, K2", "plain"},
      {"the active profile's model",
       [](config::AISettings& ai) {
         ai.Model = "top";
         ai.Profiles = {aiProfile("p1", "One", "/bin/one"),
                        aiProfile("p2", "Two", "/bin/two", {}, "m2")};
         ai.ActiveProfile = "p2";
       },
       "p2", "/bin/two", "", "m2", "", "conventional"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir.Join("settings.json"));
    open(c.edit);
    EXPECT_EQ(app->aiProfileID, c.id) << c.name;
    EXPECT_EQ(app->aiCommand, c.command) << c.name;
    EXPECT_EQ(app->aiArgs, c.args) << c.name;
    EXPECT_EQ(app->aiModel, c.model) << c.name;
    EXPECT_EQ(app->aiEnvKeys, c.envKeys) << c.name;
    EXPECT_EQ(app->aiCommitStyle, c.style) << c.name;
  }
}

// Every save writes the whole form, normalised, into the top level and the
// shown profile; names with quotes and line breaks come back unchanged.
TEST_F(AISettingsForm, ASaveWritesTheWholeForm) {
  open([](config::AISettings& ai) {
    ai.Profiles = {aiProfile("p1", "One"), aiProfile("p2", "Two")};
  });
  app->aiEnabled = true;
  app->aiCommand = "  /bin/agent  ";
  app->aiArgs = " --acp   -v ";
  app->aiModel = " m ";
  app->aiProfileName = "  Work \"main\"\nline  ";
  app->aiEnvKeys = "KEY_A,'KEY_B';KEY_A";
  app->setAICommitStylePlain(true);

  const config::AISettings ai = saved();
  EXPECT_TRUE(ai.Enabled);
  EXPECT_EQ(ai.Command, "/bin/agent");
  EXPECT_EQ(ai.Args, (std::vector<std::string>{"--acp", "-v"}));
  EXPECT_EQ(ai.Model, "m");
  EXPECT_EQ(ai.CommitStyle, "plain");
  EXPECT_EQ(ai.ActiveProfile, "p1");
  EXPECT_EQ(ai.Profiles[0].Name, "Work \"main\"\nline");
  EXPECT_EQ(ai.Profiles[0].Command, "/bin/agent");
  EXPECT_EQ(ai.Profiles[0].EnvKeys, (std::vector<std::string>{"KEY_A", "'KEY_B'"}));
  EXPECT_EQ(ai.Profiles[1].Command, "agent");
  // The form came back from what was saved.
  EXPECT_EQ(app->aiArgs, "--acp -v");
  EXPECT_EQ(app->aiEnvKeys, "KEY_A, 'KEY_B'");
  EXPECT_EQ(app->aiProfileName, "Work \"main\"\nline");
  EXPECT_EQ(app->aiProfileChoices().labels,
            (std::vector<std::string>{"Work \"main\"\nline", "Two"}));
  EXPECT_TRUE(app->toastMsg().empty());

  app->persistAISettings(true);
  EXPECT_EQ(app->toastMsg(), locales::SettingsAISaved());
}

// Switching AI on with a blank command saves, and the store turns it off.
TEST_F(AISettingsForm, SwitchingOnWithoutACommandStaysOff) {
  open();
  app->aiEnabled = true;
  app->persistAISettings(false);
  EXPECT_FALSE(saved().Enabled);
  EXPECT_FALSE(app->aiEnabled);
}

// The switch turned on without an agent says what is missing and stays
// off; with a command it turns on and says nothing.
TEST_F(AISettingsForm, TheSwitchSaysWhatIsMissing) {
  const model::AgentCandidate pi{.ID = "pi", .Name = "Pi", .Command = "/bin/pi-acp", .Args = {}};
  const struct {
    const char* name;
    bool detected;
    std::vector<model::AgentCandidate> found;
    std::string command;
    std::string toast;
    bool on;
  } cases[] = {
      {"before any detection", false, {}, "", locales::SettingsAIEnableNoCommand(), false},
      {"no known agent", true, {}, "", locales::SettingsAIEnableNoAgent(), false},
      {"agents, none chosen", true, {pi}, "", locales::SettingsAIEnableNoCommand(), false},
      {"a custom command", true, {}, "/opt/my-agent", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open();
    app->aiDetectedSet = c.detected;
    app->aiDetected = c.found;
    app->aiCommand = c.command;
    app->clearToast();
    app->setAIEnabled(true);
    EXPECT_EQ(app->toastMsg(), c.toast);
    EXPECT_EQ(app->aiEnabled, c.on);
    EXPECT_EQ(saved().Enabled, c.on);
  }
}

TEST_F(AISettingsForm, ProfileChoices) {
  struct Case {
    std::vector<config::AgentProfile> profiles;
    std::vector<std::string> labels, ids;
  };
  const std::vector<Case> cases = {
      {{}, {locales::SettingsAIProfileNone()}, {""}},
      {{aiProfile("a", "Work"), aiProfile("b", "Home"), aiProfile("c", "Work"),
        aiProfile("d", "Work")},
       {"Work", "Home", "Work · 2", "Work · 3"},
       {"a", "b", "c", "d"}},
      {{aiProfile("a", ""), aiProfile("b", "a")}, {"a", "a · 2"}, {"a", "b"}},
  };
  open();
  for (const Case& c : cases) {
    config::Settings s = store->Snapshot();
    s.AI.Profiles = c.profiles;
    app->applySettingsState(s);
    const SettingsChoices choices = app->aiProfileChoices();
    EXPECT_EQ(choices.labels, c.labels);
    EXPECT_EQ(choices.values, c.ids);
  }
}

// New, choose and delete: each saves at once and the form follows the
// active profile.
TEST_F(AISettingsForm, NewChooseAndDeleteProfiles) {
  open([](config::AISettings& ai) {
    ai.Profiles = {aiProfile("p1", "One", "/bin/one", {"K1"}, "m1")};
  });
  app->aiCommand = "/bin/typed";
  app->aiProfileName = "ignored";
  app->newAIProfile();
  config::AISettings ai = saved();
  ASSERT_EQ(ai.Profiles.size(), 2u);
  const config::AgentProfile made = ai.Profiles[1];
  EXPECT_THAT(made.ID, ::testing::MatchesRegex("profile-[0-9]+-[0-9]+"));
  EXPECT_EQ(made.Name, locales::SettingsAIProfileDefaultName("2"));
  EXPECT_EQ(made.Command, "/bin/typed");
  EXPECT_EQ(made.EnvKeys, (std::vector<std::string>{"K1"}));
  EXPECT_EQ(ai.ActiveProfile, made.ID);
  EXPECT_EQ(app->aiProfileID, made.ID);
  EXPECT_EQ(app->shownAIProfileLabel(), made.Name);
  EXPECT_EQ(app->toastMsg(), locales::SettingsAISaved());
  // The first profile kept its own command: the typed one went to the new.
  EXPECT_EQ(ai.Profiles[0].Command, "/bin/one");

  app->chooseAIProfileLabel("One");
  EXPECT_EQ(saved().ActiveProfile, "p1");
  EXPECT_EQ(app->aiCommand, "/bin/one");
  EXPECT_EQ(app->aiModel, "m1");

  app->requestDeleteAIProfile();
  EXPECT_TRUE(app->confirming<settings::ConfirmDeleteAIProfile>());
  EXPECT_TRUE(app->confirmActions.run(settings::ConfirmDeleteAIProfile{}));
  ai = saved();
  ASSERT_EQ(ai.Profiles.size(), 1u);
  EXPECT_EQ(ai.ActiveProfile, made.ID);
  EXPECT_EQ(app->aiProfileID, made.ID);
  EXPECT_EQ(app->toastMsg(), locales::SettingsAIProfileDeleted());

  app->deleteAIProfile();
  EXPECT_TRUE(saved().Profiles.empty());
  EXPECT_EQ(app->aiProfileID, "");
  EXPECT_EQ(app->aiCommand,
            "");  // back to the top-level agent, never saved here
  EXPECT_EQ(app->aiProfileChoices().labels,
            (std::vector<std::string>{locales::SettingsAIProfileNone()}));
}

// A variable typed but not yet saved gets its value: the form is saved
// first. The status is asked per profile and list; delete marks it gone.
TEST_F(AISettingsForm, SecretsSaveAskAndDelete) {
  open([](config::AISettings& ai) { ai.Profiles = {aiProfile("p1", "One", "/bin/one", {"K1"})}; });
  app->aiEnvKeys = "K1, NEW_KEY";
  EXPECT_EQ(app->shownAISecretKeys(), (std::vector<std::string>{"K1", "NEW_KEY"}));
  EXPECT_EQ(app->aiSecretKey, "K1");
  app->ensureAISecretStatus();
  EXPECT_TRUE(app->aiSecretBusy);
  host->Drain();
  EXPECT_FALSE(app->aiSecretBusy);
  EXPECT_TRUE(app->aiSecretSet.empty());
  const size_t asked = host->tasks.size();
  app->ensureAISecretStatus();  // same profile and names: no new query
  EXPECT_EQ(host->tasks.size(), asked);

  app->aiSecretKey = "NEW_KEY";
  app->aiSecretValue = std::string(1 << 20, 's');  // a 1 MB value
  app->saveAISecret();
  EXPECT_TRUE(app->aiSecretBusy);
  EXPECT_EQ(saved().Profiles[0].EnvKeys, (std::vector<std::string>{"K1", "NEW_KEY"}));
  host->Drain();
  EXPECT_FALSE(app->aiSecretBusy);
  EXPECT_EQ(app->errorCode(), "");
  EXPECT_EQ(app->aiSecretValue, "");
  EXPECT_TRUE(app->aiSecretSet["NEW_KEY"]);
  EXPECT_EQ(app->toastMsg(), locales::SettingsAIProfileSecretSaved());
  EXPECT_EQ(secrets->values.size(), 1u);
  EXPECT_EQ(secrets->values.begin()->second.size(), size_t(1) << 20);

  // The status is asked again and agrees.
  app->ensureAISecretStatus();
  host->Drain();
  EXPECT_EQ(app->aiSecretSet, (std::map<std::string, bool>{{"NEW_KEY", true}}));

  app->deleteAISecret();
  host->Drain();
  EXPECT_FALSE(app->aiSecretSet["NEW_KEY"]);
  EXPECT_TRUE(secrets->values.empty());
  EXPECT_EQ(app->toastMsg(), locales::SettingsAIProfileSecretDeleted());
}

// A status answer for a list that changed meanwhile is dropped.
TEST_F(AISettingsForm, AStaleSecretStatusIsIgnored) {
  open([](config::AISettings& ai) { ai.Profiles = {aiProfile("p1", "One", "/bin/one", {"K1"})}; });
  secrets->values[service::profileSecretKey("p1", "K1")] = "x";
  app->ensureAISecretStatus();
  // The names change before the answer comes: the next draw asks about none.
  app->aiEnvKeys = "";
  app->ensureAISecretStatus();
  host->Drain();
  EXPECT_TRUE(app->aiSecretSet.empty());
  // The same query left alone lands.
  app->aiEnvKeys = "K1";
  app->ensureAISecretStatus();
  host->Drain();
  EXPECT_EQ(app->aiSecretSet, (std::map<std::string, bool>{{"K1", true}}));
}

// A refusing credential store: the banner says ai_secret, the typed value
// stays, and no log line holds the value.
TEST_F(AISettingsForm, ARefusingStoreIsReportedAndNothingIsLogged) {
  open([](config::AISettings& ai) { ai.Profiles = {aiProfile("p1", "One", "/bin/one", {"K1"})}; });
  secrets->refuse = true;
  const std::string value = "sk-very-secret-value";
  app->shownAISecretKeys();
  app->aiSecretValue = value;
  app->saveAISecret();
  host->Drain();
  EXPECT_EQ(app->errorCode(), "ai_secret");
  EXPECT_EQ(app->errorMsg(), locales::ErrorsAISecret());
  EXPECT_EQ(app->aiSecretValue, value);
  EXPECT_FALSE(app->aiSecretBusy);

  app->ShowError(app->errorMsg(), "");
  app->deleteAISecret();
  host->Drain();
  EXPECT_EQ(app->errorCode(), "ai_secret");
  for (const logging::Record& r : logs.handler->Records()) {
    EXPECT_EQ(r.Message.find(value), std::string::npos);
    for (const logging::Attr& a : r.Attrs) {
      if (auto* s = std::get_if<std::string>(&a.Val)) {
        EXPECT_EQ(s->find(value), std::string::npos);
      }
    }
  }
}

TEST_F(AISettingsForm, ModelChoices) {
  struct Case {
    std::vector<model::AgentModel> models;
    std::vector<std::string> labels;
  };
  auto m = [](std::string value, std::string name) {
    model::AgentModel m;
    m.ConfigID = "model";
    m.Value = std::move(value);
    m.Name = std::move(name);
    return m;
  };
  const std::string def = locales::SettingsAIModelDefault();
  const std::vector<Case> cases = {
      {{}, {def}},
      {{m("a", "Fast"), m("b", "Fast"), m("c", " Slow ")}, {def, "Fast · a", "Fast · b", "Slow"}},
      {{m("a", "Fast a"), m("b", "Fast a")}, {def, "Fast a", "Fast a · b"}},
      // A value inside a word of the label is not the value.
      {{m("st", "Fast"), m("as", "Fast"), m("pro-1", "Pro (pro-1)"), m("x", "Pro (pro-1)")},
       {def, "Fast · st", "Fast · as", "Pro (pro-1)", "Pro (pro-1) · x"}},
      {{m("x", "  "), m("", "Same"), m("y", "Same")}, {def, "x", "Same", "Same · y"}},
  };
  open();
  for (const Case& c : cases) {
    app->aiProbe.Models = c.models;
    EXPECT_EQ(app->modelChoices().labels, c.labels);
  }
  app->aiProbe.Models = {m("a", "Fast"), m("b", "Fast")};
  EXPECT_EQ(app->modelChoices().values, (std::vector<std::string>{"", "a", "b"}));
  app->aiModel = "";
  EXPECT_EQ(app->shownModelLabel(), def);
  app->chooseModelLabel("Fast · b");
  EXPECT_EQ(saved().Model, "b");
  EXPECT_TRUE(app->toastMsg().empty());
}

TEST_F(AISettingsForm, AgentCardLine) {
  open();
  const model::AgentCandidate c{.ID = "pi", .Name = "Pi", .Command = "/bin/pi-acp", .Args = {}};
  struct Case {
    std::string name;
    std::function<void(SettingsPart&)> set;
    bool matches;
    AgentCardLine line;
  };
  const std::vector<Case> cases = {
      {"other card", [](SettingsPart& a) { a.aiProbing = true; }, false, {}},
      {"probing",
       [](SettingsPart& a) { a.aiProbing = true; },
       true,
       {locales::SettingsAITesting(), AgentLineTone::Muted}},
      {"failed",
       [](SettingsPart& a) { a.aiProbeErr = "x"; },
       true,
       {locales::SettingsAIProbeFailed(), AgentLineTone::Danger}},
      {"needs sign-in",
       [](SettingsPart& a) {
         a.aiProbe.Name = "n";
         a.aiProbe.NeedsAuth = true;
       },
       true,
       {locales::SettingsAINeedsSignIn(), AgentLineTone::Danger}},
      {"version",
       [](SettingsPart& a) {
         a.aiProbe.Name = "n";
         a.aiProbe.Version = " 9.1 ";
       },
       true,
       {"Connected · 9.1", AgentLineTone::Success}},
      {"name",
       [](SettingsPart& a) { a.aiProbe.Name = " agent "; },
       true,
       {"Connected · agent", AgentLineTone::Success}},
      {"nothing yet", [](SettingsPart&) {}, true, {}},
  };
  for (const Case& k : cases) {
    app->aiProbing = false;
    app->aiProbeErr.clear();
    app->aiProbe = {};
    k.set(*app);
    EXPECT_EQ(app->agentCardLine(c, k.matches), k.line) << k.name;
  }
}

// A connection test that succeeded names the agent as its initialize reply
// did (its title, else its name, else the command) with its version.
TEST_F(AISettingsForm, ProbeSummary) {
  open();
  app->aiCommand = "/opt/bin/my-agent";
  app->aiArgs = "--acp";
  struct Case {
    std::string name;
    std::function<void(SettingsPart&)> set;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"title and version",
       [](SettingsPart& a) {
         a.aiProbe.Name = "my";
         a.aiProbe.Title = " My Agent ";
         a.aiProbe.Version = " 2.0 ";
       },
       "Connected to My Agent 2.0"},
      {"name only", [](SettingsPart& a) { a.aiProbe.Name = "my"; }, "Connected to my"},
      {"no agent info", [](SettingsPart&) {}, "Connected to my-agent --acp"},
      {"a marker in the name",
       [](SettingsPart& a) {
         a.aiProbe.Name = "a%sb";
         a.aiProbe.Version = "1";
       },
       "Connected to a%sb 1"},
      {"needs sign-in",
       [](SettingsPart& a) {
         a.aiProbe.Name = "my";
         a.aiProbe.NeedsAuth = true;
       },
       ""},
      {"failed", [](SettingsPart& a) { a.aiProbeErr = "x"; }, ""},
      {"probing", [](SettingsPart& a) { a.aiProbing = true; }, ""},
      {"never tested", [](SettingsPart& a) { a.aiProbeAttempted = false; }, ""},
  };
  for (const Case& k : cases) {
    app->aiProbeAttempted = true;
    app->aiProbing = false;
    app->aiProbeErr.clear();
    app->aiProbe = {};
    k.set(*app);
    EXPECT_EQ(app->aiProbeSummary(), k.want) << k.name;
  }
}

// The terminal command is the form's command and the method's arguments;
// the form's own arguments are not part of it, and Copy puts exactly that
// on the clipboard.
TEST_F(AISettingsForm, AuthCommand) {
  open();
  struct Case {
    std::string command, args;
    std::vector<std::string> methodArgs;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"/usr/local/bin/agent", "--acp", {"login", "--web"}, "/usr/local/bin/agent login --web"},
      {"  /bin/a  ", "", {}, "/bin/a"},
      {"/bin/a", "x y", {"--login", "-v"}, "/bin/a --login -v"},
      // Pasted into a terminal: a blank stays inside its word and the
      // agent's arguments cannot add a command.
      {"/opt/My Agent/a", "", {"login"}, "'/opt/My Agent/a' login"},
      {"/bin/a", "", {"x; rm -rf ~", "it's"}, "/bin/a 'x; rm -rf ~' 'it'\\''s'"},
  };
  for (const Case& c : cases) {
    app->aiCommand = c.command;
    app->aiArgs = c.args;
    model::AgentAuthMethod m;
    m.ID = "tui";
    m.Name = "Terminal";
    m.Type = "terminal";
    m.Args = c.methodArgs;
    EXPECT_EQ(app->authCommand(m), c.want);
    app->copyAuthCommand(m);
    EXPECT_EQ(host->copied.back(), c.want);
    EXPECT_EQ(app->toastMsg(), locales::WorkbenchCopied());
  }
}

// With a blank command and one installed agent, the first detection selects
// it, saves it and tests the connection: the models come and the agent's
// current model is saved. A second window with the same command probes once.
TEST_F(AISettingsForm, ALoneDetectedAgentIsSelectedSavedAndProbed) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  const std::string bin = dir.Join("bin"), home = dir.Join("home");
  std::filesystem::create_directories(home);
  ASSERT_TRUE(larkspire::testing::installTestAgent(bin + "/pi-acp", "models"));
  larkspire::testing::ScopedEnv path("PATH", bin.c_str());
  larkspire::testing::ScopedEnv homeEnv("HOME", home.c_str());

  open();
  app->detectAgents();
  app->detectAgents();  // one detection at a time
  EXPECT_EQ(std::count(host->tasks.begin(), host->tasks.end(), "ai.detect"), 1);
  settle();
  ASSERT_TRUE(app->aiDetectedSet);
  ASSERT_EQ(app->aiDetected.size(), 1u);
  const model::AgentCandidate agent = app->aiDetected[0];
  EXPECT_EQ(agent.Command, bin + "/pi-acp");
  EXPECT_TRUE(app->agentMatches(agent));
  EXPECT_EQ(saved().Command, bin + "/pi-acp");
  EXPECT_FALSE(app->aiProbing);
  ASSERT_EQ(app->aiProbeErr, "");
  EXPECT_EQ(app->aiProbe.Name, "test-agent");
  EXPECT_EQ(app->agentCardLine(agent, true).text, "Connected · 9.1");
  EXPECT_EQ(app->aiModel, "pro-l");
  EXPECT_EQ(saved().Model, "pro-l");
  EXPECT_EQ(app->modelChoices().labels,
            (std::vector<std::string>{locales::SettingsAIModelDefault(), "Pro / Large", "Pro Large",
                                      "Free / Small"}));

  // Clicking the connected card does nothing.
  host->tasks.clear();
  app->clickAgentCard(agent);
  EXPECT_TRUE(host->tasks.empty());

  // Another window with the command saved: its first detection probes once.
  open();
  EXPECT_EQ(app->aiCommand, bin + "/pi-acp");
  app->detectAgents();
  settle();
  EXPECT_EQ(std::count(host->tasks.begin(), host->tasks.end(), "ai.probe"), 1);
  EXPECT_EQ(app->aiProbe.Name, "test-agent");
  app->aiDetectedSet = false;
  app->detectAgents();
  settle();
  EXPECT_EQ(std::count(host->tasks.begin(), host->tasks.end(), "ai.probe"), 1);
}

// A failed test shows the code's text and the error; sign-in methods come
// from an agent that needs one, and the saved model stays.
TEST_F(AISettingsForm, FailedProbeAndSignInNeeded) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  const std::string bin = dir.Join("bin");
  ASSERT_TRUE(larkspire::testing::installTestAgent(bin + "/needs-login", "auth"));
  open([&](config::AISettings& ai) {
    ai.Command = dir.Join("missing-agent");
    ai.Model = "kept";
  });
  app->probeAgent();
  settle();
  EXPECT_EQ(app->aiProbe.Name, "");
  EXPECT_THAT(app->aiProbeErr, ::testing::StartsWith(locales::ErrorsAIProtocol() + " · "));

  app->setAICommand(bin + "/needs-login");
  EXPECT_EQ(app->aiProbeErr, "");
  app->probeAgent();
  settle();
  ASSERT_EQ(app->aiProbeErr, "");
  EXPECT_TRUE(app->aiProbe.NeedsAuth);
  EXPECT_EQ(app->aiModel, "kept");
  std::vector<std::string> types;
  for (const auto& m : app->aiProbe.Auth) types.push_back(m.Type);
  EXPECT_THAT(types, ::testing::Contains("terminal"));

  // Signing in with the agent's own method, then a new test.
  model::AgentAuthMethod login;
  for (const auto& m : app->aiProbe.Auth) {
    if (m.ID == "login") login = m;
  }
  app->authenticateAgent(login);
  EXPECT_TRUE(app->aiAuthBusy);
  settle();
  EXPECT_FALSE(app->aiAuthBusy);
  EXPECT_EQ(app->aiAuthErr, "");
  EXPECT_EQ(app->toastMsg(), locales::SettingsAISignedIn());
  EXPECT_EQ(std::count(host->tasks.begin(), host->tasks.end(), "ai.probe"), 3);
}

}  // namespace
}  // namespace larkspire::views
