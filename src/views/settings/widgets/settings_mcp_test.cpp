// The automation section's widgets over the settings part alone, offscreen: the switch starts the
// server and the status follows; the token is masked until revealed; the section is absent without
// an automation service.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include "locales/catalog_gen.h"
#include "views/framework/framework_fixture.h"
#include "views/kit/qt_app_fixture.h"
#include "views/settings/settings_fixture.h"
#include "views/settings/widgets/settings_rows.h"
#include "views/settings/widgets/settings_tab_fixture.h"

namespace larkspire::views {
namespace {

// Contains no bullet character, so the masked and the revealed token line cannot be mistaken for
// each other.
const std::string kWidgetToken(64, 'e');

class WidgetMCP : public service::MCPAPI {
 public:
  model::MCPStartResult Start(const base::Context&) override {
    ++starts;
    status.Running = true;
    return {status, nullptr};
  }
  base::Err Stop(const base::Context&) override {
    status.Running = false;
    return nullptr;
  }
  model::MCPStatus Status() override { return status; }
  base::Result<std::string> Token(const base::Context&) override { return kWidgetToken; }
  base::Result<std::string> RotateToken(const base::Context&) override { return kWidgetToken; }

  // The endpoint is filled in although nothing runs, which lets the first test expect it beside
  // the stopped status.
  model::MCPStatus status{false, false, "http://127.0.0.1:47123/mcp", 47123, "", false};
  int starts = 0;
};

class MCPSectionWidgets : public QtAppTest {
 protected:
  // Has to run before the other helpers, which read view. A null mcp is passed on as a missing
  // service. The closing sync() matters: the section's constructor leaves its texts empty, and
  // switchTitled finds nothing until the titles are set.
  void open(std::shared_ptr<service::MCPAPI> mcp) {
    service::Services services;
    services.Settings = std::make_shared<FakeSettings>();
    services.MCP = std::move(mcp);
    app = newSettingsPart(&host, config::Default(), std::move(services));
    FrameworkFixture::settings(*app).Motion = "off";
    app->Preferences();
    // The index of the Advanced tab, matching the advancedParts the view is built from.
    app->settingsTab = 3;
    view = std::make_unique<SettingsTab>(advancedParts(*app));
    view->resize(780, 900);
    view->show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->sync();
  }
  // Runs the finished tasks' completions, then the redraws they asked for.
  void settle() {
    // Completions come first, as they change the state the redraw shows. Several event rounds
    // follow because handling one event can post another.
    host.Drain();
    view->requestSync();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  QWidget* section() { return view->findChild<QWidget*>("settingsMCP"); }
  // Relies on SettingsIconRow::setTitle, which copies a row's title to its control's accessible
  // name. Returns null when no button has that name or the one that does is not a SettingsSwitch.
  SettingsSwitch* switchTitled(const std::string& title) {
    for (auto* s : section()->findChildren<QAbstractButton*>()) {
      if (s->accessibleName() == QString::fromStdString(title)) {
        return dynamic_cast<SettingsSwitch*>(s);
      }
    }
    return nullptr;
  }
  QString labelsText() {
    QStringList shown;
    for (auto* label : section()->findChildren<QLabel*>()) {
      // Hidden labels are left out, so a contains() check speaks of what the user would see.
      if (label->isVisible()) shown << label->text();
    }
    return shown.join('\n');
  }
  QString tokenLine() { return section()->findChild<QLabel*>("mcpToken")->text(); }

  // Members are destroyed in reverse order: the view goes before the part its pages refer to, and
  // the host goes last.
  FakeHost host;
  std::unique_ptr<OnePart<SettingsPart>> app;
  std::unique_ptr<SettingsTab> view;
};

TEST_F(MCPSectionWidgets, TheSwitchStartsTheServerAndTheStatusFollows) {
  auto mcp = std::make_shared<WidgetMCP>();
  open(mcp);
  ASSERT_TRUE(section() && section()->isVisible());
  EXPECT_TRUE(labelsText().contains(QString::fromStdString(locales::SettingsMCPStatusStopped())));
  EXPECT_TRUE(labelsText().contains("http://127.0.0.1:47123/mcp"));

  SettingsSwitch* enabled = switchTitled(locales::SettingsMCPEnabled());
  ASSERT_TRUE(enabled);
  // The click runs the row's onChange, which hands the port and the new state to the part. The
  // checks wait for settle(), which runs the completions.
  QTest::mouseClick(enabled, Qt::LeftButton);
  settle();
  EXPECT_EQ(mcp->starts, 1);
  EXPECT_FALSE(app->mcpBusy);
  EXPECT_TRUE(app->settings().MCP.Enabled);
  EXPECT_TRUE(enabled->isChecked());
  EXPECT_TRUE(labelsText().contains(QString::fromStdString(locales::SettingsMCPStatusRunning())));
}

TEST_F(MCPSectionWidgets, TheTokenIsMaskedUntilRevealed) {
  open(std::make_shared<WidgetMCP>());
  // Eight bullets for a token of 64 characters: the mask does not give away the length.
  const QString bullets = QString::fromUtf8("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
  EXPECT_EQ(tokenLine(), bullets);

  SettingsSwitch* reveal = switchTitled(locales::SettingsMCPShowToken());
  ASSERT_TRUE(reveal);
  QTest::mouseClick(reveal, Qt::LeftButton);
  settle();
  EXPECT_TRUE(reveal->isChecked());
  EXPECT_EQ(tokenLine(), QString::fromStdString(kWidgetToken));

  QTest::mouseClick(reveal, Qt::LeftButton);
  settle();
  EXPECT_FALSE(reveal->isChecked());
  EXPECT_EQ(tokenLine(), bullets);
  // Looks at each visible label in the section, not just the token line, so a copy of the token
  // left elsewhere would fail too.
  EXPECT_FALSE(labelsText().contains(QString::fromStdString(kWidgetToken)));
}

TEST_F(MCPSectionWidgets, NoSectionWithoutAnAutomationService) {
  open(nullptr);
  // The page is still built without a service; sync() hides it. Hence the widget must exist and be
  // invisible.
  ASSERT_TRUE(section());
  EXPECT_FALSE(section()->isVisible());
}

}  // namespace
}  // namespace larkspire::views
