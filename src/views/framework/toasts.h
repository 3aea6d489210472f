#pragma once

// The window's toast list, without Qt: toasts in order of arrival, each with
// a lifetime that runs only while the list is not paused (the pointer or the
// keyboard focus is on the toasts, or the window is in the background). The
// toast layer draws the newest few and asks the list when to look again.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "views/framework/framework_part.h"

namespace larkspire::views {

using ToastTime = std::chrono::steady_clock::time_point;
using ToastClock = std::function<ToastTime()>;

struct ToastSpec {
  std::string ID;  // a toast with the ID of a live one replaces it
  std::string Title;
  std::string Description;
  std::string Type;                      // "error" marks a failure; anything else a success
  std::chrono::milliseconds Timeout{0};  // 0: the default; negative: never expires
  std::string Action;                    // the action button's label; empty for none
  std::function<void()> OnAction;
  std::function<void()> OnClose;
};

// The toast the frame step handed over: the message is ID and title; an
// action toast lives 8 seconds, a plain one the default 4.
ToastSpec ToastOf(Toast t);

class ToastList {
 public:
  static constexpr std::chrono::milliseconds DefaultTimeout{4000};
  static constexpr std::chrono::milliseconds ActionTimeout{8000};
  static constexpr std::chrono::milliseconds FadeTime{200};
  static constexpr std::chrono::milliseconds FadeTick{16};
  static constexpr std::size_t MaxShown = 3;

  struct Entry {
    ToastSpec spec;
    ToastTime periodStart;                   // when the current running period began
    std::chrono::nanoseconds accumulated{};  // running time before that period
  };

  explicit ToastList(ToastClock now);

  // Appends the toast, or replaces the live toast of the same ID in place
  // with a fresh lifetime.
  void Add(ToastSpec spec);
  // Stops or resumes the ages of all toasts.
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  // Removes the expired toasts and then runs their OnClose.
  void Expire();
  // Removes the toast and runs its OnClose; false when it is not listed.
  bool Close(const std::string& id);
  // Runs the toast's OnAction, then closes it.
  bool RunAction(const std::string& id);

  const std::vector<Entry>& Entries() const { return entries_; }
  // The newest MaxShown toasts, oldest first.
  std::vector<const Entry*> Shown() const;
  const Entry* Find(const std::string& id) const;

  std::chrono::nanoseconds Age(const Entry& e) const;
  // The lifetime left; nullopt for a toast that never expires.
  std::optional<std::chrono::nanoseconds> Remaining(const Entry& e) const;
  // 1, falling to 0 over the last FadeTime of the lifetime.
  double Opacity(const Entry& e) const;
  // How long until something changes: the earliest expiry, or FadeTick while
  // a shown toast fades (when fade is set); nullopt while paused or when
  // nothing will expire.
  std::optional<std::chrono::nanoseconds> NextWake(bool fade) const;

 private:
  Entry* find(const std::string& id);
  std::size_t firstShown() const;
  std::optional<Entry> take(const std::string& id);

  ToastClock now_;
  std::vector<Entry> entries_;
  bool paused_ = false;
};

// Whether the toast's dot shows the danger colour.
inline bool IsErrorToast(const ToastSpec& s) {
  return s.Type == "error";
}

}  // namespace larkspire::views
