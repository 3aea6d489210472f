#include "platform/desktop/desktop.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPalette>
#include <QProcess>
#include <memory>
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

TEST_F(DesktopTest, ApplyThemeSetsDarkOrLightElseFollowsTheSystem) {
  const QPalette system = QGuiApplication::palette();
  auto isDark = [] { return QGuiApplication::palette().color(QPalette::Window).lightness() < 128; };

  enum class Want { Dark, Light, System };
  struct Case {
    const char* name;
    Want want;
  };
  const Case cases[] = {
      {"dark", Want::Dark},    {"light", Want::Light},  {"", Want::System},
      {"Dark", Want::System},  {"LIGHT", Want::System}, {"system", Want::System},
      {"dark ", Want::System},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("theme \"") + c.name + "\"");
    // Start from the other appearance, so that a name that changes nothing
    // shows.
    ApplyTheme(c.want == Want::Dark ? "light" : "dark");
    ApplyTheme(c.name);
    switch (c.want) {
      case Want::Dark:
        EXPECT_TRUE(isDark());
        break;
      case Want::Light:
        EXPECT_FALSE(isDark());
        EXPECT_NE(QGuiApplication::palette(), system);
        break;
      case Want::System:
        EXPECT_EQ(QGuiApplication::palette(), system);
        break;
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

TEST_F(DesktopTest, NotifyShowsTheNotificationAndRunsTheClickAction) {
  larkspire::testing::TempDir dir;
  std::string address = "unix:path=" + dir.Join("bus");
  QProcess daemon;
  daemon.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--nopidfile"), QStringLiteral("--print-address"),
                QStringLiteral("--address=") + QString::fromStdString(address)});
  ASSERT_TRUE(daemon.waitForStarted());
  ASSERT_TRUE(daemon.waitForReadyRead(10000));  // it prints its address once it listens
  larkspire::testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address.c_str());

  // A bus without a notification service.
  EXPECT_TRUE(base::Is(onWorker([] { return Notify("Larkspire", "push completed"); }),
                       NotificationsUnavailable));

  fakeNotifications fake;
  QDBusConnection server = QDBusConnection::connectToBus(QString::fromStdString(address), "fake");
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

  QDBusConnection::disconnectFromBus("fake");
  daemon.kill();
  daemon.waitForFinished();
}

}  // namespace
}  // namespace larkspire::platform

#include "desktop_test.moc"
