#pragma once

// One call at the next turn of the event loop, however often it is asked for
// before then: a window folds its redraw requests into one sync this way.

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <utility>

namespace larkspire::views::kit {

class QueuedCall {
 public:
  // owner bounds the queued call's life: a call pending when it goes is
  // dropped. The QueuedCall must live as long as owner.
  QueuedCall(QObject* owner, std::function<void()> fn) : owner_(owner), fn_(std::move(fn)) {}

  void request() {
    if (queued_) return;
    queued_ = true;
    QMetaObject::invokeMethod(
        owner_,
        [this] {
          // Cleared before the call, so a request made during it queues one more.
          queued_ = false;
          fn_();
        },
        Qt::QueuedConnection);
  }

 private:
  QObject* owner_;
  std::function<void()> fn_;
  bool queued_ = false;
};

}  // namespace larkspire::views::kit
