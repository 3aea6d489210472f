/*
 * Small Qt helpers for the Files widgets: label setup, recolouring through the palette, and a
 * context menu that blocks until it is closed.
 */
#include "views/files/widgets/files_parts.h"

#include <QLabel>
#include <QMenu>

#include "views/kit/chrome_parts.h"

namespace larkspire::views {

QLabel* filesLabel(QWidget* parent, const QFont& font) {
  auto* l = new QLabel(parent);
  // QLabel guesses the format by default, so a file name holding tags could be drawn as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  return l;
}

void setLabelColour(QLabel* label, const QColor& colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
}

void showFilesMenu(QWidget* owner, const QPoint& at, const std::vector<MenuItem>& items,
                   const std::function<void()>& acted) {
  if (items.empty()) return;
  QMenu menu(owner);
  fillMenu(menu, items, acted);
  menu.exec(at);
}

}  // namespace larkspire::views
