#pragma once

// The toolkit-free half of drawing one frame of a main window: what the
// widgets show is decided here, on the whole record, so tests can assert it
// without Qt. WindowView::sync calls beginFrame first and then applies the
// result to its widgets.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "views/framework/dialogs.h"
#include "views/framework/frame.h"
#include "views/framework/routes.h"

namespace larkspire::views {

struct App;

struct FrameIn {
  float contentWidth = 0;  // the window's content width this frame, in points
};

// How the root of a main window arranges the projects rail and the window
// shell (title bar, toolbar, error banner, page, status bar).
enum class ShellLayout {
  Plain,          // no projects service: the shell alone, with its title bar
  RailCollapsed,  // the title bar across the window; below it the rail and the shell
  RailExpanded,   // the rail beside the shell, whose title bar sits right of it
};

struct FrameOut {
  std::string theme;              // the theme setting: "dark", "light" or follow the system
  bool finishAnimations = false;  // the motion setting is exactly "off"
  bool compact = false;           // compactLayout of this frame
  float railWidth = 0;  // 52 collapsed, 220 expanded; without a projects service 220 with two or
                        // more tabs, else 0
  ShellLayout layout = ShellLayout::Plain;
  std::optional<Toast> toast;                // handed over once, then cleared in the framework
  std::vector<std::string> withdrawnToasts;  // the toasts to close, by message, after toast
  std::string path;                          // the route path on top
  Page page = Page::NotFound;
  std::string title;              // the route's title text
  std::vector<DialogID> dialogs;  // the open dialogs, lowest first
  // Draw again after this long: a timed step (a status retry) comes due.
  std::optional<std::chrono::milliseconds> redrawAfter;
};

// Runs the per-frame steps on app and says what to draw. previous is the
// stacking order of the last frame (dialogs opened since go on top).
FrameOut beginFrame(App& app, const FrameIn& in, const std::vector<DialogID>& previous);

}  // namespace larkspire::views
