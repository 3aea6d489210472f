#pragma once

// Records of diagnostics: log and backup files, the system summary, the
// search-path comparison and the installed external editors.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/time.h"

namespace larkspire::model {

// One log file.
struct LogFile {
  std::string Name;  // file name
  int64_t Size = 0;  // bytes
  base::Time ModTime;

  friend bool operator==(const LogFile&, const LogFile&) = default;
};

// One database backup file.
struct Backup {
  std::string Path;  // the file
  int64_t Size = 0;  // bytes
  base::Time ModTime;

  friend bool operator==(const Backup&, const Backup&) = default;
};

// The diagnostics summary, shown in the settings and written into the
// diagnostics archive.
struct SystemInfo {
  std::string AppVersion;
  std::string Commit;  // source revision of the build
  std::string BuildDate;
  std::string OS;
  std::string Arch;                          // processor architecture
  std::string Locale;                        // user interface language
  std::string Region;                        // region setting
  int64_t ConfigVersion = 0;                 // schema version of the settings document
  int64_t SchemaVersion = 0;                 // database schema version
  int64_t DatabaseSize = 0;                  // database file size in bytes
  std::map<std::string, std::string> Paths;  // the application folders by name
  std::vector<LogFile> LogFiles;
  base::Time ExportedAt;  // when the summary was made

  friend bool operator==(const SystemInfo&, const SystemInfo&) = default;
};

// Comparison of the application's search path with the login shell's.
struct PathCheck {
  bool Supported = false;            // the comparison is available on this system
  std::string AppPath;               // the application's PATH
  std::string LoginPath;             // the PATH a login shell reports
  std::vector<std::string> Missing;  // login-shell PATH entries absent from the application's
};

// A path check and the error that kept the login shell's side from it (the
// application's side is filled all the same).
struct CheckedPath {
  PathCheck Check;
  base::Err Err;
};

// An installed external editor.
struct Editor {
  std::string ID;    // catalogue id
  std::string Name;  // display name
};

}  // namespace larkspire::model
