#include "model/snapshot.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace larkspire::model {
namespace {

TEST(ModelSnapshotTest, BatchJournalDone) {
  struct Case {
    std::string name;
    std::vector<std::string> paths;
    std::map<std::string, std::string> status;
    int64_t done;
  };
  const std::vector<Case> cases = {
      {"empty journal", {}, {}, 0},
      {"nothing handled yet", {"a", "b"}, {{"a", "pending"}, {"b", "pending"}}, 0},
      {"part of the batch handled",
       {"a", "b", "c"},
       {{"a", "succeeded"}, {"b", "failed"}, {"c", "pending"}},
       2},
      {"every path failed", {"a", "b"}, {{"a", "failed"}, {"b", "failed"}}, 2},
      // Paths the map does not hold are not counted either way.
      {"status lacks a path", {"a", "b", "c"}, {{"a", "succeeded"}}, 1},
      // Only the map is counted, not the list of paths.
      {"status holds a path outside the list", {"a"}, {{"a", "succeeded"}, {"z", "failed"}}, 2},
      {"an unknown state counts as handled", {"a"}, {{"a", "interrupted"}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BatchJournal j;
    j.Paths = c.paths;
    j.Status = c.status;
    EXPECT_EQ(j.Done(), c.done);
  }
}

}  // namespace
}  // namespace larkspire::model
