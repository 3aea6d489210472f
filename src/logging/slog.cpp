#include "logging/slog.h"

#include <fmt/format.h>

#include <mutex>

namespace larkspire::logging {
namespace {

std::mutex defaultMu;
SLogger& defaultLogger() {
  static SLogger logger;
  return logger;
}

}  // namespace

Level ParseLevel(std::string_view name) {
  if (name == "debug") return Level::Debug;
  if (name == "warn") return Level::Warn;
  if (name == "error") return Level::Error;
  return Level::Info;
}

std::string LevelName(Level level) {
  auto name = [](const char* base, int diff) -> std::string {
    if (diff == 0) return base;
    return fmt::format("{}{:+d}", base, diff);
  };
  int n = static_cast<int>(level);
  if (n < static_cast<int>(Level::Info)) return name("DEBUG", n - static_cast<int>(Level::Debug));
  if (n < static_cast<int>(Level::Warn)) return name("INFO", n - static_cast<int>(Level::Info));
  if (n < static_cast<int>(Level::Error)) return name("WARN", n - static_cast<int>(Level::Warn));
  return name("ERROR", n - static_cast<int>(Level::Error));
}

void SLogger::LogAttrs(Level level, std::string_view msg, std::vector<Attr> attrs) const {
  if (!Enabled(level)) return;
  Record r{base::Time::Now(), level, std::string(msg), std::move(attrs)};
  [[maybe_unused]] base::Err dropped = handler_->Handle(r);
}

SLogger Default() {
  std::lock_guard lock(defaultMu);
  return defaultLogger();
}

void SetDefault(SLogger logger) {
  std::lock_guard lock(defaultMu);
  defaultLogger() = std::move(logger);
}

}  // namespace larkspire::logging
