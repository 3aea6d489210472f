#pragma once

// A remote branch name cut into its remote and its branch: the branch list,
// the push and the pull read upstreams through it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspire::views {

struct upstreamSplit {
  std::string Remote;
  std::string Branch;
  bool operator==(const upstreamSplit&) const = default;
};

// Cuts the trimmed name after the first remote (in the order given) that
// prefixes it followed by "/", else at its first "/"; nothing when either
// part would be empty.
std::optional<upstreamSplit> splitUpstreamName(std::string_view name,
                                               const std::vector<std::string>& remotes);

}  // namespace larkspire::views
