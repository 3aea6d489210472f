#pragma once

// The blame dialog: the options row, then the file's lines in a virtual
// list (number, short hash, author, text), a spinner while loading, or the
// empty text. A click on a line opens its commit; its context menu opens or
// copies.

#include <QWidget>

#include "views/kit/dialog_stack.h"

class QListView;
class QStackedWidget;

namespace larkspire::views {

struct HistoryPart;
namespace kit {
class CountedRows;
class CheckBox;
class TextLabel;
class Spinner;
}  // namespace kit

// The dialog's title: the path, and the revision's first 12 characters.
std::string blameTitle(const std::string& path, const std::string& rev);

class BlameModal : public QWidget, public Syncable {
 public:
  // window is handed to the items of the lines' menu.
  BlameModal(HistoryPart& part, QWidget* parent = nullptr);
  void sync() override;

  QListView* lines() const { return list_; }
  kit::CheckBox* ignoreRevsBox() const { return ignoreRevs_; }

 private:
  HistoryPart& part_;
  kit::CheckBox* ignoreWS_;
  kit::CheckBox* ignoreRevs_;
  QStackedWidget* body_;
  kit::Spinner* spinner_;
  QListView* list_;
  kit::CountedRows* rows_;
  kit::TextLabel* empty_;
};

// Registers the blame dialog with the window's stack (780 wide); window is
// handed to the items of the lines' menu.
void registerBlameModal(DialogStack& stack, HistoryPart& part);

}  // namespace larkspire::views
