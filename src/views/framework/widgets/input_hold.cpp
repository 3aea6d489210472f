#include "views/framework/widgets/input_hold.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace larkspire::views {

InputHold::InputHold(QWidget* owner) : QObject(owner), owner_(owner) {
  timer_.setSingleShot(true);
  timer_.setInterval(kDuration);
  connect(&timer_, &QTimer::timeout, this, [this] {
    stop();
    emit lifted();
  });
}

InputHold::~InputHold() {
  stop();
}

void InputHold::start(QWidget* focus) {
  focus_ = focus;
  if (focus_) focus_->setFocus(Qt::OtherFocusReason);
  if (!filtering_) {
    qApp->installEventFilter(this);
    filtering_ = true;
  }
  timer_.start();
}

void InputHold::stop() {
  timer_.stop();
  if (filtering_) {
    qApp->removeEventFilter(this);
    filtering_ = false;
  }
}

bool InputHold::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
      break;
    default:
      return false;
  }
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || !owner_ || w->window() != owner_->window()) return false;
  // A taken override keeps the key from any shortcut; the key itself is
  // dropped when it arrives.
  if (event->type() == QEvent::ShortcutOverride) event->accept();
  // A press moves focus before any filter sees it: it goes back.
  if (event->type() == QEvent::MouseButtonPress && focus_ &&
      QApplication::focusWidget() != focus_) {
    focus_->setFocus(Qt::OtherFocusReason);
  }
  return true;
}

}  // namespace larkspire::views
