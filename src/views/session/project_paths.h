#pragma once

// Repository paths as the rail, the workspace and the session compare them:
// cleaned, byte for byte, and tested against the catalogue's hidden entries.

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace larkspire::views {

// The path is already as cleaning leaves it: no empty, "." or ".." element
// and no trailing "/" (the catalogue's paths are, nearly always).
bool projectPathIsClean(std::string_view path);
// The path as base::CleanPath gives it (a clean path is returned at once).
std::string projectCleanPath(std::string_view path);
// Two repository paths name the same folder: equal after cleaning, byte for
// byte. File systems here tell letter case apart, so /src/App and /src/app
// are two repositories; links are resolved by the services that hand the
// paths over (the catalogue, the open repository).
bool projectPathsEqual(std::string_view a, std::string_view b);

// The hidden entries, cleaned, as a set to look a path and its folders up in.
struct projectHiddenSet {
  explicit projectHiddenSet(const std::vector<std::string>& hidden);
  // Some entry is the cleaned path or a folder holding it.
  bool covers(std::string_view raw) const;
  std::set<std::string, std::less<>> entries;
};
// Some hidden entry names path or a folder that holds it.
bool projectPathHidden(std::string_view path, const std::vector<std::string>& hidden);

}  // namespace larkspire::views
