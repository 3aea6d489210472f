#pragma once

// Relative paths of the file root, by text alone: the checks every path
// passes before anything is resolved on disk.

#include <string>
#include <string_view>

#include "base/error.h"

namespace larkspire::files {

// rel in clean relative form ("" for the root), or the named failure: a NUL
// byte is InvalidPath; an absolute path, ".." or anything climbing above
// the root Outside; any element ".git" in any letter case InsideGit.
base::Result<std::string> CheckRel(std::string_view rel);

// Whether name is ".git" in any letter case.
bool IsGitName(std::string_view name);

// The folder and the last element of a clean relative path ("" for a
// top-level name), and a name joined to a clean folder path.
std::string ParentOf(std::string_view clean);
std::string NameOf(std::string_view clean);
std::string JoinRel(std::string_view folder, std::string_view name);

// Whether target is base or lies below it, by text (both clean, absolute).
bool PathInside(std::string_view base, std::string_view target);

}  // namespace larkspire::files
