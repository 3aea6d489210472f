#pragma once

// Helpers the workspace operations share among their source files.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "git/runner.h"

namespace larkspire::service {

// The paths trimmed, blank ones dropped, cleaned and without repeats, at
// most limit; "." dropped too when dropDot.
std::vector<std::string> cleanWorkspacePaths(const std::vector<std::string>& paths, size_t limit,
                                             bool dropDot);

// Empty for a folder; otherwise the code of the path's look-up: not_found,
// io, or git_not_repo for anything that is no folder.
std::string folderCode(const std::string& path);

// A runner of its own for one read in path: no Git folder or work tree, a
// fresh cache, no record or progress hook.
git::Runner workspaceRunner(const std::string& gitPath, const std::string& path);

int64_t elapsedMs(std::chrono::steady_clock::time_point start);

}  // namespace larkspire::service
