#include "views/kit/modal_skeleton.h"

#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include "views/kit/columns.h"

namespace larkspire::views::kit {

QHBoxLayout* edgeRow(QBoxLayout* column, const std::vector<QWidget*>& leading,
                     const std::vector<QWidget*>& trailing, int gap) {
  auto* row = new QHBoxLayout;
  row->setSpacing(gap);
  for (QWidget* w : leading) row->addWidget(w);
  row->addStretch(1);
  for (QWidget* w : trailing) row->addWidget(w);
  if (column) column->addLayout(row);
  return row;
}

QHBoxLayout* footerRow(QBoxLayout* column, const std::vector<QWidget*>& buttons, int gap) {
  return edgeRow(column, {}, buttons, gap);
}

QScrollArea* fixedScroll(QWidget* parent, int height, QWidget* content) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setFixedHeight(height);
  if (content) area->setWidget(content);
  return area;
}

QScrollArea* rowsScroll(QWidget* parent, int height, QVBoxLayout*& rows, int gap) {
  QScrollArea* area = scrollColumn(parent, rows, gap);
  area->setFixedHeight(height);
  return area;
}

QListView* rowsList(QWidget* parent, const char* name) {
  auto* list = new QListView(parent);
  list->setObjectName(name);
  list->setFrameShape(QFrame::NoFrame);
  list->setUniformItemSizes(true);
  list->setMouseTracking(true);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return list;
}

void paintRowFill(QPainter* painter, const QStyleOptionViewItem& option, const DesignPalette& d) {
  if (option.state & QStyle::State_Selected) {
    painter->fillRect(option.rect, d.Selection);
  } else if (option.state & QStyle::State_MouseOver) {
    painter->fillRect(option.rect, d.Hover);
  }
}

TextLabel* plainLabel(QWidget* parent, Role colour, const QFont& font, bool wrap) {
  auto* label = new TextLabel(QString(), colour, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setWordWrap(wrap);
  return label;
}

void showText(TextLabel* label, const QString& text) {
  label->setVisible(!text.isEmpty());
  label->setTextIfChanged(text);
}

}  // namespace larkspire::views::kit
