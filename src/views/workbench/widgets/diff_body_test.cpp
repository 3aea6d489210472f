// The diff viewer over the workbench part alone, offscreen, over real
// repositories opened through the real Git service: the rows of a selected
// file, the keys the body answers, folding a hunk, the split layout and the
// image diff.

#include "views/workbench/diff_body.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/kit/diff_line_paint.h"
#include "views/kit/kit.h"
#include "views/workbench/widgets/diff_body.h"
#include "views/workbench/widgets/diff_header.h"
#include "views/workbench/widgets/image_diff.h"
#include "views/workbench/widgets/queue_parts.h"
#include "views/workbench/widgets/workbench_main.h"
#include "views/workbench/widgets/workbench_window_fixture.h"

namespace larkspire::views {
namespace {

class DiffBodyTest : public RepoWorkbenchTest {
 protected:
  // Opens the repository and selects path in the Changes tab.
  void openAndSelect(const std::string& path) {
    ASSERT_NO_FATAL_FAILURE(openRepoWindow());
    app->showWorkbenchTab(WorkbenchTab::Changes);
    pump();
    int row = -1;
    for (size_t i = 0; i < app->gitRows.size(); ++i) {
      if (app->gitRows[i].file() && app->gitRows[i].Path == path) row = static_cast<int>(i);
    }
    ASSERT_GE(row, 0) << path << " is not listed";
    app->chooseGitRow(row);
    pump();
    ASSERT_EQ(app->gitSelectedPath(), path);
    ASSERT_FALSE(app->gitDiffLoading);
  }

  // Twenty numbered lines, the first and the last as given.
  static std::string lines(const std::string& first, const std::string& last) {
    std::string out = first + "\n";
    for (int i = 2; i < 20; ++i) out += std::to_string(i) + "\n";
    return out + last + "\n";
  }

  // a.txt with its first and last lines changed, selected: two hunks.
  void openTwoHunks() {
    repo.CommitFile("a.txt", lines("1", "20"), "first");
    repo.Write("a.txt", lines("one", "twenty"));
    openAndSelect("a.txt");
    ASSERT_EQ(app->gitDiff.Hunks.size(), 2u);
  }

  // The second hunk's header row, scrolled into view.
  int secondHunkHeader() {
    const int header = static_cast<int>(app->gitDiffRows().size()) - 1 -
                       static_cast<int>(app->gitDiff.Hunks[1].Lines.size());
    list()->scrollTo(list()->model()->index(header, 0));
    return header;
  }

  ViewerCard* viewer() { return workbench()->viewer(); }
  DiffList* list() { return viewer()->body()->list(); }

  // The rows the list shows, by their label.
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (int i = 0; i < list()->model()->rowCount(); ++i) {
      out.push_back(list()->model()->index(i, 0).data().toString().toStdString());
    }
    return out;
  }
};

TEST_F(DiffBodyTest, SelectingAChangedFileShowsItsRowsAndTheKeysReachTheFindBar) {
  repo.CommitFile("notes.txt", "alpha\nbeta\ngamma\n", "first");
  repo.Write("notes.txt", "alpha\nbeta two\ngamma\ndelta\n");
  openAndSelect("notes.txt");

  ASSERT_EQ(viewer()->bodyIndex(), static_cast<int>(DiffBodyCase::Rows));
  EXPECT_TRUE(list()->isVisible());
  const std::vector<std::string> rows = labels();
  ASSERT_EQ(rows.size(), 6u) << "a header and five lines";
  EXPECT_EQ(rows[0].rfind("@@ ", 0), 0u);
  EXPECT_EQ(rows[2], "beta");
  EXPECT_EQ(rows[3], "beta two");
  EXPECT_EQ(rows[5], "delta");

  // Ctrl+F on the body opens the find bar; Escape there closes it.
  list()->setFocus();
  QTest::keyClick(list(), Qt::Key_F, Qt::ControlModifier);
  pump();
  EXPECT_TRUE(app->gitDiffFindOpen);
  EXPECT_TRUE(viewer()->header()->findBar()->isVisible());
  list()->setFocus();
  QTest::keyClick(list(), Qt::Key_Escape);
  pump();
  EXPECT_FALSE(app->gitDiffFindOpen);
  EXPECT_FALSE(viewer()->header()->findBar()->isVisible());

  // The cursor follows the list, and Space stages exactly the added line under it.
  list()->setCurrentIndex(list()->model()->index(3, 0));
  pump();
  EXPECT_EQ(app->gitDiffSelected, 3);
  QTest::keyClick(list(), Qt::Key_Space);
  pump();
  EXPECT_EQ(repo.Git({"cat-file", "blob", ":0:notes.txt"}), "alpha\nbeta\nbeta two\ngamma\n");
}

TEST_F(DiffBodyTest, TheHunkLinkStagesItsHunkAndTheHeaderButtonTheWholeFile) {
  ASSERT_NO_FATAL_FAILURE(openTwoHunks());

  const int header = secondHunkHeader();
  const QRect link = list()->stageLinkRect(header);
  ASSERT_FALSE(link.isEmpty());
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, link.center());
  pump();
  EXPECT_EQ(repo.Git({"cat-file", "blob", ":0:a.txt"}), lines("1", "twenty"));

