#pragma once

// What the settings window and the logs page show about the installation:
// the system summary, the search-path check, the diagnostics archive,
// database backups, the log files, and the clearing of all notes.

#include <cstdint>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/diagnostics.h"

namespace larkspire::service {

class DiagnosticsAPI {
 public:
  virtual ~DiagnosticsAPI() = default;

  // Backs the database up, keeping the newest few backups.
  virtual base::Result<model::Backup> Backup(const base::Context& ctx) const = 0;
  virtual base::Result<std::vector<model::Backup>> Backups() const = 0;
  // Deletes every note; returns how many there were.
  virtual base::Result<int64_t> ClearNotes(const base::Context& ctx) const = 0;
  // Writes the diagnostics archive and returns its path.
  virtual base::Result<std::string> Export(const base::Context& ctx) const = 0;
  virtual base::Result<model::SystemInfo> Info(const base::Context& ctx) const = 0;
  virtual base::Result<std::vector<model::LogFile>> LogFiles() const = 0;
  // Show the folder in the system's file browser.
  virtual base::Err OpenDataFolder() const = 0;
  virtual base::Err OpenLogFolder() const = 0;
  // Compares the search path with the login shell's; the application's side
  // is filled even when the login shell's cannot be read.
  virtual model::CheckedPath PathCheck(const base::Context& ctx) const = 0;
  // The last lines of the named log file.
  virtual base::Result<std::vector<std::string>> Tail(const std::string& name, int lines) const = 0;
};

}  // namespace larkspire::service
