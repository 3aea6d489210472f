#include "appsvc/diagnostics.h"

#include <stdlib.h>

#include <algorithm>
#include <utility>

#include "apperr/error.h"
#include "base/path.h"
#include "config/json.h"
#include "logging/diagnostics_archive.h"
#include "platform/open_folder.h"
#include "platform/shell_path.h"
#include "store/backup.h"
#include "store/db.h"
#include "version/target.h"

namespace larkspire::appsvc {
namespace {

// A command line with every word after the program masked:
// "code --key k1" → "code *** ***"; a single word (an editor's ID) stays.
std::string maskedCommand(std::string_view command) {
  std::string out;
  bool first = true;
  for (std::size_t pos = 0; pos < command.size();) {
    const std::size_t begin = command.find_first_not_of(" \t\r\n", pos);
    if (begin == std::string_view::npos) break;
    const std::size_t end = std::min(command.find_first_of(" \t\r\n", begin), command.size());
    if (!out.empty()) out += ' ';
    if (first) {
      out.append(command.substr(begin, end - begin));
    } else {
      out += "***";
    }
    first = false;
    pos = end;
  }
  return out;
}

// The settings as the archive shows them: the arguments of agent commands
// may carry keys and tokens in any form ("--key", "sk-…" as two arguments),
// so each one is masked; the keys and the number of arguments stay. A
// command or an editor setting written as a whole command line keeps only
// its program.
config::Settings settingsForExport(config::Settings s) {
  auto mask = [](config::NullableList& args) {
    if (!args) return;
    for (std::string& arg : *args) arg = "***";
  };
  auto maskLine = [](std::string& command) {
    if (command.find_first_of(" \t\r\n") != std::string::npos) command = maskedCommand(command);
  };
  mask(s.AI.Args);
  maskLine(s.AI.Command);
  for (config::AgentProfile& p : s.AI.Profiles) {
    mask(p.Args);
    maskLine(p.Command);
  }
  maskLine(s.Git.ExternalEditor);
  return s;
}

}  // namespace

Diagnostics::Diagnostics(Deps deps) : d_(std::move(deps)) {
  if (!d_.OpenFolder) d_.OpenFolder = platform::OpenFolder;
}

std::string Diagnostics::BackupDir() const {
  return d_.Paths.File("backups");
}

std::string Diagnostics::ExportDir() const {
  return base::JoinPath(d_.Paths.File("exports"), "logs");
}

base::Result<model::SystemInfo> Diagnostics::Info(const base::Context& ctx) const {
  auto health = TRY(d_.DB->Health(ctx));

  model::SystemInfo info;
  info.AppVersion = d_.AppVersion.empty() ? d_.Version.Version : d_.AppVersion;
  info.Commit = d_.Version.Commit;
  info.BuildDate = d_.Version.BuildDate;
  info.OS = version::TargetOS;
  info.Arch = version::TargetArch;
  if (d_.Locale) info.Locale = d_.Locale();
  if (d_.Region) info.Region = d_.Region();
  info.ConfigVersion = d_.Config->Snapshot().Version;
  info.SchemaVersion = health.SchemaVersion;
  info.DatabaseSize = health.Size;
  info.Paths = d_.Paths.Map();
  // The summary is still worth having without the list of log files.
  if (auto files = d_.Logs.Files()) info.LogFiles = std::move(*files);
  info.ExportedAt = base::Time::Now().UTC();
  return info;
}

Diagnostics::CheckedPath Diagnostics::PathCheck(const base::Context& ctx) const {
  CheckedPath out;
  out.Check.Supported = true;
  const char* path = ::getenv("PATH");
  out.Check.AppPath = path ? path : "";
  auto login = platform::LoginShellPath(ctx);
  if (!login) {
    out.Err = apperr::Wrap(apperr::codes::IO, "diagnostics.path", login.error());
    return out;
  }
  out.Check.LoginPath = std::move(*login);
  out.Check.Missing = platform::MissingPathEntries(out.Check.AppPath, out.Check.LoginPath);
  return out;
}

base::Result<std::string> Diagnostics::Export(const base::Context& ctx) const {
  logging::ExportRequest req;
  req.Info = TRY(Info(ctx));
  req.LogDir = d_.Paths.Logs;
  req.DestDir = ExportDir();
  req.Settings = TRY(config::ToJSON(settingsForExport(d_.Config->Snapshot())));
  req.Readme = std::string(kDiagnosticsReadme);
  auto path = TRY(logging::Export(ctx, std::move(req)));
  d_.Logs.Info("diagnostics exported", "path", path);
  return path;
}

base::Result<model::Backup> Diagnostics::Backup(const base::Context& ctx) const {
  return d_.DB->BackupTo(ctx, BackupDir(), store::kKeepBackups);
}

base::Result<std::vector<model::Backup>> Diagnostics::Backups() const {
  return store::ListBackups(BackupDir());
}

base::Result<int64_t> Diagnostics::ClearNotes(const base::Context& ctx) const {
  return d_.DB->ClearNotes(ctx);
}

base::Err Diagnostics::Vacuum(const base::Context& ctx) const {
  return d_.DB->Vacuum(ctx);
}

base::Result<std::vector<model::LogFile>> Diagnostics::LogFiles() const {
  return d_.Logs.Files();
}

base::Result<std::vector<std::string>> Diagnostics::Tail(const std::string& name, int lines) const {
  return d_.Logs.Tail(name, lines);
}

base::Err Diagnostics::OpenDataFolder() const {
  return d_.OpenFolder(d_.Paths.UserData);
}

base::Err Diagnostics::OpenLogFolder() const {
  return d_.OpenFolder(d_.Paths.Logs);
}

}  // namespace larkspire::appsvc
