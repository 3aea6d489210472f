/*
 * Pushes view state into Qt widgets, comparing first so that a widget already showing the value is
 * left alone. Combo boxes take two steps: filling the entries, which resets the choice when they
 * are replaced, then choosing one by index. Names travel as raw bytes in the item data, which
 * bindNames writes and boundName and boundIndex read back. bindSelection and bindCursor share
 * followRow and differ in whether the selection model's signals are blocked while it runs.
 */
#include "views/kit/bind.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QByteArray>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVariant>

#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"

namespace larkspire::views::kit {

void bindText(QLineEdit* field, const QString& text) {
  // No signal blocker is needed here: setText emits textChanged but not textEdited, which Qt keeps
  // for the user's typing.
  if (field->text() != text) field->setText(text);
}

void bindText(QLineEdit* field, const std::string& text) {
  bindText(field, qs(text));
}

void bindText(QPlainTextEdit* box, const QString& text, CursorAt cursor) {
  if (box->toPlainText() == text) return;
  // The blocker has to exist before setPlainText, which emits textChanged. Replacing the text also
  // puts the cursor at the start, so only CursorAt::End needs a move.
  QSignalBlocker block(box);
  box->setPlainText(text);
  if (cursor == CursorAt::End) box->moveCursor(QTextCursor::End);
}

void bindText(QPlainTextEdit* box, const std::string& text, CursorAt cursor) {
  bindText(box, qs(text), cursor);
}

void bindValue(QSpinBox* box, int value) {
  if (box->hasFocus() || box->value() == value) return;
  QSignalBlocker block(box);
  box->setValue(value);
}

void bindSwitch(QAbstractButton* button, bool on) {
  if (button->isChecked() == on) return;
  QSignalBlocker block(button);
  button->setChecked(on);
}

void bindSelect(QComboBox* box, int index) {
  // An index outside the entries means no choice: with two entries, 7 becomes -1. This comes
  // before the comparison, so a box already showing nothing is left untouched.
  if (index < -1 || index >= box->count()) index = -1;
  if (box->currentIndex() == index) return;
  QSignalBlocker block(box);
  box->setCurrentIndex(index);
}

namespace {

// The combo box holds texts, each with the datum at its place in data (none
// past its end), replaced without reporting a change only when a text or a
// datum differs.
void bindEntries(QComboBox* box, const QStringList& texts, const QVariantList& data) {
  bool same = box->count() == texts.size();
  for (int i = 0; same && i < box->count(); ++i) {
    // With no data given only the texts are compared.
    same = box->itemText(i) == texts[i] && (data.isEmpty() || box->itemData(i) == data[i]);
  }
  if (same) return;
  QSignalBlocker block(box);
  box->clear();
  // Adding the first entry to an empty combo box makes it current, so after a refill the choice is
  // entry 0 until bindSelect is called. value(i) yields an invalid QVariant where data has no
  // entry.
  for (int i = 0; i < texts.size(); ++i) box->addItem(texts[i], data.value(i));
}

// The QByteArray copies the bytes, so the entry's data does not depend on the name's storage
// staying alive.
QByteArray nameBytes(std::string_view name) {
  return {name.data(), static_cast<qsizetype>(name.size())};
}

}  // namespace

void bindItems(QComboBox* box, const QStringList& items, const QStringList& values) {
  QVariantList data;
  for (const QString& v : values) data << v;
  bindEntries(box, items, data);
}

void bindItems(QComboBox* box, const std::vector<std::string>& items) {
  QStringList texts;
  for (const std::string& item : items) texts << qs(item);
  bindItems(box, texts);
}

void bindNames(QComboBox* box, const std::vector<std::string>& names) {
  QStringList texts;
  QVariantList data;
  for (const std::string& name : names) {
    texts << shownText(name);
    data << nameBytes(name);
  }
  bindEntries(box, texts, data);
}

std::string boundName(const QComboBox* box, int index) {
  if (index < 0 || index >= box->count()) return {};
  const QByteArray bytes = box->itemData(index).toByteArray();
  return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

// Searches the stored bytes and not the drawn text, so two names that look alike are told apart.
int boundIndex(const QComboBox* box, std::string_view name) {
  return box->findData(nameBytes(name));
}

namespace {

// The cursor follows row (outside the rows: no cursor and no selection). A
// quiet follow also selects a current row left unselected.
bool followRow(QAbstractItemView* list, QItemSelectionModel* selection, int row,
               QItemSelectionModel::SelectionFlags flags, bool quiet) {
  if (row >= 0 && row < list->model()->rowCount()) {
    const QModelIndex index = list->model()->index(row, 0);
    // A non-quiet caller gets false for a cursor already on the row even if that row is
    // unselected, which is why bindCursor handles that case before calling.
    if (selection->currentIndex() == index && (!quiet || selection->isSelected(index))) {
      return false;
    }
    selection->setCurrentIndex(index, flags);
    list->scrollTo(index);
    return true;
  }
  if (!selection->currentIndex().isValid() && !(quiet && selection->hasSelection())) return false;
  selection->clear();
  return true;
}

}  // namespace

bool bindSelection(QAbstractItemView* list, int row) {
  QItemSelectionModel* selection = list->selectionModel();
  if (!selection || !list->model()) return false;
  bool changed = false;
  {
    // The blocker's scope ends before the repaint below. With the model's signals blocked the view
    // does not hear of the change, so its viewport is updated by hand.
    QSignalBlocker block(selection);
    changed = followRow(list, selection, row,
                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows, true);
  }
  if (changed) list->viewport()->update();
  return changed;
}

bool bindCursor(QAbstractItemView* list, int row, bool keepChosen) {
  QItemSelectionModel* selection = list->selectionModel();
  if (!selection || !list->model()) return false;
  if (!keepChosen && selection->selectedIndexes().size() > 1) {
    selection->select(selection->currentIndex(), QItemSelectionModel::ClearAndSelect);
  }
  // A removed cursor row leaves the view's cursor on a neighbour, unselected:
  // with nothing chosen the cursor's row is the selection.
  const QModelIndex current = selection->currentIndex();
  // For example, with the cursor on row 3 of 0 to 3, removing that row leaves the cursor on row 2,
  // unselected. A bind to row 2 then selects it here, since followRow would see the cursor in
  // place and do nothing.
  if (!keepChosen && current.isValid() && current.row() == row && !selection->isSelected(current)) {
    selection->select(current, QItemSelectionModel::ClearAndSelect);
    return true;
  }
  return followRow(list, selection, row, QItemSelectionModel::ClearAndSelect, false);
}

}  // namespace larkspire::views::kit
