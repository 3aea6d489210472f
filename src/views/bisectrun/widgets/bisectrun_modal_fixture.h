#pragma once

// Test-only: the history the automated bisect dialog's widget tests run
// over, on the feature alone or in the whole window alike.

#include <string>

#include "testing/temp_repo.h"

namespace larkspire::views {

// Commits "step 1" … "step 20", each setting file "n" to its number; returns
// the first one's hash.
inline std::string twentySteps(testing::TempRepo& repo) {
  const std::string first = repo.CommitFile("n", "1\n", "step 1");
  for (int i = 2; i <= 20; ++i) {
    repo.CommitFile("n", std::to_string(i) + "\n", "step " + std::to_string(i));
  }
  return first;
}

}  // namespace larkspire::views
