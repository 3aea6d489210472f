#pragma once

// Test-only: how a dialog that keeps its size while its list empties lies
// out what is left: its top widget where it was, its footer as far from the
// bottom, and the texts of its column no taller than they need (the room
// left over lies above the footer, neither stretching texts nor spreading
// rows).

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QWidget>
#include <ostream>

namespace larkspire::views {

struct HeldLayout {
  QRect top;      // the top widget, in the body
  int bottomGap;  // from the footer widget's bottom edge to the body's
  bool operator==(const HeldLayout&) const = default;
  friend void PrintTo(const HeldLayout& h, std::ostream* os) {
    *os << "top (" << h.top.x() << "," << h.top.y() << " " << h.top.width() << "x" << h.top.height()
        << "), footer " << h.bottomGap << " above the bottom";
  }
};

inline HeldLayout heldLayout(const QWidget& body, const QWidget& top, const QWidget& footer) {
  return {QRect(top.mapTo(&body, QPoint(0, 0)), top.size()),
          body.height() - footer.mapTo(&body, QPoint(0, footer.height())).y()};
}

// Every shown label of the body's own column (a row's labels take the row's
// height) is no taller than its text.
inline void expectTextsAtTheirHeight(const QWidget& body) {
  for (QLabel* label : body.findChildren<QLabel*>()) {
    if (!label->isVisible() || !body.layout() || body.layout()->indexOf(label) < 0) continue;
    const int wants = label->hasHeightForWidth() ? label->heightForWidth(label->width())
                                                 : label->sizeHint().height();
    EXPECT_LE(label->height(), wants) << label->text().toStdString();
  }
}

}  // namespace larkspire::views
