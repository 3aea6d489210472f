#pragma once

// The "History rewrites" dialog: the journal on the left, the selected
// record's range diff on the right, both lists painted by delegates so that
// a range diff of thousands of entries draws only the rows in view.

#include <QWidget>
#include <cstdint>

#include "views/kit/dialog_stack.h"

class QListView;
class QStackedWidget;
class QPushButton;

namespace larkspire::views {

struct SessionPart;
struct RewritesPart;

namespace kit {
class CountedRows;
class EmptyState;
class TextLabel;
class IconView;
}  // namespace kit

class RewritesModal : public QWidget, public Syncable {
 public:
  explicit RewritesModal(RewritesPart& part, QWidget* parent = nullptr);
  void sync() override;

  QListView* journal() const { return journal_; }
  QListView* entries() const { return entries_; }

 private:
  RewritesPart& part_;
  SessionPart& session_;
  bool syncing_ = false;
  QWidget* errorRow_;
  kit::TextLabel* errorText_;
  kit::EmptyState* empty_;
  QWidget* body_;
  QListView* journal_;
  kit::CountedRows* journalRows_;
  QStackedWidget* detail_;
  kit::TextLabel* select_;
  QWidget* spinner_;
  QWidget* ranges_;
  kit::TextLabel* range_;
  QStackedWidget* entriesBox_;
  QListView* entries_;
  kit::CountedRows* entryRows_;
  kit::TextLabel* noChanges_;
  QPushButton* copy_;
  QPushButton* open_;
  QPushButton* forget_;
  QPushButton* close_;
  QPushButton* emptyClose_;
};

// Registers the dialog (900 wide).
void registerRewritesModal(DialogStack& stack, RewritesPart& part);

}  // namespace larkspire::views
