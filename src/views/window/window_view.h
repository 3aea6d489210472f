#pragma once

// The widgets of one main window, built once and synced from its App: the
// window shell (title row, toolbar, error banner, one page per route, status
// bar), the dialog stack and the toast layer. sync() runs the frame step and
// brings every visible part in line with App; requestSync() coalesces
// redraw requests into one sync per event-loop turn.

#include <QWidget>

class QStackedWidget;

namespace larkspire::views {

struct App;
class DialogStack;
class ToastLayer;
class AIRail;
class AIRailOverlay;

class WindowView : public QWidget {
 public:
  explicit WindowView(App& app, QWidget* parent = nullptr);
  ~WindowView() override;

  App& app() { return app_; }

  // Brings the widgets in line with App now.
  void sync();
  // Queues one sync for the next event-loop turn; further requests before it
  // runs (or while it runs) fold into it.
  void requestSync();

  // The parts the screens register with and tests look at.
  DialogStack& dialogs();
  QStackedWidget& pages();
  ToastLayer& toasts();
  // The AI rail drawn beside the workbench (none before a repository was
  // first shown), and the narrow layout's overlay.
  AIRail* aiRail();
  AIRailOverlay* aiRailOverlay();
  // The newest toast shown; empty when none.
  QString toastText() const;

 protected:
  // The narrow or wide layout follows the width at once, not only the next
  // change of App.
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Parts;
  App& app_;
  Parts* parts_;
};

}  // namespace larkspire::views
