#pragma once

// The state of one scrolling list kept in the window's view state: where its
// selected index and its multiple selection live, and the key and label of a
// row. The selection survives reloads because rows are matched by key.

#include <functional>
#include <set>
#include <string>

namespace larkspire::views {

struct ListState {
  int* Selected = nullptr;                  // the bound selected index; -1 for none
  std::set<std::string>* Chosen = nullptr;  // the bound multiple selection, or none
  // Index to a stable key and to the text used for type-ahead and
  // accessibility. An index outside the list gives the index itself as key
  // and the empty label (see Key and Label).
  std::function<int()> Count;
  std::function<std::string(int)> KeyOf;
  std::function<std::string(int)> LabelOf;

  std::string Key(int index) const;
  std::string Label(int index) const;
};

}  // namespace larkspire::views
