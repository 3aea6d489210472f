#pragma once

// The Logs and About pages.

#include "views/framework/about.h"
#include "views/framework/framework_part.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// The Logs page.
struct LogsState {
  // pane sizes
  float logsWidth = 240;

  // logs
  std::vector<model::LogFile> logs;
  ListState logList;
  int logSelected = -1;
  std::string selectedLog;
  std::vector<std::string> logLines;
  uint64_t logLinesRevision = 0;  // moves on whenever logLines is replaced
  std::string logFilter;
  Load<std::vector<model::LogFile>> logListLoad;
  Load<std::vector<std::string>> logTailLoad;
};
struct LogsPart : LogsState, SessionLink {
  // The window this part belongs to.

  // ---- Logs and About pages (app_logs.cpp) ------------------------------------
  // Loads the list of log files, keeps the chosen file while it exists (else
  // chooses the newest) and loads its tail.
  void reloadLogs();
  // Shows the file at once and loads its last lines; a load overtaken by a
  // later one is dropped.
  void loadTail(const std::string& name);
  // The file list's selection moved to index: loads that file's tail.
  void chooseLog(int index);
  // The loaded lines that contain the filter, ignoring case.
  std::vector<std::string> filteredLogLines() const;
  // Copies the filtered lines as loaded, joined by line feeds.
  void copyLogLines();
  // The file list's width beside the viewer, kept between 160 and 480.
  void setLogsWidth(float width);
  void openAboutLink(AboutLink link);
};

}  // namespace larkspire::views
