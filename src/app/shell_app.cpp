#include "app/shell_app.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLocale>
#include <QTimer>
#include <csignal>
#include <filesystem>

#include "app/background.h"
#include "app/command_line.h"
#include "app/deep_links.h"
#include "app/desktop_services.h"
#include "app/native_window.h"
#include "app/quit_watch.h"
#include "app/run_lock.h"
#include "app/session_host.h"
#include "app/single_instance.h"
#include "fmt/format.h"
#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "logging/crash_log.h"
#include "platform/desktop/desktop.h"
#include "store/backup.h"
#include "version/version.h"
#include "views/kit/theme.h"

namespace larkspire::app {

namespace {

constexpr auto kDay = std::chrono::hours(24);

// The main loop's application object as other threads may post to it: a
// post after the object went is dropped.
class LoopHandle {
 public:
  explicit LoopHandle(QObject* loop) : loop_(loop) {}
  void post(std::function<void()> fn) {
    std::lock_guard lock(mu_);
    if (loop_) QMetaObject::invokeMethod(loop_, std::move(fn), Qt::QueuedConnection);
  }
  void gone() {
    std::lock_guard lock(mu_);
    loop_ = nullptr;
  }

 private:
  std::mutex mu_;
  QObject* loop_;
};

std::string localeProvider() {
  return CurrentUILocale();
}

// The regional format for the diagnostics: locale, first weekday, hour cycle.
std::string regionText() {
  QLocale system = QLocale::system();
  bool h12 = system.timeFormat(QLocale::ShortFormat).contains("AP", Qt::CaseInsensitive);
  return fmt::format("{}; firstWeekday={}; hourCycle={}", system.bcp47Name().toStdString(),
                     static_cast<int>(system.firstDayOfWeek()), h12 ? "h12" : "h23");
}

}  // namespace

logging::Level LevelFromSetting(std::string_view level) {
  return logging::ParseLevel(level);
}

App::App() = default;
App::~App() = default;

void App::ready(const base::Err& settingsErr) {
  std::string platformVersion = QCoreApplication::applicationVersion().toStdString();
  logger.Info("app ready", "version", platformVersion, "packaged", false, "pid",
              static_cast<int64_t>(::getpid()));

  auto opened = store::DB::Open(base::Context::Background(), paths.File("app.db"), logger);
  if (!opened) {
    logger.Error("database open failed", "err", opened.error());
    std::weak_ptr<App> weak = weak_from_this();
    // The dialog does not block: the loop keeps running, and the program
    // quits when the dialog is dismissed (or when asked to from outside).
    desktop::ShowErrorDialog("Database error", opened.error().what(), [weak] {
      if (auto self = weak.lock()) self->quit();
    });
    return;
  }
  db = *opened;
  if (!logs) return;  // the program sets logging up before it gets here
  runner = task::Runner::New(logger);
  std::string version = platformVersion.empty() ? version::Current().Version : platformVersion;
  services = appsvc::NewContainer(
      cfg, db, *logs, runner, version, [] { return CurrentUILocale(); },
      [] { return regionText(); }, paths);
  appVersionValue = version;
  settingsRev = cfg->Revision();
  if (!backend) backend = std::make_shared<NativeBackend>(paths.File("window-state.ini"));
  menuReady = true;
  startProjects();

  newSession({}, true);
  startAutomation();
  if (settingsErr) {
    if (auto* v = activeViews()) {
      views::FrameworkPart& fw = views::frameworkOf(*v);
      fw.ShowError(locales::ToastSettingsFailed());
      fw.refresh();
    }
  }
  // The window comes first: the tray and the global shortcut talk to the
  // desktop's message bus, and the rest is housekeeping; they run once the
  // event loop has had its turn to show the window.
  std::weak_ptr<App> weak = weak_from_this();
  QTimer::singleShot(0, QCoreApplication::instance(), [weak] {
    if (auto self = weak.lock(); self && !self->quitting) self->afterFirstWindow();
  });
}

void App::afterFirstWindow() {
  installTray();
  config::Settings s = cfg->Snapshot();
  if (services && services->Updates) {
    services->Updates->SetAutomaticChecks(s.Updates.AutoCheck);
    services->Updates->SetAutomaticDownloads(s.Updates.AutoDownload);
  }
  if (services && services->Shortcuts) {
    std::weak_ptr<App> weak = weak_from_this();
    (void)services->Shortcuts->Apply(s.General.GlobalShortcut, s.General.GlobalShortcutEnabled,
                                     [weak] {
                                       if (auto self = weak.lock()) self->toggleWindow();
                                     });
  }
  cleanupTemp();
  scheduleBackup();
}

void App::startAutomation() {
  if (!services || !services->MCP) return;
  std::weak_ptr<App> weak = weak_from_this();
  // Asked from the server's own threads; approveMCP waits for the main
  // thread's answer.
  services->MCP->SetApprover(
      [weak](const base::Context& ctx, const model::MCPApprovalRequest& req) -> base::Result<bool> {
        auto self = weak.lock();
        if (!self) return false;
        return self->approveMCP(ctx, req);
      });
  if (!cfg->Snapshot().MCP.Enabled || !runner) return;
  std::shared_ptr<mcp::MCP> server = services->MCP;
  runner->Go("mcp.start",
             [server](const base::Context& ctx) -> base::Err { return server->Start(ctx).Err; });
}

void App::startProjects() {
  if (!services || !services->Projects) return;
  projSnap = services->Projects->Restore();
  std::weak_ptr<App> weak = weak_from_this();
  std::shared_ptr<task::Executor> exec = mainExec;
  // Runs on the catalogue's thread: it only hands the snapshot over.
  services->Projects->Subscribe([weak, exec](model::ProjectSnapshot snap) {
    if (!exec) return;
    exec->Post([weak, snap = std::move(snap)]() mutable {
      if (auto self = weak.lock()) self->applyProjectSnapshot(std::move(snap));
    });
  });
}

void App::applyProjectSnapshot(model::ProjectSnapshot snap) {
  // Hand-overs may arrive out of order: an older catalogue never replaces a
  // newer one.
  if (snap.Version < projSnap.Version) return;
  projSnap = std::move(snap);
  for (const auto& s : sessions) {
    if (s->closed || !s->views) continue;
    views::frameworkOf(*s->views).ApplyProjectSnapshot(projSnap);
  }
  refreshAllSessions();
}

void App::quit() {
  // The main loop took the quit up: closing the windows (each saves its
  // frame to disk) is the shutdown's first step.
  QuitWatchShutdownBegan();
  quitting = true;
  if (auto* qapp = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(qapp, &QCoreApplication::quit, Qt::QueuedConnection);
  }
}

void App::cleanup() {
  if (cleanedUp) return;
  cleanedUp = true;
  QuitWatchShutdownBegan();
  quitting = true;
  shutdownWindows();
  if (services) {
    if (services->Shortcuts) services->Shortcuts->Close();
    // The automation server ends its requests before the services they use
    // go; pending approvals expire.
    if (services->MCP) (void)services->MCP->Stop(base::Context::Background());
    if (services->AI) services->AI->Close();
    if (services->Git) services->Git->Close();
    if (services->Projects) services->Projects->Close();
  }
  // The loop runs no more: completions still queued are dropped, so their
  // tasks end instead of waiting for a main thread that never comes back.
  if (stopMain) stopMain();
  if (runner) {
    if (auto err = runner->Close(std::chrono::seconds(3))) {
      logger.Warn("background tasks did not stop", "err", err);
    }
  }
  if (db) {
    if (auto err = db->Close()) logger.Warn("database close failed", "err", err);
  }
  if (!runLock.empty()) ::unlink(runLock.c_str());
  logger.Info("app stopped");
  if (logs) (void)logs->Close();
}

void App::cleanupTemp() {
  auto removed = platform::CleanTemp(paths.AppTemp(), {}, kDay);
  if (!removed) {
    logger.Warn("temp cleanup failed", "err", removed.error());
  } else if (*removed > 0) {
    logger.Info("temp cleanup removed files", "count", *removed);
  }
  auto user = platform::CleanTemp(paths.File("tmp"), {"export_", "tmp_"}, kDay);
  if (!user) {
    logger.Warn("user temp cleanup failed", "err", user.error());
  } else if (*user > 0) {
    logger.Info("user temp cleanup removed files", "count", *user);
  }
}

void App::scheduleBackup() {
  if (!runner || !db) return;
  std::string folder = paths.File(store::kBackupFolder);
  std::shared_ptr<store::DB> database = db;
  runner->Go("maintenance.backup", [database, folder](const base::Context& ctx) -> base::Err {
    auto backups = store::ListBackups(folder);
    if (!backups) return backups.error();
    if (!backups->empty() && base::Time::Now().Sub(backups->front().ModTime) < kDay) {
      return nullptr;
    }
    auto made = database->BackupTo(ctx, folder, store::kKeepBackups);
    return made ? nullptr : made.error();
  });
}

void App::onLanguageChanged() {
  installMenu();
  rebuildTray();
  syncSharedSettings();
  refreshAllSessions();
  if (settingsWindow && !settingsWindow->isDestroyed()) {
    settingsWindow->setTitle(locales::SettingsTitle());
    settingsWindow->update({});
  }
}

namespace {

// Everything of Run after the folders, inside the crash guard.
int runGuarded(int argc, char** argv, const platform::Paths& paths) {
  if (auto err = logging::InstallCrashLog(paths.Logs)) {
    fmt::print(stderr, "larkspire: crash log: {}\n", err.what());
  }

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::unique_ptr<SingleInstance> instance;
  if (auto folder = RuntimeFolder(paths)) {
    auto acquired = SingleInstance::Acquire(*folder);
    if (acquired && !*acquired) {
      InstanceMessage msg{args, std::filesystem::current_path().string()};
      if (auto err = SingleInstance::Forward(*folder, msg, std::chrono::seconds(3))) {
        fmt::print(stderr, "larkspire: hand-over to the running instance failed: {}\n", err.what());
      }
      return 0;
    }
    if (acquired) instance = std::move(*acquired);
  } else {
    fmt::print(stderr, "larkspire: single instance: {}\n", folder.error().what());
  }

  views::prepareApplication();
  QApplication qapp(argc, argv);
  // The toolkit took its own options out of argv; what is left may name
  // folders to open.
  std::error_code cwdErr;
  const std::vector<std::string> launchPaths =
      LaunchPaths(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                  std::filesystem::current_path(cwdErr).string());
  views::setApplicationFont();
  // Closing the last window must not end the program: it is only hidden.
  QApplication::setQuitOnLastWindowClosed(false);

  auto opened = config::Store::Open(paths.File("settings.json"));
  config::Settings settings = opened.Store->Snapshot();
  logging::Level level = LevelFromSetting(settings.Logging.Level);
  auto logs = logging::Setup(paths.Logs, level, settings.Logging.MaxSizeMB << 20,
                             static_cast<int>(settings.Logging.MaxFiles), true);
  if (!logs) {
    fmt::print(stderr, "larkspire: logging: {}\n", logs.error().what());
    return 1;
  }

  auto shell = std::make_shared<App>();
  shell->paths = paths;
  shell->cfg = opened.Store;
  shell->logs = *logs;
  shell->logger = *logs;
  shell->runLock = paths.File("run.lock");
  auto exec = std::make_shared<MainExecutor>();
  shell->mainExec = exec;
  shell->stopMain = [exec] { exec->Stop(); };
  shell->shellHost = std::make_unique<SessionHost>(shell, std::weak_ptr<Session>());

  if (opened.Err) shell->logger.Warn("settings fell back to defaults", "err", opened.Err);
  shell->crashed = DetectAndWriteRunLock(
      shell->runLock,
      RunLockContent(::getpid(), QCoreApplication::applicationVersion().toStdString(),
                     base::Time::Now()),
      shell->logger);

  platform::ApplyTheme(settings.Theme);
  if (!settings.Language.empty()) SetUILocale(settings.Language);
  locales::SetLocaleProvider(&localeProvider);

  std::weak_ptr<App> weak = shell;
  if (instance) {
    if (auto err = instance->Listen(
            [weak](InstanceMessage msg) {
              if (auto self = weak.lock()) self->onSecondInstance(msg.args, msg.cwd);
            },
            shell->logger)) {
      shell->logger.Warn("single instance listen failed", "err", err);
    }
  }
  QObject::connect(&qapp, &QCoreApplication::aboutToQuit, [weak] {
    if (auto self = weak.lock()) {
      self->quitting = true;
      self->cleanup();
    }
  });

  // SIGTERM and SIGINT end the program through the ordinary shutdown, and
  // within seconds when the main thread is too busy to run it. The quit is
  // posted only while the loop's application object exists.
  auto loop = std::make_shared<LoopHandle>(&qapp);
  InstallQuitWatch({.runLock = shell->runLock, .requestQuit = [loop, weak] {
                      loop->post([weak] {
                        if (auto self = weak.lock()) self->quit();
                      });
                    }});
  struct LoopGone {
    std::shared_ptr<LoopHandle> loop;
    ~LoopGone() { loop->gone(); }
  } loopGone{loop};

  base::Err settingsErr = opened.Err;
  QTimer::singleShot(0, &qapp, [weak, settingsErr, args, launchPaths] {
    auto self = weak.lock();
    if (!self) return;
    self->ready(settingsErr);
    // A deep link given to the first launch acts like one handed over later;
    // a folder or file opens as one the desktop hands over.
    for (const auto& arg : args) {
      if (IsDeepLinkArg(arg)) self->onOpenURL(arg);
    }
    for (const auto& path : launchPaths) self->onOpenFile(path);
  });

  int status = qapp.exec();
  if (status != 0) {
    shell->logger.Error("event loop failed", "err", base::Errorf("exit status {}", status));
    return 1;
  }
  shell->cleanup();
  return 0;
}

}  // namespace

int Run(int argc, char** argv) {
  // The usage and the version are answered before anything starts.
  if (auto answer =
          CommandLineAnswer(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                            version::Current().Version)) {
    fmt::print("{}", *answer);
    return 0;
  }
  QCoreApplication::setApplicationName(
      QString::fromUtf8(platform::kAppName.data(), platform::kAppName.size()));
  locales::Init();
  auto paths = platform::Resolve();
  if (!paths) {
    fmt::print(stderr, "larkspire: {}\n", paths.error().what());
    return 1;
  }
  ::chmod(paths->UserData.c_str(), 0700);
  ::chmod(paths->Logs.c_str(), 0700);
  return logging::GuardMain(paths->Logs, version::Current().Version,
                            [&] { return runGuarded(argc, argv, *paths); });
}

}  // namespace larkspire::app
