#pragma once

// What the Files tab's widgets share: their plain-text labels, a label's
// text colour and the context menus they show.

#include <QColor>
#include <QFont>
#include <QPoint>
#include <functional>
#include <vector>

#include "views/framework/menu.h"

class QLabel;
class QWidget;

namespace larkspire::views {

// A label that shows its text as plain text, in font.
QLabel* filesLabel(QWidget* parent, const QFont& font);

// The colour of a label's text.
void setLabelColour(QLabel* label, const QColor& colour);

// Runs items as a menu at the global point at; nothing without items.
void showFilesMenu(QWidget* owner, const QPoint& at, const std::vector<MenuItem>& items,
                   const std::function<void()>& acted);

}  // namespace larkspire::views
