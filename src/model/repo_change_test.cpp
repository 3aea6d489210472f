#include "model/repo_change.h"

#include <gtest/gtest.h>

namespace larkspire::model {
namespace {

using namespace std::chrono_literals;

// A kind the screens reloaded after its newest event was shown by that
// reload; one whose event came after, or at an unknown time, was not.
TEST(UnshownChange, KeepsTheKindsWhoseNewestEventCameAfterTheScreensReloadedThem) {
  const RepoChangeClock::time_point zero{}, told = zero + 10s;
  RepoChangeTimes reloaded{};
  NoteKinds(reloaded, {.refs = true, .index = true, .worktree = true}, told);
  EXPECT_EQ(reloaded[RepoChangeKindIndex(&RepoChange::refs)], told);
  EXPECT_EQ(reloaded[RepoChangeKindIndex(&RepoChange::config)], zero);

  struct Case {
    const char* name;
    RepoChange change;
    RepoChangeClock::time_point at;  // of every kind the change touched
    RepoChange want;
  } cases[] = {
      {"the program's own write, before the reload",
       {.refs = true, .worktree = true},
       told - 1ms,
       {}},
      {"a write just after the reload",
       {.refs = true, .worktree = true},
       told + 1ms,
       {.refs = true, .worktree = true}},
      {"at the very moment of the reload", {.refs = true}, told, {.refs = true}},
      {"a kind never reloaded", {.config = true}, told - 1ms, {.config = true}},
      {"of unknown time", {.index = true}, zero, {.index = true}},
  };
  for (const auto& c : cases) {
    WatchedRepoChange seen{c.change};
    NoteKinds(seen.newest, c.change, c.at);
    EXPECT_EQ(UnshownChange(seen, reloaded), c.want) << c.name;
  }

  // Each kind by its own time: the old echo goes, the new write stays.
  WatchedRepoChange mixed{{.refs = true, .worktree = true}};
  NoteKinds(mixed.newest, {.refs = true}, told - 5ms);
  NoteKinds(mixed.newest, {.worktree = true}, told + 5ms);
  EXPECT_EQ(UnshownChange(mixed, reloaded), (RepoChange{.worktree = true}));
}

}  // namespace
}  // namespace larkspire::model
