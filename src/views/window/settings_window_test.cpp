// The settings window's widgets, offscreen: Escape, a switch after a failed
// save, the tabs' width, the toast it shows once and the toast withdrawn from
// both windows once an agent connects.

#include "views/window/settings_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <filesystem>
#include <memory>

#include "appsvc/settings.h"
#include "config/store.h"
#include "locales/catalog_gen.h"
#include "service/ai/ai.h"
#include "testing/log_capture.h"
#include "testing/node_peers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/framework/format.h"
#include "views/framework/framework_fixture.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/kit/qt_app_fixture.h"
#include "views/kit/toast_layer.h"
#include "views/settings/widgets/settings_rows.h"
#include "views/test_fakes.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

// A settings service whose saves fail, as a full disk would make them.
class FailingSettings : public service::SettingsAPI {
 public:
  config::Settings Snapshot() const override { return config::Default(); }
  config::Updated Update(const Edit&) override {
    return {config::Default(), base::New("settings.json: no space left on device")};
  }
  config::Updated Reset() override { return Update({}); }
};

class SettingsWindowTest : public QtAppTest {
 protected:
  void open(service::Services services = {}) {
    if (!services.Settings) services.Settings = std::make_shared<FakeSettings>();
    app = New(&host, "test", false, true, std::move(services));
    FrameworkFixture::settings(*app).Motion = "off";  // dialogs show at once
    app->Preferences();
    view = std::make_unique<SettingsView>(*app);
    view->resize(780, 720);
    view->show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->sync();
  }
  void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  // The switch row titled title on the shown tab.
  SettingsSwitch* switchTitled(const std::string& title) {
    for (auto* s : view->findChildren<QAbstractButton*>()) {
      if (s->accessibleName() == QString::fromStdString(title) && s->isVisible()) {
        return dynamic_cast<SettingsSwitch*>(s);
      }
    }
    return nullptr;
  }

  FakeHost host;
  std::unique_ptr<App> app;
  std::unique_ptr<SettingsView> view;
};

