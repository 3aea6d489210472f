// The branch review modal in a real window over a real repository: opened
// from the queue card's chip, a review asked with the footer's button, the
// agent's text shown as text, and a finding opened from its link in the
// compare view.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <algorithm>

#include "locales/catalog_gen.h"
#include "views/branchreview/widgets/branch_review_modal_fixture.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {
namespace {

class BranchReviewModalTest : public RepoWindowTest {
 protected:
  void SetUp() override {
    ai = branchUnderReview(repo);
    // The test says which writes happened; the watcher's own later report of
    // them would start checks the counts below do not expect.
    RepoWindowSetup setup{.width = 1400, .watch = false};
    setup.services.AI = ai;
    ASSERT_NO_FATAL_FAILURE(openRepoWindow(std::move(setup)));
  }

  template <class T>
  T* find(const char* name) {
    return view->findChild<T*>(name);
  }

  void click(QAbstractButton* b) {
    clickShown(b, [this] { pump(); });
  }

  // The queue card's "Review branch…" chip.
  QAbstractButton* chip() {
    const QString text = QString::fromStdString(locales::WorkbenchBranchReview());
    for (auto* b : view->findChildren<QAbstractButton*>()) {
      if (b->isVisible() && b->accessibleName() == text) return b;
    }
    return nullptr;
  }

  std::shared_ptr<ScriptedBranchReview> ai;
};

TEST_F(BranchReviewModalTest, FromTheChipToAFindingInTheCompareView) {
  app->showWorkbenchTab(WorkbenchTab::History);  // the chip sits in the History tab's header
  pump();
  click(chip());
  ASSERT_TRUE(app->branchReviewOpen);
  EXPECT_TRUE(view->dialogs().shown() == std::vector<DialogID>{kBranchReviewDialog});
  auto* base = find<QComboBox>("branchReviewBase");
  ASSERT_TRUE(base && base->isVisible());
  EXPECT_EQ(base->count(), 4);
  EXPECT_EQ(base->currentText().toStdString(),
            locales::WorkbenchBranchReviewBaseUpstream("origin/feature"));
  EXPECT_TRUE(find<QWidget>("branchReviewScope")->isVisible());
  EXPECT_TRUE(find<QWidget>("branchReviewPlaceholder")->isVisible());
  EXPECT_FALSE(find<QWidget>("branchReviewCheck")->isVisible()) << "no receipt yet";

  // Another base from the drop-down reads its scope.
  ai->calls.clear();
  base->setCurrentIndex(2);
  emit base->activated(2);
  pump();
  EXPECT_EQ(app->branchReviewBase, "alpha");
  EXPECT_EQ(ai->calls, (std::vector<std::string>{"scope alpha"}));

  click(find<QAbstractButton>("branchReviewAsk"));
  EXPECT_FALSE(app->branchReviewBusy);
  auto* output = find<kit::TextLabel>("branchReviewOutput");
  ASSERT_TRUE(output && output->isVisible());
  EXPECT_EQ(output->accessibleName().toStdString(), "## Summary\n<b>bold</b> &amp; kept")
      << "the agent's text is text, not markup";
  EXPECT_TRUE(output->text().contains("&lt;b&gt;bold&lt;/b&gt; &amp;amp; kept"));
  EXPECT_TRUE(find<QWidget>("branchReviewReceipt")->isVisible());
  EXPECT_TRUE(find<QWidget>("branchReviewCheck")->isVisible());
  EXPECT_TRUE(find<QWidget>("branchReviewUnverifiedChip")->isVisible());
  EXPECT_TRUE(find<QWidget>("branchReviewUnverifiedCount")->isVisible());
  // The citation outside the repository is plain text: only one link.
  EXPECT_EQ(view->findChildren<QAbstractButton*>("branchReviewFindingLink").size(), 1);

  click(find<QAbstractButton>("branchReviewFindingLink"));
  EXPECT_FALSE(app->branchReviewOpen);
  ASSERT_TRUE(app->compareOpen);
  EXPECT_EQ(app->compareOld, ai->baseOID);
  EXPECT_EQ(app->compareNew, ai->headOID);
  EXPECT_TRUE(view->dialogs().shown() == std::vector<DialogID>{kCompareDialog});
}

}  // namespace
}  // namespace larkspire::views
