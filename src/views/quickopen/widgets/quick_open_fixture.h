#pragma once

// Test-only: the quick open dialog over a files service that lists four
// files (views/quickopen/quickopen_fixture.h), in the repository "/r" with
// its status read; for the dialog over its part alone (PartWindow) or in the
// whole window (WholeWindow) alike.

#include <QListView>
#include <string>

#include "model/status.h"
#include "views/quickopen/quickopen_fixture.h"

namespace larkspire::views {

template <class Window>
struct QuickOpenDialogOn : QuickOpenOn<Window> {
  QuickOpenDialogOn() {
    this->setFiles({"README.md", "src/config.h", "src/config.cpp", "src/main.cpp"});
    this->app->gitStatus = model::Worktree{};
  }
};

// The text of the list's row i.
inline std::string listedRow(const QListView& list, int i) {
  return list.model()->index(i, 0).data(Qt::DisplayRole).toString().toStdString();
}

}  // namespace larkspire::views
