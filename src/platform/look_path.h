#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace larkspire::platform {

// The program to start for name: name itself when it holds a "/", else the
// first executable regular file of that name in the absolute folders of
// PATH (relative folders are passed over).
base::Result<std::string> lookPath(std::string_view name);

}  // namespace larkspire::platform
