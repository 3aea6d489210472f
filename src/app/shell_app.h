#pragma once

// The application shell: start-up, the windows, the background bridge,
// and shutdown. One App per process, on the main thread; background
// completions reach it through mainExec and find it by a weak reference.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/menu_model.h"
#include "app/sessions.h"
#include "appsvc/container.h"
#include "config/store.h"
#include "logging/logger.h"
#include "model/projects.h"
#include "platform/paths.h"
#include "store/db.h"
#include "task/executor.h"
#include "task/runner.h"
#include "views/framework/host.h"

namespace larkspire::app {

class SessionHost;
class Tray;

// The logging-level rule: "debug", "warn", "error" exactly; anything else
// (other spellings, "info", "") is the info level.
logging::Level LevelFromSetting(std::string_view level);

class App : public std::enable_shared_from_this<App> {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  platform::Paths paths;
  std::shared_ptr<config::Store> cfg;
  std::optional<logging::Logger> logs;  // set once logging runs
  logging::SLogger logger;
  std::shared_ptr<store::DB> db;
  std::shared_ptr<task::Runner> runner;
  std::shared_ptr<appsvc::Container> services;
  std::vector<std::shared_ptr<Session>> sessions;
  std::shared_ptr<Session> mainSession;
  std::shared_ptr<Session> focusedSession;
  uint64_t nextSessionID = 0;
  std::shared_ptr<WindowBackend> backend;
  std::shared_ptr<WindowHandle> settingsWindow;
  std::shared_ptr<Session> settingsOwner;
  bool quitting = false;
  std::string runLock;
  uint64_t settingsRev = 0;
  std::string appVersionValue;
  bool menuReady = false;
  std::string menuRecentSig;
  bool cleanedUp = false;

  // Where completions run: the main loop in the program, a queue in tests.
  std::shared_ptr<task::Executor> mainExec;
  // Stops mainExec at shutdown (refuse, drop what is queued).
  std::function<void()> stopMain;
  // The previous run ended without its shutdown (shown by the views).
  bool crashed = false;
  // The shell's own Host: the operations without a window.
  std::unique_ptr<SessionHost> shellHost;
  // Raised once when no system tray exists (logged then).
  bool noTrayLogged = false;
  // The tray icon with its menu; none without a system tray.
  std::shared_ptr<Tray> tray;
  // The latest catalogue snapshot applied to the windows; a new window
  // starts with it.
  model::ProjectSnapshot projSnap;

  std::shared_ptr<Session> activeSession() const;
  views::App* activeViews() const;

  // ---- start-up and shutdown (shell_app.cpp) ------------------------------
  void ready(const base::Err& settingsErr);
  // What the first window need not wait for: tray, global shortcut, update
  // settings, temp cleanup and the backup.
  void afterFirstWindow();
  // Restores the repository catalogue (waiting for it) and subscribes to it:
  // every snapshot is posted to the main thread for applyProjectSnapshot.
  void startProjects();
  // Connects the automation server's approval prompt and, when the setting
  // is on, starts the server ("mcp.start").
  void startAutomation();
  // On the main thread: drops a snapshot older than the latest applied one;
  // otherwise keeps it and copies it into every open window, which redraws.
  void applyProjectSnapshot(model::ProjectSnapshot snap);
  void quit();
  void cleanup();
  void cleanupTemp();
  void scheduleBackup();
  void onLanguageChanged();

  // ---- outside requests (deep_links.cpp) ----------------------------------
  void onSecondInstance(const std::vector<std::string>& args, const std::string& cwd);
  void onOpenURL(std::string_view text);
  void onOpenFile(std::string_view path);

  // ---- sessions (sessions.cpp) ---------------------------------------------
  std::shared_ptr<Session> newSession(const std::string& path, bool first);
  void bindWindow(const std::shared_ptr<Session>& s);
  void closedSession(const std::shared_ptr<Session>& s);
  void setFocusedSession(const std::shared_ptr<Session>& s);
  void focusSession(const std::shared_ptr<Session>& s);
  void notifyWindowLimit();
  void refreshSession(const std::shared_ptr<Session>& s);
  void refreshAllSessions();
  bool syncSharedSettings();
  void updateSessionTitle(const std::shared_ptr<Session>& s);
  std::string sessionLabel(const std::shared_ptr<Session>& s) const;
  void shutdownWindows();
  void showWindow();
  // The automation server's approver, on the server's thread: brings the
  // focused window (else the main one) forward and asks it; no window means
  // not approved. Waits at most the approval's time limit, and no longer than
  // ctx: the server ends it when the request is settled elsewhere.
  base::Result<bool> approveMCP(const base::Context& ctx, const model::MCPApprovalRequest& req);
  void newWindowWithRepository();
  void closeFocusedWindow();
  void bringAllToFront();
  void showSettingsFor(std::shared_ptr<Session> s);
  void showSettingsWindow(const std::shared_ptr<Session>& s);
  void CloseSettings();
  // The shell's Refresh: settings into every window, every window redrawn.
  void Refresh();

  // ---- background work (background.cpp) -----------------------------------
  views::CancelFunc background(const std::shared_ptr<Session>& s, std::string name,
                               views::WorkFunc work, views::DoneFunc done);
  // Runs fn on the main thread and waits; dropped once the loop stopped.
  void onMain(std::function<void()> fn);

  // ---- menu bar and tray (app_menu.cpp, menu_bar.cpp) ----------------------
  // The menu bar, left to right: the application menu, File, Edit, View,
  // Window, Help. Labels come from the catalogue when it is built.
  std::vector<Menu> menu();
  std::vector<MenuItem> viewMenuItems();
  // Ends with a separator and one item per open window, in opening order.
  std::vector<MenuItem> windowMenuItems();
  // The first 8 of the active window's recent repositories; none without one.
  std::vector<MenuItem> recentMenuItems();
  // Every recent path of the active window, each followed by a zero byte.
  std::string recentSignature() const;
  // Shows the active window (opening one when none exists), then runs action
  // on its view state.
  void withActive(const std::function<void(views::App&)>& action);
  // A command that opens route in the active window.
  std::function<void()> navigate(std::string route);
  std::vector<MenuItem> trayMenu();
  // Records the recent signature and, once the shell is ready, gives every
  // open window a freshly built menu bar.
  void installMenu();
  void installTray();
  void rebuildTray();
  // installMenu when the active window's recent list changed.
  void syncRecentMenu();
  void toggleWindow();

 private:
  std::thread::id mainThread_ = std::this_thread::get_id();
};

// safeCall: runs work and turns an exception escaping it into an error
// "panic: <what>\n<stack>".
base::Err SafeCall(const base::Context& ctx, const views::WorkFunc& work);

// The program: start-up to shutdown. Returns the process's exit status.
int Run(int argc, char** argv);

}  // namespace larkspire::app
