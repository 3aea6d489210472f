/*
 * Keeps one token bucket per map entry, all under one mutex, and refills a bucket only when Take
 * touches it. A refused Take is counted in its bucket, and the count is handed out once, by the
 * next granted Take or by TakeLeftOut.
 */
#include "mcp/record_budget.h"

#include <algorithm>

namespace larkspire::mcp {
namespace {

// The key of the peers that come after the first kPeers.
constexpr const char* kOtherPeers = "*";

}  // namespace

RecordBudget::Grant RecordBudget::Take(const std::string& peer, TimePoint now) {
  std::lock_guard lock(mu_);
  auto it = peers_.find(peer);
  if (it == peers_.end()) {
    // The shared entry is left out of the count, so it takes no peer's place.
    const bool own = peers_.size() - peers_.count(kOtherPeers) < kPeers;
    it = peers_.try_emplace(own ? peer : kOtherPeers, bucket{kBurst, now, 0}).first;
  }
  bucket& b = it->second;
  if (now > b.at) {
    const auto steps = (now - b.at) / kRefill;
    if (steps > 0) {
      b.tokens = static_cast<size_t>(
          std::min<int64_t>(static_cast<int64_t>(b.tokens) + steps, static_cast<int64_t>(kBurst)));
      // Moves on by whole steps only: after 2.5 seconds two tokens return and the half second
      // counts towards the next.
      b.at += steps * kRefill;
    }
  }
  if (b.tokens == 0) {
    ++b.leftOut;
    return {};
  }
  --b.tokens;
  return {true, std::exchange(b.leftOut, 0)};
}

std::vector<std::pair<std::string, int64_t>> RecordBudget::TakeLeftOut() {
  std::lock_guard lock(mu_);
  std::vector<std::pair<std::string, int64_t>> out;
  for (auto& [peer, b] : peers_) {
    if (b.leftOut > 0) out.emplace_back(peer, std::exchange(b.leftOut, 0));
  }
  return out;
}

}  // namespace larkspire::mcp
