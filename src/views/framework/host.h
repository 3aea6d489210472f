#pragma once

// What a window and the application do for the screens. The shell implements
// Host once per window; tests drive the view state with a fake one. Screens
// reach the program only through Host and Services.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "config/settings.h"

namespace larkspire::views {

// Background work: the work runs off the main thread with a cancellable
// context and returns its failure; the completion gets that failure on the
// main thread. Calling the cancel function again, or after the work ended,
// does nothing.
using WorkFunc = std::function<base::Err(const base::Context&)>;
using DoneFunc = std::function<void(const base::Err&)>;
using CancelFunc = base::CancelFunc;

class Host {
 public:
  virtual ~Host() = default;

  // Sets the log level and the log files' limits at once; never fails.
  virtual base::Err ApplyLogging(const config::LoggingSettings& logging) = 0;
  // (Re)registers the global shortcut that shows or hides the main window.
  virtual base::Err ApplyShortcut(std::string_view accelerator, bool enabled) = 0;
  // "dark", "light", anything else follows the system.
  virtual void ApplyTheme(std::string_view theme) = 0;
  // The language's name in that language.
  virtual std::string Autonym(std::string_view tag) = 0;
  // Runs work as the task name off the main thread; done runs on the main
  // thread afterwards, unless the window closed meanwhile.
  virtual CancelFunc Background(std::string name, WorkFunc work, DoneFunc done) = 0;
  // File paths on the clipboard; empty when there are none.
  virtual std::vector<std::string> ClipboardFiles() = 0;
  // The image on the clipboard as the system hands it; empty when none.
  virtual std::string ClipboardImage() = 0;
  virtual std::string ClipboardText() = 0;
  // Closes the settings window.
  virtual void CloseSettings() = 0;
  virtual void Copy(std::string_view text) = 0;
  // An empty list leaves the clipboard as it is.
  virtual void CopyFiles(const std::vector<std::string>& paths) = 0;
  // Puts the image on the clipboard as PNG; bytes that do not decode do
  // nothing.
  virtual void CopyImage(std::string_view bytes) = 0;
  // The catalogue's languages, the source language first.
  virtual std::vector<std::string> Languages() = 0;
  virtual bool LaunchAtLogin() = 0;
  // The locale tag the screens are shown in.
  virtual std::string Locale() = 0;
  // Runs fn on the main thread: at once there, otherwise queued while the
  // caller waits; dropped once the main loop has stopped. Empty fn: nothing.
  virtual void OnMain(std::function<void()> fn) = 0;
  virtual base::Err OpenPath(std::string_view path) = 0;
  virtual base::Err OpenTerminal(std::string_view folder) = 0;
  virtual base::Err OpenURL(std::string_view url) = 0;
  // File-open dialog; the empty path and no error when cancelled.
  virtual base::Result<std::string> PickFile(std::string_view title,
                                             const std::vector<std::string>& extensions) = 0;
  // Folder dialog; the empty path and no error when cancelled.
  virtual base::Result<std::string> PickFolder(std::string_view title) = 0;
  // Redraws the window; settings saved since the last redraw reach every
  // window first.
  virtual void Refresh() = 0;
  // Shows the item in the file manager.
  virtual void Reveal(std::string_view path) = 0;
  // Save dialog; the empty path and no error when cancelled.
  virtual base::Result<std::string> SaveFile(std::string_view title, std::string_view defaultName,
                                             const std::vector<std::string>& extensions) = 0;
  virtual base::Err SetLaunchAtLogin(bool enabled) = 0;
  // The chosen interface language; blank follows the system. Never fails.
  virtual base::Err SetLocale(std::string_view tag) = 0;
  // Opens the settings window owned by this window, or focuses it.
  virtual void ShowSettings() = 0;
};

// The optional second face of a Host: opening more windows. Screens find it
// with dynamic_cast and offer no window commands without it.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual void NewWindow() = 0;
  virtual void OpenRepoInNewWindow(std::string path) = 0;
};

}  // namespace larkspire::views
