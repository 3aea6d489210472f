#pragma once

// The overview's bulk bar: Select all over the visible rows, the count of
// ticked repositories, and Fetch selected and Pull selected, which give way
// to the run's progress line and its Cancel while a run goes.

#include <QWidget>
#include <functional>
#include <vector>

#include "model/workspace.h"

class QPushButton;

namespace larkspire::views {

struct WorkspacePart;
namespace kit {
class BusyLabel;
class CheckBox;
class KitButton;
class TextLabel;
}  // namespace kit

namespace workspace_ui {

class BulkBar : public QWidget {
 public:
  BulkBar(WorkspacePart& part, std::function<void()> acted, QWidget* parent);
  // visible: the rows the overview shows, which Select all acts on.
  void sync(const std::vector<model::WorkspaceRepo>& visible);

  kit::CheckBox* selectAll() const { return selectAll_; }
  kit::KitButton* fetchButton() const { return fetch_; }

 private:
  WorkspacePart& part_;
  std::function<void()> acted_;
  kit::CheckBox* selectAll_;
  kit::TextLabel* count_;
  QWidget* runBox_;
  kit::BusyLabel* runLabel_;
  QPushButton* cancelRun_;
  kit::KitButton* fetch_;
  kit::KitButton* pull_;
};

}  // namespace workspace_ui
}  // namespace larkspire::views
