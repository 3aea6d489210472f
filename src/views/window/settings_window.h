#pragma once

// The content of the settings window: the owner's App drawn as a header, a
// strip of five tabs and the shown tab's sections in a scroll area, with the
// window's own error banner, toasts and confirmations. Built once and synced
// from App, like a main window: sync() runs the settings frame step,
// requestSync() folds redraw requests into one sync per event-loop turn.
// Escape closes the confirmation when one is shown, else the window.

#include <QWidget>

class QScrollArea;

namespace larkspire::views {

struct App;
class DialogStack;
class ToastLayer;
class SettingsPage;
namespace kit {
class KitButton;
}

class SettingsView : public QWidget {
 public:
  explicit SettingsView(App& app, QWidget* parent = nullptr);
  ~SettingsView() override;

  void sync();
  void requestSync();

  // What tests look at.
  DialogStack& dialogs();
  ToastLayer& toasts();
  kit::KitButton* tabButton(int tab) const;
  // The scroll area of a tab.
  QScrollArea* tabPage(int tab) const;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  struct Parts;
  App& app_;
  Parts* parts_;
};

}  // namespace larkspire::views
