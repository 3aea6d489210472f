#pragma once

// The workspace page's Activity tab: the filter with Clear and Refresh, the
// status line (reading, updated, count, cap, stale, errors), then the
// repositories' newest commits grouped by day — or the empty page, the
// first read's spinner, or the empty, no-match or error note. A commit's
// row opens it in its repository.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "views/workspace/widgets/workspace_ui.h"

class QAbstractButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace larkspire::views {

struct SessionPart;
struct WorkspacePart;

namespace workspace_ui {

class ActivityTab : public QWidget {
 public:
  ActivityTab(WorkspacePart& part, std::function<void()> acted, QWidget* parent);
  // noRepos: the workspace holds no repository.
  void sync(bool noRepos);

  const std::vector<QAbstractButton*>& rows() const { return buttons_; }

 private:
  void syncList();

  WorkspacePart& part_;
  SessionPart& session_;
  std::function<void()> acted_;
  kit::QueueSearchField* filter_;
  kit::KitButton* clear_;
  kit::KitButton* refresh_;
  kit::BusyLabel* busy_;
  StatusItem updated_, count_, truncated_, stale_, err_, failed_;
  QStackedWidget* stack_;
  kit::EmptyState* noRepos_;
  QScrollArea* list_;
  QVBoxLayout* rows_;
  std::vector<QAbstractButton*> buttons_;
  std::string shownKey_ = "\x01";
  QWidget* loadingBox_;
  kit::BusyLabel* loading_;
  kit::EmptyState* empty_;
};

}  // namespace workspace_ui
}  // namespace larkspire::views
