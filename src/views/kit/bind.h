#pragma once

// Binding widgets to view state on each sync. A widget shows the state's
// value only when it differs: an unchanged field keeps its cursor and
// selection, and no update reports itself back as the user's edit.

#include <QString>
#include <string>

class QAbstractButton;
class QAbstractItemView;
class QComboBox;
class QLineEdit;

namespace larkspire::views::kit {

// The field shows text (typing writes the state first, so only a value
// changed from elsewhere replaces what the field holds).
void bindText(QLineEdit* field, const QString& text);
void bindText(QLineEdit* field, const std::string& text);

// The check box or switch shows on, without reporting a toggle.
void bindSwitch(QAbstractButton* button, bool on);

// The combo box shows the entry at index (-1: none), without reporting a
// change.
void bindSelect(QComboBox* box, int index);

// The list's single selection follows row (outside the rows: none), without
// reporting itself; a row newly selected is scrolled into view. True when
// the selection changed.
bool bindSelection(QAbstractItemView* list, int row);

// The same for a list whose rows can be chosen several at once and whose own
// current-row handler ignores the state's own row: the cursor follows row
// with the view's signals on (its repaint and accessibility follow), the rows
// chosen beside the cursor stay while keepChosen holds, and otherwise a
// selection of several rows collapses to the cursor. True when the cursor
// moved or the selection was cleared.
bool bindCursor(QAbstractItemView* list, int row, bool keepChosen);

}  // namespace larkspire::views::kit
