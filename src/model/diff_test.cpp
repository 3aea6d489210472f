/*
 * Checks Diff::Empty against a table of binary flag, submodule flag and hunk count, building a
 * fresh Diff for each row.
 */
#include "model/diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspire::model {
namespace {

TEST(ModelDiffTest, Empty) {
  struct Case {
    std::string name;
    bool binary;
    bool submodule;
    int hunks;
    bool want;
  };
  const std::vector<Case> cases = {
      {"text without hunks", false, false, 0, true},
      {"text with a hunk", false, false, 1, false},
      {"text with hunks", false, false, 2, false},
      {"binary without hunks", true, false, 0, false},
      {"submodule without hunks", false, true, 0, false},
      {"submodule with a hunk", false, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Diff diff;
    diff.Path = "a.txt";
    diff.Binary = c.binary;
    diff.Submodule = c.submodule;
    // Empty asks only whether Hunks has entries, so identical hunks with just a header suffice; a
    // count of 0 skips the loop and leaves the list empty.
    for (int i = 0; i < c.hunks; ++i) {
      Hunk hunk;
      hunk.Header = "@@ -1 +1 @@";
      diff.Hunks.push_back(hunk);
    }
    EXPECT_EQ(diff.Empty(), c.want);
  }
}

}  // namespace
}  // namespace larkspire::model
