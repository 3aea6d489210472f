#pragma once

// A prompt whose question changes under the pointer must not take the click
// or key meant for the question before it: for a moment after a new request
// shows, the prompt's window ignores presses, releases and keys (shortcuts
// such as Escape included), so an answer always answers what was read.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>

class QWidget;

namespace larkspire::views {

class InputHold : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kDuration{500};

  // Holds the input of owner's window; owner also owns the hold.
  explicit InputHold(QWidget* owner);
  ~InputHold() override;

  // Starts holding, or holds for kDuration again from now, with focus on
  // focus (an ignored click does not move it).
  void start(QWidget* focus);
  bool holding() const { return timer_.isActive(); }

 signals:
  // The hold ended: input reaches the window again.
  void lifted();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void stop();

  QPointer<QWidget> owner_;
  QPointer<QWidget> focus_;
  QTimer timer_;
  bool filtering_ = false;
};

}  // namespace larkspire::views
