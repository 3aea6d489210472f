#pragma once

// Deep links of the larkspire: scheme, turned into routes of the window.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace larkspire::app {

inline constexpr std::string_view kDeepLinkPrefix = "larkspire://";

// A launch argument is a deep link when it begins with "larkspire://" (the
// bare prefix included); the comparison is exact.
bool IsDeepLinkArg(std::string_view arg);

// The paths among a first launch's arguments (after the toolkit took its own
// options), made absolute against the working folder: every argument but a
// deep link, an empty one and an option ("-x", "--x"); after "--" every
// argument is a path. Names are kept byte for byte, blanks included.
std::vector<std::string> LaunchPaths(const std::vector<std::string>& args, std::string_view cwd);

struct DeepLink {
  std::string Host;  // as written: compared case-sensitively
  std::string Path;  // percent-decoded, without leading and trailing "/"
};

// Parses a larkspire: URL. Other schemes, control characters, spaces and bad
// percent escapes fail.
base::Result<DeepLink> ParseDeepLink(std::string_view url);

// "home" and the empty link go to "/workbench"; another host to "/" + host
// (the path is then ignored); no host but a path to "/" + path.
std::string DeepLinkRoute(const DeepLink& link);

}  // namespace larkspire::app
