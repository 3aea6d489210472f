#include "views/framework/frame.h"

#include <utility>

namespace larkspire::views {

void handOverToast(FrameworkPart& fw) {
  if (fw.toast_.Message.empty()) return;
  // The kind and the action go with this toast alone, so a failure shows as
  // one and never colours a later toast.
  Toast t = std::exchange(fw.toast_, {});
  if (!t.Action) t.ActionLabel.clear();
  // A withdrawal of an earlier toast of this message is over: this one
  // replaces it with a fresh lifetime.
  std::erase_if(fw.withdrawnToasts, [&](const auto& w) { return w.second == t.Message; });
  fw.handedToast = std::move(t);
  ++fw.handedToastSerial;
}

void withdrawToast(FrameworkPart& fw, std::string message) {
  if (message.empty()) return;
  if (fw.toast_.Message == message) fw.toast_ = {};
  constexpr size_t kKept = 8;  // far more than a window misses between two frames
  if (fw.withdrawnToasts.size() == kKept) fw.withdrawnToasts.erase(fw.withdrawnToasts.begin());
  fw.withdrawnToasts.emplace_back(++fw.withdrawnToastSerial, std::move(message));
  fw.refresh();
}

std::vector<std::string> takeWithdrawnToasts(const FrameworkPart& fw, uint64_t& seen) {
  std::vector<std::string> out;
  for (const auto& [serial, message] : fw.withdrawnToasts) {
    if (serial > seen) out.push_back(message);
  }
  seen = fw.withdrawnToastSerial;
  return out;
}

}  // namespace larkspire::views
