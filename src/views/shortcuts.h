#pragma once

// The keyboard shortcuts of a main window. Keys are written as Qt's portable
// key sequence text ("Ctrl+K", "Ctrl+Shift+G"): the primary modifier is Ctrl
// on Linux.

#include <functional>
#include <string>
#include <vector>

namespace larkspire::views {

struct App;

struct WindowShortcut {
  std::string keys;
  std::function<void(App&)> run;
};

// In the order they are registered.
const std::vector<WindowShortcut>& windowShortcuts();

}  // namespace larkspire::views
