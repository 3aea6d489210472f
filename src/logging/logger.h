#pragma once

// The application's logger: JSON lines into rotating files in the log
// folder, and text lines on the standard error stream when the program does
// not run from an installed bundle, both following one shared level.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "logging/level_var.h"
#include "logging/rotating_writer.h"
#include "logging/slog.h"
#include "logging/writer.h"
#include "model/diagnostics.h"

namespace larkspire::logging {

// The structured logger (its logging operations are those of SLogger) plus
// the log files and the level behind it. Copies share everything.
class Logger : public SLogger {
 public:
  // Both handlers follow the new level at once.
  void SetLevel(Level level);
  // The limits of the log files (0 or less: 10 MiB, 5 files).
  void SetLimits(int64_t maxBytes, int maxFiles);
  // The files of the log folder, newest first.
  base::Result<std::vector<model::LogFile>> Files() const;
  // The last n lines of the last 1 MiB of the log file name. name must be a
  // plain file name of the log folder.
  base::Result<std::vector<std::string>> Tail(const std::string& name, int n) const;
  // Makes the process default discard records and closes the current file.
  base::Err Close();

 private:
  friend base::Result<Logger> Setup(const std::string& dir, Level level, int64_t maxBytes,
                                    int maxFiles, bool console, std::shared_ptr<Writer> consoleOut);

  Logger(std::shared_ptr<Handler> handler, std::shared_ptr<RotatingWriter> writer,
         std::shared_ptr<LevelVar> level)
      : SLogger(std::move(handler)), writer_(std::move(writer)), level_(std::move(level)) {}

  std::shared_ptr<RotatingWriter> writer_;
  std::shared_ptr<LevelVar> level_;
};

// Builds the logger on the log folder dir and installs it as the process
// default. With console set, records are also written as text lines to
// consoleOut (the standard error stream when null). Fails only when the log
// folder or its first file cannot be made.
base::Result<Logger> Setup(const std::string& dir, Level level, int64_t maxBytes, int maxFiles,
                           bool console, std::shared_ptr<Writer> consoleOut = nullptr);

// Turns one line of plain text output into an info record of logger: the
// trailing line feeds and carriage returns are cut off and the rest is the
// message, without attributes. For text from code that writes lines rather
// than records.
void LogLine(const SLogger& logger, std::string_view line);

}  // namespace larkspire::logging
