// The AI rail in a real window: beside the workbench when 1280 px are left
// beside the project rail, else over it with a scrim that closes it; its
// Use fills the commit message box and its close button closes it.

#include "views/ai/widgets/ai_rail.h"

#include <gtest/gtest.h>

#include <QTest>
#include <string>

#include "views/ai/widgets/agent_text.h"
#include "views/test_fakes.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {
namespace {

class AIRailWindowTest : public RepoWindowTest {
 protected:
  void SetUp() override {
    RepoWindowSetup setup{.width = 1500};
    setup.services.Projects = std::make_shared<FakeProjects>();
    ASSERT_NO_FATAL_FAILURE(openRepoWindow(std::move(setup)));
  }
};

TEST_F(AIRailWindowTest, InlineAt1280BesideTheProjectRailOverlayBelow) {
  const float rail = repoRailWidth(*app);
  ASSERT_GT(rail, 0) << "the project rail is shown";

  app->toggleAIRail();
  view->resize(static_cast<int>(rail) + 1280, 900);
  pump();
  AIRail* inlineRail = view->aiRail();
  EXPECT_TRUE(inlineRail->isVisible());
  EXPECT_FALSE(view->aiRailOverlay()->isVisible());
  EXPECT_EQ(inlineRail->width(), 320);
  const QPoint at = inlineRail->mapTo(view.get(), QPoint(0, 0));
  auto* main = view->findChild<QWidget*>("workbenchMain");
  EXPECT_GE(at.x(), main->mapTo(view.get(), QPoint(main->width(), 0)).x())
      << "beside the main area, right of it";
  EXPECT_LE(at.x() + 320, view->width());

  view->resize(static_cast<int>(rail) + 1279, 900);
  pump();
  EXPECT_FALSE(inlineRail->isVisible());
  AIRailOverlay* overlay = view->aiRailOverlay();
  ASSERT_TRUE(overlay->isVisible());
  EXPECT_TRUE(overlay->rail()->isVisible());
  EXPECT_EQ(overlay->geometry().top(), kAIRailOverlayTop);
  EXPECT_EQ(overlay->geometry().right(), view->width() - 1) << "pinned to the right edge";
  EXPECT_EQ(overlay->rail()->geometry().right(), overlay->width() - 1);

  QTest::mouseClick(overlay->scrim(), Qt::LeftButton, {}, QPoint(10, 10));
  pump();
  EXPECT_FALSE(app->aiRailOpen);
  EXPECT_FALSE(overlay->isVisible());
}

TEST_F(AIRailWindowTest, TheRailsCloseButtonAndTheSuggestionsUse) {
  app->aiRailOpen = true;
  app->aiPreview = "feat: <b>bold</b>\x1b[31m";
  ++app->aiPreviewRevision;
  pump();
  AIRail* r = view->aiRail();
  ASSERT_TRUE(r->suggestionBlock()->isVisible());
  EXPECT_FALSE(r->idleBlock()->isVisible());
  // Agent text is plain: markup shows as typed, an escape is made visible.
  EXPECT_TRUE(r->previewText()->toPlainText().startsWith("feat: <b>bold</b>"));
  EXPECT_FALSE(r->previewText()->toPlainText().contains(QChar(0x1b)));

  QTest::mouseClick(r->useButton(), Qt::LeftButton);
  pump();
  EXPECT_EQ(app->gitCommitMessage, "feat: <b>bold</b>\x1b[31m");
  EXPECT_TRUE(r->idleBlock()->isVisible());

  QTest::mouseClick(r->closeButton(), Qt::LeftButton);
  pump();
  EXPECT_FALSE(app->aiRailOpen);
  EXPECT_FALSE(r->isVisible());
}

}  // namespace
}  // namespace larkspire::views
