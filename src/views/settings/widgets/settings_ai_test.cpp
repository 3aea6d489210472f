// The AI tab's widgets over the settings part alone, offscreen: the
// credential row's buttons follow the typed value and the running credential
// task, and a profile without variables has no credential row.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <algorithm>
#include <functional>
#include <set>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/kit/qt_app_fixture.h"
#include "views/settings/settings_fixture.h"
#include "views/settings/widgets/settings_tab_fixture.h"

namespace larkspire::views {
namespace {

// An AI service that finds no agent and keeps credentials in a table.
class TableAI : public service::AIAPI {
 public:
  // A null base::Err means success here, so signing in through this fake succeeds at once.
  base::Err Authenticate(const base::Context&, std::string_view, const std::vector<std::string>&,
                         std::string_view) override {
    return nullptr;
  }
  base::Result<model::AgentProbe> Probe(const base::Context&, std::string_view,
                                        const std::vector<std::string>&) override {
    // The flag is read when the probe runs, not when Test is clicked. With a deferred host that is
    // during settle(), so a test sets the flag first and leaves it alone until then.
    if (probeFails) return std::unexpected(base::New("agent did not answer"));
    return model::AgentProbe{};
  }
  bool Configured() override { return false; }
  std::vector<model::AgentCandidate> DetectAgents() override { return {}; }
  // A name without a stored value gets no entry instead of a false one: asked for A and B with A
  // stored, the answer is {A: true}.
  std::map<std::string, bool> SecretStatus(std::string_view,
                                           const std::vector<std::string>& names) override {
    std::map<std::string, bool> out;
    for (const auto& n : names) {
      if (stored.contains(n)) out[n] = true;
    }
    return out;
  }
  // The value is dropped and the profile ignored; the table records just that a credential of this
  // name was saved.
  base::Err SetEnvSecret(std::string_view, std::string_view name, std::string_view) override {
    stored.insert(std::string(name));
    return nullptr;
  }
  // Erasing a name that is not in the table changes nothing and still counts as success.
  base::Err DeleteEnvSecret(std::string_view, std::string_view name) override {
    stored.erase(std::string(name));
    return nullptr;
  }
  model::CommitMessageDraft GenerateCommitMessage(const base::Context&, std::string_view) override {
    return {};
  }
  base::Result<model::AIScope> PrepareCommitMessage(const base::Context&,
                                                    std::string_view) override {
    return model::AIScope{};
  }
  model::DiffExplanation ExplainDiff(const base::Context&, const model::DiffRequest&,
                                     std::string_view) override {
    return {};
  }
  // Tests read this table directly to see what the buttons really did.
  std::set<std::string> stored;
  bool probeFails = false;
};

// A test calls open() before anything else, because app and view are null until then. The view is
// declared last, so it is destroyed before the part it draws and the host that part points to.
class AITabWidgets : public QtAppTest {
 protected:
  // The ASSERT inside needs a void function, and its failure leaves open() without ending the
  // calling test.
  void open(std::vector<std::string> envKeys) {
    config::Settings s = config::Default();
    s.Motion = "off";
    config::AgentProfile p;
    p.ID = "p1";
    p.Name = "Work";
    p.Command = "/bin/agent";
    p.EnvKeys = std::move(envKeys);
    s.AI.Profiles = {p};
    s.AI.ActiveProfile = "p1";
    service::Services services;
    services.Settings = std::make_shared<FakeSettings>(s);
    services.AI = ai;
    app = newSettingsPart(&host, s, std::move(services));
    app->Preferences();
    app->settingsTab = 2;
    view = std::make_unique<SettingsTab>(aiParts(*app));
    view->resize(780, 900);
    view->show();
    // A key click needs a focused field, and focus needs an active window, so the activation is
    // awaited before the first redraw.
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->sync();
    settle();
  }
  // Runs the finished tasks and the redraws they ask for, and the status
  // query a redraw may start after a credential changed.
  void settle() {
    // One round is not enough. After a save, the first round finishes the save and redraws, the
    // redraw may queue a status query, and the next round has to run that query and draw its
    // answer.
    for (int round = 0; round < 3; ++round) {
      host.Drain();
      view->requestSync();
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
  }
  template <class T>
  T* named(const char* name) {
    // The search goes through all descendants and gives null when the name or the type does not
    // match, so tests check the pointers before using them.
    return view->findChild<T*>(name);
  }

  // The test keeps its own reference, since the services holding the other one are moved into the
  // part.
  std::shared_ptr<TableAI> ai = std::make_shared<TableAI>();
  // Deferred tasks wait for Drain(), which lets a test look at the busy state between a click and
  // its result.
  FakeHost host{FakeHost::Run::Deferred};
  std::unique_ptr<OnePart<SettingsPart>> app;
  std::unique_ptr<SettingsTab> view;
};

TEST_F(AITabWidgets, SecretButtonsFollowTheValueAndTheRunningTask) {
  open({"API_KEY"});
  auto* value = named<QLineEdit>("aiSecretValue");
  auto* save = named<QAbstractButton>("aiSecretSave");
  auto* remove = named<QAbstractButton>("aiSecretDelete");
  ASSERT_TRUE(value && save && remove);
  ASSERT_TRUE(value->isVisible());
  EXPECT_EQ(value->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(save->isEnabled());    // nothing typed
  EXPECT_FALSE(remove->isEnabled());  // nothing stored

  QTest::keyClicks(value, "   ");
  view->sync();
  EXPECT_FALSE(save->isEnabled());  // blank after trimming
  value->clear();
  QTest::keyClicks(value, "sk-123");
  view->sync();
  ASSERT_TRUE(save->isEnabled());

  // Just sync() follows the click, not settle(), so the save is still pending and both buttons
  // must be off.
  QTest::mouseClick(save, Qt::LeftButton);
  view->sync();
  EXPECT_TRUE(app->aiSecretBusy);
  EXPECT_FALSE(save->isEnabled());
  EXPECT_FALSE(remove->isEnabled());

  settle();
  EXPECT_FALSE(app->aiSecretBusy);
  EXPECT_TRUE(ai->stored.contains("API_KEY"));
  // A finished save empties the field, which is why Save goes off again while Delete comes on.
  EXPECT_EQ(value->text(), "");
  EXPECT_FALSE(save->isEnabled());
  EXPECT_TRUE(remove->isEnabled());
  auto* status = named<QLabel>("aiSecretStatus");
  EXPECT_EQ(status->text().toStdString(), locales::SettingsAIProfileSecretStored());

  // The removal takes the same path: off while the task waits, then off because nothing is stored.
  QTest::mouseClick(remove, Qt::LeftButton);
  view->sync();
  EXPECT_FALSE(remove->isEnabled());
  settle();
  EXPECT_FALSE(ai->stored.contains("API_KEY"));
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_EQ(status->text().toStdString(), locales::SettingsAIProfileSecretMissing());
}

TEST_F(AITabWidgets, NoCredentialRowWithoutVariables) {
  open({});
  // The field is hidden, not absent: it is still found by name and can be asked for its
  // visibility.
  EXPECT_FALSE(named<QLineEdit>("aiSecretValue")->isVisible());
  EXPECT_TRUE(named<QLineEdit>("aiEnvKeys")->isVisible());
  // The first display looked for agents once; none was found.
  EXPECT_EQ(std::count(host.tasks.begin(), host.tasks.end(), "ai.detect"), 1);
  // The flag says that the search has finished, not that it found something; the list is empty
  // here.
  EXPECT_TRUE(app->aiDetectedSet);
}

// The notes on the command and the test's outcome come and go above the
// command row; they keep their room, so the Test button never moves under
// the pointer.
TEST_F(AITabWidgets, TheTestButtonStaysPutWhileTheNotesChange) {
  open({});
  app->aiAdvancedOpen = true;
  settle();
  auto* command = named<QLineEdit>("aiCommand");
  auto* test = named<QAbstractButton>("aiTest");
  ASSERT_TRUE(command && test && test->isVisible());
  // The position is taken within the scrolled content, so scrolling the page does not count as a
  // move.
  auto where = [&] { return test->mapTo(view->widget(), QPoint(0, 0)); };
  const QPoint start = where();
  auto shows = [&](const char* name) { return named<QWidget>(name)->isVisible(); };
  // Leaves the probe pending so that the testing step can see aiProbing; the caller settles when
  // it wants the outcome. Processing events lets the layout take in the new notes.
  auto runTest = [&](bool fails) {
    ai->probeFails = fails;
    QTest::mouseClick(test, Qt::LeftButton);
    view->sync();
    QApplication::processEvents();
  };
  // The steps form a chain, each starting from the state the one before it left. The failed step,
  // for instance, just settles the probe that the testing step started.
  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<bool()> done;
  } steps[] = {
      {"command emptied",
       [&] { command->selectAll(), QTest::keyClick(command, Qt::Key_Delete), settle(); },
       [&] { return base::TrimSpace(app->aiCommand).empty(); }},
      {"command typed", [&] { QTest::keyClicks(command, "/opt/agent"), settle(); },
       [&] { return app->aiCommand == "/opt/agent"; }},
      {"testing", [&] { runTest(true); }, [&] { return app->aiProbing; }},
      {"failed", [&] { settle(); }, [&] { return shows("aiProbeFailed") && shows("aiRetry"); }},
      {"connected", [&] { runTest(false), settle(); }, [&] { return shows("aiProbeConnected"); }},
      {"typed again", [&] { QTest::keyClicks(command, "2"), settle(); },
       [&] { return !shows("aiProbeConnected"); }},
  };
  // A step that misses its state ends the test, as later steps build on it, while a moved button
  // is reported and the run goes on.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    ASSERT_TRUE(step.done());
    EXPECT_EQ(where(), start);
  }
}

}  // namespace
}  // namespace larkspire::views
