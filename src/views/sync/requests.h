#pragma once

// What the other parts of a window ask of fetching and pulling.

#include <string>

namespace larkspire::views::sync {

// A fetch of the remote; an empty one fetches the default one.
struct Fetch {
  std::string remote{};
};
// The tags of the remote; an empty one fetches every remote's.
struct FetchTags {
  std::string remote{};
};
struct PruneRemote {
  std::string remote{};
};
struct Pull {};
struct OpenPullFrom {};
// Every frame: a due automatic fetch.
struct AutoFetch {};
// The next automatic fetch is planned from the interval.
struct ArmAutoFetchWake {};
// The interval changed: a wake armed for the old one goes, planned afresh.
struct ReplanAutoFetch {};

}  // namespace larkspire::views::sync
