/*
 * Puts a Qt top-level window behind the WindowHandle interface. NativeBackend::open makes a
 * NativeWindow, which creates a Frame and fills it with a settings view or a window view. Handle
 * and frame share one Hooks object: handlers set on the handle are called from the frame's events.
 * An accepted close saves the geometry, marks the window destroyed and queues onClosed for a later
 * loop turn. Showing, focusing, hiding and closing wait for the main thread, while update only
 * queues its work.
 */
#include "app/native_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <atomic>

#include "views/kit/shown_text.h"
#include "views/window/settings_window.h"
#include "views/window/window_view.h"

namespace larkspire::app {

namespace {

// The handlers of a window, shared with the queued calls that may outlive
// the window itself.
struct Hooks {
  // Returning false keeps the window open; with no handler set, the close goes ahead.
  std::function<bool()> onClose;
  std::function<void()> onClosed;
  std::function<void()> onFocus;
  // Set by an accepted close or by the handle's destructor, and not cleared again. Atomic, so
  // isDestroyed() can be asked from another thread.
  std::atomic<bool> destroyed{false};
};

class Frame final : public QWidget {
 public:
  // Qt::Window makes this a window of its own even with a parent, which still owns it and deletes
  // it with itself.
  Frame(std::shared_ptr<Hooks> hooks, QString stateFile, QString stateKey, QWidget* parent)
      : QWidget(parent, Qt::Window),
        hooks_(std::move(hooks)),
        stateFile_(std::move(stateFile)),
        stateKey_(std::move(stateKey)) {}

  // An empty key or file name turns remembering off. A key "main" is stored as "main/geometry".
  void saveFrame() {
    if (stateKey_.isEmpty() || stateFile_.isEmpty()) return;
    QSettings state(stateFile_, QSettings::IniFormat);
    state.setValue(stateKey_ + "/geometry", saveGeometry());
  }

  bool restoreFrame() {
    if (stateKey_.isEmpty() || stateFile_.isEmpty()) return false;
    QSettings state(stateFile_, QSettings::IniFormat);
    QByteArray geometry = state.value(stateKey_ + "/geometry").toByteArray();
    // False, for a missing entry or one Qt rejects, tells the constructor to use the size and
    // position of the spec.
    return !geometry.isEmpty() && restoreGeometry(geometry);
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Asked before anything else, so a refused close neither saves the frame nor marks the window
    // destroyed.
    if (hooks_->onClose && !hooks_->onClose()) {
      event->ignore();
      return;
    }
    saveFrame();
    event->accept();
    hooks_->destroyed.store(true);
    // After-close work runs on the next loop turn, outside this event
    // handler: it may release the session that owns this widget.
    QMetaObject::invokeMethod(
        qApp,
        [hooks = hooks_] {
          // Looked up when the call runs, through a shared copy of the hooks, so it works even if
          // the widget is already gone.
          if (hooks->onClosed) hooks->onClosed();
        },
        Qt::QueuedConnection);
  }

  // Saves here as well, because a window that is hidden instead of closed gets no accepted close
  // event.
  void hideEvent(QHideEvent* event) override {
    saveFrame();
    QWidget::hideEvent(event);
  }

  bool event(QEvent* event) override {
    if (event->type() == QEvent::WindowActivate && hooks_->onFocus) hooks_->onFocus();
    return QWidget::event(event);
  }

