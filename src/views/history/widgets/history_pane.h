#pragma once

// The History tab's list column, placed in the queue card: the filter bar
// (all branches, the branch select, the file-history chip), the stale and
// compare-mark notices, the commit list or its empty states, and the footer
// of a further page.

#include <QWidget>
#include <functional>

#include "views/kit/acted_notice.h"
#include "views/kit/dialog_stack.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QStackedWidget;

namespace larkspire::views {

struct HistoryPart;
struct SessionPart;
class ElidedLabel;
class HistoryList;
namespace kit {
class BusyLabel;
class EmptyState;
class TextLabel;
}  // namespace kit

class HistoryPane : public QWidget, public Syncable, public kit::ActedNotice {
 public:
  // window is handed to the items of the list's menu.
  HistoryPane(HistoryPart& part, QWidget* parent = nullptr);
  void sync() override;
  HistoryList* list() const { return list_; }
  // Which body is shown: 0 the list, 1 loading, 2 no match, 3 no commits.
  int bodyIndex() const;

 private:
  void syncFilterBar();
  void syncNotices();
  void syncFooter();

  HistoryPart& part_;
  SessionPart& session_;
  QCheckBox* all_;
  QWidget* branchBox_;
  QComboBox* branch_;
  QWidget* fileChip_;
  ElidedLabel* fileLabel_;
  QWidget* staleRow_;
  QWidget* compareRow_;
  kit::TextLabel* compareLabel_;
  QStackedWidget* body_;
  HistoryList* list_;
  kit::EmptyState* noMatch_;
  kit::EmptyState* noCommits_;
  QWidget* footer_;
  kit::BusyLabel* loadingMore_;
  QWidget* failedRow_;
};

}  // namespace larkspire::views
