// The session tells a write once: the status is read again when the change
// can show there, and every subscriber hears of it.

#include <gtest/gtest.h>

#include "views/session/part_fixture.h"
#include "views/session/session_writes_fixture.h"

namespace larkspire::views {
namespace {

class SessionTest : public SessionWritesOn<GitPartTest<NoFeature, registerNoFeature>> {};

TEST_F(SessionTest, AWriteIsToldOnceAndReadsTheStatusOnlyWhereItShows) {
  struct Case {
    const char* name;
    model::RepoChange change;
    bool reads;  // a status read follows
  } cases[] = {
      {"index", {.index = true}, true},        {"refs", {.refs = true}, true},
      {"work tree", {.worktree = true}, true}, {"operation", {.operation = true}, true},
      {"config", {.config = true}, false},     {"stashes", {.stashes = true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard_.clear();
    const uint64_t reads = app_->gitStatusReads;
    app_->repoWritten(c.change);
    host_.Drain();
    ASSERT_EQ(heard_.size(), 1u);
    EXPECT_EQ(heard_[0], c.change);
    EXPECT_EQ(app_->gitStatusReads - reads, c.reads ? 1u : 0u);
  }
}

}  // namespace
}  // namespace larkspire::views
