#pragma once

// Stream<T>: the one way a part runs background work that reports many
// events on its way (a command's output lines, an agent's reply) where only
// the newest run counts. Main thread only, but for the emit the work gets.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "views/framework/host.h"
#include "views/framework/load.h"

namespace larkspire::views {

namespace stream_detail {
// The window's host, which posts the events to the main thread; null
// without a window.
Host* host(FrameworkPart& fw);
}  // namespace stream_detail

// A run owned as a field by the part that shows its events, as Load<T> is.
// The work's emit hands an event over from any thread; the events wait until
// one step posted to the main thread takes all of them (the first event
// since the last take posts it), so a chatty run costs one main-thread turn
// per batch, not per event. onEvent gets them in order, and done comes after
// the last. Both are dropped when a newer start, a cancel or an outdate came
// since, or when the run's repository is no longer shown.
template <class T>
class Stream : public NewestRun {
 public:
  using Emit = std::function<void(T)>;
  using Work = std::function<base::Err(const base::Context&, const Emit&)>;
  using OnEvent = std::function<void(T)>;
  using Done = std::function<void(const base::Err&)>;

  // Runs work in the background as the task name; see the class comment. An
  // empty repoID has no repository rule.
  void start(FrameworkPart& fw, std::string name, TaskKind kind, std::string repoID, Work work,
             OnEvent onEvent, Done done) {
    const uint64_t mine = begin();
    renew();
    fw_ = &fw;
    repoID_ = repoID;
    onEvent_ = std::move(onEvent);
    Emit send = [inbox = inbox_, host = stream_detail::host(fw),
                 self = std::weak_ptr<Stream*>(self_), mine](T event) {
      {
        std::lock_guard lock(inbox->mu);
        if (inbox->run != mine) return;  // replaced, cancelled or outdated
        inbox->events.push_back(std::move(event));
        if (inbox->posted) return;
        inbox->posted = true;
      }
      if (!host) return;
      host->OnMain([self] {
        if (auto stream = self.lock()) (*stream)->take();
      });
    };
    WorkFunc body = [work = std::move(work), send = std::move(send)](const base::Context& ctx) {
      return work(ctx, send);
    };
    DoneFunc finish = [this, &fw, mine, repoID = std::move(repoID),
                       done = std::move(done)](const base::Err& err) {
      if (mine != generation()) return;
      take();  // events still waiting come before the end
      if (!end(mine)) return;
      if (done && (repoID.empty() || load_detail::shown(fw, repoID))) done(err);
    };
    launch(fw, std::move(name), kind, std::move(body), std::move(finish));
  }

  // Stops the running work; its events and completion are dropped.
  void cancel() {
    NewestRun::cancel();
    renew();
  }

  // Drops the running events and completion but lets the work finish: a
  // later start no longer cancels it.
  void outdate() {
    NewestRun::outdate();
    renew();
  }

 private:
  // The events handed over and not yet taken; shared with the workers.
  struct Inbox {
    std::mutex mu;
    std::vector<T> events;
    uint64_t run = 0;     // the generation whose events are kept
    bool posted = false;  // a step that takes them is on its way
  };

  // The inbox keeps only the current generation's events from now on.
  void renew() {
    std::lock_guard lock(inbox_->mu);
    inbox_->events.clear();
    inbox_->run = generation();
    inbox_->posted = false;
  }

  // Main thread: hands the waiting events to the newest run's onEvent.
  void take() {
    std::vector<T> batch;
    uint64_t run = 0;
    {
      std::lock_guard lock(inbox_->mu);
      batch.swap(inbox_->events);
      inbox_->posted = false;
      run = inbox_->run;
    }
    if (batch.empty() || run != generation() || !fw_) return;
    if (!repoID_.empty() && !load_detail::shown(*fw_, repoID_)) return;
    const OnEvent onEvent = onEvent_;  // a start inside onEvent replaces the member
    for (T& event : batch) {
      if (run != generation()) return;
      if (onEvent) onEvent(std::move(event));
    }
  }

  FrameworkPart* fw_ = nullptr;
  std::string repoID_;
  OnEvent onEvent_;
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
  // What a posted step holds: it does nothing once the Stream is gone (a
  // closed window's host drops completions, but not posted steps).
  std::shared_ptr<Stream*> self_ = std::make_shared<Stream*>(this);
};

}  // namespace larkspire::views
