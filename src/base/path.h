#pragma once

// Lexical path helpers with the semantics of Go's path/filepath on Unix.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace larkspire::base {

// The shortest equivalent path: repeated separators, "." elements and ".."
// elements that can be resolved lexically are removed; "" becomes ".".
std::string CleanPath(std::string_view path);

// Joins two paths with one separator and cleans the result; an empty element
// is left out.
std::string JoinPath(std::string_view a, std::string_view b);

// The elements of path between slashes, empty ones kept ("a//b/" gives "a",
// "", "b", ""); taken literally, nothing cleaned.
std::vector<std::string> SplitPath(std::string_view path);

// The last element ("." for "", "/" for a path of separators only).
std::string BaseName(std::string_view path);

// The path made absolute against the current folder, cleaned.
Result<std::string> AbsPath(std::string_view path);

// The absolute path with every symbolic link resolved (the path must exist).
Result<std::string> EvalSymlinks(std::string_view path);

}  // namespace larkspire::base
