// The diff header and find bar as widgets over the workbench part alone,
// offscreen: the keys of the find bar and the view options' chips writing the
// settings.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "views/kit/qt_app_fixture.h"
#include "views/session/part_fixture.h"
#include "views/workbench/diff_fixture.h"
#include "views/workbench/widgets/diff_find_bar.h"
#include "views/workbench/widgets/diff_header.h"
#include "views/workbench/widgets/queue_parts.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

// Mouse clicks and key presses go to the header's own child widgets, and the tests then read the
// outcome from the part, from its settings and from the widgets. The callback set in the
// constructor runs sync() when the header reports an action, so no refresh by hand follows a
// click. A test that changes the part directly has to call sync() itself before it looks at the
// widgets. Every test starts from the same one-hunk diff.
class DiffHeaderWidgetsTest : public PartTest<WorkbenchPart, registerWorkbench, QtAppTest> {
 protected:
  DiffHeaderWidgetsTest() {
    model::Diff d;
    d.Path = "src/a.txt";
    model::Hunk h;
    h.Header = "@@ -1,3 +1,3 @@";
    // Each line holds "match" once in a different case, so a search that ignores case finds three.
    // One '-' and one '+' line give the counts of 1 that the fail strip test reads.
    h.Lines = {diffLine('-', "one match"), diffLine('+', "two Match"),
               diffLine(' ', "three MATCH")};
    d.Hunks = {h};
    app_->selectPath(d.Path);
    app_->gitDiff = d;
    app_->setGitDiffRows(buildDiffRowRefs(nullptr, d));
    header = std::make_unique<DiffHeader>(*app_);
    header->setOnActed([this] { header->sync(); });
    header->resize(900, 200);
    // isVisible() is true only while the parents are shown too, so without this the visibility
    // checks on the child widgets would fail.
    header->show();
    header->sync();
  }
  std::unique_ptr<DiffHeader> header;
};

TEST_F(DiffHeaderWidgetsTest, TheFindBarSearchesStepsAndClosesFromTheKeyboard) {
  DiffFindBar* bar = header->findBar();
  EXPECT_TRUE(bar->isHidden());
  QTest::mouseClick(header->findButton(), Qt::LeftButton);
  ASSERT_TRUE(bar->isVisible());
  QTest::keyClicks(bar->edit(), "MATCH");
  EXPECT_EQ(app_->gitDiffFindQuery, "MATCH");
  EXPECT_EQ(bar->count()->text(), "1 / 3");
  QTest::keyClick(bar->edit(), Qt::Key_Return);
  EXPECT_EQ(app_->gitDiffFindAt, 1);
  // gitDiffFindAt counts from 0 and the label from 1. From 1, the first step back gives 0 and the
  // second wraps to 2, shown as "3 / 3".
  QTest::keyClick(bar->edit(), Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClick(bar->edit(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(app_->gitDiffFindAt, 2) << "wraps to the last";
  EXPECT_EQ(bar->count()->text(), "3 / 3");

  QTest::keyClick(bar->edit(), Qt::Key_Escape);
  EXPECT_FALSE(app_->gitDiffFindOpen);
  EXPECT_TRUE(app_->gitDiffFindQuery.empty());
  EXPECT_TRUE(bar->isHidden());
  // Opened through the part this time, not by the button, so the header needs the sync() that
  // follows.
  app_->openDiffFind();
  header->sync();
  EXPECT_TRUE(bar->edit()->text().isEmpty()) << "the query was forgotten";
}

// A Markdown file offers its rendered preview from the file bar; the switch
// names what a click shows and takes the user back to the diff.
TEST_F(DiffHeaderWidgetsTest, AMarkdownFileSwitchesBetweenItsDiffAndItsRendering) {
  kit::KitButton* button = header->markdownButton();
  EXPECT_TRUE(button->isHidden()) << "not for a text file";

  app_->selectPath("docs/README.md");
  header->sync();
  ASSERT_TRUE(button->isVisible());
  EXPECT_EQ(button->toolTip(), "Rendered");
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(app_->gitMarkdownActive());
  EXPECT_EQ(button->toolTip(), "Source");
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(app_->gitMarkdownActive());
  EXPECT_EQ(button->toolTip(), "Rendered");
}

TEST_F(DiffHeaderWidgetsTest, TheViewOptionsWriteTheSettings) {
  // Reads the settings anew on each call and returns a copy, so each check sees what the click
  // before it left.
  auto saved = [this] { return app_->services().Settings->Snapshot().Git; };
  QTest::mouseClick(header->wrapChip(), Qt::LeftButton);
  EXPECT_TRUE(saved().DiffWrap);
  EXPECT_TRUE(header->wrapChip()->on());
  QTest::mouseClick(header->splitSegment(), Qt::LeftButton);
  EXPECT_TRUE(saved().DiffSplit);
  EXPECT_TRUE(header->splitSegment()->selected());
  // Only the split segment was clicked; the unified one has to give up its selection by itself.
  EXPECT_FALSE(header->unifiedSegment()->selected());
  QTest::mouseClick(header->ignoreWSChip(), Qt::LeftButton);
  EXPECT_TRUE(saved().DiffIgnoreWhitespace);
  QTest::mouseClick(header->wrapChip(), Qt::LeftButton);
  EXPECT_FALSE(saved().DiffWrap);
  EXPECT_FALSE(header->wrapChip()->on());
}

TEST_F(DiffHeaderWidgetsTest, TheFailStripFollowsTheLastLoad) {
  EXPECT_TRUE(header->failStrip()->isHidden());
  app_->gitDiffFailed = true;
  header->sync();
  EXPECT_TRUE(header->failStrip()->isVisible());
  EXPECT_TRUE(header->gitOutputButton()->isHidden()) << "no repository open";
  EXPECT_EQ(header->addedLabel()->text(), "+1");
  EXPECT_EQ(header->removedLabel()->text(), QString::fromUtf8("\u22121"));
}

}  // namespace
}  // namespace larkspire::views
