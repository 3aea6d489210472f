#pragma once

// The workspace page's Overview tab: the filter, the sort chips and
// Refresh, the status line (reading, updated, stale, error), then the bulk
// bar over one row per repository — or the empty page, the first read's
// spinner, or the no-match note. The rows are rebuilt only when what they
// show changed.

#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/workspace.h"
#include "views/workspace/widgets/workspace_ui.h"

class QAbstractButton;
class QStackedWidget;
class QVBoxLayout;

namespace larkspire::views {

struct SessionPart;
struct WorkspacePart;

namespace workspace_ui {

class BulkBar;

class OverviewTab : public QWidget {
 public:
  OverviewTab(WorkspacePart& part, std::function<void()> acted, QWidget* parent);
  // noRepos: the workspace holds no repository.
  void sync(bool noRepos);

  const std::vector<QAbstractButton*>& repoRows() const { return rowButtons_; }
  kit::CheckBox* selectAll() const;
  QAbstractButton* refreshButton() const;
  QAbstractButton* fetchButton() const;
  QWidget* busy() const;

 private:
  void syncRows(const std::vector<model::WorkspaceRepo>& visible);

  WorkspacePart& part_;
  SessionPart& session_;
  std::function<void()> acted_;
  kit::QueueSearchField* filter_;
  kit::KitButton* sorts_[3];  // Recent, Changes, Name
  kit::KitButton* refresh_;
  kit::BusyLabel* busy_;
  StatusItem updated_, stale_, err_;
  QStackedWidget* stack_;
  kit::EmptyState* noRepos_;
  QWidget* listBox_;
  BulkBar* bulkBar_;
  QVBoxLayout* rows_;
  std::vector<QAbstractButton*> rowButtons_;
  std::map<std::string, kit::CheckBox*> ticks_;
  std::string shownRowsKey_ = "\x01";
  QWidget* loadingBox_;
  kit::BusyLabel* loading_;
  kit::EmptyState* noMatches_;
};

}  // namespace workspace_ui
}  // namespace larkspire::views
