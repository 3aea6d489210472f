#pragma once

// What happened in a window, told to the parts that care: the framework and
// the session publish their events (views/framework/window_events.h,
// views/session/session_events.h), a feature its own (its events.h) and the
// workbench tabs' shared ones, declared by the session. Each part that acts
// on one subscribes when the window's view state is built; the publisher
// names none of them.
//
//   // the session
//   events.publish(StatusReadAsked{});
//   // a feature, in its registerX
//   s.events.on<StatusReadAsked>([&part](const StatusReadAsked&) { part.runChecks(); });
//
// Main thread only. Subscribers run in the order they subscribed; they are
// added only while the window's state is built, never from inside one.

#include <functional>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace larkspire::views {

class Events {
 public:
  template <class E>
  void on(std::function<void(const E&)> subscriber) {
    subscribers_[typeid(E)].push_back(
        [f = std::move(subscriber)](const void* event) { f(*static_cast<const E*>(event)); });
  }

  // Tells every subscriber of E; nothing without one.
  template <class E>
  void publish(const E& event) const {
    auto it = subscribers_.find(typeid(E));
    if (it == subscribers_.end()) return;
    for (const auto& f : it->second) f(&event);
  }

 private:
  std::unordered_map<std::type_index, std::vector<std::function<void(const void*)>>> subscribers_;
};

}  // namespace larkspire::views
