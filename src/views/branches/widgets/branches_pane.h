#pragma once

// The Branches tab: the list column placed in the queue card (the two
// sections, their states and the row menus), the detail pane of the selected
// branch placed in the viewer card, and the create, rename and merge
// preview dialogs.

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "views/kit/acted_notice.h"
#include "views/kit/dialog_stack.h"

class QStackedWidget;
class QVBoxLayout;

namespace larkspire::views {

struct BranchesPart;
struct SessionPart;
namespace kit {
class EmptyState;
class TextLabel;
class KitButton;
class BusyLabel;
}  // namespace kit

class BranchModel : public QAbstractListModel {
 public:
  BranchModel(BranchesPart& part, QObject* parent);
  // Resets when the rows were rebuilt; says whether it did.
  bool follow();
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  BranchesPart& part_;
  SessionPart& session_;
  int shown_ = 0;
  uint64_t revision_ = ~uint64_t{0};
};

// A virtual list over gitBranchRows; Enter or a double click on a branch
// row switches to it.
class BranchList : public QListView, public kit::ActedNotice {
 public:
  // window is handed to the row menu's items.
  BranchList(BranchesPart& part, QWidget* parent = nullptr);
  void sync();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  BranchesPart& part_;
  SessionPart& session_;
  BranchModel* model_;
  bool syncing_ = false;
  std::function<void()> restoreLook_;
};

class BranchesPane : public QWidget, public Syncable {
 public:
  BranchesPane(BranchesPart& part, QWidget* parent = nullptr);
  void setOnActed(std::function<void()> acted) { acted_ = std::move(acted); }
  void sync() override;
  BranchList* list() const { return list_; }
  // 0 the list, 1 loading, 2 no branches, 3 no match.
  int bodyIndex() const;

 private:
  BranchesPart& part_;
  SessionPart& session_;
  std::function<void()> acted_;
  QStackedWidget* body_;
  BranchList* list_;
  kit::EmptyState* noBranches_;
  kit::EmptyState* noMatch_;
};

class BranchDetailPane : public QWidget, public Syncable, public kit::ActedNotice {
 public:
  explicit BranchDetailPane(BranchesPart& part, QWidget* parent = nullptr);
  void sync() override;

 private:
  BranchesPart& part_;
  SessionPart& session_;
  QStackedWidget* body_;
  kit::EmptyState* none_;
  kit::TextLabel* headWord_;
  kit::TextLabel* headName_;
  kit::TextLabel* currentBadge_;
  kit::TextLabel* title_;
  kit::TextLabel* upstream_;
  kit::TextLabel* noUpstream_;
  kit::TextLabel* when_;
  kit::TextLabel* remoteBadge_;
  kit::TextLabel* ahead_;
  kit::TextLabel* behind_;
  kit::TextLabel* total_;
  QWidget* actions_;
  kit::TextLabel* headHash_;
  kit::KitButton* switch_;
  kit::KitButton* merge_;
  kit::KitButton* rebase_;
  kit::KitButton* delete_;
  kit::BusyLabel* loading_;
  QWidget* commits_;
  QVBoxLayout* commitRows_;
  kit::TextLabel* noCommits_;
  std::string shownCommitsKey_;
  std::vector<kit::TextLabel*> commitAges_;  // each commit row's age, told again at each sync
};

// Registers the create, rename and merge preview dialogs.
void registerBranchDialogs(DialogStack& stack, BranchesPart& part);

}  // namespace larkspire::views
