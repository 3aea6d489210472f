// The rows a dialog's body is built from, offscreen.

#include "views/kit/modal_skeleton.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include "views/kit/qt_app_fixture.h"

namespace larkspire::views::kit {
namespace {

// Gives a test a themed body and an empty column to add rows to, on the application that the base
// fixture creates for the whole suite.
class ModalSkeletonTest : public QtAppTest {
 protected:
  void SetUp() override { fresh(); }
  // A new, hidden dialog body with an empty column.
  void fresh() {
    // Assigning a new body destroys the previous one with its column and buttons, so pointers
    // taken before a call to fresh() must not be used after it.
    body_ = std::make_unique<QWidget>();
    applyTheme(*body_, "light", "comfortable");
    // show() then lays the body out and makes its children count as visible without putting a
    // window on the screen.
    body_->setAttribute(Qt::WA_DontShowOnScreen);
    column_ = new QVBoxLayout(body_.get());
    // Without margins the first widget is expected at x 0 and the last one at the body's right
    // edge.
    column_->setContentsMargins(0, 0, 0, 0);
  }
  QPushButton* button(const char* text) { return new QPushButton(text, body_.get()); }
  std::unique_ptr<QWidget> body_;
  QVBoxLayout* column_;
};

TEST_F(ModalSkeletonTest, EdgeRowKeepsTheLeadingWidgetsAtTheStartAndTheTrailingAtTheEnd) {
  // The cases cover a row without leading widgets, one without trailing ones, and the default gap
  // of -1.
  struct Case {
    int leading, trailing, gap;
  } cases[] = {{0, 2, -1}, {1, 2, 8}, {3, 1, 8}, {2, 0, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.leading << " + " << c.trailing << " gap " << c.gap);
    fresh();
    std::vector<QWidget*> leading, trailing;
    for (int i = 0; i < c.leading; ++i) leading.push_back(button("Lead"));
    for (int i = 0; i < c.trailing; ++i) trailing.push_back(button("Trail"));
    // None of these buttons is marked primary, so footerRow does no more here than edgeRow with an
    // empty leading group.
    QHBoxLayout* row = c.leading == 0 ? footerRow(column_, trailing, c.gap)
                                      : edgeRow(column_, leading, trailing, c.gap);
    ASSERT_EQ(column_->itemAt(column_->count() - 1)->layout(), row);
    // A row with no spacing of its own takes that of the layout it sits in.
    EXPECT_EQ(row->spacing(), c.gap < 0 ? column_->spacing() : c.gap);
    // The stretch is an item too: 1 leading and 2 trailing widgets make 4 items, with the stretch
    // at index 1.
    ASSERT_EQ(row->count(), c.leading + 1 + c.trailing);
    EXPECT_NE(row->itemAt(c.leading)->spacerItem(), nullptr);
    EXPECT_EQ(row->stretch(c.leading), 1);

    body_->resize(600, 400);
    body_->show();
    // Runs the pending layout at once, so that the positions read below are final.
    column_->activate();
    if (!leading.empty()) {
      EXPECT_EQ(leading.front()->x(), 0);
    }
    if (!trailing.empty()) {
      // right() is the last pixel inside the widget, hence 599 in a body 600 wide.
      EXPECT_EQ(trailing.back()->geometry().right(), 599);
    }
    for (size_t i = 1; i < leading.size(); ++i) {
      // With a gap of 8, a button whose last pixel is 79 is followed by one that starts at 88.
      EXPECT_EQ(leading[i]->x(), leading[i - 1]->geometry().right() + 1 + row->spacing());
    }
    for (size_t i = 1; i < trailing.size(); ++i) {
      EXPECT_EQ(trailing[i]->x(), trailing[i - 1]->geometry().right() + 1 + row->spacing());
    }
  }
}

TEST_F(ModalSkeletonTest, FooterRowWithoutAColumnIsLeftToTheCaller) {
  QHBoxLayout* row = footerRow(nullptr, {button("Cancel"), button("Save")}, 8);
  EXPECT_EQ(column_->count(), 0);
  // The stretch and the two buttons.
  EXPECT_EQ(row->count(), 3);
  EXPECT_NE(row->itemAt(0)->spacerItem(), nullptr);
  // No layout has taken the row, so the test deletes it; the buttons belong to the body and
  // outlive it.
  delete row;
}

TEST_F(ModalSkeletonTest, ScrollAreasHaveAFixedHeightAndNeverScrollSideways) {
  auto* content = new QWidget;
  QScrollArea* around = fixedScroll(body_.get(), 120, content);
  QVBoxLayout* rows = nullptr;
  QScrollArea* ofRows = rowsScroll(body_.get(), 320, rows);
  // This call overwrites rows, so the checks on rows at the end concern the area with gap 0.
  QScrollArea* tight = rowsScroll(body_.get(), 440, rows, 0);
  for (auto [area, height] : {std::pair{around, 120}, {ofRows, 320}, {tight, 440}}) {
    // A fixed height is an equal minimum and maximum.
    EXPECT_EQ(area->minimumHeight(), height);
    EXPECT_EQ(area->maximumHeight(), height);
    EXPECT_EQ(area->frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(area->widgetResizable());
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  }
  EXPECT_EQ(around->widget(), content);
  EXPECT_EQ(fixedScroll(body_.get(), 50)->widget(), nullptr);
  // The rows go in before the closing stretch, gap pixels apart.
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->parentWidget(), tight->widget());
  EXPECT_EQ(rows->spacing(), 0);
  ASSERT_EQ(rows->count(), 1);
  EXPECT_NE(rows->itemAt(0)->spacerItem(), nullptr);
}

TEST_F(ModalSkeletonTest, RowsListIsAFramelessListOfUniformRowsThatTracksThePointer) {
  QListView* list = rowsList(body_.get(), "someList");
  EXPECT_EQ(list->objectName(), "someList");
  EXPECT_EQ(list->parentWidget(), body_.get());
  EXPECT_EQ(list->frameShape(), QFrame::NoFrame);
  EXPECT_TRUE(list->uniformItemSizes());
  EXPECT_TRUE(list->hasMouseTracking());
  EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(ModalSkeletonTest, PaintRowFillShowsSelectionOverHoverAndNothingElse) {
  const DesignPalette& d = designOf(body_.get());
  // The colour the image starts with: finding it again in the first case shows that nothing was
  // painted.
  const QColor blank(1, 2, 3);
  struct Case {
    QStyle::State state;
    QColor want;
  } cases[] = {
      {QStyle::State_None, blank},
      {QStyle::State_MouseOver, d.Hover},
      {QStyle::State_Selected, d.Selection},
      {QStyle::State_Selected | QStyle::State_MouseOver, d.Selection},
  };
  for (const Case& c : cases) {
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(blank);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 20, 10);
    option.state = c.state;
    QPainter p(&image);
    paintRowFill(&p, option, d);
    // Painting must be finished before the image is read.
    p.end();
    EXPECT_EQ(image.pixelColor(10, 5).rgb(), c.want.rgb()) << int(c.state);
  }
}

TEST_F(ModalSkeletonTest, ShowTextHidesTheLabelWhileItsTextIsEmpty) {
  TextLabel* label = plainLabel(body_.get(), &DesignPalette::TextMuted, uiFontPx(11), true);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_TRUE(label->wordWrap());
  // A label counts as visible only while its ancestors are shown, so the body is shown before the
  // loop.
  body_->show();
  // The first text checks that tags are kept as text, the empty one hides the label, and the last
  // one must bring it back.
  for (const QString& text : {QString("<b>Remaining</b>"), QString(), QString("Done")}) {
    showText(label, text);
    EXPECT_EQ(label->isVisible(), !text.isEmpty()) << text.toStdString();
    if (!text.isEmpty()) {
      EXPECT_EQ(label->text(), text);
    }
  }
}

}  // namespace
}  // namespace larkspire::views::kit
