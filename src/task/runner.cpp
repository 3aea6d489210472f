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

// Tells the task that posted a completion when that completion has run, or
// has been dropped unrun by its executor.
class Handoff {
 public:
  void Finish() {
    {
      std::lock_guard lock(mu_);
      finished_ = true;
    }
    ended_.notify_all();
  }

  void Wait() {
    std::unique_lock lock(mu_);
    ended_.wait(lock, [this] { return finished_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable ended_;
  bool finished_ = false;
};

// Finishes a handoff when it goes out of scope: inside the posted step when
// that runs (also when done throws), and with the step's captures when an
// executor destroys the step unrun.
class FinishOnExit {
 public:
  explicit FinishOnExit(std::shared_ptr<Handoff> h) : handoff_(std::move(h)) {}
  FinishOnExit(const FinishOnExit&) = delete;
  FinishOnExit& operator=(const FinishOnExit&) = delete;
  ~FinishOnExit() { handoff_->Finish(); }

 private:
  std::shared_ptr<Handoff> handoff_;
};

// Posts done(err) to executor and waits until it has run or was dropped.
void reply(Executor& executor, std::function<void(base::Err)> done, base::Err err) {
  auto handoff = std::make_shared<Handoff>();
  auto dropped = std::make_shared<FinishOnExit>(handoff);
  bool posted =
      executor.Post([handoff, dropped, done = std::move(done), err = std::move(err)]() mutable {
        FinishOnExit ran(handoff);
        // done and what it holds end here, before the task may count as ended.
        auto call = std::move(done);
        call(std::move(err));
      });
  dropped.reset();
  if (posted) handoff->Wait();
}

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

base::CancelFunc Runner::goAndReply(std::string name, Work work, std::shared_ptr<Executor> executor,
                                    std::function<void(base::Err)> done) {
  auto [ctx, cancel] = base::WithCancel(state_->ctx);
  Go(std::move(name), [ctx, work = std::move(work), executor = std::move(executor),
                       done = std::move(done)](const base::Context&) mutable {
    base::Err err;
    try {
      err = work(ctx);
    } catch (...) {
      err = logging::PanicError();
    }
    work = nullptr;
    if (done) reply(*executor, std::move(done), std::move(err));
    // The work's failure went to done: the runner has nothing to log.
    return base::Err();
  });
  return cancel;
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
