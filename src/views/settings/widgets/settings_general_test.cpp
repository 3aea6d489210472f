// The settings window's General tab over the settings part alone, offscreen:
// the global shortcut's field shows the stored keys in this system's names.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "views/framework/format.h"
#include "views/session/part_fixture.h"
#include "views/settings/settings_part.h"
#include "views/settings/widgets/settings_tab_fixture.h"

namespace larkspire::views {
namespace {

class SettingsGeneralTest
    : public SettingsGitOn<PartWindow<SettingsPart, registerSettings>, SettingsTab> {
 protected:
  SettingsGeneralTest() {
    show([](OnePart<SettingsPart>& part) {
      return std::make_unique<SettingsTab>(generalParts(part));
    });
  }

  // The field of the shortcut's keys, known by its example keys.
  QLineEdit* keysField() {
    const QString example = QString::fromStdString(withSystemKeys(runningSystem(), kStored));
    for (auto* e : view->findChildren<QLineEdit*>()) {
      if (e->placeholderText() == example) return e;
    }
    return nullptr;
  }

  static constexpr const char* kStored = "CmdOrCtrl+Shift+O";
};

// The stored keys read as this system names them; what the user types stays
// as typed.
TEST_F(SettingsGeneralTest, TheShortcutFieldShowsThisSystemsKeys) {
  app->shortcutDraft = kStored;
  view->sync();
  QLineEdit* keys = keysField();
  ASSERT_TRUE(keys);
  const std::string shown = withSystemKeys(runningSystem(), kStored);
  ASSERT_NE(shown, kStored);
  EXPECT_EQ(keys->text().toStdString(), shown);

  keys->clear();
  QTest::keyClicks(keys, "Alt+K");
  view->sync();
  EXPECT_EQ(app->shortcutDraft, "Alt+K");
  EXPECT_EQ(keys->text().toStdString(), "Alt+K");
}

}  // namespace
}  // namespace larkspire::views
