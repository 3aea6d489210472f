#pragma once

// The commit detail pane's menus and measure, as data: the commit's action
// menu and a file row's menu, and the texts the row width is measured from.

#include <string>
#include <vector>

#include "model/history.h"
#include "views/framework/menu.h"
#include "views/history/history_part.h"

namespace larkspire::views {

struct HistoryPart;

// The action menu of the shown commit, in display order; an empty label is
// a separator.
std::vector<MenuItem> commitDetailMenu(HistoryPart& part, const model::CommitDetail& detail);

// The context menu of a file row of the commit hash.
std::vector<MenuItem> commitFileMenu(HistoryPart& part, const std::string& hash,
                                     const std::string& path);

// Per group of rows, the text with the most display cells (wide characters
// counting 2): the only ones the row width is measured from. Worked out off
// the main thread with the rows.
commitWidestTexts commitWidestRowTexts(const model::CommitDetail& detail);

}  // namespace larkspire::views
