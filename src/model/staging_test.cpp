#include "model/staging.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace larkspire::model {
namespace {

using Paths = std::vector<std::string>;
using Reasons = std::map<std::string, std::string>;

TEST(ModelStagingTest, Complete) {
  struct Case {
    std::string name;
    Paths succeeded;
    Paths failed;
    Paths skipped;
    Reasons failureReasons;
    Reasons skipReasons;
    bool want;
  };
  const std::vector<Case> cases = {
      {"nothing handled", {}, {}, {}, {}, {}, true},
      {"only succeeded", {"a", "b"}, {}, {}, {}, {}, true},
      {"one failed", {"a"}, {"b"}, {}, {{"b", "boom"}}, {}, false},
      {"one skipped, nothing failed", {"a"}, {}, {"b"}, {}, {{"b", "nothing"}}, false},
      {"only failed", {}, {"a"}, {}, {}, {}, false},
      // The path lists decide, not the reason maps.
      {"stray reasons", {"a"}, {}, {}, {{"a", "boom"}}, {{"a", "conflict"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchOutcome outcome;
    outcome.Action = batch_action::Stage;
    outcome.Succeeded = c.succeeded;
    outcome.Failed = c.failed;
    outcome.Skipped = c.skipped;
    outcome.FailureReasons = c.failureReasons;
    outcome.SkipReasons = c.skipReasons;
    EXPECT_EQ(outcome.Complete(), c.want);
  }
}

TEST(ModelStagingTest, Reasons) {
  BatchOutcome full;
  full.Action = batch_action::Discard;
  full.Succeeded = {"ok.txt"};
  full.Failed = {"locked.txt"};
  full.Skipped = {"both.txt", "gone.txt"};
  full.FailureReasons = {{"locked.txt", "index.lock exists"}};
  full.SkipReasons = {{"both.txt", skip_reason::Conflict}, {"gone.txt", skip_reason::Missing}};

  BatchOutcome withoutMaps;
  withoutMaps.Failed = {"a"};
  withoutMaps.Skipped = {"b"};

  struct Case {
    std::string name;
    BatchOutcome outcome;
    std::string path;
    std::string failure;
    std::string skip;
  };
  const std::vector<Case> cases = {
      {"failed path", full, "locked.txt", "index.lock exists", ""},
      {"skipped path", full, "both.txt", "", "conflict"},
      {"another skipped path", full, "gone.txt", "", "missing"},
      {"succeeded path has no entry", full, "ok.txt", "", ""},
      {"unknown path", full, "other.txt", "", ""},
      {"empty path", full, "", "", ""},
      {"failed path of an outcome without maps", withoutMaps, "a", "", ""},
      {"skipped path of an outcome without maps", withoutMaps, "b", "", ""},
      // Paths compare byte for byte.
      {"case differs", full, "LOCKED.txt", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.outcome.FailureReason(c.path), c.failure);
    EXPECT_EQ(c.outcome.SkipReason(c.path), c.skip);
  }
}

}  // namespace
}  // namespace larkspire::model
