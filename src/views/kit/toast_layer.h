#pragma once

// The toasts of a main window: the newest three of the window's toast list,
// stacked from the top of the window above the page and below the dialogs.
// Lifetimes stand still while the pointer is over the toasts, while focus is
// in one of them and while the window is in the background; a timer runs only
// while toasts are alive (their earliest expiry, or small steps during a
// fade-out).

#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "views/framework/toasts.h"

namespace larkspire::views {

class ToastRow;

class ToastLayer : public QWidget {
 public:
  static constexpr int MaxWidth = 420;
  static constexpr int Gap = 8;
  static constexpr int MarginTop = 46, MarginSide = 16;

  // window is the widget the toasts float over; clock defaults to the
  // steady clock.
  explicit ToastLayer(QWidget* window, ToastClock clock = nullptr);
  ~ToastLayer() override;

  // Adds a toast and announces its title to assistive technology.
  void add(ToastSpec spec);
  // Closes the toast of this ID before its time, when it is listed.
  void withdraw(const std::string& id);
  // The width of the projects rail; the toasts centre right of it.
  void setRailWidth(int width);
  // How far below the window's top the first toast starts (MarginTop unless
  // set: below a main window's title row).
  void setTopMargin(int margin);
  void setDark(bool dark);
  // Off (motion "off"), toasts vanish at expiry without fading.
  void setAnimated(bool on);
  // Called after a toast's action ran, so the window shows its effect.
  void setOnActed(std::function<void()> fn) { onActed_ = std::move(fn); }

  ToastList& list() { return list_; }
  // The rows shown, oldest first.
  std::vector<QWidget*> rows() const;
  // Expires, re-lays and re-arms the timer; the timer calls it.
  void refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void updatePause();
  void place();
  ToastRow* rowOf(const ToastList::Entry& e);
  void act(const std::string& id, bool action);

  ToastList list_;
  std::map<std::string, ToastRow*> rows_;  // the shown toasts by ID
  std::vector<ToastRow*> order_;           // the same, oldest first
  QTimer timer_;
  QWidget* window_;
  int railWidth_ = 0;
  int marginTop_ = MarginTop;
  bool dark_ = false;
  bool animated_ = true;
  bool hovered_ = false;
  std::function<void()> onActed_;
};

}  // namespace larkspire::views
