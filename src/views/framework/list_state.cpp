/*
 * Answers the key and label of a list row, checking the index first so the bound callbacks run
 * only for rows that exist.
 */
#include "views/framework/list_state.h"

namespace larkspire::views {
namespace {

bool inRange(const ListState& list, int index) {
  return index >= 0 && list.Count && index < list.Count();
}

}  // namespace

std::string ListState::Key(int index) const {
  if (!inRange(*this, index) || !KeyOf) return std::to_string(index);
  return KeyOf(index);
}

std::string ListState::Label(int index) const {
  if (!inRange(*this, index) || !LabelOf) return {};
  return LabelOf(index);
}

}  // namespace larkspire::views
