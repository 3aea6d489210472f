// The settings window's Git tab over the settings part alone, offscreen: its
// fields hand edits to the part and show its state (busy fields, the save
// button's rule, the optional rows).

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "locales/catalog_gen.h"
#include "views/kit/kit.h"
#include "views/kit/qt_app_fixture.h"
#include "views/session/part_fixture.h"
#include "views/settings/settings_part.h"
#include "views/settings/widgets/settings_tab_fixture.h"

namespace larkspire::views {
namespace {

class SettingsGitTest
    : public SettingsGitOn<PartWindow<SettingsPart, registerSettings>, SettingsTab> {
 protected:
  SettingsGitTest() {
    show([](OnePart<SettingsPart>& part) { return std::make_unique<SettingsTab>(gitParts(part)); });
  }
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
