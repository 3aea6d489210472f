#pragma once

#include <string_view>

#include "base/error.h"

namespace larkspire::git {

// Refuses a value that git would read as an option: one that begins with "-"
// after trimming white space, where a revision, ref, remote or other name is
// expected. what names the value in the error ("branch name").
base::Err RefuseOptionLike(std::string_view what, std::string_view value);

}  // namespace larkspire::git
