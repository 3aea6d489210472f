#pragma once

// What the settings window shows about the installation and what a user sends
// with a problem report: the summary, the search-path check, the diagnostics
// archive, database backups, the log files and the clearing of all notes.
// Built once per process and shared by all windows; it holds no state of its
// own, so every operation may run from any task.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "config/store.h"
#include "logging/logger.h"
#include "model/diagnostics.h"
#include "platform/paths.h"
#include "service/api/diagnostics_api.h"
#include "version/version.h"

namespace larkspire::store {
class DB;
}

namespace larkspire::appsvc {

// The three lines of "README.txt" in the diagnostics archive.
inline constexpr std::string_view kDiagnosticsReadme =
    "This bundle was created by Larkspire's Diagnostics page.\n"
    "It contains application logs, panic.log, system.json and a copy of settings.json.\n"
    "It does not contain repository data, note bodies or credentials.\n";

class Diagnostics : public service::DiagnosticsAPI {
 public:
  using TextFunc = std::function<std::string()>;
  using OpenFolderFunc = std::function<base::Err(const std::string& folder)>;

  struct Deps {
    platform::Paths Paths;
    logging::Logger Logs;
    std::shared_ptr<config::Store> Config;
    std::shared_ptr<store::DB> DB;
    version::Info Version;
    std::string AppVersion;
    TextFunc Locale;  // the language shown; may be empty
    TextFunc Region;  // the region used; may be empty
    // Shows a folder in the file browser; empty: platform::OpenFolder.
    OpenFolderFunc OpenFolder;
  };

  explicit Diagnostics(Deps deps);

  base::Result<model::SystemInfo> Info(const base::Context& ctx) const override;
  // Always Supported with AppPath; a login shell that cannot report its path
  // fails with code "io", Op "diagnostics.path", beside that record.
  using CheckedPath = model::CheckedPath;
  CheckedPath PathCheck(const base::Context& ctx) const override;
  // Writes the diagnostics archive into "<userData>/exports/logs" and returns
  // its path.
  base::Result<std::string> Export(const base::Context& ctx) const override;
  base::Result<model::Backup> Backup(const base::Context& ctx) const override;
  base::Result<std::vector<model::Backup>> Backups() const override;
  base::Result<int64_t> ClearNotes(const base::Context& ctx) const override;
  base::Err Vacuum(const base::Context& ctx) const;
  base::Result<std::vector<model::LogFile>> LogFiles() const override;
  base::Result<std::vector<std::string>> Tail(const std::string& name, int lines) const override;
  base::Err OpenDataFolder() const override;
  base::Err OpenLogFolder() const override;
  const logging::Logger& Logger() const { return d_.Logs; }

  // "<userData>/backups" and "<userData>/exports/logs".
  std::string BackupDir() const;
  std::string ExportDir() const;

 private:
  Deps d_;
};

}  // namespace larkspire::appsvc
