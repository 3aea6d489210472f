#pragma once

// Gates that keep the reads a screen repeats all the time to one run per
// repository: each read of a large repository can take minutes, and
// overlapping runs only compete for the same disk and processor.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/context.h"
#include "base/error.h"

namespace larkspire::service {

// One run at a time; a later caller waits its turn, or gives up when its
// context ends.
class serialGate {
 public:
  // Ends the turn when it goes out of scope.
  class [[nodiscard]] Turn {
   public:
    Turn() = default;
    explicit Turn(serialGate* gate) : gate_(gate) {}
    Turn(Turn&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
      if (gate_) gate_->leave();
    }

   private:
    serialGate* gate_ = nullptr;
  };

  // The caller's turn, once no other run holds one; ctx's error when it ends
  // first.
  base::Result<Turn> Enter(const base::Context& ctx);
  // Callers waiting for a turn.
  int waiting() const;

 private:
  void leave();

  struct shared {
    std::mutex mu;
    std::condition_variable cv;
    bool busy = false;
    int waiting = 0;
  };
  std::shared_ptr<shared> s_ = std::make_shared<shared>();
};

// The newest run wins: entering cancels the run that holds the gate and
// waits for it to end, so a result nobody will use stops costing at once.
class latestGate {
 public:
  // The context the run goes on under (cancelled by the next Enter) and its
  // turn.
  struct [[nodiscard]] Run {
    base::Context ctx = base::Context::Background();
    serialGate::Turn turn;
  };

  // ctx's error when it ends before the running one has stopped.
  base::Result<Run> Enter(const base::Context& ctx);

 private:
  std::mutex mu_;
  base::CancelFunc cancelRunning_;
  uint64_t entered_ = 0;
  serialGate turns_;
};

}  // namespace larkspire::service
