// The three-way editor offscreen over the three-way part alone and a real
// merge: Up and Down move the selected block (wrapping), the painted
// navigator follows, and a click on a chip selects its block.

#include "views/threeway/widgets/threeway_modal.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>

#include "testing/temp_repo.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/qt_app_fixture.h"
#include "views/session/part_fixture.h"
#include "views/threeway/conflict_fixture.h"
#include "views/threeway/threeway_part.h"

namespace larkspire::views {
namespace {

class ThreeWayModalTest : public GitPartTest<ThreeWayPart, registerThreeWay, QtAppTest> {
 protected:
  ThreeWayModalTest() { registerThreeWayModal(dialogs_.dialogs(), *app_); }

  testing::TempRepo repo_;
  DialogWindow dialogs_{*app_, DialogWindow::Active};
};

TEST_F(ThreeWayModalTest, UpAndDownMoveTheBlock) {
  mergeConflict(repo_, "f.txt", ThreeBlocks::base(), ThreeBlocks::side("-ours"),
                ThreeBlocks::side("-theirs"));
  open(repo_.Root());
  app_->openThreeWay("f.txt");
  dialogs_.pump();
  ASSERT_FALSE(app_->threeWayBusy);
  ASSERT_EQ(app_->threeWayBlocks.size(), 3u);
  auto* modal = dialogs_.find<QWidget>("threeWayModal");
  auto* chips = dialogs_.find<ThreeWayChipStrip>("threeWayChips");
  ASSERT_NE(modal, nullptr);
  ASSERT_NE(chips, nullptr);
  ASSERT_TRUE(modal->isVisible());
  EXPECT_EQ(chips->count(), 3);
  EXPECT_EQ(chips->selected(), 0);

  QTest::keyClick(modal, Qt::Key_Down);
  dialogs_.pump();
  EXPECT_EQ(app_->threeWaySelected, 1);
  EXPECT_EQ(chips->selected(), 1);
  QTest::keyClick(modal, Qt::Key_Up);
  QTest::keyClick(modal, Qt::Key_Up);
  dialogs_.pump();
  EXPECT_EQ(app_->threeWaySelected, 2) << "Up on the first block wraps to the last";
  EXPECT_EQ(chips->selected(), 2);

  QTest::mouseClick(chips, Qt::LeftButton, {}, chips->chipRect(0).center());
  dialogs_.pump();
  EXPECT_EQ(app_->threeWaySelected, 0);

  // Up and Down typed in the result draft stay with the draft.
  auto* draft = dialogs_.find<QPlainTextEdit>("threeWayDraft");
  ASSERT_NE(draft, nullptr);
  draft->setFocus();
  QTest::keyClicks(draft, "a");
  QTest::keyClick(draft, Qt::Key_Down);
  dialogs_.pump();
  EXPECT_EQ(app_->threeWaySelected, 0);
  EXPECT_EQ(app_->threeWayDraftValue(), "a");
}

}  // namespace
}  // namespace larkspire::views
