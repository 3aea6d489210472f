#pragma once

// The change list of the Changes tab: a virtual list over the window's
// change rows. File and directory rows are painted by a delegate; the few
// group headers are real widgets (their batch buttons run and spin). Rows
// are applied only when their revision moves, matched by key, so selection
// and scroll survive every status refresh.

#include <functional>
#include <memory>
#include <vector>

#include "views/kit/acted_notice.h"
#include "views/kit/row_list_view.h"
#include "views/workbench/change_rows.h"

namespace larkspire::views {

struct WorkbenchPart;
class ChangeRowsModel;

class ChangeList : public kit::RowListView, public kit::ActedNotice {
 public:
  ChangeList(WorkbenchPart& part, QWidget* parent = nullptr);
  ~ChangeList() override;
  // Applies the rows when they moved on, then the selection and the group
  // headers' state.
  void sync();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  bool viewportEvent(QEvent* e) override;

 private:
  void syncHeaders();
  void syncSelection();

  WorkbenchPart& part_;
  ChangeRowsModel* model_;
  bool syncing_ = false;
  std::vector<int> headerRows_;  // the group header rows of the rows shown
  // The heights of the rows shown, when they came made with the rows; the
  // rows' own heights otherwise.
  std::vector<uint8_t> rowHeights_;
  std::function<void()> restoreLook_;
};

}  // namespace larkspire::views
