// The focus ring around the kit's buttons, offscreen, in both themes.

#include "views/kit/focus_ring.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>

#include "views/kit/chrome_parts.h"
#include "views/kit/kit.h"
#include "views/kit/qt_app_fixture.h"

namespace larkspire::views::kit {
namespace {

class FocusRingTest : public QtAppTest {};

// Pixels that differ between two pictures of one size, inside or outside r.
int changed(const QImage& a, const QImage& b, const QRect& r, bool inside) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (r.contains(x, y) == inside && a.pixel(x, y) != b.pixel(x, y)) ++n;
    }
  }
  return n;
}

// Every kind of button shows the ring when it has focus, by Tab or by a
// click, just outside itself: nothing of the button (its label among it)
// is painted over, in the light and the dark theme.
TEST_F(FocusRingTest, EveryButtonShowsTheRingOutsideItself) {
  struct Kind {
    const char* name;
    std::function<QPushButton*()> make;
  };
  const Kind kinds[] = {
      {"primary", [] { return primaryActionButton("Commit", false, true); }},
      {"action", [] { return actionButton("Fetch", false); }},
      {"secondary", [] { return secondaryButton("Cancel", false); }},
      {"link", [] { return linkButton("Open"); }},
      {"ghost", [] { return ghostButton("More"); }},
      {"queue action", [] { return queueAction("Stage"); }},
      {"icon action", [] { return iconAction(Icon::Trash, "Discard", true); }},
      {"tool", [] { return toolButton(Icon::Refresh, "Fetch", "Ctrl+F"); }},
      {"danger",
       [] { return new KitButton({.kind = "danger", .height = 28, .padX = 12}, "Delete"); }},
      {"row",
       [] {
         auto* b = new RowButton("popoverRow", 28, 0, 6);
         b->row()->addWidget(new TextLabel("Wide row", &DesignPalette::Text));
         return static_cast<QPushButton*>(b);
       }},
  };
  for (const char* theme : {"light", "dark"}) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(theme) + " " + kind.name);
      QWidget window;
      applyTheme(window, theme, "comfortable");
      auto* row = new QHBoxLayout(&window);
      row->setContentsMargins(8, 8, 8, 8);
      auto* field = new QLineEdit(&window);
      row->addWidget(field);
      QPushButton* button = kind.make();
      button->setParent(&window);
      row->addWidget(button);
      window.show();
      QApplication::setActiveWindow(&window);
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
      field->setFocus();
      QApplication::processEvents();
      ASSERT_EQ(focusRingTarget(), nullptr);
      const QImage before = window.grab().toImage();
      const QImage buttonBefore = button->grab().toImage();

      button->setFocus(Qt::TabFocusReason);
      QApplication::processEvents();
      ASSERT_EQ(focusRingTarget(), button);
      const QImage after = window.grab().toImage();
      EXPECT_GT(changed(before, after, button->geometry(), false), 8) << "no ring to see";
      EXPECT_EQ(button->grab().toImage(), buttonBefore) << "the ring covers the button";

      field->setFocus(Qt::MouseFocusReason);
      QApplication::processEvents();
      EXPECT_EQ(focusRingTarget(), nullptr);
      EXPECT_EQ(window.grab().toImage(), before) << "the ring stays behind";
    }
  }
}

// A control that draws its own ring, and a check box, get none from here.
TEST_F(FocusRingTest, OwnRingsAndCheckBoxesGetNone) {
  QWidget window;
  applyTheme(window, "light", "comfortable");
  auto* row = new QHBoxLayout(&window);
  auto* box = new CheckBox("Amend", &window);
  auto* chip = new ChromeChip(Icon::Refresh, &window);
  row->addWidget(box);
  row->addWidget(chip);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  for (QWidget* w : {static_cast<QWidget*>(box), static_cast<QWidget*>(chip)}) {
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(w->hasFocus());
    EXPECT_EQ(focusRingTarget(), nullptr);
  }
}

}  // namespace
}  // namespace larkspire::views::kit
