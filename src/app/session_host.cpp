/*
 * Carries out what the views ask of their host, either through the desktop and platform layers or
 * by handing the request to the App. A host holds its App and its Session only weakly and locks
 * them anew for a call that needs them, so a request that arrives after the App is gone mostly
 * ends in an empty result or does nothing. A missing Session, whether it was never given or is
 * already destroyed, turns a window's request into one for the active window or for all windows.
 * The chosen UI locale is kept here for the whole process, shared by all hosts.
 */
#include "app/session_host.h"

#include <QLocale>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "app/desktop_services.h"
#include "app/shell_app.h"
#include "apperr/error.h"
#include "appsvc/shortcuts.h"
#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "platform/desktop/desktop.h"
#include "platform/terminal.h"

namespace larkspire::app {

namespace {

// Held for each read or write of uiLocale in the two locale functions below, so neither can meet a
// half-replaced string.
std::mutex localeMu;
std::string uiLocale;  // empty: the system's

// Uses the steady clock, so a change of the wall clock cannot bend the result. Fractions are cut
// off: 1.9 ms is logged as 1.
int64_t millisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

// The kernel's link gives the real path of the running binary, however it was started. If it
// cannot be read, the bare program name is returned instead of an error.
std::string executablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("larkspire") : path.string();
}

// A failure of a desktop program, logged and coded "desktop" so the banner
// says what failed and why; null stays null.
base::Err desktopFailure(const std::weak_ptr<App>& app, std::string op, base::Err err) {
  if (!err) return nullptr;
  // Logging comes before the return because op and err are moved away there. Without an App or a
  // logger the failure is still wrapped and returned.
  if (auto a = app.lock(); a && a->logger) a->logger.Warn(op, "err", err);
  return apperr::Wrap(apperr::codes::Desktop, std::move(op), std::move(err));
}

}  // namespace

std::string CurrentUILocale() {
  {
    // The lock covers only the copy of the chosen tag; Qt is asked for the system's locale after
    // it is released.
    std::lock_guard lock(localeMu);
    if (!uiLocale.empty()) return uiLocale;
  }
  return QLocale::system().bcp47Name().toStdString();
}

// An empty tag undoes the choice, and CurrentUILocale follows the system again. Windows are not
// redrawn from here; SetLocale tells the App for that.
void SetUILocale(std::string tag) {
  std::lock_guard lock(localeMu);
  uiLocale = std::move(tag);
}

// An expired session counts like one never given: both fall through to the active window, and the
// result is null when there is none.
std::shared_ptr<Session> SessionHost::target() const {
  if (auto s = session_.lock()) return s;
  auto app = app_.lock();
  return app ? app->activeSession() : nullptr;
}

// Null means the dialog gets no parent. An open settings window without the focus is passed over,
// so a dialog asked for from the main window is not attached to the wrong one.
void* SessionHost::dialogParent() const {
  auto app = app_.lock();
  auto s = target();
  if (app && app->settingsWindow && !app->settingsWindow->isDestroyed() &&
      app->settingsWindow->isFocused()) {
    return app->settingsWindow->native();
  }
  if (s && s->window && !s->window->isDestroyed()) return s->window->native();
  return nullptr;
}

base::Err SessionHost::ApplyLogging(const config::LoggingSettings& logging) {
  auto app = app_.lock();
  if (!app || !app->logger) return nullptr;
  if (!app->logs) return nullptr;
  app->logs->SetLevel(LevelFromSetting(logging.Level));
  // The setting is in mebibytes and the limit in bytes: 10 << 20 gives 10485760.
  app->logs->SetLimits(logging.MaxSizeMB << 20, static_cast<int>(logging.MaxFiles));
  app->logger.Info("logging reconfigured", "level", logging.Level, "maxSizeMB", logging.MaxSizeMB,
                   "maxFiles", logging.MaxFiles);
  return nullptr;
}

base::Err SessionHost::ApplyShortcut(std::string_view accelerator, bool enabled) {
  auto app = app_.lock();
  if (!app || !app->services || !app->services->Shortcuts) {
    // Nothing can be registered: say so rather than report a shortcut that
    // does nothing as working. Registering nothing needs nobody.
    if (!enabled || accelerator.empty()) return nullptr;
    return apperr::Wrap(apperr::codes::Shortcut, "shortcuts.register", appsvc::NoShortcutBackend);
  }
  // The callback keeps only a weak pointer, so a registered shortcut does not hold the App alive;
  // a press after its end does nothing.
  std::weak_ptr<App> weak = app_;
  return app->services->Shortcuts->Apply(std::string(accelerator), enabled, [weak] {
    if (auto a = weak.lock()) a->toggleWindow();
  });
}

void SessionHost::ApplyTheme(std::string_view theme) {
  platform::ApplyTheme(theme);
}

std::string SessionHost::Autonym(std::string_view tag) {
  // The length is passed along because a string_view need not end in a null byte.
  QLocale locale(QString::fromUtf8(tag.data(), static_cast<qsizetype>(tag.size())));
  QString name = locale.nativeLanguageName();
  // A tag for which Qt has no native name is shown as it is, so the list has no blank entry.
  return name.isEmpty() ? std::string(tag) : name.toStdString();
}

