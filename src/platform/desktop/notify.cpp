/*
 * Shows a desktop notification over the D-Bus session bus and, if the caller wants clicks, leaves
 * a listener behind on the application's thread. Notify sends the request, waits for the reply and
 * stores the id found there in the listener. The bus signals carry that id, and the listener
 * matches them against it to pick out its own notification.
 */
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <atomic>

#include "platform/desktop/desktop.h"

namespace larkspire::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 5000;

QString qstring(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Waits on the main thread for the click on one notification, runs the
// action, closes the notification and goes away; it also goes away when the
// notification closes otherwise.
class clickListener : public QObject {
  Q_OBJECT

 public:
  explicit clickListener(std::function<void()> action) : action_(std::move(action)) {}

  // Written by Notify on the caller's thread and read by the slots on the main thread, hence
  // atomic. While it is 0 both slots ignore every signal.
  std::atomic<uint> id{0};

 public Q_SLOTS:
  void actionInvoked(uint notification, const QString& key) {
    if (notification == 0 || notification != id.load() || key != QLatin1String("default")) return;
    if (action_) action_();
    // Deletion is deferred, so a second signal could still arrive; with the action emptied it runs
    // nothing.
    action_ = nullptr;
    auto close = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                QStringLiteral("CloseNotification"));
    close << notification;
    QDBusConnection::sessionBus().send(close);
    deleteLater();
  }

  void notificationClosed(uint notification, uint /*reason*/) {
    if (notification != 0 && notification == id.load()) deleteLater();
  }

 private:
  std::function<void()> action_;
};

// Tells a missing notification service from one that failed: ServiceUnknown gives true, while a
// timeout (NoReply) gives false and reaches the caller as an error with its message.
bool unreachable(const QDBusError& error) {
  switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::NoNetwork:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
      return true;
    default:
      return false;
  }
}

}  // namespace

base::Err Notify(std::string_view title, std::string_view body, std::function<void()> onClick) {
  auto* app = QCoreApplication::instance();
  if (!app) return NotificationsUnavailable;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return NotificationsUnavailable;

  clickListener* listener = nullptr;
  if (onClick) {
    listener = new clickListener(std::move(onClick));
    // Slots run in the thread the receiver lives in, so clicks are handled there and not on the
    // thread that called Notify.
    listener->moveToThread(app->thread());
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), listener,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), listener,
                SLOT(notificationClosed(uint, uint)));
  }

  auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  QStringList actions;
  // Key and label go as a pair; the key must equal the one actionInvoked compares with.
  if (listener) actions << QStringLiteral("default") << QStringLiteral("Open");
  // The argument types form the D-Bus signature, so uint(0) and int(-1) must keep theirs. 0
  // replaces no earlier notification, -1 leaves the expiry to the server.
  call << QCoreApplication::applicationName() << uint(0) << QString() << qstring(title)
       << qstring(body) << actions << QVariantMap() << int(-1);
  QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);

  if (reply.type() != QDBusMessage::ReplyMessage) {
    if (listener) listener->deleteLater();
    QDBusError error(reply);
    if (unreachable(error)) return NotificationsUnavailable;
    return base::Errorf("desktop notification: {}", error.message().toStdString());
  }
  if (listener) {
    const auto args = reply.arguments();
    listener->id = args.isEmpty() ? 0u : args.first().toUInt();
    if (listener->id == 0) listener->deleteLater();
  }
  return nullptr;
}

}  // namespace larkspire::platform

#include "notify.moc"
