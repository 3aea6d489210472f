#include "platform/desktop/desktop.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPalette>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"

namespace larkspire::platform {
namespace {

constexpr std::string_view kPngMagic("\x89PNG\r\n\x1a\n", 8);

// One application object for the test process, on the offscreen platform.
class DesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "larkspire_platform_desktop_test";
    static char* argv[] = {name, nullptr};
    app_ = new QGuiApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }

  static QGuiApplication* app_;
};

QGuiApplication* DesktopTest::app_ = nullptr;

// A small picture with distinct pixels, encoded in format.
std::string encoded(const char* format) {
  QImage image(5, 3, QImage::Format_RGB32);
  image.fill(QColor(200, 30, 30));
  image.setPixelColor(1, 1, QColor(10, 200, 60));
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return std::string(out.constData(), static_cast<size_t>(out.size()));
}

QImage decoded(const std::string& png) {
  return QImage::fromData(QByteArray(png.data(), static_cast<qsizetype>(png.size())), "PNG");
}

TEST_F(DesktopTest, ToPNG) {
  const std::string png = encoded("PNG");
  struct Case {
    const char* name;
    std::string input;
    bool ok;
  };
  const Case cases[] = {
      {"png", png, true},
      {"jpeg", encoded("JPEG"), true},
      {"bmp", encoded("BMP"), true},
      {"webp", encoded("WEBP"), true},
      {"tiff, a format we do not take", encoded("TIFF"), false},
      {"garbage", "this is no picture at all", false},
      {"a broken jpeg", encoded("JPEG").substr(0, 20), false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = toPNG(c.input);
    ASSERT_EQ(out.has_value(), c.ok) << (out ? "" : out.error().what());
    if (!out) continue;
    ASSERT_TRUE(out->starts_with(kPngMagic));
    QImage image = decoded(*out);
    EXPECT_EQ(image.size(), QSize(5, 3));
  }
  // PNG input is passed on byte for byte, even when it would not decode.
  EXPECT_EQ(toPNG(png), png);
  std::string truncated = png.substr(0, 12);
  EXPECT_EQ(toPNG(truncated), truncated);
}

TEST_F(DesktopTest, CopyImagePutsAPNGOnTheClipboardOrNothing) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("kept"));

  CopyImage("this is no picture at all");
  EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));
  EXPECT_FALSE(clipboard->mimeData()->hasFormat(QStringLiteral("image/png")));

  CopyImage(encoded("JPEG"));
  const QMimeData* mime = clipboard->mimeData();
  ASSERT_TRUE(mime->hasFormat(QStringLiteral("image/png")));
  QByteArray data = mime->data(QStringLiteral("image/png"));
  std::string png(data.constData(), static_cast<size_t>(data.size()));
  EXPECT_TRUE(png.starts_with(kPngMagic));
  EXPECT_EQ(decoded(png).size(), QSize(5, 3));
  EXPECT_EQ(clipboard->image().size(), QSize(5, 3));
}

bool appIsDark() {
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

TEST_F(DesktopTest, ApplyThemeSetsDarkOrLightElseFollowsTheSystem) {
  // No session bus: the system's appearance is light.
  larkspire::testing::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  ApplyTheme("light");
  const QPalette light = QGuiApplication::palette();

  struct Case {
    const char* name;
    bool dark;
  };
  const Case cases[] = {
      {"dark", true},   {"light", false},  {"", false},      {"Dark", false},
      {"LIGHT", false}, {"system", false}, {"dark ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("theme \"") + c.name + "\"");
    // Start from the other appearance, so that a name that changes nothing
    // shows.
    ApplyTheme(c.dark ? "light" : "dark");
    ApplyTheme(c.name);
    EXPECT_EQ(appIsDark(), c.dark);
    if (!c.dark) {
      EXPECT_EQ(QGuiApplication::palette(), light);
    }
  }
}

const QString kNotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotifyPath = QStringLiteral("/org/freedesktop/Notifications");

// A notification server of our own on a private bus.
class fakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  QString summary, body;
  QStringList actions;
  QList<uint> closed;

 public Q_SLOTS:
  uint Notify(const QString& /*app*/, uint /*replaces*/, const QString& /*icon*/, const QString& s,
              const QString& b, const QStringList& a, const QVariantMap& /*hints*/,
              int /*timeout*/) {
    summary = s;
    body = b;
    actions = a;
    return 7;
  }
  void CloseNotification(uint id) { closed << id; }
};

// Runs fn on another thread while this one serves the event loop (the fake
// server lives here and must answer the blocking call).
base::Err onWorker(const std::function<base::Err()>& fn) {
  base::Err result;
  QEventLoop loop;
  std::thread worker([&] {
    result = fn();
    // Queued, so that it takes effect inside exec() even when fn was quick.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  return result;
}

bool serveUntil(const std::function<bool()>& pred) {
  return larkspire::testing::WaitUntil([&] {
    QCoreApplication::processEvents();
    return pred();
  });
}

// A session bus of our own, for the duration of a test.
class PrivateBus {
 public:
  PrivateBus() : address_("unix:path=" + dir_.Join("bus")) {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address"),
                   QStringLiteral("--address=") + QString::fromStdString(address_)});
    // It prints its address once it listens.
    ready_ = daemon_.waitForStarted() && daemon_.waitForReadyRead(10000);
    env_.emplace("DBUS_SESSION_BUS_ADDRESS", address_.c_str());
  }
  ~PrivateBus() {
    QDBusConnection::disconnectFromBus("fake");
    daemon_.kill();
    daemon_.waitForFinished();
  }
  bool ready() const { return ready_; }
  // The connection of the test's fake services.
  QDBusConnection server() {
    return QDBusConnection::connectToBus(QString::fromStdString(address_), "fake");
  }

 private:
  larkspire::testing::TempDir dir_;
  std::string address_;
  QProcess daemon_;
  bool ready_ = false;
  std::optional<larkspire::testing::ScopedEnv> env_;
};

