#pragma once

// The "Batch result" dialog: the hint, three count chips (done, failed,
// skipped), the failed, skipped and done paths grouped by reason in one
// virtual list of equal rows (so 100,000 paths open at once), and the
// footer's retry and close.

#include <QWidget>
#include <string>
#include <vector>

#include "views/batch/batch_part.h"
#include "views/kit/dialog_stack.h"

class QListView;

namespace larkspire::views {

struct SessionPart;
struct BatchPart;
class BatchRowsModel;
namespace kit {
class KitButton;
class TextLabel;
}  // namespace kit

// One count chip: a dot in its colour, the label muted, the number in a
// monospaced font in its colour.
class BatchChip : public QWidget {
 public:
  BatchChip(BatchTone tone, QWidget* parent);
  void set(const QString& label, size_t count);
  QString label() const;
  QString number() const;

 private:
  kit::TextLabel* label_;
  kit::TextLabel* number_;
};

class BatchModal : public QWidget, public Syncable {
 public:
  explicit BatchModal(BatchPart& part, QWidget* parent = nullptr);
  void sync() override;

  QListView* list() const { return list_; }
  const std::vector<batchRow>& rows() const { return rows_; }
  kit::KitButton* retryButton() const { return retry_; }
  BatchChip* chip(BatchTone tone) const { return chips_[static_cast<int>(tone)]; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The cells of monospaced text a reason line takes before it wraps.
  int wrapCells() const;
  // The selected rows' original texts, one per line, to the clipboard.
  void copySelection();

  BatchPart& part_;
  SessionPart& session_;
  kit::TextLabel* hint_;
  BatchChip* chips_[3];
  QListView* list_;
  BatchRowsModel* model_;
  kit::KitButton* retry_;
  kit::KitButton* close_;
  std::vector<batchRow> rows_;
  // What the rows were built from: the outcome's revision, the language and
  // the wrap width.
  uint64_t builtRevision_ = ~uint64_t(0);
  std::string builtLocale_;
  int builtCells_ = 0;
};

// Registers the dialog with the window's stack (760 wide).
void registerBatchModal(DialogStack& stack, BatchPart& part);

}  // namespace larkspire::views
