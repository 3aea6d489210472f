// The menu bar, the tray and the global shortcut's handler. The menus are
// built by a later screen; until then these are seams.

#include <QSystemTrayIcon>

#include "app/shell_app.h"

namespace larkspire::app {

// The menu bar screen builds the application, File, Edit and Window menus.
void App::installMenu() {}

void App::installTray() {
  // Without a tray the last window is still only hidden on close, and a
  // second launch shows it again; say once why there is no tray icon.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    if (!noTrayLogged) {
      noTrayLogged = true;
      logger.Info("tray unavailable", "reason", "no system tray on this desktop");
    }
    return;
  }
  // The tray screen adds the icon and its menu.
}

// The tray screen rebuilds its menu and tooltip for the new language.
void App::rebuildTray() {}

// The menu bar screen re-checks the Open Recent menu.
void App::syncRecentMenu() {}

void App::toggleWindow() {
  auto s = activeSession();
  if (s && s->window && !s->window->isDestroyed()) {
    if (s->window->isVisible() && s->window->isFocused()) {
      s->window->hide();
    } else {
      s->window->show();
      s->window->focus();
    }
    return;
  }
  showWindow();
}

}  // namespace larkspire::app
