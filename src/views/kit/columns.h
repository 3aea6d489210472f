#pragma once

// A column of rows rebuilt from the window's state: a scroll area holding a
// vertical layout that ends in a stretch, and the emptying of it.

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace larkspire::views::kit {

// A frameless scroll area that scrolls only up and down; column receives
// its layout (rows gap pixels apart, ending in a stretch, rightInset pixels
// kept clear of the scroll bar).
QScrollArea* scrollColumn(QWidget* parent, QVBoxLayout*& column, int gap, int rightInset = 0);

// Takes every row out of column, keeping its closing stretch. The rows are
// hidden at once and deleted later: one of them may be in its own click.
void clearColumn(QVBoxLayout* column);

}  // namespace larkspire::views::kit
