/*
 * Builds a scroll area around a vertical layout and empties that layout again, both relying on the
 * stretch being its last item.
 */
#include "views/kit/columns.h"

#include <QLayoutItem>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace larkspire::views::kit {

QScrollArea* scrollColumn(QWidget* parent, QVBoxLayout*& column, int gap, int rightInset) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget(area);
  column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, rightInset, 0);
  column->setSpacing(gap);
  column->addStretch(1);
  area->setWidget(inner);
  return area;
}

void clearColumn(QVBoxLayout* column) {
  // Three rows and the stretch count 4, so three passes leave the stretch alone.
  while (column->count() > 1) {
    QLayoutItem* item = column->takeAt(0);
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    // takeAt gave up ownership of the item; deleting it does not delete its widget.
    delete item;
  }
}

}  // namespace larkspire::views::kit
