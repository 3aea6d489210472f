#pragma once

// Binding a list state to rows of the data model: its selected index, its
// multiple selection and the identity and label callbacks. Each list's owner
// binds it when it registers; ListState answers an index outside the rows
// itself, before the callbacks run.

#include <set>
#include <string>
#include <vector>

#include "views/framework/list_state.h"

namespace larkspire::views {

// rows and the selection fields live in a part of the window, which never
// moves, so the callbacks hold references to them. key and label map a row
// to its text.
// Rows is a std::vector or any list with size() and operator[].
template <class Rows, class Key, class Label>
void bindRows(ListState& list, const Rows& rows, int& selected, std::set<std::string>* chosen,
              Key key, Label label) {
  list.Selected = &selected;
  list.Chosen = chosen;
  list.Count = [&rows] { return static_cast<int>(rows.size()); };
  list.KeyOf = [&rows, key](int i) { return std::string(key(rows[i])); };
  list.LabelOf = [&rows, label](int i) { return std::string(label(rows[i])); };
}

// The window binds the lists whose owners do not bind them themselves yet
// (the notes and the log files: bindLists, views/app.h).

}  // namespace larkspire::views
