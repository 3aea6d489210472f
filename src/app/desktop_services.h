#pragma once

// What a window asks of the desktop: file dialogs, the clipboard, showing a
// file in the file manager, opening paths and addresses, the error dialog
// and the login item. Main thread only.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "logging/slog.h"

namespace larkspire::app::desktop {

// Dialogs modal to parent (a QWidget*, may be null). Cancelled: the empty
// path and no error.
base::Result<std::string> PickFile(void* parent, std::string_view title,
                                   const std::vector<std::string>& extensions);
base::Result<std::string> PickFolder(void* parent, std::string_view title,
                                     std::string_view acceptLabel);
base::Result<std::string> SaveFile(void* parent, std::string_view title,
                                   std::string_view defaultName,
                                   const std::vector<std::string>& extensions);
// The "Files" name filter for extensions ("Files (*.patch *.diff)"); empty
// for no extensions.
std::string NameFilter(const std::vector<std::string>& extensions);

// An error message box that does not block: closed runs when it is
// dismissed.
void ShowErrorDialog(std::string_view title, std::string_view message,
                     std::function<void()> closed);

std::vector<std::string> ClipboardFiles();
std::string ClipboardImage();
std::string ClipboardText();
void Copy(std::string_view text);
void CopyFiles(const std::vector<std::string>& paths);

// Asks the file manager (org.freedesktop.FileManager1.ShowItems) to select
// the item, and opens the containing folder when it cannot. The answer comes
// later: failed runs on the main thread when neither worked.
void Reveal(std::string_view path, std::function<void(base::Err)> failed);
base::Err OpenPath(std::string_view path);
// Only web and mail addresses are handed to the desktop.
base::Err OpenURL(std::string_view url);

// The XDG autostart entry: $XDG_CONFIG_HOME/autostart/larkspire.desktop
// (~/.config without an absolute XDG_CONFIG_HOME); an error without an
// absolute home folder.
base::Result<std::string> AutostartPath();
// The entry that starts exe at login, Exec quoted as desktop entries want;
// an error for a path no entry can hold (not UTF-8, a line break).
base::Result<std::string> AutostartEntry(std::string_view exe);
bool LaunchAtLogin();
// Writes the entry atomically (exe: this program) or removes it.
base::Err SetLaunchAtLogin(bool enabled, std::string_view exe);

}  // namespace larkspire::app::desktop
