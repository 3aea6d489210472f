#pragma once

// The workspace page (route "/workspace"): the page header with the tab
// strip, then the Overview tab (filter, sort chips, status line, the bulk
// bar and one row per repository), the Activity tab (commits by day) or the
// Code tab (a search of the repositories' tracked files, grouped by
// repository and file); each tab is a widget of its own
// (workspace_*_tab.h). Lists are rebuilt only when what they show changed;
// every other sync only compares and sets.

#include <QWidget>
#include <functional>
#include <vector>

class QAbstractButton;
class QLineEdit;

namespace larkspire::views {

struct WorkspacePart;
class DialogStack;
namespace kit {
class CheckBox;
class EmptyState;
class KitButton;
class TextLabel;
}  // namespace kit

class WorkspacePage : public QWidget {
 public:
  explicit WorkspacePage(WorkspacePart& part, QWidget* parent = nullptr);
  ~WorkspacePage() override;
  void sync();
  // Runs after a user event changed the part, so the window redraws.
  void setOnActed(std::function<void()> acted) { acted_ = std::move(acted); }

  // The parts tests look at.
  QAbstractButton* tab(int i) const;
  // The row buttons of the shown lists: repositories, commits, code matches.
  std::vector<QAbstractButton*> repoRows() const;
  std::vector<QAbstractButton*> activityRows() const;
  std::vector<QAbstractButton*> codeRows() const;
  kit::CheckBox* selectAll() const;
  QLineEdit* codeQuery() const;
  kit::KitButton* codeSearchButton() const;
  // The overview's Refresh, "Fetch selected" and its "Refreshing…" line.
  QAbstractButton* refreshButton() const;
  QAbstractButton* fetchButton() const;
  QWidget* overviewBusy() const;

 private:
  struct Parts;
  void acted();
  WorkspacePart& part_;
  std::function<void()> acted_;
  Parts* parts_;
};

// Registers the "Sync result" dialog (620 wide).
void registerWorkspaceModals(DialogStack& stack, WorkspacePart& part);

}  // namespace larkspire::views
