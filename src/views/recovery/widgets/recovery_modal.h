#pragma once

// The recovery dialog: the usage line, the interrupted-batch warning, the
// filter, the snapshot list beside the preview of the selected snapshot, and
// the footer's restore, export, reveal, delete and delete-expired actions.

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "views/kit/dialog_stack.h"

class QListView;
class QPlainTextEdit;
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

class RecoveryModal : public QWidget, public Syncable {
 public:
  explicit RecoveryModal(RecoveryPart& part, QWidget* parent = nullptr);
  void sync() override;

  QListView* list() const { return list_; }
  QPlainTextEdit* previewText() const { return text_; }
  kit::TextLabel* previewInfo() const { return info_; }
  kit::KitButton* restoreButton() const { return restore_; }
  kit::KitButton* exportButton() const { return export_; }
  kit::KitButton* revealButton() const { return reveal_; }
  // The positions in the snapshots that the list shows, in order.
  const std::vector<int>& shownRows() const { return shown_; }

 private:
  void syncPreview();

  RecoveryPart& part_;
  SessionPart& session_;
  std::vector<int> shown_;
  kit::TextLabel* note_;
  kit::TextLabel* interrupted_;
  kit::QueueSearchField* search_;
  QStackedWidget* body_;
  kit::TextLabel* empty_;
  QListView* list_;
  kit::CountedRows* rows_;
  QStackedWidget* preview_;
  QWidget* loading_;
  kit::TextLabel* loadingText_;
  kit::TextLabel* select_;
  QWidget* blank_;
  QWidget* detail_;
  kit::TextLabel* action_;
  kit::TextLabel* label_;
  kit::TextLabel* meta_;
  QPlainTextEdit* text_;
  kit::TextLabel* info_;
  kit::TextLabel* infoNote_;
  kit::TextLabel* truncated_;
  std::string textKey_;  // what text_ holds: the detail's ID and kind
  kit::KitButton* restore_;
  kit::KitButton* export_;
  kit::KitButton* reveal_;
  kit::KitButton* delete_;
  kit::KitButton* purge_;
  uint64_t rowsKey_ = ~uint64_t(0);
  uint64_t rowsGeneration_ = 0;
  std::string searchKey_;
  bool syncing_ = false;
};

// Registers the recovery dialog with the window's stack (760 wide).
void registerRecoveryModal(DialogStack& stack, RecoveryPart& part);

}  // namespace larkspire::views
