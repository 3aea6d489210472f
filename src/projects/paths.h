#pragma once

// Path functions of the repository catalogue. Paths are compared byte for
// byte after cleaning and resolving symbolic links: the file systems this
// runs on tell letter case apart, so "/src/App" and "/src/app" are two
// folders. None of these functions fails.

#include <string>
#include <string_view>
#include <vector>

namespace larkspire::projects {

// p with every symbolic link resolved; the cleaned p when that fails.
std::string realpath(std::string_view p);

// True when realpath(a) and realpath(b) are equal byte for byte.
bool samePath(std::string_view a, std::string_view b);

// "~" is the home folder, "~/rest" the home folder joined with rest; any other
// path, or any path when the home folder is unknown, is returned unchanged.
std::string expandHome(std::string_view p);

// The cleaned, link-resolved form of p after expanding "~".
std::string normPath(std::string_view p);

// True when some element of list names the same folder as p (normPath of
// both equal, or samePath).
bool containsPath(const std::vector<std::string>& list, std::string_view p);

// True when p can be examined (following links) and is a folder.
bool dirExists(std::string_view p);

}  // namespace larkspire::projects
