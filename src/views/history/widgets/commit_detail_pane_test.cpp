// The commit detail pane offscreen over the history part and a real
// repository: the summary of a merge, its parent links, the rows list and
// the file-at-commit dialog opened from a file row's menu.

#include "views/history/widgets/commit_detail_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <memory>
#include <set>
#include <vector>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/history/commit_detail.h"
#include "views/history/history_part.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/header_scroll.h"
#include "views/kit/painted_text.h"
#include "views/kit/qt_app_fixture.h"
#include "views/kit/theme.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

class CommitDetailPaneTest : public GitPartTest<HistoryPart, registerHistory, QtAppTest> {
 protected:
  // Opens repo and shows the pane alone, in a window themed as the main
  // window is.
  void openRepoWindow() {
    open(repo.Root());
    view = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(view.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new CommitDetailPane(*app_, view.get()));
    applyTheme(*view, app_->settings().Theme, app_->settings().Density);
    view->resize(640, 860);
    view->show();
    pump();
  }

  // Runs the finished background work and lets the pane follow.
  void pump() {
    auto* pane = view->findChild<CommitDetailPane*>("commitDetailPane");
    for (int round = 0; round < 3; ++round) {
      while (host_.Drain() > 0) {
      }
      QApplication::processEvents();
      pane->sync();
    }
  }

  testing::TempRepo repo;
  std::unique_ptr<QWidget> view;
};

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
  app_->showWorkbenchTab(WorkbenchTab::History);
  app_->loadCommitDetail(std::string(base::TrimSpace(repo.Head())));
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
  app_->loadCommitDetail(root);
  pump();
  QLabel* badge = pane->findChild<QLabel*>("commitRootBadge");
  ASSERT_NE(badge, nullptr);
  EXPECT_TRUE(badge->isVisible());
  QListView* rows = pane->rows();
  ASSERT_EQ(rows->model()->rowCount(), 4);  // file, hunk, two lines
  // The line text is drawn as text, markup included.
  EXPECT_TRUE(kit::paintedTexts(*rows->viewport()).join("\n").contains("<img src=x>"));

  // The file menu's first entry opens the preview dialog.
  commitFileMenu(*app_, root, "a.txt")[0].run();
  pump();
  EXPECT_TRUE(app_->commitFileOpen);
  EXPECT_EQ(app_->commitFilePreview.Content, "one\n<img src=x>\n");
}

// An octopus merge's parents wrap at a narrow width: the label keeps its
// width and every link is whole and in view.
TEST_F(CommitDetailPaneTest, EveryParentOfAnOctopusMergeStaysWholeWhenNarrow) {
  repo.CommitFile("base.txt", "base\n", "Base");
  std::vector<std::string> merge = {"merge", "-q", "--no-ff", "-m", "Octopus"};
  for (int i = 0; i < 12; ++i) {
    const std::string b = "b" + std::to_string(i);
    repo.Git({"checkout", "-q", "-b", b, "main"});
    repo.CommitFile(b + ".txt", b + "\n", "Add " + b);
    merge.push_back(b);
  }
  repo.Git({"checkout", "-q", "main"});
  repo.Git(merge);
  ASSERT_NO_FATAL_FAILURE(openRepoWindow());
  view->resize(420, 860);
  app_->showWorkbenchTab(WorkbenchTab::History);
  app_->loadCommitDetail(std::string(base::TrimSpace(repo.Head())));
  pump();

  auto* pane = view->findChild<CommitDetailPane*>("commitDetailPane");
  ASSERT_NE(pane, nullptr);
  const QList<QPushButton*> links = pane->findChildren<QPushButton*>("commitParentLink");
  ASSERT_EQ(links.size(), 13);  // main and the twelve branches
  QLabel* label = nullptr;
  for (QLabel* l : pane->findChildren<QLabel*>()) {
    if (l->text() == QString::fromStdString(locales::WorkbenchParents())) label = l;
  }
  ASSERT_NE(label, nullptr);
  EXPECT_GE(label->width(), label->sizeHint().width());
  std::set<int> lines;
  for (QPushButton* link : links) {
    SCOPED_TRACE(link->text().toStdString());
    EXPECT_GE(link->width(), link->sizeHint().width());
    EXPECT_EQ(link->visibleRegion().boundingRect(), link->rect());
    lines.insert(link->mapTo(pane, QPoint(0, 0)).y());
  }
  EXPECT_GT(lines.size(), 1u);  // the width was narrow enough to wrap
  // The last link, on a further line, loads its commit.
  links.back()->click();
  pump();
  EXPECT_EQ(pane->findChild<QLabel*>("commitSubject")->text(), "Add b11");
}

