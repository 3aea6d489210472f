// The settings window's tabs as a user sees them after a while: system
// information loaded, three backups, a search-path check that found missing
// entries, and a last update check. Also the window with the reset
// confirmation open, and with a failed save's banner and toast.

#include <QApplication>
#include <QPixmap>
#include <QScrollArea>

#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/test_fakes.h"
#include "views/window/settings_window.h"

namespace larkspire::views {
namespace {

class ScreensUpdates : public service::UpdatesAPI {
 public:
  void Check() override {}
  void SetAutomaticChecks(bool) override {}
  void SetAutomaticDownloads(bool) override {}
  base::Time LastCheck() const override { return base::Time::FromUnix(1'735'725'600, 0); }
};

// What the diagnostics loaders would have put into the window.
void fillDiagnostics(App& app) {
  model::SystemInfo info;
  info.AppVersion = "0.9.0";
  info.Commit = "4f2c9e1";
  info.BuildDate = "2025-01-02";
  info.OS = "linux";
  info.Arch = "amd64";
  info.SchemaVersion = 6;
  info.DatabaseSize = 3'420'160;
  info.Paths["userData"] = "/home/ada/.local/share/Larkspire";
  info.LogFiles = {{"larkspire.log", 48'213, {}}, {"larkspire-1.log", 10'485'760, {}}};
  app.keepSystemInfo(std::move(info));
  app.infoLoaded = true;
  for (int day = 0; day < 5; ++day) {
    std::string path = "/home/ada/.local/share/Larkspire/backups/app-";
    path += std::to_string(day);
    app.backups.push_back({std::move(path), 3'400'000 - day * 12'000,
                           base::Time::FromUnix(1'735'725'600 - day * 86'400, 0)});
  }
  app.pathCheck = {
      true,
      "/usr/bin:/bin",
      "/usr/bin:/bin:/home/ada/.nvm/bin:/home/ada/.cargo/bin",
      {"/home/ada/.nvm/versions/node/v20.11.0/bin", "/home/ada/.cargo/bin", "/home/ada/go/bin",
       "/opt/homebrew/bin", "/home/ada/.local/bin", "/usr/local/sbin", "/snap/bin"}};
}

}  // namespace

int renderSettings(const QString& folder, const char* theme, const char* language) {
  struct Shot {
    const char* name;
    int tab;
    bool confirm = false;  // the reset confirmation open
    bool failed = false;   // a save that failed: banner and toast
  };
  const Shot shots[] = {{"settings-general", 0},
                        {"settings-advanced", 3},
                        {"settings-about", 4},
                        {"settings-confirm", 3, true},
                        {"settings-error", 0, false, true}};
  int failures = 0;
  for (const Shot& shot : shots) {
    FakeHost host;
    service::Services services;
    services.Updates = std::make_shared<ScreensUpdates>();
    config::Settings s = config::Default();
    s.Theme = theme;
    s.Motion = "off";  // no fades: the grab shows what stays
    s.Logging.MaxSizeMB = 42;
    auto app = newTestApp(&host, s, services);
    fillDiagnostics(*app);
    app->settingsTab = shot.tab;
    app->Preferences();
    if (shot.confirm) app->askResetSettings();
    if (shot.failed) {
      app->reportError(apperr::New("io", "config.save", "no space left on device"));
      app->ShowToast(locales::ToastSettingsFailed());
    }
    SettingsView view(*app);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(780, 720);
    view.show();
    view.sync();
    QApplication::processEvents();
    // Tall enough for the whole tab, so one picture shows every section.
    if (!shot.confirm) {
      QScrollArea* page = view.tabPage(shot.tab);
      const int top = page->mapTo(&view, QPoint(0, 0)).y();
      view.resize(780, std::max(720, top + page->widget()->sizeHint().height()));
      view.sync();
      QApplication::processEvents();
    }
    if (!savePicture(view.grab(), shotFile(folder, shot.name, theme, language))) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
