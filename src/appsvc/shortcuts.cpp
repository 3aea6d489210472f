#include "appsvc/shortcuts.h"

#include <utility>

#include "apperr/error.h"

namespace larkspire::appsvc {

Shortcuts::Shortcuts(std::shared_ptr<ShortcutBackend> backend, logging::SLogger logger)
    : backend_(std::move(backend)), logger_(std::move(logger)) {}

Shortcuts::~Shortcuts() {
  Close();
}

base::Err Shortcuts::Apply(const std::string& accelerator, bool enabled,
                           std::function<void()> handler) {
  std::string previous;
  {
    std::lock_guard lock(state_->mu);
    previous = std::exchange(state_->applied, std::string());
    std::swap(state_->handler, handler);  // the old one is released outside the lock
  }
  // The previous registration goes whatever happens next; a failure to drop
  // it changes nothing the caller could act on.
  if (!previous.empty() && backend_) (void)backend_->Unregister(previous);
  if (!enabled || accelerator.empty()) return nullptr;

  // The shell may outlive this service: a press after that finds no state.
  std::weak_ptr<State> weak = state_;
  auto fired = [weak] {
    auto state = weak.lock();
    if (!state) return;
    std::function<void()> run;
    {
      std::lock_guard lock(state->mu);
      run = state->handler;
    }
    if (run) run();
  };
  base::Err err = backend_ ? backend_->Register(accelerator, std::move(fired)) : NoShortcutBackend;
  if (err) {
    logger_.Warn("global shortcut registration failed", "accelerator", accelerator, "err", err);
    return apperr::Wrap(apperr::codes::Shortcut, "shortcuts.register", err);
  }
  {
    std::lock_guard lock(state_->mu);
    state_->applied = accelerator;
  }
  logger_.Info("global shortcut registered", "accelerator", accelerator);
  return nullptr;
}

void Shortcuts::Close() {
  std::string taken;
  std::function<void()> dropped;  // released outside the lock
  {
    std::lock_guard lock(state_->mu);
    taken = std::exchange(state_->applied, std::string());
    dropped = std::exchange(state_->handler, nullptr);
  }
  if (!taken.empty() && backend_) (void)backend_->Unregister(taken);
}

std::string Shortcuts::Applied() const {
  std::lock_guard lock(state_->mu);
  return state_->applied;
}

}  // namespace larkspire::appsvc
