#include "views/workbench/workbench_memory.h"

#include <memory>
#include <string>
#include <utility>

#include "views/framework/free_off_main.h"
#include "views/session/session_part.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {

namespace {

// A large change list's rows of the repository left are made ready for the
// list off the main thread and filed into its memory, so that the way back
// shows them without building them again. The rows go with the work; when
// the repository is shown again first, its rows were built anew and these
// are freed.
void keepGitRows(WorkbenchPart& part) {
  SessionPart& s = part.session();
  if (part.gitRows.size() < kFreeOffMainFrom || !s.gitRepo || !s.gitStatus) {
    part.gitRows.clear();
    return;
  }
  auto kept = std::make_shared<preparedChangeRows>();
  kept->rows = std::move(part.gitRows);
  part.gitRows.clear();
  kept->settings = part.gitRowSettings();
  const std::string repoID = s.gitRepo->ID;
  const base::Time scanned = s.gitStatus->ScannedAt;
  s.background(
      "git.rows.keep", TaskKind::Quiet,
      [kept](const base::Context&) {
        *kept = prepareBuiltChangeRows(std::move(kept->rows), std::move(kept->settings));
        return base::Err();
      },
      [&s, kept, repoID, scanned](const base::Err& err) {
        const bool shown = s.gitRepo && s.gitRepo->ID == repoID;
        if (!err && !shown) {
          s.repoMemory.slot<WorkbenchMemory>().patch(repoID, [&](WorkbenchMemory& m) {
            m.Rows = std::move(*kept);
            m.RowsAt = scanned;
          });
        }
        if (!kept->rows.empty()) freeOffMainThread(std::move(*kept));
      });
}

}  // namespace

void registerWorkbenchMemory(WorkbenchPart& part) {
  part.session().repoMemory.add<WorkbenchMemory>(
      [&part] {
        keepGitRows(part);  // with the settings the rows were built with
        WorkbenchMemory m{part.gitSelected,
                          part.gitSearch,
                          std::move(part.gitCollapsedDirs),
                          std::move(part.gitDiff),
                          part.gitDiffStaged,
                          part.gitDiffShownIgnoreWS,
                          {},
                          {},
                          {},
                          false};
        if (part.gitRecentMessagesRead && part.session().gitRepo &&
            part.gitRecentMessageRepo == part.session().gitRepo->ID) {
          m.RecentMessages = std::move(part.gitRecentMessages);
          m.RecentMessagesRead = true;
        }
        // The moved-from containers start the next repository empty.
        part.gitCollapsedDirs.clear();
        part.gitDiff = {};
        return m;
      },
      [&part](WorkbenchMemory m) {
        part.gitSelected = m.Selected;
        part.gitSearch = std::move(m.Search);
        part.gitCollapsedDirs = std::move(m.Collapsed);
        part.gitDiff = std::move(m.Diff);
        part.gitDiffStaged = m.DiffStaged;
        part.gitDiffShownIgnoreWS = m.DiffIgnoreWS;
        part.setGitDiffRows(buildDiffRowRefs(nullptr, part.gitDiff));
        if (m.RecentMessagesRead && part.session().gitRepo) {
          part.gitRecentMessages = std::move(m.RecentMessages);
          part.gitRecentMessageRepo = part.session().gitRepo->ID;
          part.gitRecentMessagesRead = true;
        }
        // The rows of the status the session brought back: as kept, when
        // they are of that very status, else built again.
        const auto& status = part.session().gitStatus;
        if (m.Rows.ready && status && status->ScannedAt == m.RowsAt) {
          part.syncGitRows(std::move(m.Rows));
        } else {
          if (m.Rows.rows.size() >= kFreeOffMainFrom) freeOffMainThread(std::move(m.Rows));
          part.syncGitRows();
        }
      });
}

}  // namespace larkspire::views
