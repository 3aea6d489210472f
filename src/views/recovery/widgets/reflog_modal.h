#pragma once

// The reflog dialog: the note, the filter, HEAD's last entries, and the
// footer's copy, soft, mixed and hard reset and close buttons.

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/history.h"
#include "views/kit/dialog_stack.h"

class QListView;
class QStackedWidget;

namespace larkspire::views {

struct SessionPart;
struct RecoveryPart;
namespace kit {
class CountedRows;
class KitButton;
class QueueSearchField;
class TextLabel;
}  // namespace kit

class ReflogModal : public QWidget, public Syncable {
 public:
  explicit ReflogModal(RecoveryPart& part, QWidget* parent = nullptr);
  void sync() override;

  QListView* list() const { return list_; }
  kit::KitButton* hardButton() const { return hard_; }
  // The positions in the reflog entries that the list shows, in order.
  const std::vector<int>& shownRows() const { return shown_; }

 private:
  RecoveryPart& part_;
  SessionPart& session_;
  std::vector<int> shown_;
  // The entry selected when the footer was last drawn: its buttons act on it.
  std::optional<model::ReflogEntry> footerEntry_;
  kit::TextLabel* note_;
  kit::QueueSearchField* search_;
  QStackedWidget* body_;
  kit::TextLabel* empty_;
  QListView* list_;
  kit::CountedRows* rows_;
  kit::KitButton* copy_;
  kit::KitButton* soft_;
  kit::KitButton* mixed_;
  kit::KitButton* hard_;
  kit::KitButton* close_;
  uint64_t rowsKey_ = ~uint64_t(0);
  uint64_t rowsGeneration_ = 0;
  std::string searchKey_;
  bool syncing_ = false;
};

// Registers the reflog dialog with the window's stack (680 wide).
void registerReflogModal(DialogStack& stack, RecoveryPart& part);

}  // namespace larkspire::views
