/*
 * Cuts a remote branch name such as "origin/main" into remote and branch, trying the names of
 * known remotes before falling back to the first slash. The session's method only collects those
 * names from gitRemotes.
 */
#include "views/session/upstream_split.h"

#include "base/strings.h"
#include "views/session/session_part.h"

namespace larkspire::views {

std::optional<upstreamSplit> splitUpstreamName(std::string_view raw,
                                               const std::vector<std::string>& remotes) {
  const std::string_view name = base::TrimSpace(raw);
  if (name.empty()) return std::nullopt;
  // With a remote "team/fork", "team/fork/main" gives "team/fork" and "main"; the first slash
  // alone would give "team" and "fork/main".
  for (const std::string& remote : remotes) {
    if (remote.empty()) continue;
    const std::string prefix = remote + "/";
    // The strict size check keeps "origin/" from giving an empty branch.
    if (name.size() > prefix.size() && name.starts_with(prefix)) {
      return upstreamSplit{remote, std::string(name.substr(prefix.size()))};
    }
  }
  const size_t slash = name.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 >= name.size()) {
    return std::nullopt;
  }
  return upstreamSplit{std::string(name.substr(0, slash)), std::string(name.substr(slash + 1))};
}

std::optional<upstreamSplit> SessionPart::splitUpstream(std::string_view name) const {
  std::vector<std::string> remotes;
  remotes.reserve(gitRemotes.size());
  for (const model::Remote& r : gitRemotes) remotes.push_back(r.Name);
  return splitUpstreamName(name, remotes);
}

}  // namespace larkspire::views
