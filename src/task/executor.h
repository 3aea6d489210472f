#pragma once

// Where the completion of background work runs: the program posts it to the
// main thread's event loop, tests run it inline or drain a queue themselves.

#include <functional>

namespace larkspire::task {

class Executor {
 public:
  virtual ~Executor() = default;

  // Hands fn over to run once on the executor's thread, after this call began.
  // Returns false when the executor refuses it (its loop has stopped); fn
  // never runs then. An executor that accepts fn but ends without running it
  // must destroy it: whoever waits for fn learns that way that it was dropped.
  virtual bool Post(std::function<void()> fn) = 0;
};

// Runs every callable at once on the thread that posts it.
class InlineExecutor final : public Executor {
 public:
  bool Post(std::function<void()> fn) override {
    fn();
    return true;
  }
};

}  // namespace larkspire::task
