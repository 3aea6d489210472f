#pragma once

// The automated bisect's output as the dialog keeps it: a ring of the
// newest lines, bounded by count and by bytes.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace larkspire::views {

// The output kept for display: at most kBisectOutputLines lines and
// kBisectOutputBytes bytes (one line feed counted per line); the oldest go
// first, the newest always stays.
inline constexpr size_t kBisectOutputLines = 200;
inline constexpr int64_t kBisectOutputBytes = 24'576;
struct BisectOutputRing {
  std::deque<std::string> lines;
  int64_t bytes = 0;
  void append(std::string line);
  void clear() {
    lines.clear();
    bytes = 0;
  }
  std::string joined() const;
};

// Lines handed over from the run's reader threads: they wait here (bounded
// like the ring) until one posted step per event-loop turn moves them all.
struct BisectLineInbox {
  std::mutex mu;
  BisectOutputRing pending;
  uint64_t seq = 0;     // the run whose lines are taken (set when it starts)
  bool posted = false;  // a step that empties the inbox is on its way
};

// Reader thread: adds a line of run seq; a line of a run other than the
// inbox's is dropped. True when the caller must post the step that takes the
// batch: the first line since the last take.
bool pushBisectLine(BisectLineInbox& inbox, uint64_t seq, std::string line);
// Main thread: takes every waiting line and the run they belong to.
BisectOutputRing takeBisectLines(BisectLineInbox& inbox, uint64_t& seq);

}  // namespace larkspire::views
