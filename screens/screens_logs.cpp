// Screenshots of the Logs page over real log files, written by the program's
// logger into a temporary log folder (the current file and an older one),
// filtered, and without any file; and of the About page with every build
// fact known.

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>

#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_diagnostics.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

// A session as the program logs one: start-up, a repository, its work.
void writeSession(const logging::Logger& log) {
  log.Info("app started", "version", "0.1.0", "os", "linux", "arch", "amd64");
  log.Info("settings loaded", "path", "/home/ada/.config/larkspire/settings.json");
  log.Debug("git found", "path", "/usr/bin/git", "version", "2.39.2");
  log.Info("repository opened", "repo", "/home/ada/src/larkspire");
  log.Info("commit created", "op", "git.commit", "hash", "4f9c2e1", "subject",
           "Show the tail of the log files");
  log.Warn("push rejected", "op", "git.push", "remote", "origin", "branch", "main", "err",
           "Updates were rejected because the remote contains work that you do not have");
  log.Info("fetch completed", "op", "git.fetch", "remote", "origin");
  log.Info("pull completed", "op", "git.pull", "mode", "rebase");
  log.Info("push completed", "op", "git.push", "remote", "origin", "branch", "main");
  log.Error("open log folder failed", "err", "no file manager answered");
  log.Info("diagnostics exported", "path",
           "/home/ada/.local/share/larkspire/exports/logs/diagnostics-20240501-101500.zip");
  log.Info("deep link", "route", "/logs");
}

}  // namespace

int renderLogsAndAbout(const QString& folder, const char* theme, const char* language) {
  QTemporaryDir dir;
  if (!dir.isValid()) {
    std::fprintf(stderr, "no temporary folder for the log files\n");
    return 1;
  }
  const std::string logDir = dir.filePath("logs").toStdString();
  // An older run's file beside the current one.
  {
    ScopedLogFolder older(logDir);
    if (older.err()) {
      std::fprintf(stderr, "log folder: %s\n", older.err().what().c_str());
      return 1;
    }
    older.logger().Info("app started", "version", "0.1.0");
    older.logger().Info("app stopped");
  }
  ScopedLogFolder logs(logDir);
  if (logs.err()) {
    std::fprintf(stderr, "log folder: %s\n", logs.err().what().c_str());
    return 1;
  }
  writeSession(logs.logger());

  int failures = 0;
  struct Shot {
    const char* name;
    const char* route;
    const char* filter;
    bool files = true;  // false: no log files to list (no diagnostics service)
  };
  for (const Shot& shot : {Shot{"logs", "/logs", ""}, Shot{"logs-filtered", "/logs", "PUSH"},
                           Shot{"logs-empty", "/logs", "", false}, Shot{"about", "/about", ""}}) {
    FakeHost host;
    Services services;
    auto diagnostics = std::make_shared<FakeDiagnostics>(logs.logger());
    diagnostics->info.Commit = "4f9c2e1d8a7b6c5d4e3f2a1b0c9d8e7f6a5b4c3d";
    diagnostics->info.BuildDate = "2024-05-01T10:15:00Z";
    diagnostics->info.OS = "linux";
    diagnostics->info.Arch = "amd64";
    if (shot.files) services.Diagnostics = diagnostics;
    auto app = New(&host, "0.1.0", false, true, services);
    FrameworkFixture::settings(*app).Theme = theme;
    app->gitRecentLoaded = true;
    app->keepSystemInfo(diagnostics->info);  // as the diagnostics load leaves it
    app->Navigate(shot.route);
    drain(host);
    app->logFilter = shot.filter;
    WindowView view(*app);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(1300, 900);
    view.show();
    view.sync();
    QApplication::processEvents();
    view.sync();
    if (!savePicture(view.grab(), shotFile(folder, shot.name, theme, language))) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
