#pragma once

// Binding widgets to view state on each sync. A widget shows the state's
// value only when it differs: an unchanged field keeps its cursor and
// selection, and no update reports itself back as the user's edit.

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

class QAbstractButton;
class QAbstractItemView;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace larkspire::views::kit {

// The field shows text (typing writes the state first, so only a value
// changed from elsewhere replaces what the field holds).
void bindText(QLineEdit* field, const QString& text);
void bindText(QLineEdit* field, const std::string& text);

// Where the cursor of a text box goes when its text is replaced.
enum class CursorAt { Start, End };

// The text box shows text, replaced without reporting a change only when it
// differs; an unchanged box keeps its cursor, selection and undo steps.
void bindText(QPlainTextEdit* box, const QString& text, CursorAt cursor = CursorAt::Start);
void bindText(QPlainTextEdit* box, const std::string& text, CursorAt cursor = CursorAt::Start);

// The spin box shows value without reporting a change, but never while it
// has the focus: what the user types there stays until they commit it.
void bindValue(QSpinBox* box, int value);

// The check box or switch shows on, without reporting a toggle.
void bindSwitch(QAbstractButton* button, bool on);

// The combo box shows the entry at index (-1: none), without reporting a
// change.
void bindSelect(QComboBox* box, int index);

// The combo box holds items, each with the value at its place in values as
// its data when values are given; they are replaced, without reporting a
// change, only when a text or a value differs, so the entry shown stays
// while they are the same. The entry to show is then bindSelect's.
void bindItems(QComboBox* box, const QStringList& items, const QStringList& values = {});
void bindItems(QComboBox* box, const std::vector<std::string>& items);

// The same for names a repository hands us (remotes, branches): each is
// drawn as shownText draws it and carries the name's own bytes as its data,
// so a name that is not UTF-8 comes back as it was.
void bindNames(QComboBox* box, const std::vector<std::string>& names);
// The name bindNames gave the entry at index; "" outside the entries.
std::string boundName(const QComboBox* box, int index);
// The entry bindNames gave name, or -1.
int boundIndex(const QComboBox* box, std::string_view name);

// The list's single selection follows row (outside the rows: none), without
// reporting itself; a row newly selected is scrolled into view. True when
// the selection changed.
bool bindSelection(QAbstractItemView* list, int row);

// The same for a list whose rows can be chosen several at once and whose own
// current-row handler ignores the state's own row: the cursor follows row
// with the view's signals on (its repaint and accessibility follow), the rows
// chosen beside the cursor stay while keepChosen holds, and otherwise a
// selection of several rows (or none, the cursor's row removed) collapses to
// the cursor. True when the cursor moved or the selection changed.
bool bindCursor(QAbstractItemView* list, int row, bool keepChosen);

}  // namespace larkspire::views::kit
