#pragma once

// A name the owner of a thing declares for it, as the identity others use:
// each feature declares its dialogs' and banner buttons' handles beside its
// part (in its requests.h when other features name them), the framework only
// its own. Handles compare by name, so a name is unique among the handles of
// one kind; Tag keeps the kinds apart.

#include <cstddef>
#include <functional>
#include <ostream>
#include <string_view>

namespace larkspire::views {

template <class Tag>
struct Handle {
  std::string_view name;

  friend constexpr bool operator==(Handle, Handle) = default;
  friend constexpr auto operator<=>(Handle, Handle) = default;
  // Tests print the name.
  friend void PrintTo(Handle h, std::ostream* os) { *os << h.name; }
};

}  // namespace larkspire::views

template <class Tag>
struct std::hash<larkspire::views::Handle<Tag>> {
  size_t operator()(larkspire::views::Handle<Tag> h) const noexcept {
    return std::hash<std::string_view>{}(h.name);
  }
};
