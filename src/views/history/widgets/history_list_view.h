#pragma once

// The History list: a virtual list over the window's loaded commits. The
// model follows gitHistoryRevision: it resets only when the list was
// replaced and otherwise inserts the appended tail, and the list lays out
// only the rows inserted, so a further page costs the same at a thousand
// rows as at a million. A delegate paints each row.

#include <QAbstractListModel>
#include <QTimer>
#include <cstdint>
#include <functional>

#include "views/kit/acted_notice.h"
#include "views/kit/row_list_view.h"

namespace larkspire::views {

struct HistoryPart;

class HistoryModel : public QAbstractListModel {
 public:
  HistoryModel(HistoryPart& part, QObject* parent);
  // Takes the list's changes: a reset when it was replaced, an insertion of
  // the new rows when it grew. Says whether anything changed.
  bool follow();
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  HistoryPart& part_;
  int shown_ = 0;
  uint64_t revision_ = ~uint64_t{0};
};

class HistoryList : public kit::RowListView, public kit::ActedNotice {
 public:
  // window is handed to the items of the rows' menu.
  HistoryList(HistoryPart& part, QWidget* parent = nullptr);
  ~HistoryList() override;
  void sync();
  // The last row is laid out in view.
  bool atEnd() const;
  HistoryModel& historyModel() const { return *model_; }

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override;
  // A key that moves the cursor defers the detail until the cursor rests.
  void keyPressEvent(QKeyEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  void syncSelection();
  // Starts the waiting detail load when due, else waits for it.
  void settleDetail();

  HistoryPart& part_;
  HistoryModel* model_;
  bool syncing_ = false;
  bool keyMoving_ = false;  // inside a key press: a cursor move waits to settle
  QTimer settle_;
  std::function<void()> restoreLook_;
};

// The height of one painted row.
inline constexpr int kHistoryRowHeight = 46;

}  // namespace larkspire::views
