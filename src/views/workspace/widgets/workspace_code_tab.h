#pragma once

// The workspace page's Code tab: the query with its regex and case toggles,
// the path filter and Search, the status line (searching, error, count,
// cap, skipped repositories), then the matches grouped by repository and
// file — or the empty page, the first search's spinner, or the hint,
// no-match or error note. A match's row opens its file at its line.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "views/workspace/widgets/workspace_ui.h"

class QAbstractButton;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace larkspire::views {

struct SessionPart;
struct WorkspacePart;
struct workspaceCodeRepoGroup;

namespace workspace_ui {

class CodeTab : public QWidget {
 public:
  CodeTab(WorkspacePart& part, std::function<void()> acted, QWidget* parent);
  // noRepos: the workspace holds no repository.
  void sync(bool noRepos);

  const std::vector<QAbstractButton*>& rows() const { return buttons_; }
  QLineEdit* query() const;
  kit::KitButton* searchButton() const { return search_; }

 private:
  void syncList(const std::vector<workspaceCodeRepoGroup>& groups);

  WorkspacePart& part_;
  SessionPart& session_;
  std::function<void()> acted_;
  kit::QueueSearchField* query_;
  kit::KitButton* regex_;
  kit::KitButton* matchCase_;
  kit::QueueSearchField* path_;
  kit::KitButton* search_;
  kit::BusyLabel* busy_;
  StatusItem err_, count_, cap_, skipped_;
  QStackedWidget* stack_;
  kit::EmptyState* noRepos_;
  QWidget* searchingBox_;
  kit::BusyLabel* searching_;
  kit::EmptyState* empty_;
  QScrollArea* list_;
  QVBoxLayout* rows_;
  std::vector<QAbstractButton*> buttons_;
  std::string shownKey_ = "\x01";
};

}  // namespace workspace_ui
}  // namespace larkspire::views
