#pragma once

// Reads a catalogue file in file order: one JSON object whose members are
// message keys with their texts. Anything else (another JSON value, a member
// that is not a string, a key given twice) is refused.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace larkspire::accessor_gen {

struct Member {
  std::string key;
  std::string text;
};

base::Result<std::vector<Member>> ReadCatalogFile(std::string_view json);

}  // namespace larkspire::accessor_gen
