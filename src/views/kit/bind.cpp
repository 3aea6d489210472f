#include "views/kit/bind.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "views/kit/qt_text.h"

namespace larkspire::views::kit {

void bindText(QLineEdit* field, const QString& text) {
  if (field->text() != text) field->setText(text);
}

void bindText(QLineEdit* field, const std::string& text) {
  bindText(field, qs(text));
}

void bindSwitch(QAbstractButton* button, bool on) {
  if (button->isChecked() == on) return;
  QSignalBlocker block(button);
  button->setChecked(on);
}

void bindSelect(QComboBox* box, int index) {
  if (index < -1 || index >= box->count()) index = -1;
  if (box->currentIndex() == index) return;
  QSignalBlocker block(box);
  box->setCurrentIndex(index);
}

bool bindSelection(QAbstractItemView* list, int row) {
  QItemSelectionModel* selection = list->selectionModel();
  if (!selection || !list->model()) return false;
  QSignalBlocker block(selection);
  bool changed = false;
  if (row >= 0 && row < list->model()->rowCount()) {
    const QModelIndex index = list->model()->index(row, 0);
    if (!selection->isSelected(index) || selection->currentIndex() != index) {
      selection->setCurrentIndex(index,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      list->scrollTo(index);
      changed = true;
    }
  } else if (selection->hasSelection() || selection->currentIndex().isValid()) {
    selection->clear();
    changed = true;
  }
  if (changed) list->viewport()->update();
  return changed;
}

}  // namespace larkspire::views::kit