// The whitespace chip reloads the commit without whitespace changes and
// shows itself on.
TEST_F(CommitDetailPaneTest, TheWhitespaceChipReloadsWithoutWhitespaceChanges) {
  repo.CommitFile("a.txt", "one\ntwo\n", "Add a");
  repo.Write("a.txt", "one  \ntwo\n");
  repo.Write("b.txt", "b\n");
  repo.Commit("Spaces and b");
  ASSERT_NO_FATAL_FAILURE(openRepoWindow());
  app_->showWorkbenchTab(WorkbenchTab::History);
  app_->loadCommitDetail(std::string(base::TrimSpace(repo.Head())));
  pump();
  auto* pane = view->findChild<CommitDetailPane*>("commitDetailPane");
  ASSERT_NE(pane, nullptr);
  ChromeChip* chip = pane->ignoreWSChip();
  EXPECT_FALSE(chip->on());
  EXPECT_EQ(chip->toolTip(), "Ignore WS");
  const int before = pane->rows()->model()->rowCount();

  chip->click();
  pump();
  EXPECT_TRUE(app_->gitCommitIgnoreWS);
  EXPECT_TRUE(chip->on());
  EXPECT_LT(pane->rows()->model()->rowCount(), before);
}

// A body far taller than the pane scrolls away with the summary: the shared
// bar first moves the summary out, then the rows down to the last one.
TEST_F(CommitDetailPaneTest, ALongBodyScrollsAwayAboveTheRows) {
  std::string content, body;
  for (int i = 0; i < 200; ++i) content += "line " + std::to_string(i) + "\n";
  for (int i = 0; i < 300; ++i) body += "body paragraph " + std::to_string(i) + "\n\n";
  repo.CommitFile("first.txt", "first\n", "First");
  repo.CommitFile("long.txt", content, "Long body\n\n" + body);
  ASSERT_NO_FATAL_FAILURE(openRepoWindow());
  app_->showWorkbenchTab(WorkbenchTab::History);
  app_->loadCommitDetail(std::string(base::TrimSpace(repo.Head())));
  pump();

  auto* pane = view->findChild<CommitDetailPane*>("commitDetailPane");
  ASSERT_NE(pane, nullptr);
  kit::HeaderScroll* scroll = pane->scroll();
  QListView* rows = pane->rows();
  QWidget* summary = pane->findChild<QLabel*>("commitSubject")->parentWidget();
  ASSERT_GT(summary->height(), scroll->height());  // the body alone is taller
  EXPECT_EQ(rows->geometry().top(), summary->parentWidget()->geometry().bottom() + 1);

  QScrollBar* bar = scroll->scrollBar();
  bar->setValue(bar->maximum());
  pump();
  EXPECT_EQ(rows->geometry().top(), 0);
  EXPECT_EQ(rows->verticalScrollBar()->value(), rows->verticalScrollBar()->maximum());
  EXPECT_TRUE(kit::paintedTexts(*rows->viewport()).join("\n").contains("line 199"));

  // Another commit starts at the top again.
  app_->loadCommitDetail(std::string(base::TrimSpace(repo.Git({"rev-parse", "HEAD~1"}))));
  pump();
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(summary->parentWidget()->geometry().top(), 0);
}

// A tab-indented body keeps its shape: each tab reaches the next stop,
// and no tab is drawn as its marker.
TEST_F(CommitDetailPaneTest, ABodyIndentedWithTabsIsDrawnIndented) {
  repo.CommitFile("a.txt", "a\n", "Subject\n\nIntro:\n\tindented\n12\tcolumn\n");
  ASSERT_NO_FATAL_FAILURE(openRepoWindow());
  app_->loadCommitDetail(std::string(base::TrimSpace(repo.Head())));
  pump();
  auto* body = view->findChild<QLabel*>("commitBody");
  ASSERT_TRUE(body && body->isVisible());
  EXPECT_EQ(body->text().toStdString(), "Intro:\n        indented\n12      column");
}

// A commit with 2,002 refs: the header names HEAD and the checked-out branch
// first and a bounded number of the others, then how many more there are.
TEST_F(CommitDetailPaneTest, ACommitWithThousandsOfRefsNamesABoundedFew) {
  repo.CommitFile("a.txt", "a\n", "Tip");
  const std::string head(base::TrimSpace(repo.Head()));
  std::string updates;
  for (int i = 0; i < 2000; ++i)
    updates += "create refs/tags/t" + std::to_string(i) + " " + head + "\n";
  ASSERT_EQ(testing::RunGit(repo.Root(), {"update-ref", "--stdin"}, updates).ExitStatus, 0);
  repo.Git({"branch", "aaa"});
  ASSERT_NO_FATAL_FAILURE(openRepoWindow());
  app_->loadCommitDetail(head);
  pump();
  ASSERT_EQ(app_->gitCommitDetail.Refs.size(), 2003u);  // HEAD, main, aaa and the tags
  const QList<QLabel*> chips = view->findChildren<QLabel*>("commitRefChip");
  ASSERT_GE(chips.size(), 3);
  EXPECT_LT(chips.size(), 100);
  EXPECT_EQ(chips[0]->text(), "HEAD");
  EXPECT_EQ(chips[1]->text().toStdString(), app_->gitRepo->Branch);
  auto* more = view->findChild<QLabel*>("commitRefsMore");
  ASSERT_TRUE(more && more->isVisible());
  EXPECT_EQ(more->text().toStdString(), "+" + std::to_string(2003 - chips.size()));
  EXPECT_LE(view->findChild<QWidget*>("commitRefs")->minimumSizeHint().width(), 640);
}

}  // namespace
}  // namespace larkspire::views
