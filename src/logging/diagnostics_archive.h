#pragma once

// The diagnostics archive: one ZIP file with the installation summary, the
// settings, a read-me and every log file, which a user attaches to a problem
// report. The archive is assembled in a temporary file beside it and gets its
// name by one rename when it is complete. Every entry is copied with its
// secrets masked (MaskSecrets): URL credentials, tokens and private keys in
// old log lines or a crash report never leave the machine.

#include <functional>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "base/time.h"
#include "model/diagnostics.h"

namespace larkspire::logging {

struct ExportRequest {
  std::string LogDir;      // folder whose "*.log" files go into the archive
  std::string DestDir;     // folder that receives the archive (created 0700)
  model::SystemInfo Info;  // written as "system.json"
  // The settings document as JSON text, written as "settings.json" (secrets
  // masked); absent leaves the entry out. config::ToJSON gives the expected
  // form (two spaces of indentation, one closing line feed). The caller masks
  // the values only it knows to be sensitive (command arguments).
  std::optional<std::string> Settings;
  std::string Readme;  // written as "README.txt" when not empty

  // Called after each entry is complete, with its name (progress display).
  std::function<void(const std::string& entry)> OnEntry;
  // The clock for the archive's name and the entries' times; null: Time::Now.
  std::function<base::Time()> Now;
};

// The text of "no-logs.txt", the entry written when no log file was added.
inline constexpr std::string_view kNoLogsText =
    "No log files were present when this bundle was created.\n";

// Writes "diagnostics-YYYYMMDD-HHMMSS.zip" (local time of completion) into
// DestDir and returns its path. Entries, in order: "system.json",
// "settings.json", "README.txt", the log files in name order, or
// "no-logs.txt" when none was added. ctx cancels the export between entries.
// A failure leaves neither the temporary file nor a changed destination: a
// file of the final name is replaced only by the one rename of a complete
// archive, never removed first.
base::Result<std::string> Export(const base::Context& ctx, ExportRequest req);

}  // namespace larkspire::logging
