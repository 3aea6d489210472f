#include "platform/watcher.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/fd.h"
#include "base/path.h"
#include "platform/inotify_tree.h"

namespace larkspire::platform {
namespace {

using Clock = std::chrono::steady_clock;

// How long a MOVED_FROM at the end of a read waits for its MOVED_TO: the
// kernel queues the two one after the other within the same rename(2).
constexpr auto kMoveSettle = std::chrono::milliseconds(10);

// How the reading thread ended.
enum class Stop { Closed, Gone, Failed };

// What the reading thread and the users of one watcher share. The reading
// thread and every handle hold it by shared_ptr, so whoever lets go last
// frees it; nothing here is touched after that.
//
// The reading thread touches no object of static storage with a destructor
// (the error sentinels, the operation names): it may still be finishing
// while they are destroyed at exit. Next turns the way it stopped into the
// sentinel on the caller's thread.
struct Channel {
  Channel(std::string rootPath, base::UniqueFd wakeFd, std::function<void()> nextWaitsHook)
      : root(std::move(rootPath)), wake(std::move(wakeFd)), nextWaits(std::move(nextWaitsHook)) {}

  const std::string root;
  std::mutex mu;
  std::condition_variable cv;
  // Batches not yet taken by Next, merged into one.
  detail::BatchBuilder unread{detail::kBatchLimit};
  bool closed = false;
  bool done = false;         // the reading thread has finished
  Stop stop = Stop::Closed;  // how, once done
  base::Err failure;         // why, for Stop::Failed
  std::atomic<size_t> watches{0};
  const base::UniqueFd wake;              // eventfd: Close wakes the reading thread
  const std::function<void()> nextWaits;  // WatchOptions::NextWaits

  void Deliver(std::vector<FileWatchEvent> batch) {
    if (batch.empty()) return;
    {
      std::lock_guard lock(mu);
      if (closed) return;
      for (auto& event : batch) unread.Add(std::move(event));
    }
    cv.notify_all();
  }

  void Finish(Stop how, base::Err why) {
    {
      std::lock_guard lock(mu);
      stop = how;
      failure = std::move(why);
      done = true;
    }
    cv.notify_all();
  }

