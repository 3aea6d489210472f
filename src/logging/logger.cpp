#include "logging/logger.h"

#include <unistd.h>

#include "base/strings.h"
#include "logging/bounded_handler.h"
#include "logging/fanout_handler.h"
#include "logging/json_handler.h"
#include "logging/masking_handler.h"
#include "logging/text_handler.h"

namespace larkspire::logging {

base::Result<Logger> Setup(const std::string& dir, Level level, int64_t maxBytes, int maxFiles,
                           bool console, std::shared_ptr<Writer> consoleOut) {
  auto writer = TRY(NewRotatingWriter(dir, "app", maxBytes, maxFiles));
  auto levelVar = std::make_shared<LevelVar>(level);
  std::vector<std::shared_ptr<Handler>> handlers = {
      std::make_shared<JSONHandler>(writer, levelVar)};
  if (console) {
    if (!consoleOut) consoleOut = std::make_shared<FdWriter>(STDERR_FILENO);
    handlers.push_back(std::make_shared<TextHandler>(std::move(consoleOut), levelVar));
  }
  // Secrets are masked once, before the record reaches either output, and
  // before a long value is cut (a cut secret would no longer be recognised).
  auto fanout = std::make_shared<FanoutHandler>(std::move(handlers));
  auto bounded = std::make_shared<BoundedHandler>(std::move(fanout));
  Logger logger(std::make_shared<MaskingHandler>(std::move(bounded)), std::move(writer),
                std::move(levelVar));
  SetDefault(logger);
  return logger;
}

void Logger::SetLevel(Level level) {
  level_->Set(level);
}

void Logger::SetLimits(int64_t maxBytes, int maxFiles) {
  writer_->SetLimits(maxBytes, maxFiles);
}

base::Result<std::vector<model::LogFile>> Logger::Files() const {
  return writer_->Files();
}

base::Result<std::vector<std::string>> Logger::Tail(const std::string& name, int n) const {
  // Only a file of the log folder itself may be read.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    return base::Fail(base::Errorf("invalid log file name {}", base::Quote(name)));
  }
  return logging::Tail(writer_->Dir() + "/" + name, kTailWindow, n);
}

base::Err Logger::Close() {
  SetDefault(SLogger(std::make_shared<TextHandler>(std::make_shared<DiscardWriter>(), nullptr)));
  return writer_->Close();
}

void LogLine(const SLogger& logger, std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  logger.Info(line);
}

}  // namespace larkspire::logging
