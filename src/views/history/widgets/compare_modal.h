#pragma once

// The compare dialog: the range, the commit counts, the differing files and
// the diff of the selected file between the two revisions, with the footer's
// remote page, clear-mark and close buttons.

#include <QWidget>
#include <cstdint>

#include "views/kit/dialog_stack.h"

class QListView;
class QStackedWidget;

namespace larkspire::views {

struct HistoryPart;
namespace kit {
class CountedRows;
class TextLabel;
}  // namespace kit

class CompareModal : public QWidget, public Syncable {
 public:
  explicit CompareModal(HistoryPart& part, QWidget* parent = nullptr);
  void sync() override;

  QListView* files() const { return files_; }
  QListView* diff() const { return diff_; }
  kit::TextLabel* diffNote() const { return diffNote_; }
  // The width of a diff row: the widest line or header with the gutters,
  // so long lines scroll sideways rather than being cut.
  int diffRowWidth() const { return diffWidth_; }

 private:
  HistoryPart& part_;
  kit::TextLabel* range_;
  kit::TextLabel* stats_;
  QStackedWidget* filesBox_;
  QListView* files_;
  kit::CountedRows* fileRows_;
  kit::TextLabel* filesEmpty_;
  QStackedWidget* diffBox_;
  kit::TextLabel* diffNote_;  // the cut at 5,000 lines
  kit::TextLabel* diffText_;  // select a file, binary, no diff
  QListView* diff_;
  kit::CountedRows* diffRows_;
  uint64_t widthRevision_ = ~uint64_t(0);
  int diffWidth_ = 0;
  bool syncing_ = false;
};

// Registers the compare dialog with the window's stack (760 wide).
void registerCompareModal(DialogStack& stack, HistoryPart& part);

}  // namespace larkspire::views
