#pragma once

// An on/off switch: a pill with a knob, Accent when on; a click and Space
// toggle it. Settings rows and dialogs bind it to a stored flag.

#include <QAbstractButton>

namespace larkspire::views::kit {

class ToggleSwitch : public QAbstractButton {
 public:
  explicit ToggleSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {34, 20}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace larkspire::views::kit
