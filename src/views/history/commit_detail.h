#pragma once

// The commit detail pane's menus and measure, as data: the commit's action
// menu and a file row's menu, and the texts the row width is measured from.

#include <string>
#include <vector>

#include "model/history.h"
#include "views/framework/menu.h"
#include "views/history/history_part.h"

namespace larkspire::views {

struct App;

// The action menu of the shown commit, in display order; an empty label is
// a separator.
std::vector<MenuItem> commitDetailMenu(const App& app, const model::CommitDetail& detail);

// The context menu of a file row of the commit hash.
std::vector<MenuItem> commitFileMenu(const App& app, const std::string& hash,
                                     const std::string& path);

// Per group of rows, the text with the most display cells (wide characters
// counting 2): the only ones the row width is measured from.
struct commitWidestTexts {
  std::string Line;  // patch lines, measured at 12 px
  std::string Path;  // file paths, at 11.5 px
  std::string Hunk;  // hunk headers, at 10.5 px
};
commitWidestTexts commitWidestRowTexts(const std::vector<commitDetailRow>& rows);

}  // namespace larkspire::views
