#pragma once

// Showing a folder in the desktop's file browser.

#include <string>

#include "base/error.h"

namespace larkspire::platform {

// Starts the desktop's opener (xdg-open) on folder, detached, and returns
// once it started. folder must be an existing folder; it is passed as an
// absolute path, so it can never read as an option.
base::Err OpenFolder(const std::string& folder);

}  // namespace larkspire::platform
