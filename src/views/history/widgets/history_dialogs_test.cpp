// The blame and compare dialogs in a shown window over a real repository.

#include <QListView>
#include <QTest>

#include "views/app.h"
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
  EXPECT_EQ(app->workbenchTab, 2);
  EXPECT_EQ(app->gitHistoryFocus, first_);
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

}  // namespace
}  // namespace larkspire::views
