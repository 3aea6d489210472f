#pragma once

// What the other parts of a window ask of the operations: rebases, rewords
// and bisects.

#include <string>
#include <vector>

namespace larkspire::views::operations {

// The operation in progress goes on.
struct Continue {};
// The reword form of the commit, showing its subject.
struct RewordCommit {
  std::string commit{};
  std::string subject{};
};
// An interactive rebase above these parents of the oldest commit rebased;
// asks first.
struct InteractiveRebase {
  std::vector<std::string> parents{};
};
// A bisect with commit as the bad one; asks first.
struct StartBisect {
  std::string commit{};
};
enum class BisectVerdict { Good, Bad };
struct BisectMark {
  std::string commit{};
  BisectVerdict verdict = BisectVerdict::Bad;
};

}  // namespace larkspire::views::operations