  // The unstaged rest stays shown, so the header's button stages the whole
  // file.
  ASSERT_FALSE(app->gitDiffStaged);
  ChromeChip* stage = viewer()->header()->stageButton();
  ASSERT_TRUE(stage->isEnabled());
  EXPECT_EQ(stage->accessibleName().toStdString(), locales::WorkbenchStage());
  QTest::mouseClick(stage, Qt::LeftButton);
  pump();
  EXPECT_EQ(repo.Git({"cat-file", "blob", ":0:a.txt"}), lines("one", "twenty"));

  // Now only the staged side is left: the button unstages the whole file.
  ASSERT_TRUE(app->gitDiffStaged);
  EXPECT_EQ(stage->accessibleName().toStdString(), locales::WorkbenchUnstage());
  QTest::mouseClick(stage, Qt::LeftButton);
  pump();
  EXPECT_EQ(repo.Git({"cat-file", "blob", ":0:a.txt"}), lines("1", "20"));
}

TEST_F(DiffBodyTest, TheHunkDiscardLinkAndTheDeleteKeyThrowAwayWhatTheyPoint) {
  ASSERT_NO_FATAL_FAILURE(openTwoHunks());

  // The second hunk's discard link: nothing is asked, the undo is offered.
  const int header = secondHunkHeader();
  const QRect link = list()->discardLinkRect(header);
  ASSERT_FALSE(link.isEmpty());
  EXPECT_FALSE(link.intersects(list()->stageLinkRect(header)));
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, link.center());
  pump();
  EXPECT_EQ(repo.Read("a.txt"), lines("one", "20"));
  EXPECT_EQ(app->gitLastSnapshot().Action, "discard-hunk");

  // Delete on the added line "one" throws that line away.
  int added = -1;
  for (size_t i = 0; i < app->gitDiffRows().size(); ++i) {
    const diffRowRef& r = app->gitDiffRows()[i];
    if (r.Kind == '+' && diffRowLine(app->gitDiff, r).Text == "one") {
      added = static_cast<int>(i);
    }
  }
  ASSERT_GE(added, 0);
  list()->setFocus();
  list()->setCurrentIndex(list()->model()->index(added, 0));
  pump();
  QTest::keyClick(list(), Qt::Key_Delete);
  pump();
  EXPECT_EQ(repo.Read("a.txt"), lines("", "20").substr(1));
}

TEST_F(DiffBodyTest, ClickingACollapsedHunksChevronExpandsIt) {
  repo.CommitFile("a.txt", "1\n2\n3\n", "first");
  repo.Write("a.txt", "1\ntwo\n3\n");
  openAndSelect("a.txt");
  ASSERT_GT(list()->model()->rowCount(), 1);

  app->toggleHunkCollapsed(0);
  pump();
  ASSERT_EQ(list()->model()->rowCount(), 1) << "only the header of a folded hunk";
  const QRect chevron = list()->chevronRect(0);
  ASSERT_FALSE(chevron.isEmpty());
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, chevron.center());
  pump();
  EXPECT_FALSE(app->gitCollapsedHunks[0]);
  EXPECT_EQ(list()->model()->rowCount(), static_cast<int>(app->gitDiffRows().size()));
  EXPECT_GT(list()->model()->rowCount(), 1);

  // A click on the header's text is a selection, not a fold.
  const QRect header = list()->visualRect(list()->model()->index(0, 0));
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, header.center());
  pump();
  EXPECT_FALSE(app->gitCollapsedHunks[0]);
}

