/*
 * Takes the application object's own thread as the main thread and posts calls from other threads
 * to its event queue, without waiting for fn.
 */
#include "platform/desktop/gui_thread.h"

#include <QGuiApplication>
#include <QThread>

namespace larkspire::platform {

void runOnGuiThread(std::function<void()> fn) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;
  if (QThread::currentThread() == app->thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

}  // namespace larkspire::platform
