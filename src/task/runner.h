#pragma once

// The runner of named background tasks: every piece of slow work runs on a
// thread of its own under one shared cancellable context. A task's failure is
// logged once, an exception escaping a task is logged as a recovered panic,
// and Close cancels everything and waits a bounded time for the tasks.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "logging/slog.h"

namespace larkspire::task {

// What Close returns when tasks are still running at its time-out.
inline const base::Err ErrShutdownTimeout =
    base::New("background tasks did not finish before shutdown");

// The body of a task: gets the runner's context, returns its failure or null.
using Work = std::function<base::Err(const base::Context&)>;

class Runner {
 public:
  // A runner whose context derives from the background context. The logger
  // may discard (default-constructed): failures and panics are then silent.
  static std::shared_ptr<Runner> New(logging::SLogger logger);

  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;
  // Cancels the context (tasks still running are told to stop) without
  // waiting; the tasks keep the shared state alive until they end.
  ~Runner();

  // The context every task receives; cancelled by Close. Callers derive
  // shorter-lived contexts from it.
  base::Context Context() const;

  // Starts work as the task called name (a dotted name such as "git.commit",
  // also the "op" of its log records) on a new thread and returns at once.
  // Safe from any thread, from inside a task and after Close (the task then
  // receives an already cancelled context).
  void Go(std::string name, Work work);

  // Cancels the context (only the first call does) and waits until every
  // task has ended, at most timeout (3 seconds when zero or less). Returns
  // ErrShutdownTimeout when tasks were still running; they are left to end
  // on their own.
  base::Err Close(std::chrono::nanoseconds timeout);

 private:
  struct State;

  explicit Runner(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

}  // namespace larkspire::task
