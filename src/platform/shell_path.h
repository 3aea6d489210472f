#pragma once

// The search path of the user's login shell, and what the application's own
// search path lacks of it.

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace larkspire::platform {

// Runs $SHELL (or /bin/sh) as a login shell to print its PATH, for at most 3
// seconds. A failure of the shell, the time-out included, is returned as it
// is (a time-out or cancellation as the context's error).
base::Result<std::string> LoginShellPath(const base::Context& ctx);

// The non-empty entries of loginPath that appPath lacks, in loginPath's order,
// each once.
std::vector<std::string> MissingPathEntries(std::string_view appPath, std::string_view loginPath);

}  // namespace larkspire::platform
