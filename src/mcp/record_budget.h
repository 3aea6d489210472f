#pragma once

// How many approval records the calls of one client address may write: a
// token holder requesting and withdrawing approvals in a loop would otherwise
// fill the log files and rotate away the start of the session and every
// earlier approval. Each peer address has a burst of kBurst records, refilled
// by one every kRefill; records past it are left out and counted, and the
// count is written with the peer's next record (or when the server stops).
// Records of the user's own answers are not counted here.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace larkspire::mcp {

class RecordBudget {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr size_t kBurst = 32;
  static constexpr std::chrono::seconds kRefill{1};
  // Peer addresses with a budget of their own; the addresses seen after them
  // share one more.
  static constexpr size_t kPeers = 8;

  struct Grant {
    bool write = false;
    // The records of this peer left out since its last written one.
    int64_t leftOut = 0;
  };

  // Takes one record of peer at now.
  Grant Take(const std::string& peer, TimePoint now);
  // Every peer's count of records left out and not yet reported; clears them.
  std::vector<std::pair<std::string, int64_t>> TakeLeftOut();

 private:
  struct bucket {
    size_t tokens = kBurst;
    TimePoint at;  // when tokens was last refilled
    int64_t leftOut = 0;
  };

  std::mutex mu_;
  std::map<std::string, bucket> peers_;
};

}  // namespace larkspire::mcp
