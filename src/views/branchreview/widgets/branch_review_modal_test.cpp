// The branch review modal in a real window over a real repository: opened
// from the queue card's chip, a review asked with the footer's button, the
// agent's text shown as text, findings opened from their links, the header's
// × cancelling a running review, and the freshness checked again whenever the
// repository's refs move while the review is shown.

#include "views/branchreview/widgets/branch_review_modal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <algorithm>

#include "locales/catalog_gen.h"
#include "service/git.h"
#include "testing/temp_repo.h"
#include "views/app.h"
#include "views/branchreview/scripted_branch_review.h"
#include "views/framework/fake_host.h"
#include "views/framework/test_fakes.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/kit/qt_app_fixture.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

class BranchReviewModalTest : public QtAppTest {
 protected:
  void SetUp() override {
    repo.CommitFile("README.md", "hello\n", "first");
    const std::string base = repo.Head();
    repo.Git({"checkout", "-q", "-b", "feature"});
    repo.CommitFile("a.go", "package a\n", "add a");
    ai = std::make_shared<ScriptedBranchReview>();
    ai->baseOID = base;
    ai->headOID = repo.Head();
    ai->reply = "## Summary\n<b>bold</b> &amp; kept";
    ai->findings = {{.Path = "a.go",
                     .Line = 1,
                     .EndLine = 0,
                     .Text = "a.go:1 x",
                     .Verified = true,
                     .Reason = ""},
                    {.Path = "../../etc/passwd.txt",
                     .Line = 1,
                     .EndLine = 0,
                     .Text = "y",
                     .Verified = false,
                     .Reason = "path"}};
    service::Services services;
    services.Git = service::Git::NewGit(nullptr, nullptr, {});
    services.AI = ai;
    app = newTestApp(&host, config::Default(), std::move(services));
    // The test says which writes happened; the watcher's own later report of
    // them would start checks the counts below do not expect.
    app->services.Git->SetOnRepoChange({});
    app->gitRecentLoaded = true;
    app->Navigate("/workbench");
    view = std::make_unique<WindowView>(*app);
    view->resize(1400, 900);
    view->show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    app->openRepo(repo.Root());
    pump();
    ASSERT_TRUE(app->repoReady());
  }

  void pump() {
    for (int round = 0; round < 3; ++round) {
      while (host.Drain() > 0) {
      }
      QApplication::processEvents();
      view->sync();
    }
  }

  template <class T>
  T* find(const char* name) {
    return view->findChild<T*>(name);
  }

  void click(QAbstractButton* b) {
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->isVisible()) << b->objectName().toStdString();
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    pump();
  }

  // The queue card's "Review branch…" chip.
  QAbstractButton* chip() {
    const QString text = QString::fromStdString(locales::WorkbenchBranchReview());
    for (auto* b : view->findChildren<QAbstractButton*>()) {
      if (b->isVisible() && b->accessibleName() == text) return b;
    }
    return nullptr;
  }

  testing::TempRepo repo;
  FakeHost host;
  std::shared_ptr<ScriptedBranchReview> ai;
  std::unique_ptr<App> app;
  std::unique_ptr<WindowView> view;
};

TEST_F(BranchReviewModalTest, FromTheChipToAFindingInTheCompareView) {
  app->showWorkbenchTab(2);  // the chip sits in the History tab's header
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

TEST_F(BranchReviewModalTest, NoBaseDisablesAsk) {
  ai->bases->Options.clear();
  ai->bases->Choice.clear();
  app->openBranchReview();
  pump();
  EXPECT_TRUE(find<QWidget>("branchReviewNoBase")->isVisible());
  EXPECT_FALSE(find<QWidget>("branchReviewBase")->isVisible());
  EXPECT_FALSE(find<QWidget>("branchReviewAsk")->isEnabled());
}

TEST_F(BranchReviewModalTest, EscapeHidesTheCrossCancels) {
  app->openBranchReview();
  pump();
  int cancels = 0;
  app->branchReviewBusy = true;
  app->branchReviewCancel = [&cancels] { ++cancels; };
  pump();
  EXPECT_TRUE(find<QWidget>("branchReviewHeadCancel")->isVisible());
  EXPECT_TRUE(find<QWidget>("branchReviewStatus")->isVisible());

  view->dialogs().closeTop();  // as Escape does
  pump();
  EXPECT_FALSE(app->branchReviewOpen);
  EXPECT_EQ(cancels, 0) << "the frame's own dismissal leaves the review going";

  app->branchReviewOpen = true;
  pump();
  click(find<QAbstractButton>("branchReviewClose"));
  EXPECT_FALSE(app->branchReviewOpen);
  EXPECT_EQ(cancels, 1);
}

TEST_F(BranchReviewModalTest, MovedRefsCheckTheShownReviewAgain) {
  ai->headNow = [this] { return repo.Head(); };
  const std::string reviewed = repo.Head();
  app->openBranchReview();
  pump();
  click(find<QAbstractButton>("branchReviewAsk"));
  ASSERT_EQ(app->branchReviewReceipt.HeadOID, reviewed);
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
  ASSERT_TRUE(app->branchReviewChecking());
  repo.CommitFile("b.go", "package b\n", "add b");
  app->repoWritten({.refs = true});
  pump();
  EXPECT_FALSE(app->branchReviewChecking());
  EXPECT_TRUE(stale->isVisible());
  EXPECT_EQ(app->handedToast.Message, locales::WorkbenchBranchReviewStaleToast());

  // Back where it was reviewed: fresh again, without asking.
  repo.Git({"reset", "-q", "--hard", reviewed});
  app->repoWritten({.refs = true});
  pump();
  EXPECT_FALSE(stale->isVisible());

  // Changes that move no ref check nothing.
  const auto before = fingerprints();
  app->repoWritten({.index = true, .worktree = true});
  pump();
  EXPECT_EQ(fingerprints(), before);

  // The refs move while a review runs: its receipt is checked once it lands.
  ai->headOID = repo.Head();
  QTest::mouseClick(find<QAbstractButton>("branchReviewAsk"), Qt::LeftButton);
  ASSERT_TRUE(app->branchReviewBusy);
  repo.CommitFile("c.go", "package c\n", "add c");
  app->repoWritten({.refs = true});
  pump();
  EXPECT_FALSE(app->branchReviewBusy);
  EXPECT_TRUE(stale->isVisible());

  // A dismissed review is checked when it opens again, not before.
  view->dialogs().closeTop();
  pump();
  const auto hidden = fingerprints();
  app->repoWritten({.refs = true});
  pump();
  EXPECT_EQ(fingerprints(), hidden);
}

}  // namespace
}  // namespace larkspire::views