TEST_F(DesktopTest, NotifyShowsTheNotificationAndRunsTheClickAction) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ready());

  // A bus without a notification service.
  EXPECT_TRUE(base::Is(onWorker([] { return Notify("Larkspire", "push completed"); }),
                       NotificationsUnavailable));

  fakeNotifications fake;
  QDBusConnection server = bus.server();
  ASSERT_TRUE(server.registerObject(kNotifyPath, &fake, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(server.registerService(kNotifyService));

  int clicks = 0;
  ASSERT_FALSE(onWorker([&] { return Notify("Push", "main → origin/main", [&] { ++clicks; }); }));
  EXPECT_EQ(fake.summary, QStringLiteral("Push"));
  EXPECT_EQ(fake.body, QString::fromUtf8("main → origin/main"));
  EXPECT_TRUE(fake.actions.contains(QStringLiteral("default")));

  auto invoke = [&](uint id) {
    auto signal =
        QDBusMessage::createSignal(kNotifyPath, kNotifyService, QStringLiteral("ActionInvoked"));
    signal << id << QStringLiteral("default");
    server.send(signal);
  };
  invoke(8);  // another notification's click
  invoke(7);
  ASSERT_TRUE(serveUntil([&] { return !fake.closed.isEmpty(); }));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(fake.closed, QList<uint>{7});

  // Without a click action the notification offers none.
  ASSERT_FALSE(onWorker([] { return Notify("Fetch", "done"); }));
  EXPECT_TRUE(fake.actions.isEmpty());
}

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The settings portal: ReadOne answers the colour scheme.
class fakePortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  std::atomic<uint> scheme = 1;

 public Q_SLOTS:
  QDBusVariant ReadOne(const QString& ns, const QString& key) {
    if (ns != "org.freedesktop.appearance" || key != "color-scheme") return {};
    return QDBusVariant(uint(scheme));
  }
};

// A portal from before ReadOne: Read wraps the value twice.
class fakeOldPortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public Q_SLOTS:
  QDBusVariant Read(const QString& ns, const QString& key) {
    if (ns != "org.freedesktop.appearance" || key != "color-scheme") return {};
    return QDBusVariant(QVariant::fromValue(QDBusVariant(uint(1))));
  }
};

// The portal answers from a thread of its own, as a real one would, since
// ApplyTheme waits for it on this one.
struct PortalThread {
  QThread thread;
  explicit PortalThread(QObject& portal) {
    portal.moveToThread(&thread);
    thread.start();
  }
  ~PortalThread() {
    thread.quit();
    thread.wait();
  }
};

void changeScheme(QDBusConnection& server, uint scheme) {
  auto signal =
      QDBusMessage::createSignal(kPortalPath, QStringLiteral("org.freedesktop.portal.Settings"),
                                 QStringLiteral("SettingChanged"));
  signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
         << QVariant::fromValue(QDBusVariant(scheme));
  server.send(signal);
}

TEST_F(DesktopTest, SystemAppearanceFollowsTheSettingsPortal) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ready());
  QDBusConnection server = bus.server();

  ApplyTheme("dark");
  ApplyTheme("system");  // no portal on the bus
  EXPECT_FALSE(appIsDark());

  fakePortal portal;
  PortalThread thread(portal);
  ASSERT_TRUE(server.registerObject(kPortalPath, &portal, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(server.registerService(kPortalService));
  ApplyTheme("system");
  EXPECT_TRUE(appIsDark());

  changeScheme(server, 2);
  EXPECT_TRUE(serveUntil([] { return !appIsDark(); }));
  changeScheme(server, 1);
  EXPECT_TRUE(serveUntil([] { return appIsDark(); }));

  // An explicit setting ignores the system's changes.
  ApplyTheme("light");
  changeScheme(server, 1);
  changeScheme(server, 0);
  changeScheme(server, 1);
  ApplyTheme("light");  // a turn of the event loop for the signals
  QCoreApplication::processEvents();
  EXPECT_FALSE(appIsDark());

  portal.scheme = 0;  // no preference
  ApplyTheme("system");
  EXPECT_FALSE(appIsDark());

  server.unregisterObject(kPortalPath);
  fakeOldPortal old;
  PortalThread oldThread(old);
  ASSERT_TRUE(server.registerObject(kPortalPath, &old, QDBusConnection::ExportAllSlots));
  ApplyTheme("system");
  EXPECT_TRUE(appIsDark());
}

}  // namespace
}  // namespace larkspire::platform

#include "desktop_test.moc"
