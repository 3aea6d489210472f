#include "app/background.h"

#include <QCoreApplication>
#include <future>
#include <thread>

#include "app/shell_app.h"
#include "logging/panic.h"

namespace larkspire::app {

bool MainExecutor::Post(std::function<void()> fn) {
  auto* qapp = QCoreApplication::instance();
  auto slot = std::make_shared<std::function<void()>>(std::move(fn));
  {
    std::lock_guard lock(mu_);
    if (stopped_ || !qapp) return false;
    pending_.insert(slot);
  }
  QMetaObject::invokeMethod(
      qapp,
      [weak = weak_from_this(), slot] {
        auto self = weak.lock();
        if (!self) return;
        std::function<void()> run;
        {
          std::lock_guard lock(self->mu_);
          if (!self->pending_.erase(slot)) return;  // dropped by Stop
          run = std::move(*slot);
        }
        run();
      },
      Qt::QueuedConnection);
  return true;
}

void MainExecutor::Stop() {
  std::set<Slot> dropped;
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
    dropped.swap(pending_);
  }
  // Destroyed outside the lock: a callable's destructor may wake a waiter.
  for (const auto& slot : dropped) *slot = nullptr;
}

uint64_t Session::track(base::CancelFunc cancel) {
  if (!cancel) return 0;
  std::lock_guard lock(cancelMu);
  ++cancelSeq;
  if (!cancels) cancels.emplace();
  (*cancels)[cancelSeq] = std::move(cancel);
  return cancelSeq;
}

void Session::untrack(uint64_t number) {
  if (number == 0) return;
  std::lock_guard lock(cancelMu);
  if (cancels) cancels->erase(number);
}

void Session::stopBackground() {
  std::optional<std::map<uint64_t, base::CancelFunc>> taken;
  {
    std::lock_guard lock(cancelMu);
    taken.swap(cancels);
  }
  // Called outside the lock: a cancel function may take locks of its own.
  if (!taken) return;
  for (auto& [number, cancel] : *taken) cancel();
}

base::Err SafeCall(const base::Context& ctx, const views::WorkFunc& work) {
  try {
    return work(ctx);
  } catch (...) {
    return logging::PanicError();
  }
}

views::CancelFunc App::background(const std::shared_ptr<Session>& s, std::string name,
                                  views::WorkFunc work, views::DoneFunc done) {
  if (!runner || !mainExec) return [] {};
  // The tracking number is known only after the start; the completion runs
  // on this thread, so it reads the number after it was set.
  auto number = std::make_shared<uint64_t>(0);
  std::weak_ptr<App> weakApp = weak_from_this();
  std::weak_ptr<Session> weakSession = s;
  bool forWindow = s != nullptr;
  auto step = [weakApp, weakSession, forWindow, number, done = std::move(done)](base::Err err) {
    auto self = weakApp.lock();
    if (!self) return;
    if (!forWindow) {
      if (done) done(err);
      self->Refresh();
      return;
    }
    auto session = weakSession.lock();
    if (session) session->untrack(*number);
    // A closed window's completion would touch a view state that is gone
    // or going: drop it.
    if (!session || session->closed) return;
    if (done) done(err);
    self->refreshSession(session);
  };
  base::CancelFunc cancel = runner->GoAndReply(
      std::move(name),
      [work = std::move(work)](const base::Context& ctx) { return SafeCall(ctx, work); }, mainExec,
      std::function<void(base::Err)>(std::move(step)));
  if (s) *number = s->track(cancel);
  return cancel;
}

namespace {

// Fulfils the promise when the posted callable is destroyed, run or not, so
// the waiting thread never waits for a callable that the loop dropped.
struct Fulfil {
  std::promise<void> ran;
  ~Fulfil() { ran.set_value(); }
};

}  // namespace

void App::onMain(std::function<void()> fn) {
  if (!fn) return;
  if (std::this_thread::get_id() == mainThread_) {
    fn();
    return;
  }
  if (!mainExec) return;
  auto signal = std::make_shared<Fulfil>();
  auto finished = signal->ran.get_future();
  if (!mainExec->Post([fn = std::move(fn), signal = std::move(signal)]() mutable {
        fn();
        signal.reset();
      })) {
    return;
  }
  finished.wait();
}

}  // namespace larkspire::app
