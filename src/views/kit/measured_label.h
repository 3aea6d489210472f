#pragma once

// A label that remembers the heights it measured for the last widths. A
// word-wrapped label lays its text out again each time a layout asks its
// height for a width, and one layout pass of a window asks each label many
// times (a stacked page is asked for its minimum, its hint and its height);
// a window that shows several widgets in one sync lays itself out once for
// each of them. What the height depends on is compared on every ask, so a
// text, margin or wrap set through QLabel's own setters is never answered
// from an old measure.

#include <QLabel>
#include <QMargins>
#include <QString>
#include <array>

namespace larkspire::views::kit {

class MeasuredLabel : public QLabel {
 public:
  using QLabel::QLabel;
  int heightForWidth(int width) const override;

 protected:
  void changeEvent(QEvent* e) override;

 private:
  // What a height for a width follows, besides the font and style (whose
  // change events forget every measure).
  struct Shape {
    QString text;
    QMargins contents;
    int margin = 0;
    int indent = 0;
    Qt::Alignment alignment;
    Qt::TextFormat format = Qt::AutoText;
    bool wrap = false;
    friend bool operator==(const Shape&, const Shape&) = default;
  };
  struct Measure {
    int width = -1;  // -1: none
    int height = 0;
  };
  Shape shape() const;
  void forget() const;

  mutable Shape shape_;
  mutable std::array<Measure, 16> measures_{};
  mutable size_t next_ = 0;  // the measure the next new width replaces
};

}  // namespace larkspire::views::kit
