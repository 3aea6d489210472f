#pragma once

// The inbox through which an agent's events reach the main thread: the
// agent's thread adds each event of the running turn, and one posted step
// takes all that waited, so many small events cost one step per event-loop
// turn. A turn has a number; an event of another turn than the inbox's is
// dropped, so a cancelled or finished turn never lands in the next one.

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "model/ai.h"

namespace larkspire::views {

// The agent's events waiting for the main thread.
struct AIEventInbox {
  std::mutex mu;
  std::vector<model::AIEvent> events;
  uint64_t turn = 0;    // the turn whose events are taken; 0: none
  bool posted = false;  // a step that empties the inbox is on its way
};

// The agent's thread: adds an event of turn; one of another turn than the
// inbox's is dropped. True when the caller must post the step that takes
// the batch (the first event since the last take).
inline bool pushAIEvent(AIEventInbox& inbox, uint64_t turn, const model::AIEvent& event) {
  std::lock_guard lock(inbox.mu);
  if (turn == 0 || turn != inbox.turn) return false;
  inbox.events.push_back(event);
  if (inbox.posted) return false;
  inbox.posted = true;
  return true;
}

// Main thread: takes the waiting events, with the turn they belong to.
inline std::vector<model::AIEvent> takeAIEvents(AIEventInbox& inbox, uint64_t& turn) {
  std::lock_guard lock(inbox.mu);
  inbox.posted = false;
  turn = inbox.turn;
  return std::exchange(inbox.events, {});
}

}  // namespace larkspire::views
