// The Branches pane offscreen over the branches part and a real
// repository: Enter on a branch row switches to it; the list keeps its
// selected row across a reload and shows the filtered-empty state.

#include "views/branches/widgets/branches_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "base/strings.h"
#include "testing/temp_repo.h"
#include "views/branches/branches_part.h"
#include "views/kit/qt_app_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

class BranchesPaneTest : public GitPartTest<BranchesPart, registerBranches, QtAppTest> {
 protected:
  void pump() {
    while (host_.Drain() > 0) {
    }
    QApplication::processEvents();
    pane_->sync();
    QApplication::processEvents();
  }

  std::unique_ptr<BranchesPane> pane_;
};

TEST_F(BranchesPaneTest, EnterOnABranchRowSwitchesToIt) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "first");
  repo.Git({"branch", "feature"});
  open(repo.Root());
  app_->showWorkbenchTab(WorkbenchTab::Branches);
  while (host_.Drain() > 0) {
  }
  pane_ = std::make_unique<BranchesPane>(*app_);
  pane_->resize(320, 400);
  pane_->show();
  pump();
  BranchList* list = pane_->list();
  ASSERT_EQ(list->model()->rowCount(), 3);  // the header, main, feature
  EXPECT_EQ(list->currentIndex().row(), 1);

  list->setFocus();
  list->setCurrentIndex(list->model()->index(2, 0));
  EXPECT_EQ(app_->gitBranchSelected, 1);
  QTest::keyClick(list, Qt::Key_Return);
  pump();
  EXPECT_EQ(base::TrimSpace(repo.Git({"rev-parse", "--abbrev-ref", "HEAD"})), "feature");
  // The reload after the switch selects the new current branch, listed first.
  ASSERT_NE(app_->selectedBranch(), nullptr);
  EXPECT_EQ(app_->selectedBranch()->Name, "feature");
  EXPECT_EQ(list->currentIndex().row(), 1);

  app_->gitBranchSearch = "nothing";
  pump();
  EXPECT_EQ(pane_->bodyIndex(), 3);
}

}  // namespace
}  // namespace larkspire::views
