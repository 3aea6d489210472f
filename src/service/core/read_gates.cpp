#include "service/core/read_gates.h"

#include <utility>

namespace larkspire::service {

base::Result<serialGate::Turn> serialGate::Enter(const base::Context& ctx) {
  // The callback keeps the shared part alive: it may still run after this
  // call returned (a registration does not wait for a running callback).
  auto wake = ctx.OnDone([s = s_] {
    std::lock_guard lock(s->mu);
    s->cv.notify_all();
  });
  std::unique_lock lock(s_->mu);
  ++s_->waiting;
  s_->cv.wait(lock, [&] { return !s_->busy || ctx.Done(); });
  --s_->waiting;
  if (auto err = ctx.Err()) return base::Fail(std::move(err));
  s_->busy = true;
  return Turn(this);
}

int serialGate::waiting() const {
  std::lock_guard lock(s_->mu);
  return s_->waiting;
}

void serialGate::leave() {
  std::lock_guard lock(s_->mu);
  s_->busy = false;
  s_->cv.notify_all();
}

base::Result<latestGate::Run> latestGate::Enter(const base::Context& ctx) {
  auto [own, cancel] = base::WithCancel(ctx);
  uint64_t mine = 0;
  {
    std::lock_guard lock(mu_);
    if (cancelRunning_) cancelRunning_();
    cancelRunning_ = cancel;
    mine = ++entered_;
  }
  auto turn = turns_.Enter(own);
  if (!turn) {
    std::lock_guard lock(mu_);
    if (entered_ == mine) cancelRunning_ = nullptr;
    // Cancelled by a newer run rather than by the caller: still the
    // caller's context error, since the caller reads it as "cancelled".
    return base::Fail(ctx.Err() ? ctx.Err() : base::Canceled);
  }
  return Run{own, std::move(*turn)};
}

}  // namespace larkspire::service
