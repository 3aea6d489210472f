#pragma once

// What a change to a repository touched, so that each screen reloads only
// what it draws. The watcher tells it from the paths that changed; the
// program tells it for its own writes.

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

}  // namespace larkspire::model
