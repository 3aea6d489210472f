// The commit detail pane in a real window, offscreen, over a real
// repository: the summary of a merge, its parent links, the rows list and
// the file-at-commit dialog opened from a file row's menu.

#include "views/history/widgets/commit_detail_pane.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QPushButton>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/history/commit_detail.h"
#include "views/kit/painted_text.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {
namespace {

class CommitDetailPaneTest : public RepoWindowTest {};

TEST_F(CommitDetailPaneTest, ShowsAMergeAndFollowsAParent) {
  repo.Git({"config", "user.name", "Tester"});
  repo.Git({"config", "user.email", "tester@example.com"});
  const std::string root = repo.CommitFile("a.txt", "one\n<img src=x>\n", "Add a");
  repo.Git({"checkout", "-q", "-b", "side"});
  repo.CommitFile("b.txt", "b\n", "Add b");
  repo.Git({"checkout", "-q", "-"});
  repo.CommitFile("c.txt", "c\n", "Add c");
  repo.Git({"merge", "-q", "--no-ff", "-m", "Merge side", "side"});
  ASSERT_NO_FATAL_FAILURE(openRepoWindow());
  app->showWorkbenchTab(2);
  app->loadCommitDetail(std::string(base::TrimSpace(repo.Head())));
  pump();

  auto* pane = view->findChild<CommitDetailPane*>("commitDetailPane");
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(pane->isVisible());
  EXPECT_EQ(pane->findChild<QLabel*>("commitSubject")->text(), "Merge side");
  const QList<QPushButton*> parents = pane->findChildren<QPushButton*>("commitParentLink");
  ASSERT_EQ(parents.size(), 2);

  // The first parent's link loads it; the root commit shows its badge.
  parents[0]->click();
  pump();
  EXPECT_EQ(pane->findChild<QLabel*>("commitSubject")->text(), "Add c");
  app->loadCommitDetail(root);
  pump();
  QLabel* badge = pane->findChild<QLabel*>("commitRootBadge");
  ASSERT_NE(badge, nullptr);
  EXPECT_TRUE(badge->isVisible());
  QListView* rows = pane->rows();
  ASSERT_EQ(rows->model()->rowCount(), 4);  // file, hunk, two lines
  // The line text is drawn as text, markup included.
  EXPECT_TRUE(kit::paintedTexts(*rows->viewport()).join("\n").contains("<img src=x>"));

  // The file menu's first entry opens the preview dialog.
  commitFileMenu(*app, root, "a.txt")[0].run(*app);
  pump();
  EXPECT_TRUE(app->commitFileOpen);
  EXPECT_EQ(app->commitFilePreview.Content, "one\n<img src=x>\n");
}

}  // namespace
}  // namespace larkspire::views
