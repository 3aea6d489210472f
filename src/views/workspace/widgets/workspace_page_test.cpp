// The workspace page over the workspace part alone, offscreen, with a real
// repository shown: long names, subjects and refs keep each activity row's
// texts inside the row and apart, and in a list longer than the page every
// row keeps the height its two lines need.

#include "views/workspace/widgets/workspace_page.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <limits>

#include "base/time.h"
#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/framework/format.h"
#include "views/framework/framework_fixture.h"
#include "views/kit/qt_app_fixture.h"
#include "views/session/part_fixture.h"
#include "views/workspace/widgets/workspace_page_fixture.h"
#include "views/workspace/workspace_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class WorkspacePageTest : public GitPartTest<WorkspacePart, registerWorkspace, QtAppTest> {
 protected:
  WorkspacePageTest() { FrameworkFixture::services(*app_).Workspace = workspace; }

  // Shows shown's repository and the workspace page, the page at size.
  void showPage(QSize size) {
    open(shown.Root());
    app_->openWorkspace();
    page = std::make_unique<WorkspacePage>(*app_);
    page->resize(size);
    page->show();
    pump();
  }
  void pump() {
    pumpWith(host_, [this] { page->sync(); });
  }

  testing::TempRepo shown;
  std::shared_ptr<FixedWorkspace> workspace = std::make_shared<FixedWorkspace>();
  std::unique_ptr<WorkspacePage> page;
};

// Long names, subjects and refs on a narrow page: each activity row keeps
// its texts inside the row and apart, the subject elided.
TEST_F(WorkspacePageTest, ActivityRowsKeepTheirTextsApart) {
  shown.CommitFile("a.txt", "a\n", "first");
  const auto commit = [&](std::string name, std::string subject, std::string author,
                          std::vector<std::string> refs) {
    model::WorkspaceActivityCommit c;
    c.RepoPath = shown.Root();
    c.RepoName = c.AvatarSeed = std::move(name);
    c.Hash = std::string(40, 'a');
    c.Short = "aaaaaaa";
    c.Subject = std::move(subject);
    c.Author = std::move(author);
    c.Time = base::Time::FromUnix(1700000000, 0);
    c.Refs = std::move(refs);
    return c;
  };
  workspace->activity.Commits = {
      commit("larkspire-desktop-client-with-a-long-name",
             "Read the workspace overview from disk without blocking the window while a "
             "repository on a slow network share answers",
             "Augusta Ada King, Countess of Lovelace",
             {"HEAD", "feature/workspace-overview-read-from-disk-in-the-background",
              "origin/feature/workspace-overview-read-from-disk-in-the-background"}),
      commit("design-tokens",
             "设计令牌：深色主题的对比度在所有表面上达到可读的标准，并记录例外情况", "林小雨",
             {"tag: v2.1.0-release-candidate-for-the-dark-theme"}),
      commit("a", "b", "c", {}),
  };
  ASSERT_NO_FATAL_FAILURE(showPage(QSize(800, 640)));
  ASSERT_NE(page, nullptr);
  page->tab(1)->click();
  pump();
  ASSERT_EQ(app_->workspaceActivity.Commits.size(), 3u);
  int rows = 0;
  for (const model::WorkspaceActivityCommit& c : app_->workspaceActivity.Commits) {
    const QString tip = QString::fromStdString(L::WorkspaceActivityOpenCommit(c.RepoName, c.Short));
    QAbstractButton* row = nullptr;
    for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
      if (b->isVisible() && b->accessibleDescription() == tip) row = b;
    }
    ASSERT_TRUE(row) << c.RepoName;
    ++rows;
    EXPECT_LE(row->mapTo(page.get(), QPoint(row->width(), 0)).x(), page->width()) << c.RepoName;
    std::vector<QRect> boxes;
    for (QLabel* l : row->findChildren<QLabel*>()) {
      if (!l->isVisible()) continue;
      const QRect box(l->mapTo(row, QPoint(0, 0)), l->size());
      EXPECT_TRUE(row->rect().contains(box)) << c.RepoName << " " << l->text().toStdString();
      for (const QRect& other : boxes) {
        EXPECT_FALSE(box.intersects(other)) << c.RepoName << " " << l->text().toStdString();
      }
      boxes.push_back(box);
    }
  }
  EXPECT_EQ(rows, 3);
}

// An overview row names the last commit's author on its second line and its
// time once, in the end column.
TEST_F(WorkspacePageTest, OverviewRowsShowTheLastCommitsTimeOnce) {
  shown.CommitFile("a.txt", "a\n", "first");
  model::WorkspaceRepo r;
  r.Path = shown.Root();
  r.Name = r.AvatarSeed = "shown";
  r.Branch = "main";
  r.LastSubject = "first";
  r.LastAuthor = "Ada Author";
  r.LastAt = base::Time::Now().Add(-std::chrono::minutes(5));
  workspace->overview = {r};
  ASSERT_NO_FATAL_FAILURE(showPage(QSize(900, 640)));
  QAbstractButton* row = nullptr;
  for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
    if (b->isVisible() && b->accessibleDescription() == QString::fromStdString(r.Path)) row = b;
  }
  ASSERT_TRUE(row);
  const QString when = QString::fromStdString(formatRelativeTime(r.LastAt));
  int times = 0;
  bool author = false;
  for (QLabel* l : row->findChildren<QLabel*>()) {
    if (!l->isVisible()) continue;
    times += l->text().count(when);
    author = author || l->text() == "Ada Author";
  }
  EXPECT_EQ(times, 1);
  EXPECT_TRUE(author);
}

// A list longer than the page scrolls: every activity row keeps the height
// its two lines need, each below the one before, whatever the page's height.
TEST_F(WorkspacePageTest, ActivityRowsKeepTheirHeightInAListLongerThanThePage) {
  shown.CommitFile("a.txt", "a\n", "first");
  for (int i = 0; i < 40; ++i) {
    model::WorkspaceActivityCommit c;
    c.RepoPath = shown.Root();
    c.RepoName = c.AvatarSeed = "repo";
    c.Hash = std::string(39, 'a') + std::to_string(i % 10);
    c.Short = "aaaaaa" + std::to_string(i % 10);
    c.Subject = "Commit number " + std::to_string(i);
    c.Author = "Ada";
    c.Time = base::Time::FromUnix(1700000000 - i * 3600, 0);
    c.Refs = {i == 0 ? "HEAD" : "tag: v" + std::to_string(i)};
    workspace->activity.Commits.push_back(std::move(c));
  }
  ASSERT_NO_FATAL_FAILURE(showPage(QSize(1100, 900)));
  ASSERT_NE(page, nullptr);
  page->tab(1)->click();
  for (const QSize size : {QSize(1100, 900), QSize(900, 520)}) {
    SCOPED_TRACE(size.height());
    page->resize(size);
    pump();
    const std::vector<QAbstractButton*> rows = page->activityRows();
    ASSERT_EQ(rows.size(), 40u);
    int below = std::numeric_limits<int>::min();
    for (QAbstractButton* row : rows) {
      // The avatar, two lines of text and the row's padding.
      EXPECT_GE(row->height(), row->sizeHint().height());
      EXPECT_GE(row->height(), 40);
      const int top = row->mapTo(rows.front()->parentWidget(), QPoint(0, 0)).y();
      EXPECT_GE(top, below);
      below = top + row->height();
    }
  }
}

}  // namespace
}  // namespace larkspire::views
