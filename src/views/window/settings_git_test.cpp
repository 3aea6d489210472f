// The settings window's Git tab in the whole window's record, offscreen: a
// number field stores the committed value through the window's store-back
// of the working copies, and scrolling over it changes nothing; the answer
// of the executable test shows beside its field and nowhere else.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>

#include "locales/catalog_gen.h"
#include "views/framework/widgets/error_banner.h"
#include "views/kit/kit.h"
#include "views/kit/qt_app_fixture.h"
#include "views/settings/widgets/settings_tab_fixture.h"
#include "views/test_fakes.h"
#include "views/window/repo_window_fixture.h"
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
  EXPECT_EQ(app->settings().Git.DiffContext, 12);
  app->gitDiffContext = 5;  // settings applied from elsewhere
  view->sync();
  EXPECT_EQ(context->value(), 5);

  // Scrolling the page over the field does not change the setting.
  const QPointF at(context->width() / 2.0, context->height() / 2.0);
  QWheelEvent wheel(at, context->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(context, &wheel);
  EXPECT_EQ(context->value(), 5);
  EXPECT_EQ(app->settings().Git.DiffContext, 12);
}

// The main window over a working Git with a repository open, and its
// settings window on the Git tab.
class SettingsGitTestInWindow : public RepoWindowTest {};

TEST_F(SettingsGitTestInWindow, ATestedPathThatIsNoGitIsAnsweredBesideTheFieldOnly) {
  ASSERT_NO_FATAL_FAILURE(openRepoWindow());
  app->settingsTab = 1;
  SettingsView settings(*app);
  settings.resize(780, 720);
  settings.show();
  settings.sync();
  QLineEdit* field = nullptr;
  for (auto* f : settings.findChildren<QLineEdit*>()) {
    if (f->placeholderText().toStdString() == locales::SettingsGitBinaryPlaceholder()) field = f;
  }
  kit::KitButton* test = nullptr;
  for (auto* b : settings.findChildren<kit::KitButton*>()) {
    if (b->label().toStdString() == locales::SettingsGitBinaryTest()) test = b;
  }
  ASSERT_TRUE(field && test);

  QTest::keyClicks(field, "/nonexistent/git");
  QTest::mouseClick(test, Qt::LeftButton);
  pump();
  settings.sync();
  QLabel* answer = nullptr;
  for (auto* l : settings.findChildren<QLabel*>()) {
    if (l->text().toStdString() == locales::SettingsGitBinaryNotFound("/nonexistent/git"))
      answer = l;
  }
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->isVisible());
  auto* banner = view->findChild<ErrorBanner*>("errorBanner");
  ASSERT_TRUE(banner);
  EXPECT_FALSE(banner->isVisible()) << banner->message().toStdString();
  EXPECT_EQ(app->errorMsg(), "");
  EXPECT_TRUE(app->repoReady()) << "the Git the window runs works on";
}

}  // namespace
}  // namespace larkspire::views