TEST_F(SettingsWindowTest, EscapeClosesTheConfirmationFirstThenTheWindow) {
  open();
  app->settingsTab = 3;
  view->sync();
  app->askResetSettings();
  view->sync();
  ASSERT_EQ(view->dialogs().shown(), std::vector<DialogID>{kConfirmDialog});

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(app->confirmOpen());
  EXPECT_TRUE(app->settingsOpen);
  EXPECT_EQ(host.closeSettings, 0);
  view->sync();
  EXPECT_TRUE(view->dialogs().shown().empty());

  QTest::keyClick(view.get(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(app->settingsOpen);
  EXPECT_EQ(host.closeSettings, 1);
}

TEST_F(SettingsWindowTest, ASwitchShowsTheStoredValueAfterAFailedSave) {
  service::Services services;
  services.Settings = std::make_shared<FailingSettings>();
  open(services);
  SettingsSwitch* shortcut = switchTitled(locales::SettingsGlobalShortcut());
  ASSERT_TRUE(shortcut);
  ASSERT_FALSE(shortcut->isChecked());

  QTest::mouseClick(shortcut, Qt::LeftButton);
  settle();
  EXPECT_FALSE(shortcut->isChecked());
  EXPECT_EQ(app->errorMsg(), locales::ErrorsInternal());
  EXPECT_TRUE(host.shortcuts.empty());
  // The failure's toast shows in this window, once.
  ASSERT_EQ(view->toasts().list().Entries().size(), 1u);
  EXPECT_EQ(view->toasts().list().Entries()[0].spec.Title, locales::ToastSettingsFailed());
  const auto started = view->toasts().list().Entries()[0].periodStart;
  view->sync();
  view->sync();
  ASSERT_EQ(view->toasts().list().Entries().size(), 1u);
  EXPECT_EQ(view->toasts().list().Entries()[0].periodStart, started);
}

TEST_F(SettingsWindowTest, TheKeyboardSectionWritesKeysAsThisSystemDoes) {
  open();
  const QString command = QString::fromStdString(shortcutFor(runningSystem(), {"\u2318"}));
  QStringList shown;
  for (auto* label : view->tabPage(0)->findChildren<QLabel*>()) shown << label->text();
  for (auto* field : view->tabPage(0)->findChildren<QLineEdit*>()) {
    shown << field->placeholderText();
  }
  const QString all = shown.join('\n');
  EXPECT_FALSE(all.contains("Cmd")) << all.toStdString();
  EXPECT_TRUE(all.contains(command + "+Shift+O")) << "the shortcut field's example";
}

TEST_F(SettingsWindowTest, TabsShareTheWidthAndShowTheirPage) {
  open();
  view->resize(640, 600);
  view->sync();
  EXPECT_EQ(view->tabButton(0)->width(), 116);
  QTest::mouseClick(view->tabButton(4), Qt::LeftButton);
  settle();
  EXPECT_EQ(app->settingsTab, 4);
  EXPECT_TRUE(view->tabPage(4)->isVisible());
  EXPECT_FALSE(view->tabPage(0)->isVisible());
  // Without an updates service the General tab shows General, Keyboard and
  // Appearance only.
  app->settingsTab = 0;
  view->sync();
  int shown = 0;
  for (auto* s : view->tabPage(0)->findChildren<QWidget*>("settingsSection")) {
    shown += s->isVisible();
  }
  EXPECT_EQ(shown, 3);
}

// The AI switch's "no agent" toast in both real windows over the real AI
// service and the SDK test agent: it goes once an agent answers, even from
// the main window, where it waits out its time behind the settings window.
class AgentToastTest : public QtAppTest {
 protected:
  // Both windows over one view state, the settings window in front on the AI tab.
  void open() {
    store = config::Store::Open(dir.Join("settings.json")).Store;
    service::Services services;
    services.Settings = std::make_shared<appsvc::Settings>(store);
    services.AI = service::AI::NewAI(store, nullptr, nullptr, logs.logger, "1.0.0");
    app = New(&host, "test", false, true, std::move(services));
    FrameworkFixture::settings(*app).Motion = "off";
    main = std::make_unique<WindowView>(*app);
    main->resize(1300, 900);
    main->show();
    app->Preferences();
    app->settingsTab = 2;
    settings = std::make_unique<SettingsView>(*app);
    settings->resize(780, 720);
    settings->show();
    QApplication::setActiveWindow(settings.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings.get()));
    pump();
  }
  void pump() {
    for (int round = 0; round < 3; ++round) {
      while (host.Drain() > 0) {
      }
      QApplication::processEvents();
      main->sync();
      settings->sync();
    }
  }
  static bool lists(ToastLayer& layer, const std::string& message) {
    return layer.list().Find(message) != nullptr;
  }

  testing::TempDir dir;
  testing::RecordingLogger logs;
  std::shared_ptr<config::Store> store;
  FakeHost host;
  std::unique_ptr<App> app;
  std::unique_ptr<WindowView> main;
  std::unique_ptr<SettingsView> settings;
};

TEST_F(AgentToastTest, TheNoAgentToastGoesFromBothWindowsOnceAnAgentConnects) {
  LARKSPIRE_REQUIRE_NODE_PEERS();
  const std::string bin = dir.Join("bin"), home = dir.Join("home");
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(home);
  larkspire::testing::ScopedEnv path("PATH", bin.c_str());
  larkspire::testing::ScopedEnv homeEnv("HOME", home.c_str());
  ASSERT_NO_FATAL_FAILURE(open());
  app->detectAgents();
  pump();
  ASSERT_TRUE(app->aiDetectedSet);
  ASSERT_TRUE(app->aiDetected.empty());

  app->setAIEnabled(true);
  pump();
  const std::string none = locales::SettingsAIEnableNoAgent();
  ASSERT_TRUE(lists(settings->toasts(), none));
  ASSERT_TRUE(lists(main->toasts(), none));

  // The user installs an agent and looks again: it is chosen and answers.
  ASSERT_TRUE(larkspire::testing::installTestAgent(bin + "/pi-acp", "models"));
  app->aiDetectedSet = false;
  app->detectAgents();
  pump();
  ASSERT_EQ(app->aiProbeErr, "");
  ASSERT_EQ(app->aiProbe.Name, "test-agent");
  EXPECT_FALSE(lists(settings->toasts(), none));
  EXPECT_FALSE(lists(main->toasts(), none));

  // The same refusal later shows again, in both windows.
  app->aiDetected.clear();
  app->setAICommand("");
  app->setAIEnabled(true);
  pump();
  EXPECT_TRUE(lists(settings->toasts(), none));
  EXPECT_TRUE(lists(main->toasts(), none));
}

}  // namespace
}  // namespace larkspire::views
