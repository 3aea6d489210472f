#pragma once

// The confirmation dialog: a badge with the kind's icon, the title, the
// message, an optional note in a grey monospace box, Cancel and the action
// button (red for destructive kinds). It lays out its own panel, without the
// modal frame's header. The texts come from the confirmation registry.

#include <QWidget>

#include "views/kit/dialog_stack.h"

class QLabel;

namespace larkspire::views {

struct FrameworkPart;
namespace kit {
class KitButton;
class TextLabel;
}  // namespace kit

class ConfirmDialog : public QWidget, public Syncable {
 public:
  // settingsWindow: drawn by the settings window (its own kinds only).
  ConfirmDialog(FrameworkPart& fw, bool settingsWindow, QWidget* parent = nullptr);
  void sync() override;

  kit::KitButton* cancelButton() const { return cancel_; }
  // The button of the shown tone.
  kit::KitButton* actionButton() const;
  QString noteText() const;

 private:
  class Badge;
  FrameworkPart& fw_;
  bool settingsWindow_;
  Badge* badge_;
  kit::TextLabel* title_;
  kit::TextLabel* message_;
  QWidget* noteBox_;
  kit::TextLabel* note_;
  kit::KitButton* cancel_;
  kit::KitButton* danger_;
  kit::KitButton* primary_;
};

// Registers the window's confirmation with its stack (460 wide, own layout).
void registerConfirmDialog(DialogStack& stack);

}  // namespace larkspire::views
