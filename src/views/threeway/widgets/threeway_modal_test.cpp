// The three-way editor offscreen over a real merge: Up and Down move the
// selected block (wrapping), the painted navigator follows, and a click on
// a chip selects its block.

#include "views/threeway/widgets/threeway_modal.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>

#include "views/threeway/conflict_fixture.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {
namespace {

class ThreeWayModalTest : public RepoWindowTest {};

TEST_F(ThreeWayModalTest, UpAndDownMoveTheBlock) {
  mergeConflict(repo, "f.txt", ThreeBlocks::base(), ThreeBlocks::side("-ours"),
                ThreeBlocks::side("-theirs"));
  openRepoWindow();
  app->openThreeWay("f.txt");
  pump();
  ASSERT_FALSE(app->threeWayBusy);
  ASSERT_EQ(app->threeWayBlocks.size(), 3u);
  auto* modal = view->findChild<QWidget*>("threeWayModal");
  auto* chips = view->findChild<ThreeWayChipStrip*>("threeWayChips");
  ASSERT_NE(modal, nullptr);
  ASSERT_NE(chips, nullptr);
  ASSERT_TRUE(modal->isVisible());
  EXPECT_EQ(chips->count(), 3);
  EXPECT_EQ(chips->selected(), 0);

  QTest::keyClick(modal, Qt::Key_Down);
  pump();
  EXPECT_EQ(app->threeWaySelected, 1);
  EXPECT_EQ(chips->selected(), 1);
  QTest::keyClick(modal, Qt::Key_Up);
  QTest::keyClick(modal, Qt::Key_Up);
  pump();
  EXPECT_EQ(app->threeWaySelected, 2) << "Up on the first block wraps to the last";
  EXPECT_EQ(chips->selected(), 2);

  QTest::mouseClick(chips, Qt::LeftButton, {}, chips->chipRect(0).center());
  pump();
  EXPECT_EQ(app->threeWaySelected, 0);

  // Up and Down typed in the result draft stay with the draft.
  auto* draft = view->findChild<QPlainTextEdit*>("threeWayDraft");
  ASSERT_NE(draft, nullptr);
  draft->setFocus();
  QTest::keyClicks(draft, "a");
  QTest::keyClick(draft, Qt::Key_Down);
  pump();
  EXPECT_EQ(app->threeWaySelected, 0);
  EXPECT_EQ(app->threeWayDraftValue(), "a");
}

}  // namespace
}  // namespace larkspire::views