views::CancelFunc SessionHost::Background(std::string name, views::WorkFunc work,
                                          views::DoneFunc done) {
  auto app = app_.lock();
  // Without an App neither work nor done runs. The caller still gets a function it can call to
  // cancel.
  if (!app) return [] {};
  // The shell's own Host has no window: its completions redraw everything.
  return app->background(session_.lock(), std::move(name), std::move(work), std::move(done));
}

std::vector<std::string> SessionHost::ClipboardFiles() {
  return desktop::ClipboardFiles();
}
std::string SessionHost::ClipboardImage() {
  return desktop::ClipboardImage();
}
std::string SessionHost::ClipboardText() {
  return desktop::ClipboardText();
}

void SessionHost::CloseSettings() {
  if (auto app = app_.lock()) app->CloseSettings();
}

void SessionHost::Copy(std::string_view text) {
  desktop::Copy(text);
}
void SessionHost::CopyFiles(const std::vector<std::string>& paths) {
  desktop::CopyFiles(paths);
}
void SessionHost::CopyImage(std::string_view bytes) {
  platform::CopyImage(bytes);
}

std::vector<std::string> SessionHost::Languages() {
  return locales::Application().Languages();
}

bool SessionHost::LaunchAtLogin() {
  auto start = std::chrono::steady_clock::now();
  bool enabled = desktop::LaunchAtLogin();
  if (auto app = app_.lock(); app && app->logger) {
    app->logger.Info("settings.login", "outcome", "queried", "enabled", enabled, "ms",
                     millisSince(start));
  }
  return enabled;
}

std::string SessionHost::Locale() {
  return CurrentUILocale();
}

void SessionHost::OnMain(std::function<void()> fn) {
  // Without an App the function is dropped, not run on the calling thread.
  if (auto app = app_.lock()) app->onMain(std::move(fn));
}

base::Err SessionHost::OpenPath(std::string_view path) {
  return desktopFailed("desktop.open_path", desktop::OpenPath(path));
}

base::Err SessionHost::OpenTerminal(std::string_view folder) {
  return desktopFailed("desktop.terminal", platform::OpenTerminal(std::string(folder)));
}

base::Err SessionHost::OpenURL(std::string_view url) {
  return desktopFailed("desktop.open_url", desktop::OpenURL(url));
}

// The work is in a free function so that Reveal's callback can share it without touching this.
base::Err SessionHost::desktopFailed(std::string op, base::Err err) const {
  return desktopFailure(app_, std::move(op), std::move(err));
}

base::Result<std::string> SessionHost::PickFile(std::string_view title,
                                                const std::vector<std::string>& extensions) {
  return desktop::PickFile(dialogParent(), title, extensions);
}

base::Result<std::string> SessionHost::PickFolder(std::string_view title) {
  return desktop::PickFolder(dialogParent(), title, locales::WorkbenchOpenRepo());
}

void SessionHost::Refresh() {
  auto app = app_.lock();
  if (!app) return;
  // True for the shell's own host and also for a window already destroyed: with no single window
  // to redraw, all are.
  if (session_.expired()) {
    app->Refresh();
    return;
  }
  app->refreshSession(session_.lock());
}

void SessionHost::Reveal(std::string_view path) {
  // The file manager answers later, maybe after this window closed: the
  // failure goes to the window that asked, if it is still there.
  desktop::Reveal(path, [app = app_, session = session_](base::Err err) {
    // Done before the window is looked up, so a failure is logged even when the window that asked
    // has closed. A success passes through as null and reaches reportError that way.
    err = desktopFailure(app, "desktop.reveal", std::move(err));
    auto s = session.lock();
    auto a = app.lock();
    if (!s || !s->views || !a) return;
    views::frameworkOf(*s->views).reportError(err);
    a->refreshSession(s);
  });
}

base::Result<std::string> SessionHost::SaveFile(std::string_view title,
                                                std::string_view defaultName,
                                                const std::vector<std::string>& extensions) {
  return desktop::SaveFile(dialogParent(), title, defaultName, extensions);
}

base::Err SessionHost::SetLaunchAtLogin(bool enabled) {
  auto start = std::chrono::steady_clock::now();
  // The error goes back as it came, without the "desktop" code that desktopFailed adds.
  base::Err err = desktop::SetLaunchAtLogin(enabled, executablePath());
  if (auto app = app_.lock(); app && app->logger) {
    app->logger.Info("settings.login", "outcome", err ? "failed" : "set", "enabled", enabled, "ms",
                     millisSince(start));
  }
  return err;
}

base::Err SessionHost::SetLocale(std::string_view tag) {
  // Stored before the App is told, so that CurrentUILocale already gives the new tag while
  // onLanguageChanged runs.
  SetUILocale(std::string(tag));
  if (auto app = app_.lock()) app->onLanguageChanged();
  return nullptr;
}

void SessionHost::ShowSettings() {
  // For the shell's own host the session is null, and showSettingsFor then brings up a window to
  // own the settings.
  if (auto app = app_.lock()) app->showSettingsFor(session_.lock());
}

void SessionHost::NewWindow() {
  // The false marks it as not the first window, so no recent repositories are restored and no
  // onboarding opens. A refusal at the window limit is reported by newSession itself.
  if (auto app = app_.lock()) app->newSession({}, false);
}

void SessionHost::OpenRepoInNewWindow(std::string path) {
  if (auto app = app_.lock()) app->newSession(path, false);
}

}  // namespace larkspire::app
