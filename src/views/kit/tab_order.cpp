/*
 * Splices page's Tab-reachable controls into the window's focus chain right after the nearest
 * outside control that precedes place.
 */
#include "views/kit/tab_order.h"

#include <QWidget>
#include <vector>

namespace larkspire::views::kit {
namespace {

bool takesTab(const QWidget* w) {
  return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

}  // namespace

void takeTabPlace(QWidget* place, QWidget* page) {
  if (!place || !page || place == page) return;
  // The last control before place that is not page's own.
  QWidget* before = nullptr;
  for (QWidget* w = place->previousInFocusChain(); w && w != place; w = w->previousInFocusChain()) {
    if (w->isWindow()) break;
    if (w != page && !page->isAncestorOf(w) && takesTab(w)) {
      before = w;
      break;
    }
  }
  if (!before) return;
  // Collected in full before any setTabOrder, which relinks the chain this loop walks; when no
  // outside control precedes place, the order stays as it was.
  std::vector<QWidget*> own;
  for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
    if (page->isAncestorOf(w) && takesTab(w)) own.push_back(w);
  }
  if (takesTab(page)) own.insert(own.begin(), page);
  for (QWidget* w : own) {
    QWidget::setTabOrder(before, w);
    before = w;
  }
}

}  // namespace larkspire::views::kit
