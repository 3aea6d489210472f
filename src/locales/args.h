#pragma once

// The arguments of one message: placeholder names with their values, a text
// or a whole number. They only borrow their texts, for the length of the call.

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

namespace larkspire::locales {

struct Arg {
  std::string_view name;
  std::variant<std::string_view, std::int64_t> value;
};

// Looked up by name, first match wins; names the message does not use are
// ignored.
using Args = std::span<const Arg>;

}  // namespace larkspire::locales
