/*
 * Assembles the head and the list of a keyboard picker and paints the highlight of its rows.
 * addQueryStrip puts the icon, the query field and the key chip on a strip that draws its own
 * rule. The field and the list take the caller's event filter, so one object can handle keys for
 * both, whichever has the focus.
 */
#include "views/kit/picker_parts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QVBoxLayout>

#include "views/kit/chrome_parts.h"
#include "views/kit/kit.h"

namespace larkspire::views::kit {

RuledStrip::RuledStrip(bool top, QWidget* parent) : QWidget(parent), top_(top) {}

void RuledStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // A bottom rule on a strip 40 pixels high is drawn at y 39, its last row of pixels.
  p.fillRect(QRect(0, top_ ? 0 : height() - 1, width(), 1), designOf(this).Border);
}

QLineEdit* addQueryStrip(QVBoxLayout* col, QWidget* parent, Icon icon, int iconPx, double fontPx,
                         const char* objectName, QObject* filter) {
  auto* strip = new RuledStrip(false, parent);
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(14, 10, 12, 10);
  row->setSpacing(10);
  row->addWidget(new IconView(icon, iconPx, &DesignPalette::TextMuted, strip), 0, Qt::AlignVCenter);
  auto* query = new QLineEdit(strip);
  query->setObjectName(QString::fromUtf8(objectName));
  query->setFrame(false);
  query->setFont(uiFontPx(fontPx));
  query->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
  query->installEventFilter(filter);
  // The stretch gives the field all the width that the icon and the chip leave.
  row->addWidget(query, 1);
  row->addWidget(new KeyChip(QStringLiteral("Esc"), strip), 0, Qt::AlignVCenter);
  col->addWidget(strip);
  return query;
}

QListView* pickerList(QWidget* parent, QAbstractItemModel* model, QAbstractItemDelegate* delegate,
                      const char* objectName, bool uniformRows, QObject* filter) {
  auto* list = new QListView(parent);
  list->setObjectName(QString::fromUtf8(objectName));
  list->setModel(model);
  // A view does not own its delegate. Making the list its parent ties their lives together, so a
  // delegate must not be shared between lists.
  delegate->setParent(list);
  list->setItemDelegate(delegate);
  list->setFrameShape(QFrame::NoFrame);
  list->setMouseTracking(true);
  list->setUniformItemSizes(uniformRows);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  list->installEventFilter(filter);
  list->viewport()->setAttribute(Qt::WA_Hover);
  return list;
}

void paintPickerHighlight(QPainter& p, const QRect& rect, const DesignPalette& d, bool selected,
                          bool hover) {
  if (!selected && !hover) return;
  p.setPen(Qt::NoPen);
  p.setBrush(selected ? d.AccentSoft : d.InfoWash);
  // The fill leaves a pixel free above and below: a row 40 high gets one of 38, and two
  // highlighted neighbours stay 2 pixels apart.
  p.drawRoundedRect(QRectF(rect).adjusted(0, 1, 0, -1), 6, 6);
}

}  // namespace larkspire::views::kit
