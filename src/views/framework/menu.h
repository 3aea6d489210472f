#pragma once

// The records the chrome and the screens' context menus share with the
// kit's widgets: a menu item and the colour of a state dot.

#include <functional>
#include <string>
#include <utility>

namespace larkspire::views {

// One item of a menu: a separator when label is empty.
struct MenuItem {
  std::string label;
  bool enabled = true;
  bool checkable = false;
  bool checked = false;
  std::function<void()> run;
};

// A plain item that runs run when chosen, greyed out unless enabled.
inline MenuItem actionItem(std::string label, bool enabled, std::function<void()> run) {
  return {std::move(label), enabled, false, false, std::move(run)};
}

// The colour of a state dot, by its palette field.
enum class Dot { Faint, Success, Warning, Danger };

}  // namespace larkspire::views
