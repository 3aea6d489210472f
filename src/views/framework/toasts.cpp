/*
 * Keeps toasts in arrival order and computes their ages on demand from the clock it is given; no
 * timer runs here. An age is the accumulated time plus, while the list is not paused, the time
 * since periodStart, and the time left, the fade and the next wake all follow from it. The owner
 * waits as long as NextWake says and then calls Expire. Callbacks run only after their entry has
 * left the list, so they may change the list themselves.
 */
#include "views/framework/toasts.h"

#include <algorithm>
#include <utility>

namespace larkspire::views {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

ToastSpec ToastOf(Toast t) {
  ToastSpec s;
  // Copied, because the next line moves the same string into the title.
  s.ID = t.Message;
  s.Title = std::move(t.Message);
  s.Type = std::move(t.Type);
  // Without an action Timeout stays 0, which Remaining reads as the default.
  if (t.Action) {
    s.Timeout = ToastList::ActionTimeout;
    s.Action = std::move(t.ActionLabel);
    s.OnAction = std::move(t.Action);
  }
  return s;
}

ToastList::ToastList(ToastClock now) : now_(std::move(now)) {}

ToastList::Entry* ToastList::find(const std::string& id) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.spec.ID == id; });
  return it == entries_.end() ? nullptr : &*it;
}

const ToastList::Entry* ToastList::Find(const std::string& id) const {
  return const_cast<ToastList*>(this)->find(id);
}

void ToastList::Add(ToastSpec spec) {
  // Correct while paused too: Age then ignores periodStart, and resuming sets it anew.
  Entry fresh{std::move(spec), now_(), {}};
  if (Entry* e = find(fresh.spec.ID)) {
    *e = std::move(fresh);
  } else {
    entries_.push_back(std::move(fresh));
  }
}

void ToastList::SetPaused(bool paused) {
  // A second pause in a row would otherwise add the same running period again.
  if (paused == paused_) return;
  const ToastTime now = now_();
  for (Entry& e : entries_) {
    if (paused) {
      // A toast added at 0 s, paused at 1 s and resumed at 21 s keeps 1 s accumulated, so at 23 s
      // its age is 3 s.
      e.accumulated += now - e.periodStart;
    } else {
      e.periodStart = now;
    }
  }
  paused_ = paused;
}

nanoseconds ToastList::Age(const Entry& e) const {
  return paused_ ? e.accumulated : e.accumulated + (now_() - e.periodStart);
}

std::optional<nanoseconds> ToastList::Remaining(const Entry& e) const {
  milliseconds timeout = e.spec.Timeout;
  if (timeout < milliseconds::zero()) return std::nullopt;
  if (timeout == milliseconds::zero()) timeout = DefaultTimeout;
  return std::max(nanoseconds::zero(), nanoseconds(timeout) - Age(e));
}

double ToastList::Opacity(const Entry& e) const {
  auto left = Remaining(e);
  if (!left || *left <= nanoseconds::zero() || *left >= FadeTime) return 1.0;
  // Divided as floating-point seconds, since whole durations would truncate to 0: 50 ms of 200
  // left gives 0.25.
  return std::chrono::duration<double>(*left) / std::chrono::duration<double>(FadeTime);
}

void ToastList::Expire() {
  std::vector<std::function<void()>> closers;
  std::erase_if(entries_, [&](Entry& e) {
    auto left = Remaining(e);
    if (!left || *left > nanoseconds::zero()) return false;
    closers.push_back(std::move(e.spec.OnClose));
    return true;
  });
  // Run after the list is consistent: a closer may add a toast.
  for (auto& fn : closers) {
    if (fn) fn();
  }
}

std::optional<ToastList::Entry> ToastList::take(const std::string& id) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.spec.ID == id; });
  if (it == entries_.end()) return std::nullopt;
  Entry e = std::move(*it);
  // The callbacks have moved into e by now, so erasing the slot does not destroy what the caller
  // is about to run.
  entries_.erase(it);
  return e;
}

bool ToastList::Close(const std::string& id) {
  auto e = take(id);
  if (!e) return false;
  if (e->spec.OnClose) e->spec.OnClose();
  return true;
}

bool ToastList::RunAction(const std::string& id) {
  // Taken out first, so an action that raises the same message again adds a
  // new toast instead of being closed with this one.
  auto e = take(id);
  if (!e) return false;
  if (e->spec.OnAction) e->spec.OnAction();
  if (e->spec.OnClose) e->spec.OnClose();
  return true;
}

std::size_t ToastList::firstShown() const {
  // The sizes are unsigned, so without the comparison fewer than three toasts would wrap around;
  // five entries start at index 2.
  return entries_.size() > MaxShown ? entries_.size() - MaxShown : 0;
}

std::vector<const ToastList::Entry*> ToastList::Shown() const {
  std::vector<const Entry*> out;
  // These pointers lead into entries_ and hold only until the list is next changed.
  for (std::size_t i = firstShown(); i < entries_.size(); ++i) out.push_back(&entries_[i]);
  return out;
}

std::optional<nanoseconds> ToastList::NextWake(bool fade) const {
  if (paused_) return std::nullopt;
  std::optional<nanoseconds> wake;
  auto sooner = [&](nanoseconds d) { wake = wake ? std::min(*wake, d) : d; };
  const std::size_t shownFrom = firstShown();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    auto left = Remaining(entries_[i]);
    if (!left) continue;
    sooner(*left);
    // A shown toast fades: wake at the start of its fade and in small steps
    // through it.
    if (fade && i >= shownFrom && *left > nanoseconds::zero()) {
      // With 3 s left this asks for 2.8 s, the start of the fade; with 150 ms left, for one 16 ms
      // tick. With 10 ms left the expiry given above is sooner and wins.
      sooner(*left < FadeTime ? nanoseconds(FadeTick) : *left - nanoseconds(FadeTime));
    }
  }
  return wake;
}

}  // namespace larkspire::views
