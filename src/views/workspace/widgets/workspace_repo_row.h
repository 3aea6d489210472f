#pragma once

// One row of the overview: the bulk tick, then the row button that opens
// the repository, with its avatar, name, branch, state chips, last commit
// (or read error), change counts, ahead/behind and age.

#include <QWidget>
#include <functional>

#include "model/workspace.h"

class QAbstractButton;

namespace larkspire::views {

struct WorkspacePart;
namespace kit {
class CheckBox;
}  // namespace kit

namespace workspace_ui {

// The row of r; tick and button are set to its tick and its row button.
QWidget* repoRow(WorkspacePart& part, const model::WorkspaceRepo& r, QWidget* parent,
                 kit::CheckBox*& tick, QAbstractButton*& button,
                 const std::function<void()>& acted);

}  // namespace workspace_ui
}  // namespace larkspire::views
