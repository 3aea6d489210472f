/*
 * Answers height-for-width questions from a ring of sixteen remembered measures, which is emptied
 * when the label's shape differs from the last one seen or when a font, style, direction or screen
 * change arrives.
 */
#include "views/kit/measured_label.h"

#include <QEvent>

namespace larkspire::views::kit {

MeasuredLabel::Shape MeasuredLabel::shape() const {
  return {text(), contentsMargins(), margin(), indent(), alignment(), textFormat(), wordWrap()};
}

void MeasuredLabel::forget() const {
  measures_.fill({});
  next_ = 0;
}

int MeasuredLabel::heightForWidth(int width) const {
  // A picture or a movie is measured by QLabel itself.
  if (text().isEmpty()) return QLabel::heightForWidth(width);
  if (Shape now = shape(); !(now == shape_)) {
    shape_ = std::move(now);
    forget();
  }
  for (const Measure& m : measures_) {
    if (m.width == width) return m.height;
  }
  const int height = QLabel::heightForWidth(width);
  measures_[next_] = {width, height};
  // Slots are reused in turn: after index 15 comes 0, so a seventeenth new width replaces the
  // oldest measure.
  next_ = (next_ + 1) % measures_.size();
  return height;
}

void MeasuredLabel::changeEvent(QEvent* e) {
  switch (e->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ScreenChangeInternal:
      forget();
      break;
    default:
      break;
  }
  QLabel::changeEvent(e);
}

}  // namespace larkspire::views::kit
