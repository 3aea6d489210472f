// The Logs page's loads (the file list and a file's tail), its filter, copy
// and width, and the folder and link buttons of the Logs and About pages.

#include <algorithm>
#include <memory>

#include "locales/catalog_gen.h"
#include "logging/secrets.h"
#include "views/logs/logs.h"
#include "views/logs/logs_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void LogsPart::reloadLogs() {
  if (!session().services().Diagnostics) return;
  auto diagnostics = session().services().Diagnostics;
  logListLoad.start(
      session(), "logs.list", TaskKind::Quiet, "",
      [diagnostics](const base::Context&) { return diagnostics->LogFiles(); },
      [this](base::Result<std::vector<model::LogFile>> files) {
        if (!files) {
          session().reportError(files.error());
          session().refresh();
          return;
        }
        logs = std::move(*files);
        auto found = std::find_if(logs.begin(), logs.end(),
                                  [&](const model::LogFile& f) { return f.Name == selectedLog; });
        logSelected = found == logs.end() ? -1 : static_cast<int>(found - logs.begin());
        if (logSelected < 0 && !logs.empty()) {
          logSelected = 0;
          selectedLog = logs.front().Name;
        } else if (logs.empty()) {
          // Every file is gone: nothing left to read, and no tail of a file
          // that no longer exists stays on screen, nor arrives later.
          logTailLoad.cancel();
          selectedLog.clear();
          logLines.clear();
          ++logLinesRevision;
        }
        if (!selectedLog.empty()) loadTail(selectedLog);
        session().refresh();
      });
}

void LogsPart::loadTail(const std::string& name) {
  if (!session().services().Diagnostics) return;
  selectedLog = name;
  auto diagnostics = session().services().Diagnostics;
  logTailLoad.start(
      session(), "logs.tail", TaskKind::Quiet, "",
      [diagnostics, name](const base::Context&) -> base::Result<std::vector<std::string>> {
        auto got = diagnostics->Tail(name, kLogTailLines);
        if (!got) return got;
        // Shown and copied as the diagnostics archive writes them: lines of
        // older versions, text logs and crash sections may hold a secret.
        for (std::string& line : *got) line = logging::MaskSecrets(line);
        return got;
      },
      [this](base::Result<std::vector<std::string>> lines) {
        if (!lines) {
          session().reportError(lines.error());
        } else {
          logLines = std::move(*lines);
          ++logLinesRevision;
        }
        session().refresh();
      });
  session().refresh();
}

void LogsPart::chooseLog(int index) {
  if (index < 0 || static_cast<size_t>(index) >= logs.size()) return;
  logSelected = index;
  loadTail(logs[static_cast<size_t>(index)].Name);
}

std::vector<std::string> LogsPart::filteredLogLines() const {
  return filterLogLines(logLines, logFilter);
}

void LogsPart::copyLogLines() {
  const std::vector<std::string> lines = filteredLogLines();
  if (!session().host() || lines.empty()) return;
  std::string text = lines.front();
  for (size_t i = 1; i < lines.size(); ++i) {
    text += '\n';
    text += lines[i];
  }
  session().host()->Copy(text);
  session().ShowToast(locales::LogsCopied());
  session().refresh();
}

void LogsPart::setLogsWidth(float width) {
  logsWidth = std::clamp(width, 160.0f, 480.0f);
  session().refresh();
}

void LogsPart::openAboutLink(AboutLink link) {
  if (!session().host()) return;
  for (const AboutLinkItem& item : aboutLinks()) {
    // Opening an address reports nothing.
    if (item.Link == link) (void)session().host()->OpenURL(item.URL);
  }
}

}  // namespace larkspire::views
