#pragma once

// The Qt side of a window: a top-level QWidget holding the window's
// WindowView. The frame of each window is remembered under its state key in
// window-state.ini (QSettings, INI format) in the user-data folder.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <memory>
#include <string>

#include "app/sessions.h"

namespace larkspire::app {

// Where a cascaded window of size goes when asked for wanted, on area (the
// screen's available geometry): along an axis where it would leave the area,
// the cascade starts again from the area's near edge.
QPoint cascadedOnArea(const QRect& area, const QSize& size, const QPoint& wanted);

class NativeBackend final : public WindowBackend {
 public:
  // stateFile: where window frames are remembered.
  explicit NativeBackend(std::string stateFile) : stateFile_(std::move(stateFile)) {}
  std::shared_ptr<WindowHandle> open(const WindowSpec& spec) override;

 private:
  std::string stateFile_;
};

}  // namespace larkspire::app
