// The history rewrites dialog in a window, offscreen, over a real
// repository and a real journal: two rewords made through the service are
// listed, clicking the older record shows its range diff as git computed
// it, and the open link of an entry shows its commit in the history.

#include <gtest/gtest.h>

#include <QListView>
#include <QPushButton>
#include <QTest>

#include "store/db.h"
#include "testing/scoped_env.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/rewrites/requests.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {
namespace {

class RewritesModalTest : public RepoWindowTest {
 protected:
  RewritesModalTest() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {}

  void SetUp() override {
    db_ = store::DB::Open(ctx_, scratch_.Join("app.db")).value();
    git_ = service::Git::NewGit(nullptr, db_, {});
    RepoWindowSetup setup{.watch = false};
    setup.services.Git = git_;
    ASSERT_NO_FATAL_FAILURE(showWindow(std::move(setup)));
    view->dialogs().setAnimated(false);
    repo.CommitFile("a.txt", "1\n", "first");
    second_ = repo.CommitFile("b.txt", "2\n", "second");
    repo.CommitFile("c.txt", "3\n", "third");
    ASSERT_NO_FATAL_FAILURE(openShown());
  }
  template <class W>
  W* part(const char* name) {
    return inDialog<W>(kRewritesDialog, name);
  }

  base::Context ctx_ = base::Context::Background();
  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  std::shared_ptr<store::DB> db_;
  std::shared_ptr<service::Git> git_;
  std::string second_;
};

TEST_F(RewritesModalTest, ClickingARecordShowsItsRangeDiffAndAnEntryOpensItsCommit) {
  const std::string id = app->gitRepo->ID;
  ASSERT_TRUE(git_->RewordCommit(ctx_, id, second_, "second, reworded").has_value());
  ASSERT_TRUE(git_->RewordCommit(ctx_, id, repo.Head(), "third, reworded").has_value());
  app->requests.ask(rewrites::Open{});
  pump();
  auto* journal = part<QListView>("rewritesJournal");
  auto* entries = part<QListView>("rewritesEntries");
  ASSERT_TRUE(journal && entries);
  ASSERT_EQ(journal->model()->rowCount(), 2);
  EXPECT_EQ(journal->currentIndex().row(), 0);
  ASSERT_EQ(entries->model()->rowCount(), 1);  // the newest reword: HEAD only

  // the older reword: two commits, the first changed, the second the same patch
  const QRect second = journal->visualRect(journal->model()->index(1, 0));
  QTest::mouseClick(journal->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(app->rewriteSelected, 1);
  pump();
  ASSERT_EQ(entries->model()->rowCount(), 2);
  EXPECT_TRUE(entries->isVisible());
  EXPECT_EQ(app->rewriteDetail.Entries[0].Status, "!");
  EXPECT_EQ(entries->model()->index(0, 0).data(Qt::ToolTipRole).toString().toStdString(),
            app->rewriteDetail.Entries[0].Subject);
  auto* copy = part<QPushButton>("rewritesCopyRaw");
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->isEnabled());
  QTest::mouseClick(copy, Qt::LeftButton);
  ASSERT_EQ(host.copied.size(), 1u);
  EXPECT_EQ(host.copied[0], app->rewriteDetail.Raw);

  // the "↗" at the end of the first entry opens its new commit
  const QRect row = entries->visualRect(entries->model()->index(0, 0));
  QTest::mouseClick(entries->viewport(), Qt::LeftButton, {},
                    QPoint(row.right() - 10, row.center().y()));
  pump();
  EXPECT_FALSE(app->rewritesOpen);
  EXPECT_EQ(app->workbenchTab(), WorkbenchTab::History);
  EXPECT_EQ(app->gitCommitDetail.Subject, "second, reworded");
}

}  // namespace
}  // namespace larkspire::views
