#pragma once

// The Stashes tab's widgets: the list column in the queue card (the create
// form, the filtered stash list, the worktrees), the stash detail in the
// viewer (actions, restore outcome, the ticked file list) and the two
// modals of the detail (stash to branch, the hunk picker).

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "views/kit/acted_notice.h"
#include "views/kit/dialog_stack.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

#include "views/stashes/widgets/stash_lists.h"

namespace larkspire::views {

struct SessionPart;
struct StashesPart;
namespace kit {
class EmptyState;
class KitButton;
class PaneSpinner;
class TextLabel;
}  // namespace kit

class StashesPane : public QWidget, public Syncable, public kit::ActedNotice {
 public:
  // window is the record the kit's menus hand to their items.
  StashesPane(StashesPart& part, QWidget* parent = nullptr);
  void sync() override;
  QListView* list() const { return list_; }
  // 0 the list, 1 loading, 2 no stashes, 3 no match.
  int bodyIndex() const;

 private:
  void syncWorktrees();
  // Moves focus from a worktree row to the next (step 1) or the one before
  // (-1), or back to the stashes from the first.
  void stepWorktreeRow(QWidget* from, int step);
  bool eventFilter(QObject* watched, QEvent* e) override;

  StashesPart& part_;
  SessionPart& session_;
  QLineEdit* message_;
  QCheckBox* untracked_;
  QCheckBox* stagedOnly_;
  kit::KitButton* create_;
  QStackedWidget* body_;
  StashRowsView* list_;
  StashRowsModel* rows_;
  kit::TextLabel* noStashes_;
  kit::EmptyState* noMatch_;
  QWidget* worktrees_;
  kit::TextLabel* worktreesHeader_;
  QVBoxLayout* worktreeRows_;
  // The rows that open, in order, for the keyboard.
  std::vector<QPointer<QWidget>> worktreeFocusRows_;
  size_t worktreesKey_ = 0;
};

class StashDetailPane : public QWidget, public Syncable, public kit::ActedNotice {
 public:
  StashDetailPane(StashesPart& part, QWidget* parent = nullptr);
  void sync() override;
  // 0 the stash, 1 loading, 2 empty state.
  int bodyIndex() const;

 private:
  StashesPart& part_;
  SessionPart& session_;
  QStackedWidget* body_;
  kit::EmptyState* empty_;
  QLabel* headWord_;
  QLabel* ref_;
  QLabel* badge_;
  QLabel* title_;
  QLabel* meta_;
  QPushButton* apply_;
  QPushButton* pop_;
  QPushButton* drop_;
  QPushButton* branch_;
  QPushButton* restoreChosen_;
  QPushButton* dropMany_;
  QCheckBox* restoreIndex_;
  QLabel* restoreHint_;
  QWidget* outcome_;
  QLabel* outcomeText_;
  QLabel* outcomePaths_;
  QLabel* filesHeading_;
  QLabel* filesHint_;
  QStackedWidget* filesBody_;
  StashFilesView* files_;
  StashFilesModel* fileRows_;
  QLabel* noFiles_;
};

// Registers the stash-to-branch modal (460 wide) and the hunk picker (580).
void registerStashModals(DialogStack& stack, StashesPart& part);

}  // namespace larkspire::views