  void Close() {
    {
      std::lock_guard lock(mu);
      if (closed) return;
      closed = true;
      (void)unread.Take();
    }
    cv.notify_all();
    uint64_t one = 1;
    // The counter only needs to be non-zero; a failed write means it is.
    [[maybe_unused]] auto n = ::write(wake.get(), &one, sizeof one);
  }
};

int pollTimeout(Clock::time_point now, std::optional<Clock::time_point> wake) {
  if (!wake) return -1;
  if (*wake <= now) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
  return static_cast<int>(std::min<int64_t>(ms, 60'000));
}

// The reading thread's loop: waits on the inotify descriptor and the wake
// descriptor, decodes, and hands batches over once they are due. Returns how
// it stopped; why in failure.
Stop readLoop(Channel& ch, detail::InotifyTree& tree, std::chrono::milliseconds debounce,
              std::chrono::milliseconds maxDelay, base::Err& failure) {
  bool gathering = false;  // a batch (or a held move) has begun
  Clock::time_point first, last, settleBy;
  for (;;) {
    auto now = Clock::now();
    std::optional<Clock::time_point> wake;
    if (gathering) wake = std::min(last + debounce, first + maxDelay);
    if (tree.MoveHeld()) wake = wake ? std::min(*wake, settleBy) : settleBy;
    pollfd fds[2] = {{tree.Fd(), POLLIN, 0}, {ch.wake.get(), POLLIN, 0}};
    int n = ::poll(fds, 2, pollTimeout(now, wake));
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = base::SystemError(errno, "poll", "inotify");
      return Stop::Failed;
    }
    if (fds[1].revents != 0) return Stop::Closed;
    if (fds[0].revents & (POLLERR | POLLNVAL)) {
      failure = base::New("inotify descriptor failed");
      return Stop::Failed;
    }
    now = Clock::now();
    if (fds[0].revents & POLLIN) {
      auto relevant = tree.Drain();
      if (!relevant) {
        failure = relevant.error();
        return Stop::Failed;
      }
      if (*relevant) last = now;
      if (tree.MoveHeld()) settleBy = now + kMoveSettle;
      if (tree.Gone()) {
        ch.Deliver(tree.TakeBatch());
        return Stop::Gone;
      }
    }
    if (tree.MoveHeld() && now >= settleBy) tree.Settle();
    if (!gathering && (!tree.BatchEmpty() || tree.MoveHeld())) {
      gathering = true;
      first = last = now;
    }
    if (gathering && !tree.MoveHeld() && (now >= last + debounce || now >= first + maxDelay)) {
      ch.Deliver(tree.TakeBatch());
      gathering = false;
    }
    ch.watches.store(tree.Watches());
  }
}

class InotifyWatcher final : public FileWatcher {
 public:
  explicit InotifyWatcher(std::shared_ptr<Channel> ch) : ch_(std::move(ch)) {}
  // The last handle gone: stop the thread, which then lets go of its side.
  ~InotifyWatcher() override { ch_->Close(); }

  base::Result<std::vector<FileWatchEvent>> Next(const base::Context& ctx) override {
    if (auto err = ctx.Err()) return base::Fail(err);
    // The context's callback may run on another thread after Next returned,
    // and on this one at once: it shares only the flag and the channel, and
    // no context call is made while mu is held.
    auto ctxEnded = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<Channel> weak = ch_;
    base::Registration reg = ctx.OnDone([weak, ctxEnded] {
      ctxEnded->store(true);
      if (auto ch = weak.lock()) {
        { std::lock_guard lock(ch->mu); }
        ch->cv.notify_all();
      }
    });
    {
      std::unique_lock lock(ch_->mu);
      auto ready = [&] {
        return ch_->closed || !ch_->unread.Empty() || ch_->done || ctxEnded->load();
      };
      if (ch_->nextWaits && !ready()) ch_->nextWaits();
      ch_->cv.wait(lock, ready);
      if (ch_->closed) return base::Fail(WatcherClosed);
      if (!ctxEnded->load()) {
        if (!ch_->unread.Empty()) return ch_->unread.Take();
        switch (ch_->stop) {
          case Stop::Closed:
            return base::Fail(WatcherClosed);
          case Stop::Gone:
            return base::Fail(base::Wrap(WatchedFolderGone, ch_->root));
          case Stop::Failed:
            return base::Fail(ch_->failure);
        }
        return base::Fail(ch_->failure);
      }
    }
    return base::Fail(ctx.Err());
  }

  base::Err Close() override {
    ch_->Close();
    return nullptr;
  }

  bool WaitDone(std::chrono::nanoseconds timeout) override {
    std::unique_lock lock(ch_->mu);
    auto done = [&] { return ch_->done; };
    if (timeout >= std::chrono::hours(24 * 365)) {
      ch_->cv.wait(lock, done);
      return true;
    }
    return ch_->cv.wait_for(lock, timeout, done);
  }

  size_t Watches() const override { return ch_->watches.load(); }

 private:
  std::shared_ptr<Channel> ch_;
};

}  // namespace

base::Result<std::shared_ptr<FileWatcher>> watchFiles(const base::Context& ctx,
                                                      const std::string& folder, WatchIgnore ignore,
                                                      WatchOptions options) {
  if (auto err = ctx.Err()) return base::Fail(err);
  std::string root = TRY(base::EvalSymlinks(folder));
  base::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake.valid()) return base::Fail(base::SystemError(errno, "eventfd"));
  auto tree = TRY(detail::InotifyTree::Open(
      ctx, root, std::move(ignore),
      detail::TreeOptions{options.HintsOnly, options.MaxEntries, options.Logger, {}}));
  auto ch = std::make_shared<Channel>(root, std::move(wake), std::move(options.NextWaits));
  ch->watches.store(tree->Watches());
  try {
    std::thread([ch, tree = std::move(tree), debounce = options.Debounce,
                 maxDelay = options.MaxDelay, log = options.Logger]() mutable {
      Stop how = Stop::Failed;
      base::Err why;
      try {
        how = readLoop(*ch, *tree, debounce, maxDelay, why);
      } catch (const std::exception& e) {
        why = base::New(std::string("panic: ") + e.what());
      } catch (...) {
        why = base::New("panic: unknown exception");
      }
      if (how == Stop::Failed) log.Warn("file watcher stopped", "root", tree->Root(), "err", why);
      tree.reset();  // closes the inotify descriptor and its watches
      ch->Finish(how, std::move(why));
    }).detach();
  } catch (const std::system_error& e) {
    return base::Fail(base::SystemError(e.code().value(), "start file watcher thread", root));
  }
  return std::shared_ptr<FileWatcher>(std::make_shared<InotifyWatcher>(std::move(ch)));
}

}  // namespace larkspire::platform
