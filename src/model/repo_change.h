#pragma once

// What a change to a repository touched, so that each screen reloads only
// what it draws. The watcher tells it from the paths that changed; the
// program tells it for its own writes.

#include <array>
#include <chrono>
#include <cstddef>

namespace larkspire::model {

struct RepoChange {
  bool refs = false;       // HEAD, branches, tags, remote-tracking branches
  bool index = false;      // the staging area
  bool worktree = false;   // files of the work tree
  bool operation = false;  // a merge, rebase, cherry-pick, revert, am or bisect began or ended
  bool config = false;     // the repository's configuration
  bool stashes = false;    // the stash list

  static constexpr RepoChange All() { return {true, true, true, true, true, true}; }
  constexpr bool Any() const { return refs || index || worktree || operation || config || stashes; }
  // What the status of the work tree can show: its files, the staging area,
  // the branch and its upstream, a running operation.
  constexpr bool Status() const { return refs || index || worktree || operation; }
  constexpr RepoChange& operator|=(const RepoChange& o) {
    refs |= o.refs;
    index |= o.index;
    worktree |= o.worktree;
    operation |= o.operation;
    config |= o.config;
    stashes |= o.stashes;
    return *this;
  }
  friend constexpr RepoChange operator|(RepoChange a, const RepoChange& b) { return a |= b; }
  friend bool operator==(const RepoChange&, const RepoChange&) = default;
};

// Every kind a change may touch, for code that treats them alike.
inline constexpr std::array<bool RepoChange::*, 6> kRepoChangeKinds = {
    &RepoChange::refs,      &RepoChange::index,  &RepoChange::worktree,
    &RepoChange::operation, &RepoChange::config, &RepoChange::stashes};

// The place of kind in kRepoChangeKinds.
constexpr size_t RepoChangeKindIndex(bool RepoChange::*kind) {
  for (size_t i = 0; i < kRepoChangeKinds.size(); ++i) {
    if (kRepoChangeKinds[i] == kind) return i;
  }
  return kRepoChangeKinds.size();
}

using RepoChangeClock = std::chrono::steady_clock;
// One time for each kind, in the order of kRepoChangeKinds; the zero time is
// never.
using RepoChangeTimes = std::array<RepoChangeClock::time_point, kRepoChangeKinds.size()>;

// What the watcher saw: what the events touched and, for each kind, when the
// newest of its events happened (as the watcher read it from the system,
// just after it happened).
struct WatchedRepoChange {
  RepoChange change;
  RepoChangeTimes newest{};
};

// Sets the time of every kind change touched to at.
void NoteKinds(RepoChangeTimes& times, const RepoChange& change, RepoChangeClock::time_point at);

// What of seen the screens have not reloaded yet: the kinds whose newest
// event came after the last time the screens reloaded that kind (told, in
// the order of kRepoChangeKinds). A reload begun after an event reads what
// the event left, so the program's own write, told to the screens as it
// finished, comes back from the watcher as nothing; a write by anyone after
// that still counts.
RepoChange UnshownChange(const WatchedRepoChange& seen, const RepoChangeTimes& told);

}  // namespace larkspire::model
