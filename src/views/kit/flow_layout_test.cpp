// The flow layout, offscreen: whole items, further lines, hidden items.

#include "views/kit/flow_layout.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <vector>

#include "views/kit/qt_app_fixture.h"

namespace larkspire::views::kit {
namespace {

class FlowLayoutTest : public QtAppTest {};

// A box of one size, as a link or a chip is.
class Box : public QWidget {
 public:
  Box(int w, int h, QWidget* parent) : QWidget(parent), hint_(w, h) {}
  QSize sizeHint() const override { return hint_; }
  QSize minimumSizeHint() const override { return hint_; }

 private:
  QSize hint_;
};

TEST_F(FlowLayoutTest, ItemsStayWholeAndWrapOntoFurtherLines) {
  QWidget host;
  auto* flow = new FlowLayout(&host, 6, 4);
  std::vector<Box*> boxes;
  for (int i = 0; i < 5; ++i) {
    boxes.push_back(new Box(50, 20, &host));
    flow->addWidget(boxes.back());
    if (i == 0) {
      // A hidden item takes no place.
      auto* hidden = new Box(50, 20, &host);
      flow->addWidget(hidden);
      hidden->hide();
    }
  }
  // Five boxes and four gaps make 274; the hidden box adds neither its width nor a gap.
  EXPECT_EQ(flow->sizeHint(), QSize(5 * 50 + 4 * 6, 20));
  EXPECT_EQ(flow->minimumSize(), QSize(50, 20));

  const struct {
    int width;
    // The widths sit on the edges of a fit: 274 holds all five boxes and 273 drops one, 106 is 50
    // + 6 + 50 and 105 just misses it, and 30 is narrower than a single box.
    int perLine;
  } cases[] = {{274, 5}, {273, 4}, {106, 2}, {105, 1}, {30, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    // Division rounded up: at 4 per line, (5 + 3) / 4 gives 2 lines, so a height of 2 * 20 + 4 =
    // 44.
    const int lines = (5 + c.perLine - 1) / c.perLine;
    EXPECT_EQ(flow->heightForWidth(c.width), lines * 20 + (lines - 1) * 4);
    flow->setGeometry(QRect(0, 0, c.width, flow->heightForWidth(c.width)));
    for (int i = 0; i < 5; ++i) {
      const int line = i / c.perLine;
      const int column = i % c.perLine;
      // Columns repeat every 50 + 6 and lines every 20 + 4; at width 30 the box is cut to 30.
      EXPECT_EQ(boxes[i]->geometry(), QRect(column * 56, line * 24, std::min(50, c.width), 20))
          << "box " << i;
    }
  }
}

}  // namespace
}  // namespace larkspire::views::kit
