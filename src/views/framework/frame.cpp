#include "views/framework/frame.h"

namespace larkspire::views {

void handOverToast(FrameworkPart& fw) {
  if (fw.toastMsg.empty()) return;
  Toast t;
  t.Message = std::move(fw.toastMsg);
  fw.toastMsg.clear();
  // The kind goes with this toast alone, plain or with an action, so a
  // failure shows as one and never colours a later toast.
  t.Type = std::move(fw.toastType);
  fw.toastType.clear();
  if (fw.toastAction) {
    t.Action = std::move(fw.toastAction);
    t.ActionLabel = std::move(fw.toastActionLabel);
    fw.toastAction = nullptr;
    fw.toastActionLabel.clear();
  }
  fw.handedToast = std::move(t);
  ++fw.handedToastSerial;
}

}  // namespace larkspire::views
