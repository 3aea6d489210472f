// A label that remembers its measured heights answers, after any change made
// through QLabel's own setters, what a label measuring afresh answers.

#include "views/kit/measured_label.h"

#include <gtest/gtest.h>

#include <QFont>
#include <functional>
#include <vector>

#include "views/kit/qt_app_fixture.h"

namespace larkspire::views::kit {
namespace {

class MeasuredLabelTest : public QtAppTest {};

const QString kText = "Stage a change and make the first commit of this repository.";

void setUp(QLabel& l) {
  l.setText(kText);
  l.setWordWrap(true);
}

TEST_F(MeasuredLabelTest, EveryChangeOfWhatTheHeightFollowsIsMeasuredAgain) {
  struct Case {
    const char* name;
    std::function<void(QLabel&)> change;
  };
  const std::vector<Case> cases = {
      {"longer text", [](QLabel& l) { l.setText(kText + " " + kText + " " + kText); }},
      {"no text", [](QLabel& l) { l.setText(QString()); }},
      {"larger font",
       [](QLabel& l) {
         QFont f = l.font();
         f.setPixelSize(30);
         l.setFont(f);
       }},
      {"contents margins", [](QLabel& l) { l.setContentsMargins(0, 20, 0, 30); }},
      {"margin", [](QLabel& l) { l.setMargin(25); }},
      {"indent", [](QLabel& l) { l.setIndent(120); }},
      {"no wrap", [](QLabel& l) { l.setWordWrap(false); }},
      {"rich text",
       [](QLabel& l) {
         l.setTextFormat(Qt::RichText);
         l.setText("<p>" + kText + "</p><p>" + kText + "</p>");
       }},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, since the same assertions serve them all.
    SCOPED_TRACE(c.name);
    // A new pair of labels for each case keeps one change from carrying over into the next.
    MeasuredLabel measured;
    setUp(measured);
    // Five widths fit in the sixteen measures, so these heights are still remembered when the
    // change comes. Without this step the label would hold nothing stale, and the comparison below
    // would pass even if old measures were never dropped.
    for (int width : {80, 160, 240, 320, 400}) (void)measured.heightForWidth(width);
    c.change(measured);
    // The expected heights come from a plain QLabel given the same set-up and change, so they
    // follow the fonts of the machine that runs the test.
    QLabel fresh;
    setUp(fresh);
    c.change(fresh);
    for (int width : {80, 160, 240, 320, 400}) {
      EXPECT_EQ(measured.heightForWidth(width), fresh.heightForWidth(width)) << width;
      // Asked again, from its measures.
      EXPECT_EQ(measured.heightForWidth(width), fresh.heightForWidth(width)) << width;
    }
  }
}

}  // namespace
}  // namespace larkspire::views::kit
