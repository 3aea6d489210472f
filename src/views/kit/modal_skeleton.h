#pragma once

// The skeleton of a dialog's body. The dialog stack shows the body inside its
// modal frame, which draws the title and ×; the body is a column of rows: a
// header row with a spinner while the dialog loads at its start and the
// dialog's tools at its end, the parts that may grow long in scroll areas of
// a fixed height or in lists of rows, texts shown only while they have some,
// and last the footer row, its buttons at the end after a stretch.

#include <QFont>
#include <QString>
#include <vector>

#include "views/kit/kit.h"

class QBoxLayout;
class QHBoxLayout;
class QListView;
class QPainter;
class QScrollArea;
class QStyleOptionViewItem;
class QVBoxLayout;
class QWidget;

namespace larkspire::views::kit {

// A row of the body, added to column when it is given: the leading widgets,
// a stretch, then the trailing ones, gap pixels apart (a negative gap keeps
// the layout's default spacing).
QHBoxLayout* edgeRow(QBoxLayout* column, const std::vector<QWidget*>& leading,
                     const std::vector<QWidget*>& trailing, int gap = -1);

// edgeRow's leading and trailing widgets on one line where the width the
// column gives holds both, else the leading ones on a line of their own
// above the trailing ones, so no button is cut or pushes the dialog wider.
// The row is added to column when it is given.
QWidget* edgeRows(QBoxLayout* column, const std::vector<QWidget*>& leading,
                  const std::vector<QWidget*>& trailing, int gap);

// A row of buttons at its end after a stretch, most often the footer at the
// body's end, in order (the one that dismisses before the one that does the
// work). Its last button, when it is the row's one primary button, becomes
// the dialog's default.
QHBoxLayout* footerRow(QBoxLayout* column, const std::vector<QWidget*>& buttons, int gap = -1);

// A frameless scroll area height pixels high that scrolls only up and down,
// around content when it is given.
QScrollArea* fixedScroll(QWidget* parent, int height, QWidget* content = nullptr);
// The same around a column of rows gap pixels apart ending in a stretch (see
// scrollColumn); rows receives its layout.
QScrollArea* rowsScroll(QWidget* parent, int height, QVBoxLayout*& rows, int gap = 2);

// A frameless list of rows of one height that its delegate draws, tracking
// the pointer for the hover and never scrolling sideways.
QListView* rowsList(QWidget* parent, const char* name);
// The background such a delegate paints under a row: Selection when the row
// is selected, else Hover while the pointer is over it.
void paintRowFill(QPainter* painter, const QStyleOptionViewItem& option, const DesignPalette& d);

// An empty plain-text label in font, for texts filled in later.
TextLabel* plainLabel(QWidget* parent, Role colour, const QFont& font, bool wrap);

// Shows text in label, or hides the label while the text is empty.
void showText(TextLabel* label, const QString& text);

}  // namespace larkspire::views::kit
