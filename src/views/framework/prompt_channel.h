#pragma once

// What an asking thread waits on: a one-slot channel and the clock of its
// time limit. The main thread answers with a send that never blocks (a value
// sent while the slot is full is dropped), so an asker that has given up is
// harmless. Tests drive the time limit with a fake clock.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace larkspire::views {

class PromptClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~PromptClock() = default;
  virtual TimePoint Now() = 0;
  // Waits on cv (lock held) until ready() holds or the clock reaches
  // deadline; says whether ready() holds.
  virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         TimePoint deadline, const std::function<bool()>& ready) = 0;
};

// The steady clock of the machine.
PromptClock& systemPromptClock();

template <class T>
class OneSlot {
 public:
  // Puts v into the empty slot; a full slot keeps its value and v is dropped.
  bool TrySend(T v) {
    {
      std::lock_guard lock(mu_);
      if (value_) return false;
      value_ = std::move(v);
    }
    cv_.notify_all();
    return true;
  }

  // The value, once one is sent before the clock passes limit from now.
  std::optional<T> Receive(PromptClock& clock, std::chrono::milliseconds limit) {
    const auto deadline = clock.Now() + limit;
    std::unique_lock lock(mu_);
    if (!clock.WaitUntil(lock, cv_, deadline, [this] { return value_.has_value(); })) {
      return std::nullopt;
    }
    return std::exchange(value_, std::nullopt);
  }

  bool Full() const {
    std::lock_guard lock(mu_);
    return value_.has_value();
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::optional<T> value_;
};

}  // namespace larkspire::views
