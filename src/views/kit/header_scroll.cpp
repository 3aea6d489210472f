/*
 * Scrolls a header and a list under one bar by turning a single offset into positions for both.
 * Resizes, bar moves and changes of the list's range all lead to place(), which measures, sets the
 * bar's range and moves the widgets. The list's own scrolling goes back into the bar through
 * followList(), and placing_ keeps the two directions from feeding each other.
 */
#include "views/kit/header_scroll.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

namespace larkspire::views::kit {

HeaderScroll::HeaderScroll(QWidget* header, QAbstractScrollArea* list, QWidget* parent)
    : QWidget(parent), header_(header), list_(list), bar_(new QScrollBar(Qt::Vertical, this)) {
  header_->setParent(this);
  list_->setParent(this);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  bar_->setSingleStep(24);
  header_->installEventFilter(this);
  list_->installEventFilter(this);
  list_->viewport()->installEventFilter(this);
  connect(bar_, &QScrollBar::valueChanged, this, [this] { place(); });
  QScrollBar* inner = list_->verticalScrollBar();
  connect(inner, &QScrollBar::rangeChanged, this, [this] { place(); });
  connect(inner, &QScrollBar::valueChanged, this, [this](int v) { followList(v); });
}

int HeaderScroll::offset() const {
  return bar_->value();
}

void HeaderScroll::scrollToTop() {
  // Zeroing the list can leave the bar at headerHeight_ through followList(), so the bar is zeroed
  // after it.
  list_->verticalScrollBar()->setValue(0);
  bar_->setValue(0);
  place();
}

void HeaderScroll::relayout() {
  place();
}

void HeaderScroll::place() {
  // The range, value and geometry calls below can emit signals that lead back here; the flag drops
  // them.
  if (placing_) return;
  placing_ = true;
  const int w = width();
  const int h = height();
  const bool listShown = !list_->isHidden();
  const int barWidth = bar_->sizeHint().width();
  int range = 0;
  int contentWidth = w;
  // At most two passes: the bar, once needed, narrows the content.
  for (int pass = 0; pass < 2; ++pass) {
    headerHeight_ = header_->hasHeightForWidth() ? header_->heightForWidth(contentWidth)
                                                 : header_->sizeHint().height();
    headerHeight_ = std::max(headerHeight_, header_->minimumSizeHint().height());
    if (listShown) {
      // The list gets the full height even while the header takes up part of the view, so its
      // maximum does not depend on the offset. A header of 100 and a list maximum of 600 give a
      // range of 700.
      list_->setGeometry(0, 0, contentWidth, h);
      range = headerHeight_ + list_->verticalScrollBar()->maximum();
    } else {
      range = std::max(0, headerHeight_ - h);
    }
    if (range <= 0 || contentWidth != w) break;
    contentWidth = w - barWidth;
  }
  bar_->setRange(0, range);
  bar_->setPageStep(h);
  bar_->setGeometry(w - barWidth, 0, barWidth, h);
  bar_->setVisible(range > 0);
  // Read after setRange, which may have clamped it. With a header of 100, offset 40 puts the list
  // at y 60, unscrolled; offset 250 puts it at 0, scrolled by 150.
  const int off = bar_->value();
  const int headerTop = -std::min(off, headerHeight_);
  if (listShown) {
    header_->setGeometry(0, headerTop, contentWidth, headerHeight_);
    list_->setGeometry(0, headerTop + headerHeight_, contentWidth, h);
    list_->verticalScrollBar()->setValue(std::max(0, off - headerHeight_));
  } else {
    header_->setGeometry(0, headerTop, contentWidth, std::max(headerHeight_, h));
  }
  placing_ = false;
}

void HeaderScroll::followList(int value) {
  if (placing_) return;
  if (value > 0) {
    bar_->setValue(headerHeight_ + value);
  } else if (bar_->value() > headerHeight_) {
    // The list is back at its top, so the surface stops where the header is just out of view. A
    // smaller offset already means list value 0 and is left alone.
    bar_->setValue(headerHeight_);
  }
}

void HeaderScroll::resizeEvent(QResizeEvent*) {
  place();
}

void HeaderScroll::wheelEvent(QWheelEvent* e) {
  QCoreApplication::sendEvent(bar_, e);
}

bool HeaderScroll::eventFilter(QObject* watched, QEvent* e) {
  if (watched == header_ && e->type() == QEvent::LayoutRequest) {
    place();
  } else if ((watched == list_ || watched == header_) &&
             (e->type() == QEvent::Show || e->type() == QEvent::Hide)) {
    place();
  } else if (watched == list_->viewport() && e->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(e);
    // Sideways turns stay with the list's horizontal scroll bar.
    if (std::abs(wheel->angleDelta().y()) >= std::abs(wheel->angleDelta().x())) {
      QCoreApplication::sendEvent(bar_, wheel);
      // Consumed here, or the list would also scroll by itself.
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace larkspire::views::kit
