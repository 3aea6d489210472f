// The blame and compare dialogs over the history part and a real
// repository, offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "testing/temp_repo.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/history/history_part.h"
#include "views/history/widgets/blame_modal.h"
#include "views/history/widgets/compare_modal.h"
#include "views/kit/kit.h"
#include "views/kit/painted_text.h"
#include "views/kit/qt_app_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

class HistoryDialogsTest
    : public DialogWindowOn<GitPartTest<HistoryPart, registerHistory, QtAppTest>> {
 protected:
  HistoryDialogsTest() {
    repo.Git({"config", "user.name", "Tester"});
    repo.Git({"config", "user.email", "tester@example.com"});
    first_ = repo.CommitFile("a.txt", "one\n<img src=x>\n", "Add a");
  }

  void registerDialogs(DialogStack& dialogs) override {
    registerBlameModal(dialogs, *app_);
    registerCompareModal(dialogs, *app_);
  }
  void openRepoWindow() { DialogWindowOn::openRepoWindow(repo.Root()); }

  template <class T>
  T* dialog(const char* name) {
    return dynamic_cast<T*>(view->findChild<QWidget*>(name));
  }

  testing::TempRepo repo;
  std::string first_;
};

TEST_F(HistoryDialogsTest, ClickingABlameLineOpensItsCommit) {
  openRepoWindow();
  app_->openBlameRev("a.txt", "");
  pump();
  auto* blame = dialog<BlameModal>("blameModal");
  ASSERT_NE(blame, nullptr);
  QListView* lines = blame->lines();
  ASSERT_TRUE(lines->isVisible());
  ASSERT_EQ(lines->model()->rowCount(), 2);
  EXPECT_FALSE(blame->ignoreRevsBox()->isVisible());  // no ignore-revisions file here

  // Markup in a line is drawn as text.
  const QStringList painted = kit::paintedTexts(*lines->viewport());
  EXPECT_TRUE(painted.contains(QString::fromStdString(first_.substr(0, 7))));
  EXPECT_TRUE(painted.contains("<img src=x>"));

  const QRect row = lines->visualRect(lines->model()->index(1, 0));
  QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, row.center());
  pump();
  EXPECT_FALSE(app_->blameOpen);
  EXPECT_EQ(app_->workbenchTab(), WorkbenchTab::History);
  // The history's first page has landed meanwhile: it selected the opened
  // commit's row and left its detail shown.
  EXPECT_TRUE(app_->gitHistoryFocus.empty());
  EXPECT_EQ(app_->gitCommitDetail.Hash, first_);
  ASSERT_GE(app_->gitCommitSelected, 0);
  ASSERT_LT(app_->gitCommitSelected, static_cast<int>(app_->gitHistory.size()));
  EXPECT_EQ(app_->gitHistory[app_->gitCommitSelected].hash(), first_);
}

// The service cuts a file diff at 5,000 lines; the dialog says so.
TEST_F(HistoryDialogsTest, CompareSaysWhenTheDiffWasCut) {
  std::string big;
  for (int i = 0; i < 6000; ++i) big += "line " + std::to_string(i) + "\n";
  const std::string second = repo.CommitFile("big.txt", big, "Add big");
  openRepoWindow();
  app_->openCompareRange(first_, "", second, "", "");
  pump();
  auto* compare = dialog<CompareModal>("compareModal");
  ASSERT_NE(compare, nullptr);
  ASSERT_TRUE(app_->compareDiff.Truncated);
  EXPECT_TRUE(compare->diff()->isVisible());
  EXPECT_TRUE(compare->diffNote()->isVisible());
  EXPECT_EQ(compare->files()->model()->rowCount(), 1);
}

// A changed word of a line carries its highlight across the code box; a
// line without a changed partner and a context line carry none.
TEST_F(HistoryDialogsTest, CompareHighlightsTheChangedWords) {
  const std::string second = repo.CommitFile("a.txt", "aaa eee\nmmm\nnnn\n", "Change a");
  const std::string third = repo.CommitFile("a.txt", "aaa ccc\nmmm\nnnn\nooo\n", "Change a again");
  openRepoWindow();
  app_->openCompareRange(second, "", third, "", "a.txt");
  pump();
  auto* compare = dialog<CompareModal>("compareModal");
  ASSERT_NE(compare, nullptr);
  QListView* diff = compare->diff();
  ASSERT_TRUE(diff->isVisible());
  const QImage image = diff->viewport()->grab().toImage();
  // Pixels of the row's code box, above the letters, unlike its right end.
  auto marked = [&](int row) {
    const QRect r = diff->visualRect(diff->model()->index(row, 0));
    const int y = int((r.top() + 4) * image.devicePixelRatio());
    const int right =
        int((std::min(r.right(), diff->viewport()->width()) - 2) * image.devicePixelRatio());
    const QRgb plain = image.pixel(right, y);
    int n = 0;
    for (int x = int((r.left() + 120) * image.devicePixelRatio()); x < right; ++x) {
      if (image.pixel(x, y) != plain) ++n;
    }
    return n;
  };
  const std::vector<diffRow>& rows = app_->compareDiffRows;
  ASSERT_EQ(rows.size(), 6u);  // header, -aaa eee, +aaa ccc, mmm, nnn, +ooo
  EXPECT_GT(marked(1), 0);
  EXPECT_GT(marked(2), 0);
  EXPECT_EQ(marked(3), 0);
  EXPECT_EQ(marked(5), 0);
}

// A line wider than the dialog is painted whole and scrolls sideways.
TEST_F(HistoryDialogsTest, CompareScrollsALongLineSideways) {
  const std::string line = "start " + std::string(400, 'w') + " end";
  const std::string second = repo.CommitFile("a.txt", line + "\n", "Long line");
  openRepoWindow();
  app_->openCompareRange(first_, "", second, "", "a.txt");
  pump();
  auto* compare = dialog<CompareModal>("compareModal");
  ASSERT_NE(compare, nullptr);
  QListView* diff = compare->diff();
  ASSERT_TRUE(diff->isVisible());
  EXPECT_GT(diff->horizontalScrollBar()->maximum(), 0);
  EXPECT_TRUE(kit::paintedTexts(*diff->viewport()).contains(QString::fromStdString(line)));
}

}  // namespace
}  // namespace larkspire::views
