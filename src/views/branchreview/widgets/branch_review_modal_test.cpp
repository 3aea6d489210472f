// The branch review modal over the branch review part alone, offscreen, on
// a dialog stack of its own over a real repository: without a base Ask is
// off, the frame's dismissal leaves a running review going while the
// header's × cancels it, and the freshness is checked again whenever the
// repository's refs move while the review is shown.

#include "views/branchreview/widgets/branch_review_modal.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <algorithm>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/branchreview/branchreview_part.h"
#include "views/branchreview/widgets/branch_review_modal_fixture.h"
#include "views/framework/frame.h"
#include "views/framework/framework_fixture.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/qt_app_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

class BranchReviewModalTest
    : public GitPartTest<BranchReviewPart, registerBranchReview, QtAppTest> {
 protected:
  BranchReviewModalTest() { registerBranchReviewModal(dialogs_.dialogs(), *app_); }

  void SetUp() override {
    ai = branchUnderReview(repo);
    FrameworkFixture::services(*app_).AI = ai;
    open(repo.Root());
    pump();
    ASSERT_TRUE(app_->repoReady());
  }

  // Runs the finished background work and lets the dialogs follow; the
  // toast asked for is handed over as the window's frame step does.
  void pump() {
    dialogs_.pump();
    handOverToast(*app_);
  }

  template <class T>
  T* find(const char* name) {
    return dialogs_.find<T>(name);
  }

  void click(QAbstractButton* b) {
    clickShown(b, [this] { pump(); });
  }

  testing::TempRepo repo;
  std::shared_ptr<ScriptedBranchReview> ai;
  DialogWindow dialogs_{*app_, DialogWindow::Active};
};

TEST_F(BranchReviewModalTest, NoBaseDisablesAsk) {
  ai->bases->Options.clear();
  ai->bases->Choice.clear();
  app_->openBranchReview();
  pump();
  EXPECT_TRUE(find<QWidget>("branchReviewNoBase")->isVisible());
  EXPECT_FALSE(find<QWidget>("branchReviewBase")->isVisible());
  EXPECT_FALSE(find<QWidget>("branchReviewAsk")->isEnabled());
}

TEST_F(BranchReviewModalTest, EscapeHidesTheCrossCancels) {
  app_->openBranchReview();
  pump();
  int cancels = 0;
  app_->branchReviewBusy = true;
  app_->branchReviewCancel = [&cancels] { ++cancels; };
  pump();
  EXPECT_TRUE(find<QWidget>("branchReviewHeadCancel")->isVisible());
  EXPECT_TRUE(find<QWidget>("branchReviewStatus")->isVisible());

  dialogs_.dialogs().closeTop();  // as Escape does
  pump();
  EXPECT_FALSE(app_->branchReviewOpen);
  EXPECT_EQ(cancels, 0) << "the frame's own dismissal leaves the review going";

  app_->branchReviewOpen = true;
  pump();
  click(find<QAbstractButton>("branchReviewClose"));
  EXPECT_FALSE(app_->branchReviewOpen);
  EXPECT_EQ(cancels, 1);
}

TEST_F(BranchReviewModalTest, MovedRefsCheckTheShownReviewAgain) {
  ai->headNow = [this] { return repo.Head(); };
  const std::string reviewed = repo.Head();
  app_->openBranchReview();
  pump();
  click(find<QAbstractButton>("branchReviewAsk"));
  ASSERT_EQ(app_->branchReviewReceipt.HeadOID, reviewed);
  auto* stale = find<QWidget>("branchReviewStale");
  ASSERT_TRUE(stale);
  EXPECT_FALSE(stale->isVisible());
  const auto fingerprints = [this] {
    return std::count_if(ai->calls.begin(), ai->calls.end(),
                         [](const std::string& c) { return c.starts_with("fingerprint"); });
  };

  // A check the user asked for has read the branch when a commit moves it:
  // a new check reads the branch as it is now, and the toast tells its answer.
  QTest::mouseClick(find<QAbstractButton>("branchReviewCheck"), Qt::LeftButton);
  ASSERT_TRUE(app_->branchReviewChecking());
  repo.CommitFile("b.go", "package b\n", "add b");
  app_->repoWritten({.refs = true});
  pump();
  EXPECT_FALSE(app_->branchReviewChecking());
  EXPECT_TRUE(stale->isVisible());
  EXPECT_EQ(app_->handedToast().Message, locales::WorkbenchBranchReviewStaleToast());

  // Back where it was reviewed: fresh again, without asking.
  repo.Git({"reset", "-q", "--hard", reviewed});
  app_->repoWritten({.refs = true});
  pump();
  EXPECT_FALSE(stale->isVisible());

  // Changes that move no ref check nothing.
  const auto before = fingerprints();
  app_->repoWritten({.index = true, .worktree = true});
  pump();
  EXPECT_EQ(fingerprints(), before);

  // The refs move while a review runs: its receipt is checked once it lands.
  ai->headOID = repo.Head();
  QTest::mouseClick(find<QAbstractButton>("branchReviewAsk"), Qt::LeftButton);
  ASSERT_TRUE(app_->branchReviewBusy);
  repo.CommitFile("c.go", "package c\n", "add c");
  app_->repoWritten({.refs = true});
  pump();
  EXPECT_FALSE(app_->branchReviewBusy);
  EXPECT_TRUE(stale->isVisible());

  // A dismissed review is checked when it opens again, not before.
  dialogs_.dialogs().closeTop();
  pump();
  const auto hidden = fingerprints();
  app_->repoWritten({.refs = true});
  pump();
  EXPECT_EQ(fingerprints(), hidden);
}

}  // namespace
}  // namespace larkspire::views
