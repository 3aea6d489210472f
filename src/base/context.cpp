/*
 * Holds the state behind Context handles and the ways it ends. Each end goes through
 * ContextState::cancel, which records the first error under the mutex and then, unlocked, wakes
 * waiters and runs callbacks. A child shares ownership of its parent, while the callback that
 * links them holds both weakly, so no ownership cycle forms. A passed deadline is acted on by the
 * timer thread or by a call that checks the clock, whichever comes first.
 */
#include "base/context.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace larkspire::base {
namespace detail {

struct ContextState : std::enable_shared_from_this<ContextState> {
  std::mutex mu;
  std::condition_variable cv;
  base::Err err;  // null while running
  std::optional<Clock::time_point> deadline;
  std::map<uint64_t, std::function<void()>> callbacks;
  uint64_t nextId = 1;
  int efd = -1;
  Registration parentLink;               // removed from the parent once this one ends
  std::shared_ptr<ContextState> parent;  // a child keeps its parent alive

  ~ContextState() {
    if (efd >= 0) ::close(efd);
  }

  void signalFd() {
    uint64_t one = 1;
    // The counter only ever needs to be non-zero; a failed write means it
    // already is.
    [[maybe_unused]] auto n = ::write(efd, &one, sizeof one);
  }

  // Only the first call counts; later ones return at err. Callbacks are taken out of the map and
  // run without mu, because they may lock it again, as one calling Err() would.
  void cancel(const base::Err& why) {
    std::map<uint64_t, std::function<void()>> toRun;
    Registration link;
    {
      std::lock_guard lock(mu);
      if (err) return;
      err = why;
      toRun.swap(callbacks);
      link = std::move(parentLink);
      // Done under mu so that it pairs with EventFd: if the descriptor is created later, EventFd
      // sees err and signals it itself.
      if (efd >= 0) signalFd();
    }
    cv.notify_all();
    // Release locks the parent's mutex, so it waits until mu is free.
    link.Release();
    for (auto& [id, fn] : toRun) fn();
  }

  // Call without mu held, since cancel locks it.
  void checkDeadline() {
    if (deadline && Clock::now() >= *deadline) cancel(DeadlineExceeded);
  }
};

// One thread that ends contexts whose deadline has passed. Deliberately
// leaked: contexts may still be alive while static objects are destroyed.
class DeadlineTimer {
 public:
  static DeadlineTimer& Get() {
    static auto* timer = new DeadlineTimer();
    return *timer;
  }

  void Add(Clock::time_point at, std::weak_ptr<ContextState> state) {
    {
      std::lock_guard lock(mu_);
      queue_.emplace(at, std::move(state));
    }
    cv_.notify_one();
  }

 private:
  DeadlineTimer() {
    std::thread([this] { loop(); }).detach();
  }

  void loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (queue_.empty()) {
        cv_.wait(lock);
        continue;
      }
      auto first = queue_.begin();
      if (Clock::now() < first->first) {
        // Add may wake this wait with an earlier deadline, so the loop looks at the front of the
        // queue afresh.
        cv_.wait_until(lock, first->first);
        continue;
      }
      auto state = first->second.lock();
      queue_.erase(first);
      // cancel runs callbacks, and one that calls WithDeadline would need mu_ through Add.
      lock.unlock();
      if (state) state->cancel(DeadlineExceeded);
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::multimap<Clock::time_point, std::weak_ptr<ContextState>> queue_;
};

}  // namespace detail

Registration& Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    Release();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void Registration::Release() {
  // An ended context has already emptied its map, so erase then finds nothing.
  if (auto s = state_.lock(); s && id_ != 0) {
    std::lock_guard lock(s->mu);
    s->callbacks.erase(id_);
  }
  state_.reset();
  id_ = 0;
}

base::Err Context::Err() const {
  if (!s_) return nullptr;
  s_->checkDeadline();
  std::lock_guard lock(s_->mu);
  return s_->err;
}

