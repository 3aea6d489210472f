#pragma once

// The folders the application works in, resolved once at start-up, and the
// removal of old temporary files.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace larkspire::platform {

// The application's name, which names its folders.
inline constexpr std::string_view kAppName = "Larkspire";

struct Paths {
  std::string Home;
  std::string UserData;  // settings, database, backups, exports, snapshots
  std::string Logs;      // rotating logs and the crash log
  std::string Cache;
  std::string Temp;       // the system's temporary folder
  std::string Resources;  // the executable's folder
  std::string Desktop;    // empty when it cannot be found
  std::string Documents;  // empty when it cannot be found

  // UserData joined with name.
  std::string File(std::string_view name) const;
  // The application's own temporary folder: private to the user, never a
  // shared guessable name.
  std::string AppTemp() const;
  // Creates AppTemp when missing (mode 0700) and checks that it is a real
  // folder owned by this user and closed to others.
  base::Result<std::string> EnsureAppTemp() const;
  // "home", "userData", "logs", "cache", "temp", "resources" → folder.
  std::map<std::string, std::string> Map() const;
};

// The user's home folder: $HOME, else the account's entry in the password
// database.
base::Result<std::string> HomeDir();

// Resolves the eight folders (creating UserData, Logs and Cache) from the
// freedesktop locations: $XDG_DATA_HOME/Larkspire, $XDG_STATE_HOME/Larkspire/logs,
// $XDG_CACHE_HOME/Larkspire, $TMPDIR, the executable's folder, and the XDG
// user folders for Desktop and Documents.
base::Result<Paths> Resolve();

// Removes the regular files of folder older than maxAge (24 hours when 0 or
// less) whose name starts with one of prefixes (any name when empty).
// Folders and symbolic links are never touched. Returns how many were
// removed; only a failure to list the folder is an error.
base::Result<int64_t> CleanTemp(const std::string& folder, const std::vector<std::string>& prefixes,
                                std::chrono::nanoseconds maxAge);

}  // namespace larkspire::platform
