// The commit bar's undo notice in a real window over a real repository,
// offscreen: its button puts a discarded file back through the recovery
// feature.

#include <gtest/gtest.h>

#include <QTest>

#include "locales/catalog_gen.h"
#include "views/window/repo_window_fixture.h"
#include "views/workbench/widgets/undo_notice_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class UndoNoticeTest : public UndoNoticeOn<RepoWindowTest> {};

TEST_F(UndoNoticeTest, TheButtonPutsTheFileBack) {
  ASSERT_NO_FATAL_FAILURE(discard());
  ASSERT_TRUE(bar()->recoveryHint()->isVisible());
  EXPECT_EQ(bar()->restoreButton()->label().toStdString(), L::WorkbenchUndoReset());
  ASSERT_TRUE(bar()->restoreButton()->isEnabled());

  QTest::mouseClick(bar()->restoreButton(), Qt::LeftButton);
  pump();
  EXPECT_EQ(repo.Read("a.txt"), "a changed\n");
  EXPECT_TRUE(app->gitLastSnapshot().ID.empty());
  EXPECT_FALSE(bar()->recoveryHint()->isVisible());
}

}  // namespace
}  // namespace larkspire::views
