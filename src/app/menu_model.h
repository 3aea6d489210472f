#pragma once

// The menu bar and the tray menu as plain data: built by the shell from the
// catalogue, turned into Qt menus by menu_bar.cpp. Tests read the model
// without any widget.

#include <functional>
#include <string>
#include <vector>

namespace larkspire::app {

// What the toolkit fills in itself. The Edit roles act on the focused text
// field; Minimize, Zoom and FullScreen on the window whose menu bar it is.
enum class MenuRole {
  None,
  Quit,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Minimize,
  Zoom,  // maximise and back
  FullScreen,
};

// A separator, a role, a labelled command, or a labelled submenu.
struct MenuItem {
  bool separator = false;
  MenuRole role = MenuRole::None;
  std::string label;
  std::string accelerator;  // accelerator form: "CmdOrCtrl+N"
  std::function<void()> action;
  bool enabled = true;
  std::vector<MenuItem> submenu;  // not empty: a submenu instead of an action

  static MenuItem Separator() {
    MenuItem item;
    item.separator = true;
    return item;
  }
  static MenuItem Role(MenuRole role, std::function<void()> action = {}) {
    MenuItem item;
    item.role = role;
    item.action = std::move(action);
    return item;
  }
  static MenuItem Command(std::string label, std::function<void()> action, bool enabled = true,
                          std::string accelerator = {}) {
    MenuItem item;
    item.label = std::move(label);
    item.accelerator = std::move(accelerator);
    item.action = std::move(action);
    item.enabled = enabled;
    return item;
  }
  static MenuItem Submenu(std::string label, std::vector<MenuItem> items) {
    MenuItem item;
    item.label = std::move(label);
    item.submenu = std::move(items);
    return item;
  }
};

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
};

}  // namespace larkspire::app
