#pragma once

// What one part of a window asks of a feature it does not own. The owner
// declares each request as a struct in its own "views/<feature>/requests.h"
// (the struct's fields are the request's arguments, typed) and registers its
// handler when the window's view state is built; a part that asks includes
// that header alone, never the owner's code. A request with wrong arguments
// does not compile; one nobody registered does nothing.
//
//   // views/recovery/requests.h
//   struct ResetTo { std::string commit; ResetMode mode; };
//   // the owner
//   s.requests.handle<ResetTo>([&part](const ResetTo& r) { ... });
//   // anyone
//   s.requests.ask(ResetTo{hash, ResetMode::Soft});

#include <functional>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace larkspire::views {

class Requests {
 public:
  // Registers the handler of R, replacing an earlier one; an empty handler
  // takes R's registration away.
  template <class R>
  void handle(std::function<void(const R&)> handler) {
    if (!handler) {
      handlers_.erase(typeid(R));
      return;
    }
    handlers_[typeid(R)] = [h = std::move(handler)](const void* request) {
      h(*static_cast<const R*>(request));
    };
  }

  template <class R>
  bool has() const {
    return handlers_.contains(typeid(R));
  }

  // Runs R's handler; false, and nothing done, when none is registered.
  template <class R>
  bool ask(const R& request) const {
    auto it = handlers_.find(typeid(R));
    if (it == handlers_.end()) return false;
    // A copy: the handler may register another one for its own request.
    auto handler = it->second;
    handler(&request);
    return true;
  }

  // A step that asks request when it runs, for menus and buttons.
  template <class R>
  std::function<void()> asker(R request) const {
    return [this, request = std::move(request)] { ask(request); };
  }

 private:
  std::unordered_map<std::type_index, std::function<void(const void*)>> handlers_;
};

}  // namespace larkspire::views
