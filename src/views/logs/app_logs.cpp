// The Logs page's loads (the file list and a file's tail), its filter, copy
// and width, and the folder and link buttons of the Logs and About pages.

#include <algorithm>
#include <memory>

#include "locales/catalog_gen.h"
#include "logging/secrets.h"
#include "views/app.h"
#include "views/logs/logs.h"

namespace larkspire::views {

void LogsPart::reloadLogs() {
  if (!app().services.Diagnostics) return;
  auto diagnostics = app().services.Diagnostics;
  auto files = std::make_shared<std::vector<model::LogFile>>();
  app().background(
      "logs.list", TaskKind::Quiet,
      [diagnostics, files](const base::Context&) -> base::Err {
        auto got = diagnostics->LogFiles();
        if (!got) return got.error();
        *files = std::move(*got);
        return {};
      },
      [this, files](const base::Err& err) {
        if (err) {
          app().reportError(err);
          app().refresh();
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
          logSeq.fetch_add(1);
          selectedLog.clear();
          logLines.clear();
          ++logLinesRevision;
        }
        if (!selectedLog.empty()) loadTail(selectedLog);
        app().refresh();
      });
}

void LogsPart::loadTail(const std::string& name) {
  if (!app().services.Diagnostics) return;
  selectedLog = name;
  const uint64_t seq = logSeq.fetch_add(1) + 1;
  auto diagnostics = app().services.Diagnostics;
  auto lines = std::make_shared<std::vector<std::string>>();
  app().background(
      "logs.tail", TaskKind::Quiet,
      [diagnostics, name, lines](const base::Context&) -> base::Err {
        auto got = diagnostics->Tail(name, kLogTailLines);
        if (!got) return got.error();
        // Shown and copied as the diagnostics archive writes them: lines of
        // older versions, text logs and crash sections may hold a secret.
        for (std::string& line : *got) line = logging::MaskSecrets(line);
        *lines = std::move(*got);
        return {};
      },
      [this, seq, lines](const base::Err& err) {
        if (logSeq.load() != seq) return;  // a later load was asked for
        if (err) {
          app().reportError(err);
        } else {
          logLines = std::move(*lines);
          ++logLinesRevision;
        }
        app().refresh();
      });
  app().refresh();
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
  if (!app().host || lines.empty()) return;
  std::string text = lines.front();
  for (size_t i = 1; i < lines.size(); ++i) {
    text += '\n';
    text += lines[i];
  }
  app().host->Copy(text);
  app().toastMsg = locales::LogsCopied();
  app().refresh();
}

void LogsPart::setLogsWidth(float width) {
  logsWidth = std::clamp(width, 160.0f, 480.0f);
  app().refresh();
}

void LogsPart::openAboutLink(AboutLink link) {
  if (!app().host) return;
  for (const AboutLinkItem& item : aboutLinks()) {
    // Opening an address reports nothing.
    if (item.Link == link) (void)app().host->OpenURL(item.URL);
  }
}

}  // namespace larkspire::views
