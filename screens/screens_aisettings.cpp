// The settings window's AI tab: a connected agent with its models, a failed
// connection test, an agent that needs a sign-in with its methods, and a
// profile with its credential row and the advanced rows open.

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <functional>

#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/test_fakes.h"
#include "views/window/settings_window.h"

namespace larkspire::views {

namespace {

// Renders the AI tab once per entry of a table in which each entry has two callbacks. The first
// edits the settings before the app is made from them; the second writes detection and probe
// results straight into the finished app, so the pictures do not depend on which agents are
// installed. Defaults common to the entries are set before the callbacks, which can therefore
// override them. The view is built last, fitted to the height of the AI section and saved.
model::AgentCandidate candidate(std::string id, std::string name, std::string command,
                                std::vector<std::string> args = {}) {
  model::AgentCandidate c;
  c.ID = std::move(id);
  c.Name = std::move(name);
  c.Command = std::move(command);
  c.Args = std::move(args);
  return c;
}

// The value is what the settings store and the name is the label: the connected entry sets
// "sonnet", not "Sonnet".
model::AgentModel agentModel(std::string value, std::string name) {
  model::AgentModel m;
  m.ConfigID = "model";
  m.Value = std::move(value);
  m.Name = std::move(name);
  return m;
}

// Args, Link and Env stay empty here; a caller whose type needs them fills them in afterwards.
model::AgentAuthMethod method(std::string id, std::string name, std::string type,
                              std::string description = {}) {
  model::AgentAuthMethod m;
  m.ID = std::move(id);
  m.Name = std::move(name);
  m.Type = std::move(type);
  m.Description = std::move(description);
  return m;
}

}  // namespace

int renderAISettings(const QString& folder, const char* theme, const char* language) {
  const std::vector<model::AgentCandidate> found = {
      candidate("claude-agent", "Claude Code", "/usr/local/bin/claude-agent-acp"),
      candidate("gemini", "Gemini CLI", "/home/ada/.npm-global/bin/gemini", {"--experimental-acp"}),
      candidate("opencode", "OpenCode", "/home/ada/.opencode/bin/opencode", {"acp"}),
  };
  // The index is a position in found, so reordering that list changes which agent the entries
  // configure.
  auto agentOf = [&](size_t i, config::Settings& s) {
    s.AI.Command = found[i].Command;
    s.AI.Args = found[i].Args;
  };
  // The settings callback runs before the app exists. The state callback runs after Preferences()
  // and after the detected list is filled, so what it sets wins.
  struct Shot {
    const char* name;
    std::function<void(config::Settings&)> settings;
    std::function<void(App&)> state;
  };
  // The callbacks that capture by reference use agentOf, which in turn uses found; both are locals
  // declared before the table and outlive it.
  const Shot shots[] = {
      {"ai-connected",
       [&](config::Settings& s) {
         s.AI.Enabled = true;
         agentOf(0, s);
         s.AI.Model = "sonnet";
       },
       [](App& a) {
         a.aiProbe.Name = "claude-agent-acp";
         a.aiProbe.Version = "0.9.2";
         a.aiProbe.Models = {agentModel("default", "Default"), agentModel("sonnet", "Sonnet"),
                             agentModel("opus", "Opus")};
         // Differs on purpose from the settings above, which ask for "sonnet" while the agent
         // reports "default".
         a.aiProbe.Current = "default";
       }},
      {"ai-failed", [&](config::Settings& s) { agentOf(1, s); },
       [](App& a) {
         a.aiProbeErr =
             "The agent did not respond or does not support ACP v1. · ai.probe.start: exit status "
             "1";
       }},
      {"ai-signin",
       [&](config::Settings& s) {
         s.AI.Enabled = true;
         agentOf(2, s);
       },
       [](App& a) {
         a.aiProbe.Name = "opencode";
         a.aiProbe.Version = "1.4.0";
         model::AgentAuthMethod terminal = method("tui", "Terminal", "terminal");
         terminal.Args = {"auth", "login"};
         model::AgentAuthMethod key = method("key", "API key", "env_var");
         key.Link = "https://example.com/keys";
         key.Env = {"OPENCODE_API_KEY"};
         // The list takes copies of terminal and key, so their extra fields must be complete
         // before this line.
         a.aiProbe.Auth = {method("login", "Log in with a browser", "agent",
                                  "Opens the provider's sign-in page."),
                           terminal, key};
         a.aiProbe.NeedsAuth = true;
         a.aiAuthErr = "Signing in to the agent failed.";
       }},
      // A custom command no card matches, with no known agent installed:
      // the test names the agent; the switch turned on without a command
      // says what is missing.
      {"ai-custom",
       [](config::Settings& s) {
         s.AI.Enabled = true;
         s.AI.Command = "/opt/agents/acme-agent";
         s.AI.Args = {"--acp"};
       },
       [](App& a) {
         // Removes the three agents the loop has just put in. aiDetectedSet stays true, so
         // detection counts as done with nothing found.
         a.aiDetected.clear();
         a.aiProbeAttempted = true;
         a.aiProbe.Name = "acme-agent";
         a.aiProbe.Title = "Acme Agent";
         a.aiProbe.Version = "2.3.1";
       }},
      {"ai-switch-missing", [](config::Settings&) {},
       [](App& a) {
         // Cleared before the switch is turned on, so that setAIEnabled() runs with no detected
         // agent at hand.
         a.aiDetected.clear();
         a.setAIEnabled(true);
       }},
      {"ai-profile",
       [](config::Settings& s) {
         config::AgentProfile work;
         work.ID = "profile-1";
         work.Name = "Work";
         work.Command = "/usr/bin/my-agent";
         work.Args = std::vector<std::string>{"--acp"};
         work.EnvKeys = {"OPENAI_API_KEY", "AZURE_ENDPOINT"};
         // Copies the command, arguments and keys. Both profiles end up named "Work", so only the
         // ID tells them apart, and ActiveProfile refers to that ID.
         config::AgentProfile home = work;
         home.ID = "profile-2";
         home.Name = "Work";
         s.AI.Profiles = {work, home};
         s.AI.ActiveProfile = "profile-1";
         s.AI.Enabled = true;
         s.AI.CommitStyle = "plain";
       },
       [](App& a) {
         a.aiAdvancedOpen = true;
         // Only one of the profile's two keys is marked as set; AZURE_ENDPOINT has no entry.
         a.aiSecretSet = {{"OPENAI_API_KEY", true}};
         // Ties aiSecretSet to its profile: the ID and then the keys in the order of EnvKeys,
         // separated by NUL characters. The NULs are added as single chars because a literal
         // holding one would be cut off there when appended. A change to the ID or keys above has
         // to be made here too.
         a.aiSecretSig =
             std::string("profile-1") + '\0' + "OPENAI_API_KEY" + '\0' + "AZURE_ENDPOINT";
       }},
  };
  int failures = 0;
  for (const Shot& shot : shots) {
    FakeHost host;
    config::Settings s = config::Default();
    s.Theme = theme;
    s.Motion = "off";
    shot.settings(s);
    auto app = newTestApp(&host, s, {});
    // The same index as in tabPage(2) below, so the page that is measured is the page that is
    // shown.
    app->settingsTab = 2;
    app->Preferences();
    app->aiDetected = found;
    app->aiDetectedSet = true;
    shot.state(*app);
    SettingsView view(*app);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(780, 900);
    view.show();
    view.sync();
    QApplication::processEvents();
    QScrollArea* page = view.tabPage(2);
    QWidget* section = page->widget()->findChild<QWidget*>("settingsAI");
    // Fits the window to the section: with the page starting at 100 and a size hint of 700 the
    // height becomes 848, and small results are raised to 600. If no widget has the name, 900
    // stands in for the hint. The second round measures again because the first resize can change
    // the layout.
    for (int round = 0; round < 2; ++round) {
      const int top = page->mapTo(&view, QPoint(0, 0)).y();
      const int needed = section ? section->sizeHint().height() + 48 : 900;
      view.resize(780, std::max(600, top + needed));
      view.sync();
      QApplication::processEvents();
      QApplication::processEvents();
    }
    if (!savePicture(view.grab(), shotFile(folder, shot.name, theme, language))) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
