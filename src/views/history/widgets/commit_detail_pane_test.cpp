// The commit detail pane in a real window, offscreen, over a real
// repository: the summary of a merge, its parent links, the rows list and
// the file-at-commit dialog opened from a file row's menu.

#include "views/history/widgets/commit_detail_pane.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <set>
#include <vector>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/history/commit_detail.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/header_scroll.h"
#include "views/kit/painted_text.h"
#include "views/kit/theme.h"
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
  commitFileMenu(*app, root, "a.txt")[0].run();
  pump();
  EXPECT_TRUE(app->commitFileOpen);
  EXPECT_EQ(app->commitFilePreview.Content, "one\n<img src=x>\n");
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
  view->resize(900, 900);
  app->showWorkbenchTab(2);
  app->loadCommitDetail(std::string(base::TrimSpace(repo.Head())));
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
  app->showWorkbenchTab(2);
  app->loadCommitDetail(std::string(base::TrimSpace(repo.Head())));
  pump();
  auto* pane = view->findChild<CommitDetailPane*>("commitDetailPane");
  ASSERT_NE(pane, nullptr);
  ChromeChip* chip = pane->ignoreWSChip();
  EXPECT_FALSE(chip->on());
  EXPECT_EQ(chip->toolTip(), "Ignore WS");
  const int before = pane->rows()->model()->rowCount();

  chip->click();
  pump();
  EXPECT_TRUE(app->gitCommitIgnoreWS);
  EXPECT_TRUE(chip->on());
  EXPECT_LT(pane->rows()->model()->rowCount(), before);
}

// The ref chip, the root badge and the signature badge take the colours of
// the theme shown, also when the theme changes under the same commit.
TEST_F(CommitDetailPaneTest, ChipsFollowTheTheme) {
  repo.CommitFile("a.txt", "a\n", "Root");
  repo.Git({"tag", "v1"});
  ASSERT_NO_FATAL_FAILURE(openRepoWindow());
  app->showWorkbenchTab(2);
  app->loadCommitDetail(std::string(base::TrimSpace(repo.Head())));
  pump();
  auto* pane = view->findChild<CommitDetailPane*>("commitDetailPane");
  ASSERT_NE(pane, nullptr);
  ASSERT_EQ(app->gitCommitSignature.Status, "N");

  QLabel* ref = nullptr;
  for (QLabel* l : pane->findChildren<QLabel*>()) {
    if (l->text().contains("v1") && l->property("kind") == "chip") ref = l;
  }
  ASSERT_NE(ref, nullptr);
  const struct {
    const char* name;
    QLabel* chip;
    QColor DesignPalette::*background;
  } chips[] = {
      {"ref", ref, &DesignPalette::AccentSoft},
      {"root", pane->findChild<QLabel*>("commitRootBadge"), &DesignPalette::SurfaceWarm},
      {"signature", pane->findChild<QLabel*>("commitSignatureBadge"), &DesignPalette::SurfaceWarm},
  };
  for (const bool dark : {false, true}) {
    app->setTheme(dark ? "dark" : "light");
    pump();
    for (const auto& c : chips) {
      SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
      ASSERT_NE(c.chip, nullptr);
      ASSERT_TRUE(c.chip->isVisible());
      const QImage shot = c.chip->grab().toImage();
      EXPECT_EQ(shot.pixelColor(2, shot.height() / 2).name(),
                (designPalette(dark).*c.background).name());
    }
  }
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
  app->showWorkbenchTab(2);
  app->loadCommitDetail(std::string(base::TrimSpace(repo.Head())));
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
  app->loadCommitDetail(std::string(base::TrimSpace(repo.Git({"rev-parse", "HEAD~1"}))));
  pump();
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(summary->parentWidget()->geometry().top(), 0);
}

}  // namespace
}  // namespace larkspire::views
