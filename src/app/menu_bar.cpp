// The Qt side of the menu bar and the tray: every main window gets a
// QMenuBar of its own (no global menu), rebuilt as a whole from the model of
// app_menu.cpp; the tray is a QSystemTrayIcon where the desktop has one.

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <QTranslator>
#include <QWidget>
#include <optional>

#include "app/edit_commands.h"
#include "app/session_host.h"
#include "app/shell_app.h"
#include "locales/catalog_gen.h"
#include "views/kit/shown_text.h"
#include "views/window/window_seams.h"

static void initAppAssets() {
  Q_INIT_RESOURCE(larkspire_app_assets);
}

namespace larkspire::app {

class Tray {
 public:
  QSystemTrayIcon icon;
  QPointer<QMenu> menu;

  ~Tray() {
    icon.hide();
    delete menu.data();
  }
};

namespace {

QKeySequence accelerator(const std::string& text) {
  QString keys = QString::fromStdString(text);
  keys.replace(QStringLiteral("CmdOrCtrl"), QStringLiteral("Ctrl"));
  return QKeySequence::fromString(keys, QKeySequence::PortableText);
}

// Keys that the window binds itself: a second binding in the menu would make
// both ambiguous, so the menu only shows them.
bool windowBinds(const QKeySequence& keys) {
  for (const std::string& bound : views::windowShortcutKeys()) {
    if (QKeySequence::fromString(QString::fromStdString(bound), QKeySequence::PortableText) ==
        keys) {
      return true;
    }
  }
  return false;
}

void showKeys(QAction* action, const QKeySequence& keys) {
  action->setText(action->text() + '\t' + keys.toString(QKeySequence::NativeText));
}

void bindKeys(QAction* action, const QKeySequence& keys) {
  if (keys.isEmpty()) return;
  if (windowBinds(keys)) {
    showKeys(action, keys);
  } else {
    action->setShortcut(keys);
  }
}

struct RoleTraits {
  const char* context;
  const char* text;
  std::optional<EditCommand> edit;  // the Edit roles' command on the focused widget
  QKeySequence::StandardKey keys;
};

RoleTraits roleTraits(MenuRole role) {
  // Qt's own texts, so Qt's translations cover them.
  switch (role) {
    case MenuRole::Undo:
      return {"QLineEdit", "&Undo", EditCommand::Undo, QKeySequence::Undo};
    case MenuRole::Redo:
      return {"QLineEdit", "&Redo", EditCommand::Redo, QKeySequence::Redo};
    case MenuRole::Cut:
      return {"QLineEdit", "Cu&t", EditCommand::Cut, QKeySequence::Cut};
    case MenuRole::Copy:
      return {"QLineEdit", "&Copy", EditCommand::Copy, QKeySequence::Copy};
    case MenuRole::Paste:
      return {"QLineEdit", "&Paste", EditCommand::Paste, QKeySequence::Paste};
    case MenuRole::SelectAll:
      return {"QLineEdit", "Select All", EditCommand::SelectAll, QKeySequence::SelectAll};
    case MenuRole::Minimize:
      return {"QMdiSubWindow", "Minimize", std::nullopt, QKeySequence::UnknownKey};
    case MenuRole::Zoom:
      return {"QShortcut", "Zoom", std::nullopt, QKeySequence::UnknownKey};
    case MenuRole::FullScreen:
      return {"QShortcut", "Full Screen", std::nullopt, QKeySequence::UnknownKey};
    case MenuRole::Quit:
    case MenuRole::None:
      break;
  }
  return {"", "", std::nullopt, QKeySequence::UnknownKey};
}

// window: the window whose menu bar this is (none for the tray).
QAction* roleAction(QMenu* menu, const MenuItem& item, QWidget* window) {
  RoleTraits traits = roleTraits(item.role);
  QString text = item.label.empty() ? QCoreApplication::translate(traits.context, traits.text)
                                    : views::kit::actionText(item.label);
  QAction* action = menu->addAction(text);
  action->setEnabled(item.enabled);
  QPointer<QWidget> target = window;
  switch (item.role) {
    case MenuRole::Quit:
      action->setMenuRole(QAction::QuitRole);
      bindKeys(action, accelerator(item.accelerator));
      QObject::connect(action, &QAction::triggered, [fn = item.action] {
        if (fn) fn();
      });
      break;
    case MenuRole::Minimize:
      QObject::connect(action, &QAction::triggered, [target] {
        if (target) target->showMinimized();
      });
      break;
    case MenuRole::Zoom:
      QObject::connect(action, &QAction::triggered, [target] {
        if (!target) return;
        target->isMaximized() ? target->showNormal() : target->showMaximized();
      });
      break;
    case MenuRole::FullScreen:
      bindKeys(action, QKeySequence(Qt::Key_F11));
      QObject::connect(action, &QAction::triggered, [target] {
        if (!target) return;
        target->isFullScreen() ? target->showNormal() : target->showFullScreen();
      });
      break;
    default:
      // Text fields handle these keys themselves; the menu shows them and
      // serves the mouse, and never takes a key from a view. Each opening of
      // the menu offers only what the focused widget can do then.
      showKeys(action, QKeySequence(traits.keys));
      if (!traits.edit) break;
      action->setEnabled(item.enabled && editAvailable(QApplication::focusWidget(), *traits.edit));
      QObject::connect(
          menu, &QMenu::aboutToShow, action, [action, edit = *traits.edit, enabled = item.enabled] {
            action->setEnabled(enabled && editAvailable(QApplication::focusWidget(), edit));
          });
      QObject::connect(action, &QAction::triggered,
                       [edit = *traits.edit] { runEdit(QApplication::focusWidget(), edit); });
      break;
  }
  return action;
}

void addItems(QMenu* menu, const std::vector<MenuItem>& items, QWidget* window) {
  for (const auto& item : items) {
    if (item.separator) {
      menu->addSeparator();
    } else if (!item.submenu.empty()) {
      QMenu* sub = menu->addMenu(views::kit::actionText(item.label));
      sub->setEnabled(item.enabled);
      addItems(sub, item.submenu, window);
    } else if (item.role != MenuRole::None) {
      roleAction(menu, item, window);
    } else {
      QAction* action = menu->addAction(views::kit::actionText(item.label));
      action->setEnabled(item.enabled);
      bindKeys(action, accelerator(item.accelerator));
      QObject::connect(action, &QAction::triggered, [fn = item.action] {
        if (fn) fn();
      });
    }
  }
}

// Replaces the menu bar of one window. The old bar goes on a later loop
// turn: the item that asked for the rebuild may still be running.
void installMenuBar(QWidget* window, const std::vector<Menu>& menus) {
  QLayout* layout = window ? window->layout() : nullptr;
  if (!layout) return;
  auto* bar = new QMenuBar(window);
  bar->setNativeMenuBar(false);
  for (const auto& m : menus)
    addItems(bar->addMenu(views::kit::actionText(m.title)), m.items, window);
  QWidget* old = layout->menuBar();
  layout->setMenuBar(bar);
  if (old) {
    old->hide();
    old->deleteLater();
  }
}

// Qt's own texts (the Edit menu, the window roles) in the UI language.
void syncQtTranslations() {
  static QTranslator* translator = nullptr;
  static std::string shown = "\x01";  // none yet
  std::string tag = CurrentUILocale();
  if (tag == shown || !QCoreApplication::instance()) return;
  shown = tag;
  if (translator) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
    translator = nullptr;
  }
  QLocale locale = tag.empty() ? QLocale::system() : QLocale(QString::fromStdString(tag));
  auto next = std::make_unique<QTranslator>();
  if (next->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    translator = next.release();
    QCoreApplication::installTranslator(translator);
  }
}

// The tray's template image: our monochrome mark, at 1x and 2x.
base::Result<QIcon> trayIcon() {
  initAppAssets();
  QSvgRenderer svg(QStringLiteral(":/brand/tray.svg"));
  if (!svg.isValid()) return std::unexpected(base::New("tray icon image is not readable"));
  QIcon icon;
  for (int size : {16, 22, 32, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QMenu* buildTrayMenu(const std::vector<MenuItem>& items) {
  auto* menu = new QMenu;
  addItems(menu, items, nullptr);
  return menu;
}

}  // namespace

void App::installMenu() {
  menuRecentSig = recentSignature();
  if (!menuReady) return;
  syncQtTranslations();
  std::vector<Menu> menus = menu();
  for (const auto& s : sessions) {
    if (s->closed || !s->window || s->window->isDestroyed()) continue;
    installMenuBar(static_cast<QWidget*>(s->window->native()), menus);
  }
}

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
  if (tray) return;
  auto icon = trayIcon();
  if (!icon) {
    logger.Warn("tray creation failed", "err", icon.error());
    return;
  }
  auto made = std::make_shared<Tray>();
  made->icon.setObjectName(QStringLiteral("main"));
  made->icon.setIcon(*icon);
  std::weak_ptr<App> weak = weak_from_this();
  QObject::connect(&made->icon, &QSystemTrayIcon::activated,
                   [weak](QSystemTrayIcon::ActivationReason reason) {
                     if (reason != QSystemTrayIcon::Trigger) return;
                     if (auto self = weak.lock()) self->showWindow();
                   });
  tray = made;
  rebuildTray();
  tray->icon.show();
}

void App::rebuildTray() {
  if (!tray) return;
  QPointer<QMenu> old = tray->menu;
  tray->menu = buildTrayMenu(trayMenu());
  tray->icon.setContextMenu(tray->menu);
  tray->icon.setToolTip(QString::fromStdString(locales::AppName()));
  if (old) old->deleteLater();
}

}  // namespace larkspire::app
