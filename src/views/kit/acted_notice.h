#pragma once

// What a widget tells its owner each time the user acted in it: the owner
// syncs the window then. A widget that tells takes this as a second base.

#include <functional>
#include <utility>

namespace larkspire::views::kit {

class ActedNotice {
 public:
  void setOnActed(std::function<void()> acted) { acted_ = std::move(acted); }

 protected:
  ~ActedNotice() = default;
  void acted() const {
    if (acted_) acted_();
  }
  // For a widget that hands the same notice on to a part of its own.
  const std::function<void()>& onActed() const { return acted_; }

 private:
  std::function<void()> acted_;
};

}  // namespace larkspire::views::kit
