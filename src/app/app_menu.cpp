// The menu bar and the tray menu as data (menu_model.h), and the commands
// behind their items. Almost every command acts on the active window: it
// shows that window first (opening one when none exists), so every item
// works while the last window is hidden. menu_bar.cpp turns the model into
// Qt menus.

#include <algorithm>

#include "app/desktop_services.h"
#include "app/shell_app.h"
#include "base/path.h"
#include "locales/catalog_gen.h"
#include "views/bundles/requests.h"
#include "views/clone/requests.h"
#include "views/framework/about.h"
#include "views/framework/extra_texts.h"
#include "views/patches/requests.h"

namespace larkspire::app {

namespace {

// Qt has no translation of its "Full Screen": the label is ours.
MenuItem fullScreenItem() {
  MenuItem item = MenuItem::Role(MenuRole::FullScreen);
  item.label = views::fullScreenLabel();
  return item;
}

// The project's pages; settings of the build.
const std::string_view kWebsiteURL = views::projectWebsiteURL();
const std::string_view kIssuesURL = views::projectIssuesURL();

// Open Recent lists at most this many repositories.
constexpr size_t kRecentItems = 8;

using ViewsAction = std::function<void(views::App&)>;

// A command that runs fn on the shell while the shell lives: menus and the
// tray may outlive it during shutdown.
std::function<void()> onShell(std::weak_ptr<App> weak, std::function<void(App&)> fn) {
  // The lock also keeps the shell alive until fn returns, so a command that starts its shutdown
  // does not lose the object under it. Holding a weak pointer means that a menu left open never
  // prolongs the shell's life; its items then do nothing.
  return [weak = std::move(weak), fn = std::move(fn)] {
    if (auto self = weak.lock()) fn(*self);
  };
}

// The window is looked up when the item is chosen, not when the menu is built, so one menu serves
// whichever window is active at that moment.
std::function<void()> onActive(std::weak_ptr<App> weak, ViewsAction action) {
  return onShell(std::move(weak), [action = std::move(action)](App& a) { a.withActive(action); });
}

void openWebPage(App& a, std::string_view url) {
  // A failure goes to the log only; the user sees no message from here.
  if (auto err = desktop::OpenURL(url))
    a.logger.Warn("open web page failed", "err", err, "url", url);
}

void checkUpdates(App& a) {
  // Does nothing while the services or their updater are absent, so the item can be in the menu
  // before they exist.
  if (a.services && a.services->Updates) a.services->Updates->Check();
}

void openDataFolder(App& a) {
  // Without the diagnostics service the folder is opened directly from its path, so the item does
  // not depend on the services being there.
  base::Err err = a.services && a.services->Diagnostics ? a.services->Diagnostics->OpenDataFolder()
                                                        : desktop::OpenPath(a.paths.UserData);
  if (err) a.logger.Warn("open data folder failed", "err", err);
}

// Quit maps to the toolkit's quit role; it runs the shell's quit.
MenuItem quitItem(std::weak_ptr<App> weak) {
  // The quit command travels with the role, so choosing the item goes through App::quit. Label and
  // shortcut are set afterwards because Role takes neither here.
  MenuItem item =
      MenuItem::Role(MenuRole::Quit, onShell(std::move(weak), [](App& a) { a.quit(); }));
  item.label = locales::MenuQuit();
  item.accelerator = "CmdOrCtrl+Q";
  return item;
}

}  // namespace

void App::withActive(const ViewsAction& action) {
  // Has to come before activeViews, which may have nothing to return until a window has been
  // opened. If there is still none afterwards, the action is dropped.
  showWindow();
  if (auto* v = activeViews()) action(*v);
}

std::function<void()> App::navigate(std::string route) {
  // The route is moved into the closure, which owns it for as long as the menu item lives and can
  // be run again and again.
  return onActive(weak_from_this(), [route = std::move(route)](views::App& v) {
    views::frameworkOf(v).Navigate(route);
  });
}

// A fingerprint of the recent list for syncRecentMenu. Each path ends with a NUL, which a path
// cannot contain, so different lists cannot run together into the same text. Order counts: the
// same repositories in another order give another signature. It spans the whole list, not just the
// entries the menu shows.
std::string App::recentSignature() const {
  std::string sig;
  if (auto* v = activeViews()) {
    for (const auto& r : views::frameworkOf(*v).gitRecent()) {
      sig += r.Path;
      sig.push_back('\0');
    }
  }
  return sig;
}

std::vector<MenuItem> App::recentMenuItems() {
  std::vector<MenuItem> items;
  auto* v = activeViews();
  // With no active window there is no list to read; the empty result makes menu leave out the Open
  // Recent submenu.
  if (!v) return items;
  const auto& list = views::frameworkOf(*v).gitRecent();
  size_t n = std::min(list.size(), kRecentItems);
  for (size_t i = 0; i < n; ++i) {
    const auto& r = list[i];
    // A repository without a name is shown by the last part of its path.
    std::string label = r.Name.empty() ? base::BaseName(r.Path) : r.Name;
    // The path is copied into the command, since r refers into a list that may have changed by the
    // time the item is chosen.
    items.push_back(MenuItem::Command(std::move(label),
                                      onActive(weak_from_this(), [path = r.Path](views::App& a) {
                                        views::openRepoIn(a, path);
                                      })));
  }
  return items;
}

std::vector<MenuItem> App::viewMenuItems() {
  auto weak = weak_from_this();
  return {
      MenuItem::Command(locales::NavWorkbench(), navigate("/workbench")),
      MenuItem::Command(locales::NavWorkspace(), navigate("/workspace")),
      MenuItem::Command(locales::NavLogs(),
                        onActive(weak, [](views::App& v) { views::frameworkOf(v).OpenLogs(); })),
      MenuItem::Command(locales::NavSettings(),
                        onActive(weak, [](views::App& v) { views::frameworkOf(v).Preferences(); })),
      MenuItem::Separator(),
      fullScreenItem(),
  };
}

// Closing and bringing to front go straight to the shell rather than through onActive, which would
// first show a window. The open sessions follow, one item each.
std::vector<MenuItem> App::windowMenuItems() {
  auto weak = weak_from_this();
  std::vector<MenuItem> items = {
      MenuItem::Role(MenuRole::Minimize),
      MenuItem::Role(MenuRole::Zoom),
      MenuItem::Separator(),
      MenuItem::Command(locales::MenuCloseWindow(),
                        onShell(weak, [](App& a) { a.closeFocusedWindow(); }), true, "CmdOrCtrl+W"),
      MenuItem::Command(locales::MenuBringAllToFront(),
                        onShell(weak, [](App& a) { a.bringAllToFront(); })),
  };
  // Added only when a session follows, so the menu does not end in a separator.
  if (!sessions.empty()) items.push_back(MenuItem::Separator());
  for (size_t i = 0; i < sessions.size(); ++i) {
    // A weak pointer, so that the menu does not keep a closed session alive. Once the session is
    // gone, lock gives null and focusSession is called with that.
    std::weak_ptr<Session> session = sessions[i];
    // Numbers start at 1 and follow the order of sessions: the session at index 0 is shown as 1.
    // They are fixed when the menu is built, so a closed session shifts them only at the next
    // build.
    items.push_back(
        MenuItem::Command(locales::MenuWindowItem(std::to_string(i + 1), sessionLabel(sessions[i])),
                          onShell(weak, [session](App& a) { a.focusSession(session.lock()); })));
  }
  return items;
}

// Builds the whole bar afresh from the present state. Recent repositories, session labels and
// translated texts are read here, so a change to them shows only after the menu is built and
// installed again. The commands capture a weak pointer to the shell and can outlast this call.
std::vector<Menu> App::menu() {
  auto weak = weak_from_this();
  // Capturing weak by reference is enough because the helper is used only inside this function;
  // onActive takes the pointer by value, so each finished command has its own copy.
  auto active = [&weak](ViewsAction action) { return onActive(weak, std::move(action)); };
  // A request to the active window's features; nothing until one handles it.
  auto ask = [&active](auto request) {
    // The request is captured by value, as the temporaries passed to ask below are gone long
    // before an item is chosen.
    return active([request](views::App& v) { views::frameworkOf(v).requests.ask(request); });
  };

  Menu application{locales::AppName(),
                   {
                       MenuItem::Command(locales::MenuAbout(), navigate("/about")),
                       MenuItem::Command(locales::MenuCheckUpdates(), onShell(weak, checkUpdates)),
                       MenuItem::Command(locales::MenuPreferences(), active([](views::App& v) {
                                           views::frameworkOf(v).Preferences();
                                         }),
                                         true, "CmdOrCtrl+,"),
                       MenuItem::Separator(),
                       // Hide, hide others and unhide have no counterpart here.
                       quitItem(weak),
                   }};

  // The new-window items run on the shell because they need no active window. Opening a
  // repository, the requests and the rest act inside one, so they go through active or ask, which
  // show it first.
  Menu file{
      locales::MenuFile(),
      {
          MenuItem::Command(locales::MenuNewWindow(),
                            onShell(weak, [](App& a) { a.newSession({}, false); }), true,
                            "CmdOrCtrl+N"),
          MenuItem::Command(locales::MenuNewWindowWithRepo(),
                            onShell(weak, [](App& a) { a.newWindowWithRepository(); })),
          MenuItem::Separator(),
          MenuItem::Command(locales::WorkbenchOpenRepo(), active(views::openRepoDialogIn), true,
                            "CmdOrCtrl+O"),
          MenuItem::Command(locales::WorkbenchNewRepository(), ask(views::clone::NewRepository{})),
          MenuItem::Command(locales::WorkbenchClone(), ask(views::clone::Open{})),
          MenuItem::Command(locales::WorkbenchExportBundle(), ask(views::bundles::Export{})),
          MenuItem::Command(locales::WorkbenchImportBundle(), ask(views::bundles::Import{})),
          MenuItem::Command(locales::WorkbenchApplyPatch(), ask(views::patches::ApplyFile{})),
          MenuItem::Command(locales::WorkbenchApplyClipboardPatch(),
                            ask(views::patches::ApplyClipboard{})),
          MenuItem::Command(locales::WorkbenchApplyMailbox(), ask(views::patches::ApplyMailbox{})),
      }};
  std::vector<MenuItem> recent = recentMenuItems();
  if (!recent.empty()) {
    // Three recent repositories give a submenu of five items: the three, a separator and the clear
    // command. With none, the submenu is left out altogether, and the clear command with it.
    recent.push_back(MenuItem::Separator());
    recent.push_back(MenuItem::Command(locales::MenuClearRecent(), active(views::clearRecentIn)));
    file.items.push_back(MenuItem::Separator());
    file.items.push_back(MenuItem::Submenu(locales::MenuOpenRecent(), std::move(recent)));
    file.items.push_back(MenuItem::Separator());
  }

  // These items name a role and carry no command of ours, unlike Quit; what they do is left to
  // whoever turns the roles into Qt actions.
  Menu edit{locales::MenuEdit(),
            {
                MenuItem::Role(MenuRole::Undo),
                MenuItem::Role(MenuRole::Redo),
                MenuItem::Separator(),
                MenuItem::Role(MenuRole::Cut),
                MenuItem::Role(MenuRole::Copy),
                MenuItem::Role(MenuRole::Paste),
                MenuItem::Role(MenuRole::SelectAll),
            }};

  // The two web pages and the data folder open outside the application, so they run on the shell
  // and bring up no window. Exporting and viewing logs need one and go through active.
  Menu help{locales::MenuHelp(),
            {
                MenuItem::Command(locales::MenuDocumentation(),
                                  onShell(weak, [](App& a) { openWebPage(a, kWebsiteURL); })),
                MenuItem::Command(locales::MenuReportIssue(),
                                  onShell(weak, [](App& a) { openWebPage(a, kIssuesURL); })),
                MenuItem::Separator(),
                MenuItem::Command(locales::MenuExportLogs(), active(views::exportDiagnosticsIn)),
                MenuItem::Command(locales::MenuOpenLogs(),
                                  active([](views::App& v) { views::frameworkOf(v).OpenLogs(); })),
                MenuItem::Command(locales::MenuOpenData(), onShell(weak, openDataFolder)),
            }};

  // The order here is the order of the menus in the bar.
  return {std::move(application),
          std::move(file),
          std::move(edit),
          Menu{locales::MenuView(), viewMenuItems()},
          Menu{locales::MenuWindow(), windowMenuItems()},
          std::move(help)};
}

// Quit is a plain command here, without the role and shortcut that quitItem gives the one in the
// menu bar. The update check and the website run on the shell, so choosing them from the tray
// leaves a hidden window hidden as far as this code goes.
std::vector<MenuItem> App::trayMenu() {
  auto weak = weak_from_this();
  return {
      MenuItem::Command(locales::TrayOpen(), onShell(weak, [](App& a) { a.showWindow(); })),
      MenuItem::Command(locales::TrayPreferences(),
                        onActive(weak, [](views::App& v) { views::frameworkOf(v).Preferences(); })),
      MenuItem::Separator(),
      MenuItem::Command(locales::TrayCheckUpdates(), onShell(weak, checkUpdates)),
      MenuItem::Command(locales::TrayExportLogs(), onActive(weak, views::exportDiagnosticsIn)),
      MenuItem::Command(locales::TrayOpenLogs(),
                        onActive(weak, [](views::App& v) { views::frameworkOf(v).OpenLogs(); })),
      MenuItem::Command(locales::TrayWebsite(),
                        onShell(weak, [](App& a) { openWebPage(a, kWebsiteURL); })),
      MenuItem::Separator(),
      MenuItem::Command(locales::TrayQuit(), onShell(weak, [](App& a) { a.quit(); })),
  };
}

void App::syncRecentMenu() {
  // Without an active window the signature is empty for want of a list, not because the list was
  // cleared, so the first test keeps the installed menu as it is. Comparing signatures avoids
  // rebuilding the bar when nothing changed; this relies on menuRecentSig holding the signature of
  // the installed menu.
  if (activeViews() && recentSignature() != menuRecentSig) installMenu();
}

void App::toggleWindow() {
  auto s = activeSession();
  if (s && s->window && !s->window->isDestroyed()) {
    // Hides only a window that is both visible and focused. One that is visible behind others is
    // brought forward instead, so a first toggle never hides a window the user is not working in.
    if (s->window->isVisible() && s->window->isFocused()) {
      s->window->hide();
    } else {
      s->window->show();
      s->window->focus();
    }
    return;
  }
  // Reached when there is no active session or its window is missing or destroyed; show and focus
  // would have nothing to act on.
  showWindow();
}

}  // namespace larkspire::app
