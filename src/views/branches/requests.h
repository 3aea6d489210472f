#pragma once

// What the other parts of a window ask of the branch list.

#include <string>

namespace larkspire::views::branches {

// The branches are read again.
struct Reload {};
struct Switch {
  std::string branch{};
};
// The create form, starting at startPoint.
struct CreateFrom {
  std::string startPoint{};
};
// The create form as it was left: the name typed so far and its start.
struct OpenCreate {};
// The name the create forms show, as typed in the branch popover's field.
struct SetNewName {
  std::string name{};
};
// The branch of the name typed so far created at HEAD without the form, as
// the branch popover's Create does.
struct CreateAtHead {};
// The branch list's filter.
struct Search {
  std::string text{};
};

}  // namespace larkspire::views::branches
