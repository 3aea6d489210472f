#include "task/runner.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "logging/panic.h"

namespace larkspire::task {

// Shared by the runner and every task thread: a thread keeps it alive until
// its task has ended, so a Close that gave up waiting never leaves a thread
// behind that touches freed memory.
struct Runner::State {
  State(std::pair<base::Context, base::CancelFunc> c, logging::SLogger l)
      : ctx(std::move(c.first)), cancel(std::move(c.second)), logger(std::move(l)) {}

  const base::Context ctx;
  const base::CancelFunc cancel;
  const logging::SLogger logger;
  std::once_flag cancelOnce;

  // The wait group: tasks started and not yet ended.
  std::mutex mu;
  std::condition_variable ended;
  int64_t running = 0;

  void cancelOnceOnly() {
    std::call_once(cancelOnce, [this] { cancel(); });
  }

  void add() {
    std::lock_guard lock(mu);
    ++running;
  }

  void done() {
    std::lock_guard lock(mu);
    if (--running == 0) ended.notify_all();
  }
};

namespace {

constexpr std::chrono::nanoseconds kDefaultCloseTimeout = std::chrono::seconds(3);

}  // namespace

std::shared_ptr<Runner> Runner::New(logging::SLogger logger) {
  auto state =
      std::make_shared<State>(base::WithCancel(base::Context::Background()), std::move(logger));
  return std::shared_ptr<Runner>(new Runner(std::move(state)));
}

Runner::~Runner() {
  state_->cancelOnceOnly();
}

base::Context Runner::Context() const {
  return state_->ctx;
}

void Runner::Go(std::string name, Work work) {
  state_->add();
  auto body = [state = state_, name, work = std::move(work)]() mutable noexcept {
    // Everything the task does, its failure record included, is inside the
    // guard: an exception is a panic, logged and stopped here.
    try {
      base::Err err = work(state->ctx);
      if (err && !base::Is(err, base::Canceled)) {
        state->logger.Error("background task failed", "op", name, "err", err);
      }
    } catch (...) {
      logging::Recover(state->logger, name);
    }
    // What the work holds is released before the task counts as ended, so
    // nothing it owns outlives a Close that saw every task end.
    work = nullptr;
    state->done();
  };
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    // No thread could be started: the task never runs.
    state_->logger.Error("background task failed", "op", name, "err",
                         base::Errorf("start thread: {}", e.what()));
    state_->done();
  }
}

base::Err Runner::Close(std::chrono::nanoseconds timeout) {
  state_->cancelOnceOnly();
  if (timeout <= std::chrono::nanoseconds::zero()) timeout = kDefaultCloseTimeout;
  std::unique_lock lock(state_->mu);
  if (!state_->ended.wait_for(lock, timeout, [this] { return state_->running == 0; })) {
    return ErrShutdownTimeout;
  }
  return nullptr;
}

}  // namespace larkspire::task