void Context::Wait() const {
  if (!s_) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::unique_lock lock(s_->mu);
  while (!s_->err) {
    if (s_->deadline) {
      if (s_->cv.wait_until(lock, *s_->deadline) == std::cv_status::timeout) {
        lock.unlock();
        s_->checkDeadline();
        lock.lock();
      }
    } else {
      s_->cv.wait(lock);
    }
  }
}

bool Context::WaitFor(Clock::duration d) const {
  if (!s_) {
    std::this_thread::sleep_for(d);
    return false;
  }
  auto until = Clock::now() + d;
  if (s_->deadline && *s_->deadline < until) until = *s_->deadline;
  {
    std::unique_lock lock(s_->mu);
    s_->cv.wait_until(lock, until, [&] { return static_cast<bool>(s_->err); });
  }
  // Done checks the clock itself, so a wait cut short at the deadline returns true even when the
  // timer thread is late.
  return Done();
}

std::optional<Clock::time_point> Context::Deadline() const {
  if (!s_) return std::nullopt;
  return s_->deadline;
}

int Context::EventFd() const {
  if (!s_) return -1;
  s_->checkDeadline();
  std::lock_guard lock(s_->mu);
  if (s_->efd < 0) {
    s_->efd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s_->efd >= 0 && s_->err) s_->signalFd();
  }
  return s_->efd;
}

Registration Context::OnDone(std::function<void()> fn) const {
  if (!s_) return {};
  s_->checkDeadline();
  {
    std::lock_guard lock(s_->mu);
    if (!s_->err) {
      // Ids start at 1, as 0 marks an empty Registration.
      uint64_t id = s_->nextId++;
      s_->callbacks.emplace(id, std::move(fn));
      return Registration(s_, id);
    }
  }
  fn();
  return {};
}

std::pair<Context, CancelFunc> WithCancel(const Context& parent) {
  auto child = std::make_shared<detail::ContextState>();
  if (parent.s_) {
    child->deadline = parent.s_->deadline;
    child->parent = parent.s_;
    std::weak_ptr<detail::ContextState> weakChild = child;
    std::weak_ptr<detail::ContextState> weakParent = parent.s_;
    // If the parent has already ended, this runs at once and the child is cancelled before link is
    // stored.
    auto link = parent.OnDone([weakChild, weakParent] {
      auto c = weakChild.lock();
      auto p = weakParent.lock();
      if (!c || !p) return;
      base::Err why;
      {
        std::lock_guard lock(p->mu);
        why = p->err;
      }
      c->cancel(why ? why : Canceled);
    });
    std::lock_guard lock(child->mu);
    // cancel may have run already and would not release a link stored now; the local link then
    // unregisters itself, after the lock is gone.
    if (!child->err) child->parentLink = std::move(link);
  }
  std::weak_ptr<detail::ContextState> weak = child;
  CancelFunc cancel = [weak] {
    if (auto c = weak.lock()) c->cancel(Canceled);
  };
  return {Context(child), std::move(cancel)};
}

std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Clock::time_point deadline) {
  auto parentDeadline = parent.Deadline();
  auto [ctx, cancel] = WithCancel(parent);
  // With a parent at 1 h and a request for 2 h the inherited 1 h stands, and the parent's end
  // reaches the child without a timer entry of its own.
  if (parentDeadline && *parentDeadline <= deadline) return {ctx, cancel};
  {
    std::lock_guard lock(ctx.s_->mu);
    ctx.s_->deadline = deadline;
  }
  if (Clock::now() >= deadline) {
    ctx.s_->cancel(DeadlineExceeded);
  } else {
    detail::DeadlineTimer::Get().Add(deadline, ctx.s_);
  }
  return {ctx, cancel};
}

std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Clock::duration timeout) {
  return WithDeadline(parent, Clock::now() + timeout);
}

}  // namespace larkspire::base
