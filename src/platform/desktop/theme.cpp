#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <optional>

#include "platform/desktop/desktop.h"
#include "platform/desktop/gui_thread.h"

namespace larkspire::platform {
namespace {

struct Colors {
  QColor window, text, base, alternateBase, button, highlight, highlightedText, link, placeholder,
      disabled, tooltipBase, tooltipText;
};

QPalette paletteOf(const Colors& c) {
  QPalette p;
  p.setColor(QPalette::Window, c.window);
  p.setColor(QPalette::WindowText, c.text);
  p.setColor(QPalette::Base, c.base);
  p.setColor(QPalette::AlternateBase, c.alternateBase);
  p.setColor(QPalette::ToolTipBase, c.tooltipBase);
  p.setColor(QPalette::ToolTipText, c.tooltipText);
  p.setColor(QPalette::PlaceholderText, c.placeholder);
  p.setColor(QPalette::Text, c.text);
  p.setColor(QPalette::Button, c.button);
  p.setColor(QPalette::ButtonText, c.text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Link, c.link);
  p.setColor(QPalette::Highlight, c.highlight);
  p.setColor(QPalette::HighlightedText, c.highlightedText);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, c.disabled);
  }
  return p;
}

QPalette darkPalette() {
  return paletteOf({QColor(45, 45, 45), QColor(230, 230, 230), QColor(30, 30, 30),
                    QColor(53, 53, 53), QColor(53, 53, 53), QColor(42, 130, 218), Qt::white,
                    QColor(90, 160, 240), QColor(140, 140, 140), QColor(120, 120, 120),
                    QColor(60, 60, 60), QColor(230, 230, 230)});
}

QPalette lightPalette() {
  return paletteOf({QColor(239, 239, 239), Qt::black, Qt::white, QColor(247, 247, 247),
                    QColor(239, 239, 239), QColor(48, 140, 198), Qt::white, QColor(0, 90, 200),
                    QColor(120, 120, 120), QColor(150, 150, 150), QColor(255, 255, 220),
                    Qt::black});
}

// The system's appearance, as the freedesktop settings portal tells it.
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kConnection = QStringLiteral("larkspire-appearance");
// Start-up waits at most this long for the portal; a later answer still counts.
constexpr int kPortalTimeoutMs = 300;

QString sessionBusAddress() {
  const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  if (!address.isEmpty()) return address;
  const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus");
  return QFileInfo::exists(socket) ? QStringLiteral("unix:path=") + socket : QString();
}

// The colour scheme in a portal answer (Read wraps it twice, ReadOne once):
// 1 asks for dark; 0 (no preference) and 2 for light.
std::optional<bool> darkIn(QVariant value) {
  while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
    value = qvariant_cast<QDBusVariant>(value).variant();
  }
  bool ok = false;
  const uint scheme = value.toUInt(&ok);
  if (!ok) return std::nullopt;
  return scheme == 1;
}

// Follows the portal while the theme setting asks for the system's
// appearance. Lives on the main thread, owned by the application.
class Appearance : public QObject {
  Q_OBJECT

 public:
  explicit Appearance(QObject* parent) : QObject(parent) {
    // The slot's argument type must be known by name before it is connected,
    // or the signal is dropped without a word.
    qRegisterMetaType<QDBusVariant>();
  }

  void follow(bool on) {
    following_ = on;
    if (!on) return;
    QDBusConnection bus = connection();
    dark_ = bus.isConnected() && read(bus);
    install();
  }

 public Q_SLOTS:
  void settingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
    if (ns != kAppearance || key != kColorScheme) return;
    if (auto dark = darkIn(value.variant())) {
      dark_ = *dark;
      install();
    }
  }

 private:
  // A private connection to the session bus, made again once the bus has
  // gone away. By address: a failed attempt through Qt's own session bus
  // would stay failed for the rest of the process (notifications included).
  QDBusConnection connection() {
    const QString address = sessionBusAddress();
    QDBusConnection bus = address.isEmpty() ? QDBusConnection(kConnection)
                                            : QDBusConnection::connectToBus(address, kConnection);
    if (!bus.isConnected()) {
      QDBusConnection::disconnectFromBus(kConnection);
      subscribed_ = false;
      return bus;
    }
    if (!subscribed_) {
      subscribed_ =
          bus.connect(QString(), kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"),
                      this, SLOT(settingChanged(QString, QString, QDBusVariant)));
    }
    return bus;
  }

  // ReadOne, or Read from portals older than it. A portal too slow for
  // start-up answers later.
  bool read(QDBusConnection& bus) {
    for (const QString& method : {QStringLiteral("ReadOne"), QStringLiteral("Read")}) {
      QDBusMessage call =
          QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, method);
      call << kAppearance << kColorScheme;
      const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
      if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        return darkIn(reply.arguments().first()).value_or(false);
      }
      if (reply.errorName() == QDBusError::errorString(QDBusError::NoReply)) {
        readLater(bus, call);
        return false;
      }
      if (reply.errorName() != QDBusError::errorString(QDBusError::UnknownMethod)) return false;
    }
    return false;
  }

  void readLater(QDBusConnection& bus, const QDBusMessage& call) {
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
      w->deleteLater();
      const QDBusMessage reply = w->reply();
      if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
      if (auto dark = darkIn(reply.arguments().first())) {
        dark_ = *dark;
        install();
      }
    });
  }

  void install() {
    if (following_) QGuiApplication::setPalette(dark_ ? darkPalette() : lightPalette());
  }

  bool following_ = false;
  bool subscribed_ = false;
  bool dark_ = false;  // light when no portal answers
};

Appearance& appearance() {
  static QPointer<Appearance> one;
  if (!one) one = new Appearance(QGuiApplication::instance());
  return *one;
}

}  // namespace

void ApplyTheme(std::string_view name) {
  std::string theme(name);
  runOnGuiThread([theme] {
    const bool system = theme != "dark" && theme != "light";
    appearance().follow(system);
    if (theme == "dark") {
      QGuiApplication::setPalette(darkPalette());
    } else if (theme == "light") {
      QGuiApplication::setPalette(lightPalette());
    }
  });
}

}  // namespace larkspire::platform

#include "theme.moc"
