// The "Batch result" dialog over the batch part alone, on a dialog stack of
// its own.

#include "views/batch/widgets/batch_modal.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QTest>

#include "locales/catalog_gen.h"
#include "views/batch/batch_part.h"
#include "views/framework/framework_fixture.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/kit.h"
#include "views/kit/painted_text.h"
#include "views/kit/qt_app_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

class BatchModalTest : public PartTest<BatchPart, registerBatch, QtAppTest> {
 protected:
  BatchModalTest() { registerBatchModal(dialogs_.dialogs(), *app_); }

  BatchModal* show(model::BatchOutcome outcome) {
    FrameworkFixture::settings(*app_).Motion = "off";
    FrameworkFixture::putBatchOutcome(*app_, std::move(outcome));
    app_->openBatchDetails();
    dialogs_.pump();
    return dynamic_cast<BatchModal*>(dialogs_.find<QWidget>("batchModal"));
  }

  DialogWindow dialogs_{*app_, DialogWindow::Active};
};

// Failures with a lock among them and skips: the chips count, the failed and
// skipped sections are listed (no done section), and names holding a line
// feed or bytes that are not UTF-8 are drawn marked, each on one row.
TEST_F(BatchModalTest, ShowsFailuresAndSkipsGroupedWithTheLockRetry) {
  model::BatchOutcome o;
  o.RepoID = "/r";
  o.Action = "stage";
  o.Failed = {"a\nb.txt", "x\xff.txt", "c.txt"};
  o.FailureReasons = {{"a\nb.txt", "fatal: Unable to create 'index.lock': File exists."},
                      {"x\xff.txt", "fatal: Unable to create 'index.lock': File exists."},
                      {"c.txt", "error: denied"}};
  o.Skipped = {"gone.txt"};
  o.SkipReasons = {{"gone.txt", "missing"}};
  o.Locked = true;
  BatchModal* modal = show(o);
  ASSERT_NE(modal, nullptr);
  ASSERT_TRUE(modal->isVisible());

  EXPECT_EQ(modal->chip(BatchTone::Success)->number(), "0");
  EXPECT_EQ(modal->chip(BatchTone::Danger)->number(), "3");
  EXPECT_EQ(modal->chip(BatchTone::Warning)->number(), "1");
  EXPECT_EQ(modal->chip(BatchTone::Danger)->label(), qs(L::WorkbenchBatchFailedLabel()));

  const QStringList painted = kit::paintedTexts(*modal->list()->viewport());
  EXPECT_TRUE(painted.contains(qs(L::WorkbenchBatchFailedSection("3"))))
      << painted.join("|").toStdString();
  EXPECT_TRUE(painted.contains(qs(L::WorkbenchBatchSkippedSection("1"))));
  EXPECT_FALSE(painted.contains(qs(L::WorkbenchBatchSucceededSection("0"))));
  EXPECT_TRUE(painted.contains(QString::fromUtf8("a⟨U+000A⟩b.txt")));
  EXPECT_TRUE(painted.contains(QString::fromUtf8("x⟨0xFF⟩.txt")));
  EXPECT_TRUE(painted.contains(qs(L::WorkbenchBatchSkipMissing())));
  // The lock failure's reason once, above both of its paths.
  EXPECT_EQ(painted.count("fatal: Unable to create 'index.lock': File exists."), 1);

  EXPECT_TRUE(modal->retryButton()->isVisible());
  EXPECT_EQ(modal->retryButton()->label(), qs(L::WorkbenchBatchFixLocks()));

  // A chosen reason line and path copy as they are, line feed and all.
  QListView* list = modal->list();
  for (size_t i = 0; i < modal->rows().size(); ++i) {
    const std::string& text = modal->rows()[i].text;
    if (text == "a\nb.txt" || text.starts_with("fatal:")) {
      list->selectionModel()->select(list->model()->index(static_cast<int>(i), 0),
                                     QItemSelectionModel::Select);
    }
  }
  list->setFocus();
  QTest::keySequence(list, QKeySequence::Copy);
  ASSERT_FALSE(host_.copied.empty());
  EXPECT_EQ(host_.copied.back(), "fatal: Unable to create 'index.lock': File exists.\na\nb.txt");

  // Close clears the flag.
  QTest::mouseClick(modal->findChild<QPushButton*>("batchClose"), Qt::LeftButton);
  dialogs_.pump();
  EXPECT_FALSE(app_->gitBatchOpen());
}

TEST_F(BatchModalTest, RetryReadsRetryFailedWithoutLocksAndIsAbsentWithoutFailures) {
  model::BatchOutcome o;
  o.Failed = {"a.txt"};
  o.FailureReasons = {{"a.txt", "error: denied"}};
  BatchModal* modal = show(o);
  ASSERT_NE(modal, nullptr);
  EXPECT_TRUE(modal->retryButton()->isVisible());
  EXPECT_EQ(modal->retryButton()->label(), qs(L::WorkbenchBatchRetryFailed()));

  model::BatchOutcome done;
  done.Succeeded = {"a.txt"};
  done.Skipped = {"b.txt"};
  done.SkipReasons = {{"b.txt", "nothing"}};
  show(done);
  EXPECT_FALSE(modal->retryButton()->isVisible());
  EXPECT_EQ(modal->chip(BatchTone::Success)->number(), "1");
}

// 100,000 paths are rows of one virtual list: no widget per path.
TEST_F(BatchModalTest, HundredThousandPathsOpenAsOneList) {
  model::BatchOutcome o;
  for (int i = 0; i < 100000; ++i) o.Succeeded.push_back("src/f" + std::to_string(i) + ".txt");
  BatchModal* modal = show(o);
  ASSERT_NE(modal, nullptr);
  EXPECT_EQ(modal->list()->model()->rowCount(), 100001);
  EXPECT_LT(modal->findChildren<QLabel*>().size(), 30);
  EXPECT_TRUE(kit::paintedTexts(*modal->list()->viewport()).contains("src/f0.txt"));
}

}  // namespace
}  // namespace larkspire::views
