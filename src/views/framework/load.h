#pragma once

// How background work shows in a window (TaskKind), and Load<T>: the one way
// a part loads something where only the newest load counts. Main thread
// only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/context.h"
#include "base/error.h"
#include "views/framework/host.h"

namespace larkspire::views {

struct FrameworkPart;

// What a task does to the window besides running.
enum class TaskKind {
  Normal,  // counts in busy and redraws when it starts
  Quiet,   // a read the window makes all the time: neither, so the bars do not flicker
  Sync,    // a fetch, pull or push: counts, and the toolbar's cancel stops it
  Clone,   // counts, and sets cloneBusy and cloneCancel while it runs
};

namespace load_detail {
// FrameworkPart::background; false, and nothing started, without a host.
bool run(FrameworkPart& fw, std::string name, TaskKind kind, WorkFunc work, DoneFunc done,
         CancelFunc& cancel);
// Whether repoID is the shown repository's.
bool shown(const FrameworkPart& fw, const std::string& repoID);
}  // namespace load_detail

// A load owned as a field by the part that shows its result. start cancels
// the run before it; a completion is dropped when a newer start, a cancel or
// an outdate came since, or when its repository is no longer shown. The
// completion captures the Load, as background's captures the part: the host
// drops completions of a closed window.
template <class T>
class Load {
 public:
  using Work = std::function<base::Result<T>(const base::Context&)>;
  using Done = std::function<void(base::Result<T>)>;

  Load() = default;
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;

  // Runs work in the background as the task name. done gets the result on
  // the main thread unless the completion is dropped; late, when set, gets
  // the result of a dropped one. An empty repoID has no repository rule.
  void start(FrameworkPart& fw, std::string name, TaskKind kind, std::string repoID, Work work,
             Done done, Done late = {}) {
    stop();
    const uint64_t mine = ++generation_;
    auto slot = std::make_shared<std::optional<T>>();
    WorkFunc body = [work = std::move(work), slot](const base::Context& ctx) -> base::Err {
      base::Result<T> got = work(ctx);
      if (!got) return got.error();
      slot->emplace(std::move(*got));
      return {};
    };
    DoneFunc finish = [this, &fw, mine, repoID = std::move(repoID), slot, done = std::move(done),
                       late = std::move(late)](const base::Err& err) {
      base::Result<T> got = std::unexpected(err ? err : base::New("load: no result"));
      if (!err && slot->has_value()) got = std::move(**slot);
      const bool newest = mine == generation_;
      if (newest) {
        running_ = false;
        cancel_ = nullptr;
      }
      if (newest && (repoID.empty() || load_detail::shown(fw, repoID))) {
        if (done) done(std::move(got));
      } else if (late) {
        late(std::move(got));
      }
    };
    running_ = true;
    if (!load_detail::run(fw, std::move(name), kind, std::move(body), std::move(finish), cancel_)) {
      running_ = false;
    }
  }

  // Stops the running work; its completion is dropped.
  void cancel() {
    ++generation_;
    running_ = false;
    stop();
  }

  // Stops the running work but keeps its completion: done gets what the
  // work returns (a cancellation unless it had already finished), and
  // running() holds until then. For a Cancel button whose run reports.
  void interrupt() { stop(); }

  // Drops the running completion (to late) but lets its work finish: a
  // later start no longer cancels it.
  void outdate() {
    ++generation_;
    running_ = false;
    cancel_ = nullptr;
  }

  // From a start until its completion (dropped or not), a cancel or an
  // outdate.
  bool running() const { return running_; }

  // Moves on with every start, cancel and outdate: what a cache of the
  // loaded result keys on.
  uint64_t generation() const { return generation_; }

 private:
  void stop() {
    CancelFunc cancel = std::move(cancel_);
    cancel_ = nullptr;
    if (cancel) cancel();
  }

  uint64_t generation_ = 0;
  bool running_ = false;
  CancelFunc cancel_;
};

}  // namespace larkspire::views