// Every row starts where the row above it ends, a header 34 px high and a
// line the kit's line height (more while a long line wraps), through a fold, wrapping and the
// split layout; scrolled sideways, the rows move left with the offset and
// the hunk's link under the pointer still stages its hunk.
TEST_F(DiffBodyTest, RowsSitAtTheirHeightsThroughFoldsWrappingAndSidewaysScrolling) {
  repo.CommitFile("a.txt", lines("1", "20"), "first");
  repo.Write("a.txt", lines(std::string(400, 'x') + " one", "twenty"));
  openAndSelect("a.txt");
  ASSERT_EQ(app->gitDiff.Hunks.size(), 2u);
  const auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    QAbstractItemModel* rows = list()->model();
    const int start = list()->visualRect(rows->index(0, 0)).top();
    int top = start;
    for (int r = 0; r < rows->rowCount(); ++r) {
      const QRect rect = list()->visualRect(rows->index(r, 0));
      ASSERT_EQ(rect.top(), top) << r;
      if (!list()->chevronRect(r).isEmpty()) {
        EXPECT_EQ(rect.height(), 34) << r;
      } else if (app->gitDiffWrap) {
        EXPECT_GE(rect.height(), kit::DiffLineHeight) << r;
      } else {
        EXPECT_EQ(rect.height(), kit::DiffLineHeight) << r;
      }
      EXPECT_EQ(list()->indexAt({5, rect.center().y()}).row(), r);
      top = rect.bottom() + 1;
    }
    EXPECT_EQ(list()->verticalScrollBar()->maximum(),
              std::max(0, top - start - list()->viewport()->height()));
  };
  check("shown");
  const int shown = list()->model()->rowCount();
  app->toggleHunkCollapsed(0);
  pump();
  ASSERT_EQ(list()->model()->rowCount(),
            shown - static_cast<int>(app->gitDiff.Hunks[0].Lines.size()));
  check("the first hunk folded");
  app->toggleHunkCollapsed(0);
  pump();
  check("unfolded");
  app->toggleGitDiffWrap();
  pump();
  check("wrapped");
  EXPECT_GT(list()->visualRect(list()->model()->index(2, 0)).height(), kit::DiffLineHeight)
      << "the long line";
  EXPECT_EQ(list()->horizontalScrollBar()->maximum(), 0);
  app->setGitDiffSplit(true);
  pump();
  check("split and wrapped");
  app->toggleGitDiffWrap();
  pump();
  check("split");
  app->setGitDiffSplit(false);
  pump();
  check("unified again");

  // Scrolled to the right end of the widest line: the first hunk's stage link
  // is in view and a click on it stages that hunk alone.
  QScrollBar* across = list()->horizontalScrollBar();
  ASSERT_GT(across->maximum(), 0);
  across->setValue(across->maximum());
  EXPECT_EQ(list()->visualRect(list()->model()->index(0, 0)).left(), -across->maximum());
  const QRect link = list()->stageLinkRect(0);
  ASSERT_TRUE(list()->viewport()->rect().contains(link)) << link.x();
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, link.center());
  pump();
  EXPECT_EQ(repo.Git({"cat-file", "blob", ":0:a.txt"}),
            lines(std::string(400, 'x') + " one", "20"));
}

TEST_F(DiffBodyTest, TheSplitLayoutPairsRemovedAndAddedLines) {
  repo.CommitFile("a.txt", "keep\nold line\nkeep too\n", "first");
  repo.Write("a.txt", "keep\nnew line\nkeep too\n");
  openAndSelect("a.txt");
  const int unified = list()->model()->rowCount();

  app->setGitDiffSplit(true);
  pump();
  ASSERT_TRUE(list()->split());
  // The removed and the added line share one row: one row fewer.
  EXPECT_EQ(list()->model()->rowCount(), unified - 1);
  const std::vector<std::string> rows = labels();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2], "new line");
  // No horizontal extent in the split layout: cells clip to the list.
  EXPECT_EQ(list()->rowWidth(), 0);

  app->setGitDiffSplit(false);
  pump();
  EXPECT_FALSE(list()->split());
  EXPECT_EQ(list()->model()->rowCount(), unified);
  EXPECT_GT(list()->rowWidth(), 124);
}

// Line 200000 keeps its first digit: each gutter holds the largest number
// shown with its padding, in the unified rows and the split cells; a short
// file keeps the design's widths.
TEST_F(DiffBodyTest, TheGutterHoldsEveryDigitOfTheLargestLineNumber) {
  std::string text;
  for (int i = 1; i <= 200'000; ++i) text += std::to_string(i) + "\n";
  repo.CommitFile("small.txt", "one\n", "small");
  repo.CommitFile("big.txt", text, "first");
  repo.Write("small.txt", "two\n");
  repo.Write("big.txt", text + "200001\n");
  openAndSelect("big.txt");
  const QFontMetricsF digits(kit::monoFontPx(10.5));
  const qreal needed = digits.horizontalAdvance("200001");
  EXPECT_GE(list()->numberWidth(), 6 + needed + kit::DiffNumberRightPad);
  EXPECT_GE(list()->splitNumberWidth(), 6 + needed + 8);

  openAndSelect("small.txt");
  EXPECT_EQ(list()->numberWidth(), kit::DiffNumberWidth);
  EXPECT_EQ(list()->splitNumberWidth(), 44);
}

TEST_F(DiffBodyTest, AnImageDiffOfTwoPngsRendersInTheViewer) {
  QImage before(8, 6, QImage::Format_RGB32);
  before.fill(Qt::red);
  ASSERT_TRUE(before.save(QString::fromStdString(repo.Path("pic.png")), "PNG"));
  repo.Commit("picture");
  QImage after(10, 4, QImage::Format_RGB32);
  after.fill(Qt::blue);
  ASSERT_TRUE(after.save(QString::fromStdString(repo.Path("pic.png")), "PNG"));
  openAndSelect("pic.png");

  QDeadlineTimer deadline(10000);
  while (!deadline.hasExpired() && (app->gitImageLoading || !app->gitImageNew)) {
    QTest::qWait(20);
    pump();
  }
  ASSERT_TRUE(!app->gitImageLoading && app->gitImageNew) << "the new image never loaded";
  ASSERT_EQ(viewer()->bodyIndex(), static_cast<int>(DiffBodyCase::Binary));
  EXPECT_TRUE(viewer()->imagePane()->isVisible());
  EXPECT_EQ(viewer()->imagePane()->pageIndex(), static_cast<int>(ImageDiffBody::Images));
}

}  // namespace
}  // namespace larkspire::views
