// The settings window's Git tab, offscreen: its fields hand edits to App and
// show App's state (busy fields, the save button's rule, the optional rows).

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>

#include "locales/catalog_gen.h"
#include "views/framework/test_fakes.h"
#include "views/kit/kit.h"
#include "views/kit/qt_app_fixture.h"
#include "views/window/settings_window.h"

namespace larkspire::views {
namespace {

class SettingsGitTest : public QtAppTest {
 protected:
  SettingsGitTest() {
    app = newTestApp(&host);
    app->settings.Motion = "off";
    app->settingsTab = 1;
    view = std::make_unique<SettingsView>(*app);
    view->resize(780, 720);
    view->show();
    view->sync();
  }

  template <class W>
  W* named(const std::string& accessibleName) {
    for (auto* w : view->findChildren<W*>()) {
      if (w->accessibleName() == QString::fromStdString(accessibleName)) return w;
    }
    return nullptr;
  }
  kit::KitButton* button(const std::string& label) {
    for (auto* b : view->findChildren<kit::KitButton*>()) {
      if (b->label() == QString::fromStdString(label)) return b;
    }
    return nullptr;
  }

  FakeHost host;
  std::unique_ptr<App> app;
  std::unique_ptr<SettingsView> view;
};

TEST_F(SettingsGitTest, TheIdentityFormFollowsApp) {
  QLineEdit* name = named<QLineEdit>(locales::SettingsIdentityName());
  QLineEdit* email = named<QLineEdit>(locales::SettingsIdentityEmail());
  kit::KitButton* save = button(locales::SettingsIdentitySave());
  ASSERT_TRUE(name && email && save);
  EXPECT_FALSE(save->isEnabled()) << "both inputs are blank";

  QTest::keyClicks(name, "Ada");
  QTest::keyClicks(email, "ada@example.com");
  view->sync();
  EXPECT_EQ(app->gitIdentityName, "Ada");
  EXPECT_EQ(app->gitIdentityEmail, "ada@example.com");
  EXPECT_TRUE(save->isEnabled());

  app->gitIdentityBusy = true;  // a load runs
  view->sync();
  EXPECT_FALSE(name->isEnabled());
  EXPECT_FALSE(email->isEnabled());
  EXPECT_FALSE(save->isEnabled());
  app->gitIdentityBusy = false;
  app->gitIdentityName = "Bea";  // a load filled it
  view->sync();
  EXPECT_TRUE(name->isEnabled());
  EXPECT_EQ(name->text(), "Bea");
}

TEST_F(SettingsGitTest, NumberFieldsStoreTheCommittedValue) {
  QSpinBox* context = named<QSpinBox>(locales::SettingsGitDiffContext());
  ASSERT_TRUE(context);
  EXPECT_EQ(context->maximum(), 20);
  context->setValue(12);
  EXPECT_EQ(app->settings.Git.DiffContext, 12);
  app->gitDiffContext = 5;  // settings applied from elsewhere
  view->sync();
  EXPECT_EQ(context->value(), 5);

  // Scrolling the page over the field does not change the setting.
  const QPointF at(context->width() / 2.0, context->height() / 2.0);
  QWheelEvent wheel(at, context->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(context, &wheel);
  EXPECT_EQ(context->value(), 5);
  EXPECT_EQ(app->settings.Git.DiffContext, 12);
}

TEST_F(SettingsGitTest, OptionalLinesShowOnlyWithSomethingToSay) {
  // The labels are QLabels (their classes add no meta-object of their own).
  auto label = [&](const std::string& text) -> QLabel* {
    for (auto* l : view->findChildren<QLabel*>()) {
      if (l->text() == QString::fromStdString(text)) return l;
    }
    return nullptr;
  };
  ASSERT_TRUE(label(locales::PrefsRemote()));
  EXPECT_FALSE(label(locales::PrefsRemote())->isVisible()) << "no remotes";
  app->gitRemotes = {{"origin", "https://example.com/r.git", ""}};
  view->sync();
  EXPECT_TRUE(label(locales::PrefsRemote())->isVisible());

  auto errorLine = [&] { return label(locales::SettingsGitSigningKeyRequired()); };
  app->gitSigningError = locales::SettingsGitSigningKeyRequired();
  view->sync();
  ASSERT_TRUE(errorLine());
  EXPECT_TRUE(errorLine()->isVisible());
  // Editing the key clears it.
  QLineEdit* key = named<QLineEdit>(locales::SettingsGitSigningKey());
  ASSERT_TRUE(key);
  QTest::keyClicks(key, "A");
  view->sync();
  EXPECT_TRUE(app->gitSigningError.empty());
  EXPECT_FALSE(errorLine() && errorLine()->isVisible());
}

}  // namespace
}  // namespace larkspire::views
