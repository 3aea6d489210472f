#pragma once

// The Tags dialog and its rename dialog. The tag list is a virtual list
// whose delegate paints the rows, so ten thousand tags cost only the rows in
// view; a reload with the same tags keeps the selection and the scroll.

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>
#include <cstddef>
#include <vector>

#include "views/kit/dialog_stack.h"

class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace larkspire::views {

struct SessionPart;
struct TagsPart;

namespace kit {
class CheckBox;
class ElidedComboBox;
class KitButton;
class QueueSearchField;
class Spinner;
class TextLabel;
}  // namespace kit

// The filtered tags as rows: positions into the window's tags.
class TagRowsModel : public QAbstractListModel {
 public:
  TagRowsModel(TagsPart& part, QObject* parent);
  // Takes the filtered rows; resets only when they or their tags changed.
  // Says whether it reset.
  bool update();
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const std::vector<int>& rows() const { return rows_; }

 private:
  TagsPart& part_;
  SessionPart& session_;
  std::vector<int> rows_;
  size_t key_ = ~size_t(0);
};

// The list: a click selects, Ctrl and Shift add rows to the multi-selection.
class TagList : public QListView {
 public:
  TagList(TagsPart& part, QWidget* parent);
  void sync();
  TagRowsModel* rows() const { return rows_; }

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  // Selects the current row and the multi-selected names.
  void showSelection();

  TagsPart& part_;
  SessionPart& session_;
  TagRowsModel* rows_;
  bool syncing_ = false;
  bool gesture_ = false;  // a click, drag or key of the user is being handled
};

class TagsModal : public QWidget, public Syncable {
 public:
  explicit TagsModal(TagsPart& part, QWidget* parent = nullptr);
  void sync() override;
  TagList* list() const { return list_; }

 protected:
  void hideEvent(QHideEvent* e) override;

 private:
  // The parts of the constructor, top to bottom.
  void addStartPoint(QVBoxLayout* col);
  void addCreateRow(QVBoxLayout* col);
  void addMessage(QVBoxLayout* col);
  void addFilter(QVBoxLayout* col);
  void addList(QVBoxLayout* col);
  void addVerification(QVBoxLayout* col);
  void addCard(QVBoxLayout* col);
  void addRemoteRow(QVBoxLayout* col);
  void addActions(QVBoxLayout* col);
  void acted();

  TagsPart& part_;
  SessionPart& session_;
  QWidget* targetRow_;
  kit::TextLabel* target_;
  kit::KitButton* clearTarget_;
  QLineEdit* name_;
  kit::CheckBox* annotate_;
  kit::CheckBox* sign_;
  kit::KitButton* create_;
  QLineEdit* message_;
  kit::QueueSearchField* search_;
  QStackedWidget* body_;
  TagList* list_;
  kit::TextLabel* noTags_;
  QWidget* noMatch_;
  kit::TextLabel* noMatchTitle_;
  kit::TextLabel* noMatchText_;
  QWidget* verify_;
  kit::TextLabel* verifyName_;
  kit::TextLabel* verifyStatus_;
  kit::Spinner* verifySpinner_;
  QScrollArea* verifyArea_;
  kit::TextLabel* verifyOutput_;
  QWidget* card_;
  kit::TextLabel* cardName_;
  kit::TextLabel* cardBadge_;
  kit::TextLabel* cardLine_;
  QScrollArea* cardArea_;
  kit::TextLabel* cardMessage_;
  QWidget* remoteRow_;
  kit::TextLabel* remoteLabel_;
  kit::ElidedComboBox* remote_;
  std::vector<std::string> remoteNames_;
  kit::KitButton* openLink_;
  kit::KitButton* copyLink_;
  kit::KitButton* verifyButton_;
  kit::KitButton* notes_;
  kit::KitButton* push_;
  kit::KitButton* pushAll_;
  kit::KitButton* deleteRemote_;
  kit::KitButton* rename_;
  kit::KitButton* deleteMany_;
  kit::KitButton* delete_;
  QPushButton* close_;
};

// Registers the Tags dialog (620 by 720) and the rename dialog (460 wide).
void registerTagsModals(DialogStack& stack, TagsPart& part);

}  // namespace larkspire::views
