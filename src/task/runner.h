#pragma once

// The runner of named background tasks: every piece of slow work runs on a
// thread of its own under one shared cancellable context. A task's failure is
// logged once, an exception escaping a task is logged as a recovered panic,
// and Close cancels everything and waits a bounded time for the tasks. Work
// whose caller wants its result replies through an executor instead.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/context.h"
#include "base/error.h"
#include "logging/slog.h"
#include "task/executor.h"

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

  // Starts work as the task called name, like Go, under a context of its own
  // derived from the runner's, and hands what it returns to done through
  // executor. Work returns a base::Err or a base::Result<T>; done takes the
  // same type. An exception escaping the work reaches done as an error whose
  // text begins "panic: " (with the call stack after a line break); nothing is
  // logged, the failure is done's to report. The task counts as running until
  // done has run, or until the executor refused or dropped it (done is then
  // never called). A null done only runs the work; otherwise executor must
  // not be null.
  //
  // Returns the cancel function of the work's context: calling it (again, or
  // after the work ended, is harmless) cancels this work alone. Cancelled
  // work still replies, with whatever it returned for its ended context,
  // usually that context's error. Close cancels it too.
  template <class Fn, class R = std::invoke_result_t<Fn&, const base::Context&>>
  base::CancelFunc GoAndReply(std::string name, Fn work, std::shared_ptr<Executor> executor,
                              std::type_identity_t<std::function<void(R)>> done);

  // Cancels the context (only the first call does) and waits until every
  // task has ended, at most timeout (3 seconds when zero or less). Returns
  // ErrShutdownTimeout when tasks were still running; they are left to end
  // on their own.
  base::Err Close(std::chrono::nanoseconds timeout);

 private:
  struct State;

  explicit Runner(std::shared_ptr<State> state) : state_(std::move(state)) {}

  // GoAndReply for work that returns an error only.
  base::CancelFunc goAndReply(std::string name, Work work, std::shared_ptr<Executor> executor,
                              std::function<void(base::Err)> done);

  std::shared_ptr<State> state_;
};

template <class Fn, class R>
base::CancelFunc Runner::GoAndReply(std::string name, Fn work, std::shared_ptr<Executor> executor,
                                    std::type_identity_t<std::function<void(R)>> done) {
  if constexpr (std::is_same_v<R, base::Err>) {
    return goAndReply(std::move(name), std::move(work), std::move(executor), std::move(done));
  } else {
    static_assert(std::is_same_v<R, base::Result<typename R::value_type>>,
                  "work returns base::Err or base::Result<T>");
    // The value travels beside the error: the work fills the slot on its
    // thread; the executor's hand-over orders that before done reads it.
    auto slot = std::make_shared<std::optional<R>>();
    Work fill = [work = std::move(work), slot](const base::Context& ctx) {
      slot->emplace(work(ctx));
      return base::Err();
    };
    std::function<void(base::Err)> reply;
    if (done) {
      reply = [done = std::move(done), slot](base::Err err) {
        if (err) {
          done(base::Fail(std::move(err)));
        } else {
          done(std::move(**slot));
        }
      };
    }
    return goAndReply(std::move(name), std::move(fill), std::move(executor), std::move(reply));
  }
}

}  // namespace larkspire::task
