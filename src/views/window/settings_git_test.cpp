// The settings window's Git tab in the whole window's record, offscreen: a
// number field stores the committed value through the window's store-back
// of the working copies, and scrolling over it changes nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QSpinBox>
#include <QWheelEvent>

#include "locales/catalog_gen.h"
#include "views/framework/test_fakes.h"
#include "views/kit/kit.h"
#include "views/kit/qt_app_fixture.h"
#include "views/settings/widgets/settings_tab_fixture.h"
#include "views/window/settings_window.h"

namespace larkspire::views {
namespace {

class SettingsGitTest : public SettingsGitOn<WholeWindow, SettingsView> {
 protected:
  SettingsGitTest() {
    show([](App& app) { return std::make_unique<SettingsView>(app); });
  }
};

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

}  // namespace
}  // namespace larkspire::views