 private:
  std::shared_ptr<Hooks> hooks_;
  QString stateFile_;
  QString stateKey_;
};

// Runs fn on the main thread: at once there, else queued and waited for.
template <class Fn>
void onGui(Fn fn) {
  // A blocking queued call from the main thread to itself would deadlock, hence the direct call.
  // Waiting also lets callers capture this.
  if (!qApp || QThread::currentThread() == qApp->thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(qApp, std::move(fn), Qt::BlockingQueuedConnection);
}

}  // namespace

QPoint cascadedOnArea(const QRect& area, const QSize& size, const QPoint& wanted) {
  // An offset past the room left beside the window wraps round to the edge.
  auto along = [](int start, int span, int extent, int at) {
    // How far the window can move and still fit; 0 when it is as large as the area or larger.
    const int room = std::max(0, span - extent);
    const int offset = at - start;
    if (offset >= 0 && offset <= room) return at;
    // With start 0, span 1000 and extent 800, room is 200: 230 becomes 230 % 201 = 29, and -10
    // becomes 191. Adding room + 1 is needed because % keeps the sign of a negative offset.
    return start + (room > 0 ? ((offset % (room + 1)) + room + 1) % (room + 1) : 0);
  };
  return {along(area.x(), area.width(), size.width(), wanted.x()),
          along(area.y(), area.height(), size.height(), wanted.y())};
}

namespace {

class NativeWindow final : public WindowHandle {
 public:
  NativeWindow(const WindowSpec& spec, const std::string& stateFile)
      : hooks_(std::make_shared<Hooks>()) {
    frame_ = new Frame(hooks_, QString::fromStdString(stateFile),
                       QString::fromStdString(spec.stateKey), static_cast<QWidget*>(spec.parent));
    frame_->setWindowTitle(views::kit::shownText(spec.title));
    frame_->setMinimumSize(spec.minWidth, spec.minHeight);
    auto* layout = new QVBoxLayout(frame_);
    layout->setContentsMargins(0, 0, 0, 0);
    if (spec.views && spec.settings) {
      settingsView_ = new views::SettingsView(*spec.views, frame_);
      layout->addWidget(settingsView_);
      settingsView_->sync();
    } else if (spec.views) {
      view_ = new views::WindowView(*spec.views, frame_);
      layout->addWidget(view_);
    }
    // A remembered frame wins over the spec. Otherwise the size is set first, since the placement
    // below reads it from the frame.
    if (!frame_->restoreFrame()) {
      frame_->resize(spec.width, spec.height);
      QScreen* screen = QGuiApplication::primaryScreen();
      const QPoint wanted(spec.x, spec.y);
      // isNull() is true for (0, 0), which therefore means no wished position, and the window is
      // centred.
      if (!wanted.isNull()) {
        frame_->move(screen ? cascadedOnArea(screen->availableGeometry(), frame_->size(), wanted)
                            : wanted);
      } else if (screen) {
        QRect area = screen->availableGeometry();
        frame_->move(area.center() - QPoint(spec.width / 2, spec.height / 2));
      }
    }
  }

  // Handlers are dropped before the widget is deleted, so its deletion cannot call back into the
  // owner. onClosed stays, so a queued after-close call still runs it.
  ~NativeWindow() override {
    hooks_->destroyed.store(true);
    hooks_->onClose = nullptr;
    hooks_->onFocus = nullptr;
    delete frame_.data();
  }

  void close() override {
    onGui([this] {
      if (frame_) frame_->close();
    });
  }
  void focus() override {
    onGui([this] {
      // Tested inside the queued call, on the main thread, where the frame may have gone in the
      // meantime.
      if (!frame_) return;
      frame_->show();
      frame_->raise();
      frame_->activateWindow();
    });
  }
  void hide() override {
    onGui([this] {
      if (frame_) frame_->hide();
    });
  }
  bool isDestroyed() const override { return hooks_->destroyed.load(); }
  bool isFocused() const override { return frame_ && frame_->isActiveWindow(); }
  bool isVisible() const override { return frame_ && frame_->isVisible(); }
  void* native() override { return frame_.data(); }
  void onClose(std::function<bool()> handler) override { hooks_->onClose = std::move(handler); }
  void onClosed(std::function<void()> handler) override { hooks_->onClosed = std::move(handler); }
  void onFocus(std::function<void()> handler) override { hooks_->onFocus = std::move(handler); }
  void setTitle(const std::string& title) override {
    if (frame_) frame_->setWindowTitle(views::kit::shownText(title));
  }
  void show() override {
    onGui([this] {
      if (frame_) frame_->show();
    });
  }
  // Captures guarded pointers instead of this, so the handle may be released before the call runs.
  // fn runs even then, and before the refresh, so that the view picks up what fn changed.
  void update(std::function<void()> fn) override {
    if (!qApp) return;
    QPointer<views::WindowView> view = view_;
    QPointer<views::SettingsView> settingsView = settingsView_;
    QPointer<Frame> frame = frame_;
    QMetaObject::invokeMethod(
        qApp,
        [fn = std::move(fn), view, settingsView, frame] {
          if (fn) fn();
          if (view) {
            view->requestSync();
          } else if (settingsView) {
            settingsView->requestSync();
          } else if (frame) {
            frame->update();
          }
        },
        Qt::QueuedConnection);
  }

 private:
  std::shared_ptr<Hooks> hooks_;
  // These become null when Qt deletes the widget first, for example along with its parent, so they
  // are tested before use.
  QPointer<Frame> frame_;
  QPointer<views::WindowView> view_;
  QPointer<views::SettingsView> settingsView_;
};

}  // namespace

std::shared_ptr<WindowHandle> NativeBackend::open(const WindowSpec& spec) {
  // Widgets cannot exist without an application object, so callers have to expect a null handle.
  if (!qApp) return nullptr;
  return std::make_shared<NativeWindow>(spec, stateFile_);
}

}  // namespace larkspire::app
