// The blame and compare dialogs in a shown window over a real repository.

#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QTest>

#include "views/history/widgets/blame_modal.h"
#include "views/history/widgets/compare_modal.h"
#include "views/kit/kit.h"
#include "views/kit/painted_text.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {
namespace {

class HistoryDialogsTest : public RepoWindowTest {
 protected:
  HistoryDialogsTest() {
    repo.Git({"config", "user.name", "Tester"});
    repo.Git({"config", "user.email", "tester@example.com"});
    first_ = repo.CommitFile("a.txt", "one\n<img src=x>\n", "Add a");
  }

  template <class T>
  T* dialog(const char* name) {
    return dynamic_cast<T*>(view->findChild<QWidget*>(name));
  }

  std::string first_;
};

TEST_F(HistoryDialogsTest, ClickingABlameLineOpensItsCommit) {
  openRepoWindow();
  app->openBlameRev("a.txt", "");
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
  EXPECT_FALSE(app->blameOpen);
  EXPECT_EQ(app->workbenchTab(), 2);
  // The history's first page has landed meanwhile: it selected the opened
  // commit's row and left its detail shown.
  EXPECT_TRUE(app->gitHistoryFocus.empty());
  EXPECT_EQ(app->gitCommitDetail.Hash, first_);
  ASSERT_GE(app->gitCommitSelected, 0);
  ASSERT_LT(app->gitCommitSelected, static_cast<int>(app->gitHistory.size()));
  EXPECT_EQ(app->gitHistory[app->gitCommitSelected].hash(), first_);
}

// The service cuts a file diff at 5,000 lines; the dialog says so.
TEST_F(HistoryDialogsTest, CompareSaysWhenTheDiffWasCut) {
  std::string big;
  for (int i = 0; i < 6000; ++i) big += "line " + std::to_string(i) + "\n";
  const std::string second = repo.CommitFile("big.txt", big, "Add big");
  openRepoWindow();
  app->openCompareRange(first_, "", second, "", "");
  pump();
  auto* compare = dialog<CompareModal>("compareModal");
  ASSERT_NE(compare, nullptr);
  ASSERT_TRUE(app->compareDiff.Truncated);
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
  app->openCompareRange(second, "", third, "", "a.txt");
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
  const std::vector<diffRow>& rows = app->compareDiffRows;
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
  app->openCompareRange(first_, "", second, "", "a.txt");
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
