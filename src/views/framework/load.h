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

// What Load<T> and Stream<T> share: which run is the newest, whether it
// still runs, and how it stops. Every start, cancel and outdate makes a new
// generation; a completion whose generation is no longer the newest is
// dropped.
class NewestRun {
 public:
  NewestRun() = default;
  NewestRun(const NewestRun&) = delete;
  NewestRun& operator=(const NewestRun&) = delete;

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

  // Drops the running completion but lets its work finish: a later start
  // no longer cancels it.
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

 protected:
  ~NewestRun() = default;

  // A start: stops the run before it; returns the new run's generation.
  uint64_t begin() {
    stop();
    return ++generation_;
  }

  // Starts body as the task name, done on the main thread.
  void launch(FrameworkPart& fw, std::string name, TaskKind kind, WorkFunc body, DoneFunc done) {
    running_ = true;
    if (!load_detail::run(fw, std::move(name), kind, std::move(body), std::move(done), cancel_)) {
      running_ = false;
    }
  }

  // A completion of run mine: true, and the run over, when it is the newest.
  bool end(uint64_t mine) {
    if (mine != generation_) return false;
    running_ = false;
    cancel_ = nullptr;
    return true;
  }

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

// A load owned as a field by the part that shows its result. start cancels
// the run before it; a completion is dropped when a newer start, a cancel or
// an outdate came since, or when its repository is no longer shown. The
// completion captures the Load, as background's captures the part: the host
// drops completions of a closed window.
template <class T>
class Load : public NewestRun {
 public:
  using Work = std::function<base::Result<T>(const base::Context&)>;
  using Done = std::function<void(base::Result<T>)>;

  // Runs work in the background as the task name. done gets the result on
  // the main thread unless the completion is dropped; late, when set, gets
  // the result of a dropped one. An empty repoID has no repository rule.
  void start(FrameworkPart& fw, std::string name, TaskKind kind, std::string repoID, Work work,
             Done done, Done late = {}) {
    const uint64_t mine = begin();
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
      if (end(mine) && (repoID.empty() || load_detail::shown(fw, repoID))) {
        if (done) done(std::move(got));
      } else if (late) {
        late(std::move(got));
      }
    };
    launch(fw, std::move(name), kind, std::move(body), std::move(finish));
  }
};

}  // namespace larkspire::views
