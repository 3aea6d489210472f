#pragma once

// Cancellation contexts: a cancel signal with an optional deadline, handed to
// every call that may block. Children follow their parent; cancelling a child
// never affects the parent.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/error.h"

namespace larkspire::base {

// The errors of an ended context, compared by identity (base::Is).
inline const Err Canceled = New("context canceled");
inline const Err DeadlineExceeded = New("context deadline exceeded");

namespace detail {
struct ContextState;
}

using Clock = std::chrono::steady_clock;
using CancelFunc = std::function<void()>;

// Keeps a callback registered on a context; unregisters when destroyed. A
// callback that is already running when the registration ends is not waited
// for, so callbacks must only touch state they own or share safely.
class [[nodiscard]] Registration {
 public:
  Registration() = default;
  Registration(std::weak_ptr<detail::ContextState> state, uint64_t id)
      : state_(std::move(state)), id_(id) {}
  Registration(Registration&& other) noexcept { *this = std::move(other); }
  Registration& operator=(Registration&& other) noexcept;
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  ~Registration() { Release(); }

  void Release();

 private:
  std::weak_ptr<detail::ContextState> state_;
  uint64_t id_ = 0;
};

class Context {
 public:
  // The root context: never cancelled, no deadline.
  static Context Background() { return Context(); }

  // Null while the context runs; Canceled or DeadlineExceeded once it ended.
  base::Err Err() const;
  bool Done() const { return static_cast<bool>(Err()); }

  // Blocks until the context ends (forever for Background).
  void Wait() const;
  // Waits at most d; true when the context has ended.
  bool WaitFor(Clock::duration d) const;

  std::optional<Clock::time_point> Deadline() const;

  // A descriptor that becomes readable once the context ends, for poll();
  // -1 for a context that can never end. Owned by the context.
  int EventFd() const;

  // Runs fn once when the context ends, on the thread that ends it; at once,
  // on this thread, when it has already ended.
  Registration OnDone(std::function<void()> fn) const;

 private:
  friend std::pair<Context, CancelFunc> WithCancel(const Context&);
  friend std::pair<Context, CancelFunc> WithDeadline(const Context&, Clock::time_point);
  Context() = default;
  explicit Context(std::shared_ptr<detail::ContextState> s) : s_(std::move(s)) {}

  std::shared_ptr<detail::ContextState> s_;
};

std::pair<Context, CancelFunc> WithCancel(const Context& parent);
std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Clock::time_point deadline);
std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Clock::duration timeout);

}  // namespace larkspire::base
