// The chrome in a shown window: the repository popover's actions and the
// status bar's notice act in the features that own what they do.

#include <QTest>

#include "locales/catalog_gen.h"
#include "views/chrome/widgets/chrome_widgets_fixture.h"
#include "views/chrome/widgets/popovers.h"
#include "views/chrome/widgets/status_bar.h"
#include "views/chrome/widgets/toolbar.h"
#include "views/framework/framework_fixture.h"
#include "views/test_fakes.h"
#include "views/window/window_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class ChromeWidgets : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    FrameworkFixture::services(*app).Settings = std::make_shared<FakeSettings>();
    showFakeRepo(*app);
    view->sync();
    toolbar = dynamic_cast<Toolbar*>(view->findChild<QWidget*>("toolbar"));
    status = dynamic_cast<StatusBar*>(view->findChild<QWidget*>("statusBar"));
    ASSERT_TRUE(toolbar && status);
  }

  Toolbar* toolbar = nullptr;
  StatusBar* status = nullptr;
};

// The popover's actions and the status bar's notice act in the features
// that own what they do: the folder dialog, the interrupted batch, closing
// the shown repository.
TEST_F(ChromeWidgets, PopoverActionsAndNoticesReachTheFeaturesThatOwnThem) {
  app->repoPopoverOpen = true;
  view->sync();
  QTest::mouseClick(toolbar->repoPopover()->actionRows()[0], Qt::LeftButton);
  settle();
  EXPECT_FALSE(app->repoPopoverOpen);
  EXPECT_EQ(host.pickFolderTitles, std::vector<std::string>{L::WorkbenchOpenRepo()});

  app->pendingBatch.ID = "1";
  app->pendingBatch.Paths = {"a.txt", "b.txt"};
  view->sync();
  ASSERT_TRUE(status->batchButton()->isVisible());
  QTest::mouseClick(status->batchButton(), Qt::LeftButton);
  settle();
  EXPECT_TRUE(app->pendingBatch.ID.empty());

  app->repoPopoverOpen = true;
  view->sync();
  QTest::mouseClick(toolbar->repoPopover()->actionRows()[2], Qt::LeftButton);
  settle();
  EXPECT_FALSE(app->repoPopoverOpen);
  EXPECT_FALSE(app->gitRepo.has_value());
}

}  // namespace
}  // namespace larkspire::views
