#pragma once

// What the other parts of a window ask of the remotes.

#include <string>

namespace larkspire::views::remotes {

// The remotes are read again.
struct Reload {};
// The branch's page on its forge; branch is its name on its remote.
struct OpenBranchOnRemote {
  std::string branch{};
};
// The link of the branch's page; branch is its name on its remote.
struct CopyBranchLink {
  std::string branch{};
};
// A pull request for the local branch.
struct OpenPullRequestForBranch {
  std::string branch{};
};

}  // namespace larkspire::views::remotes
