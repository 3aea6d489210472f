#pragma once

// Deep links of the larkspire: scheme, turned into routes of the window.

#include <string>
#include <string_view>

#include "base/error.h"

namespace larkspire::app {

inline constexpr std::string_view kDeepLinkPrefix = "larkspire://";

// A launch argument is a deep link when it begins with "larkspire://" (the
// bare prefix included); the comparison is exact.
bool IsDeepLinkArg(std::string_view arg);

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
