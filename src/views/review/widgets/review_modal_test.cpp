// The change review modal over the review part alone, offscreen, on a dialog
// stack of its own over a real repository, with an agent service that
// answers from a script: a map of 100,000 changes opens as a virtual list,
// and Escape closes it.

#include "views/review/widgets/review_modal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <string>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/framework/framework_fixture.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/qt_app_fixture.h"
#include "views/review/review_part.h"
#include "views/review/widgets/review_modal_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class ReviewModalTest : public GitPartTest<ReviewPart, registerReview, QtAppTest> {
 protected:
  ReviewModalTest() { registerReviewModal(dialogs_.dialogs(), *app_); }

  void openWindow() {
    ai = changesUnderReview(repo);
    FrameworkFixture::services(*app_).AI = ai;
    open(repo.Root());
    pump();
    ASSERT_TRUE(app_->repoReady());
  }
  void pump() { dialogs_.pump(); }

  template <class W>
  W* shown(const char* name) {
    return visibleIn<W>(dialogs_, name);
  }

  testing::TempRepo repo;
  std::shared_ptr<ScriptedReview> ai;
  DialogWindow dialogs_{*app_, DialogWindow::Active};
};

TEST_F(ReviewModalTest, AHundredThousandChangesOpenAsAVirtualList) {
  ASSERT_NO_FATAL_FAILURE(openWindow());
  ai->map.Changes.clear();
  for (int i = 0; i < 100'000; ++i) {
    const std::string dir = "dir" + std::to_string(i / 100);
    ai->map.Changes.push_back(change(dir + "/f" + std::to_string(i) + ".txt", dir));
  }
  app_->openReview();
  pump();
  auto* list = shown<QListView>("reviewFileList");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->model()->rowCount(), 101'000);
  // No widget per row: the modal holds only its fixed widgets.
  EXPECT_LT(dialogs_.find<QWidget>("reviewModal")->findChildren<QWidget*>().size(), 200);
  EXPECT_EQ(shown<QLabel>("reviewSelected")->text().toStdString(),
            L::WorkbenchReviewSelected("100000"));
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &dialogs_;
  QTest::keySequence(focus, QKeySequence(Qt::Key_Escape));
  pump();
  EXPECT_FALSE(app_->reviewOpen);
}

}  // namespace
}  // namespace larkspire::views
