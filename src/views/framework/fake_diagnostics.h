#pragma once

// Test-only: the diagnostics service reduced to what the Logs and About
// pages use, over a real logger and its real log folder. LogFiles and Tail
// are the logger's own; opening a folder is counted and answers openErr;
// Info answers info. Every other operation fails.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "logging/logger.h"
#include "service/api/diagnostics_api.h"

namespace larkspire::views {

// The program's logger writing into dir, installed as the process default
// while it lives; the default before it comes back afterwards.
class ScopedLogFolder {
 public:
  explicit ScopedLogFolder(const std::string& dir, int64_t maxBytes = 0, int maxFiles = 0)
      : previous_(logging::Default()) {
    auto logs = logging::Setup(dir, logging::Level::Debug, maxBytes, maxFiles, false);
    if (!logs) {
      err_ = logs.error();
      return;
    }
    logs_.emplace(std::move(*logs));
  }
  ~ScopedLogFolder() {
    if (logs_) (void)logs_->Close();
    logging::SetDefault(previous_);
  }
  ScopedLogFolder(const ScopedLogFolder&) = delete;
  ScopedLogFolder& operator=(const ScopedLogFolder&) = delete;

  // Null when the folder could not be set up (then logger() must not be used).
  const base::Err& err() const { return err_; }
  const logging::Logger& logger() const { return *logs_; }

 private:
  logging::SLogger previous_;
  std::optional<logging::Logger> logs_;
  base::Err err_;
};

class FakeDiagnostics : public service::DiagnosticsAPI {
 public:
  explicit FakeDiagnostics(logging::Logger logs) : logs_(std::move(logs)) {}

  // ---- what the test sets ---------------------------------------------------
  model::SystemInfo info;
  base::Err openErr;  // what opening either folder returns
  // Runs in Tail's work before the file is read (tests hold a load there).
  std::function<void(const std::string& name)> beforeTail;

  // ---- what the test reads --------------------------------------------------
  mutable std::atomic<int> logFolderOpens{0};
  mutable std::atomic<int> dataFolderOpens{0};

  // ---- DiagnosticsAPI -------------------------------------------------------
  base::Result<std::vector<model::LogFile>> LogFiles() const override { return logs_.Files(); }
  base::Result<std::vector<std::string>> Tail(const std::string& name, int lines) const override {
    if (beforeTail) beforeTail(name);
    return logs_.Tail(name, lines);
  }
  base::Err OpenLogFolder() const override {
    ++logFolderOpens;
    return openErr;
  }
  base::Err OpenDataFolder() const override {
    ++dataFolderOpens;
    return openErr;
  }
  base::Result<model::SystemInfo> Info(const base::Context&) const override { return info; }

  base::Result<model::Backup> Backup(const base::Context&) const override {
    return std::unexpected(unsupported("diagnostics.backup"));
  }
  base::Result<std::vector<model::Backup>> Backups() const override { return {}; }
  base::Result<int64_t> ClearNotes(const base::Context&) const override {
    return std::unexpected(unsupported("data.clear-notes"));
  }
  base::Result<std::string> Export(const base::Context&) const override {
    return std::unexpected(unsupported("diagnostics.export"));
  }
  model::CheckedPath PathCheck(const base::Context&) const override {
    return {{}, unsupported("diagnostics.path")};
  }

 private:
  static base::Err unsupported(std::string op) {
    return apperr::New(apperr::codes::Internal, std::move(op), "not part of this stand-in");
  }

  logging::Logger logs_;
};

}  // namespace larkspire::views
