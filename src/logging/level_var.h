#pragma once

#include <atomic>

#include "logging/slog.h"

namespace larkspire::logging {

// The current level, shared by every handler of one logger; a change is seen
// by all of them at once.
class LevelVar {
 public:
  explicit LevelVar(Level level = Level::Info) : level_(static_cast<int>(level)) {}

  Level Get() const { return static_cast<Level>(level_.load(std::memory_order_relaxed)); }
  void Set(Level level) { level_.store(static_cast<int>(level), std::memory_order_relaxed); }

 private:
  std::atomic<int> level_;
};

}  // namespace larkspire::logging
