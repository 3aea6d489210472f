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
  fw.handedToast_ = std::move(t);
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

std::optional<Toast> takeToast(FrameworkPart& fw, ToastWindow window) {
  handOverToast(fw);
  uint64_t& shown = window == ToastWindow::Main ? fw.mainToastSerial : fw.settingsToastSerial;
  if (shown == fw.handedToastSerial) return std::nullopt;
  shown = fw.handedToastSerial;
  Toast& t = fw.handedToast_;
  if (window == ToastWindow::Settings) return Toast{t.Message, {}, {}, {}};
  // The action belongs to the main window's toast alone.
  Toast out{t.Message, std::move(t.ActionLabel), std::move(t.Action), std::move(t.Type)};
  t.Action = nullptr;
  return out;
}

std::vector<std::string> takeWithdrawnToasts(FrameworkPart& fw, ToastWindow window) {
  uint64_t& seen =
      window == ToastWindow::Main ? fw.mainWithdrawnSerial : fw.settingsWithdrawnSerial;
  std::vector<std::string> out;
  for (const auto& [serial, message] : fw.withdrawnToasts) {
    if (serial > seen) out.push_back(message);
  }
  seen = fw.withdrawnToastSerial;
  return out;
}

void showToastsFromNow(FrameworkPart& fw, ToastWindow window) {
  (window == ToastWindow::Main ? fw.mainToastSerial : fw.settingsToastSerial) =
      fw.handedToastSerial;
}

}  // namespace larkspire::views
