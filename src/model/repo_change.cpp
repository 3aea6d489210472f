#include "model/repo_change.h"

namespace larkspire::model {

void NoteKinds(RepoChangeTimes& times, const RepoChange& change, RepoChangeClock::time_point at) {
  for (size_t i = 0; i < kRepoChangeKinds.size(); ++i) {
    if (change.*kRepoChangeKinds[i]) times[i] = at;
  }
}

RepoChange UnshownChange(const WatchedRepoChange& seen, const RepoChangeTimes& told) {
  RepoChange left = seen.change;
  for (size_t i = 0; i < kRepoChangeKinds.size(); ++i) {
    // An event at the very moment of the reload may have come just after
    // it; one of unknown time may have come at any time.
    const RepoChangeClock::time_point at = seen.newest[i];
    if (at != RepoChangeClock::time_point{} && at < told[i]) left.*kRepoChangeKinds[i] = false;
  }
  return left;
}

}  // namespace larkspire::model
