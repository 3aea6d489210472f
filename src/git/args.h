#pragma once

#include <string_view>

#include "base/error.h"

namespace larkspire::git {

// Whether git would read value as an option: it begins with "-" after
// trimming white space.
bool OptionLike(std::string_view value);

// Refuses a value that git would read as an option (OptionLike) where a
// revision, ref, remote or other name is expected. what names the value in
// the error ("branch name").
base::Err RefuseOptionLike(std::string_view what, std::string_view value);

}  // namespace larkspire::git
