#pragma once

// The Qt side of a window: a top-level QWidget holding the window's
// WindowView. The frame of each window is remembered under its state key in
// window-state.ini (QSettings, INI format) in the user-data folder.

#include <memory>
#include <string>

#include "app/sessions.h"

namespace larkspire::app {

class NativeBackend final : public WindowBackend {
 public:
  // stateFile: where window frames are remembered.
  explicit NativeBackend(std::string stateFile) : stateFile_(std::move(stateFile)) {}
  std::shared_ptr<WindowHandle> open(const WindowSpec& spec) override;

 private:
  std::string stateFile_;
};

}  // namespace larkspire::app
