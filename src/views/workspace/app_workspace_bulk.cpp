/*
 * Keeps the ticks of the workspace rows and runs one fetch or pull over the ticked repositories.
 * startWorkspaceBulk collects the paths and either runs a fetch directly or asks for confirmation;
 * runWorkspaceBulk does the work, and its done callback keeps the report and reads the overview
 * again. Only one run goes at a time.
 */
#include <utility>

#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "views/session/project_paths.h"
#include "views/session/session_part.h"
#include "views/workspace/confirms.h"
#include "views/workspace/workspace_part.h"

namespace larkspire::views {

// A missing map and a missing path both read as not ticked, so the map is made only when a first
// tick needs it.
bool WorkspacePart::bulkSelected(const std::string& path) const {
  if (!bulkSyncSelected) return false;
  auto it = bulkSyncSelected->find(path);
  return it != bulkSyncSelected->end() && it->second;
}

void WorkspacePart::setBulkSelected(const std::string& path, bool on) {
  if (on) {
    if (!bulkSyncSelected) bulkSyncSelected.emplace();
    (*bulkSyncSelected)[path] = true;
  } else if (bulkSyncSelected) {
    bulkSyncSelected->erase(path);
  }
  session().refresh();
}

// No visible rows gives false, so an empty list does not look fully ticked.
bool WorkspacePart::workspaceBulkAllTicked(const std::vector<model::WorkspaceRepo>& visible) const {
  if (visible.empty()) return false;
  for (const auto& r : visible) {
    if (!bulkSelected(r.Path)) return false;
  }
  return true;
}

// Changes only the rows passed in; ticks on rows outside that list stay as they are.
void WorkspacePart::setWorkspaceBulkAll(const std::vector<model::WorkspaceRepo>& visible, bool on) {
  if (bulkSyncBusy()) return;
  if (on && !bulkSyncSelected) bulkSyncSelected.emplace();
  for (const auto& r : visible) {
    if (on) {
      (*bulkSyncSelected)[r.Path] = true;
    } else if (bulkSyncSelected) {
      bulkSyncSelected->erase(r.Path);
    }
  }
  session().refresh();
}

int64_t WorkspacePart::workspaceBulkCount() const {
  int64_t n = 0;
  // Goes through the loaded rows rather than the ticks, so a ticked path that a later read no
  // longer returns is not counted.
  for (const auto& r : workspaceRows) n += bulkSelected(r.Path) ? 1 : 0;
  return n;
}

void WorkspacePart::startWorkspaceBulk(const std::string& op) {
  SessionPart& s = session();
  if (!s.services().Workspace || bulkSyncBusy()) return;
  std::vector<std::string> paths;
  for (const auto& r : workspaceRows) {
    if (bulkSelected(r.Path)) paths.push_back(r.Path);
  }
  if (paths.empty()) return;
  // Anything but a fetch goes to the pull confirmation, which carries the paths as ticked now, so
  // later ticks do not alter it.
  if (op == model::bulk_sync_op::Fetch) {
    runWorkspaceBulk(op, std::move(paths));
    return;
  }
  s.requestConfirm(workspace::ConfirmWorkspaceBulkPull{std::move(paths)});
  s.refresh();
}

void WorkspacePart::runWorkspaceBulk(const std::string& op, std::vector<std::string> paths) {
  SessionPart& s = session();
  if (!s.services().Workspace || bulkSyncBusy() || paths.empty()) return;
  bulkSyncOp = op;
  // A copy, because paths itself moves into the task below.
  bulkSyncPending = paths;
  bulkSyncReport.reset();
  bulkSyncOpen = false;
  auto svc = s.services().Workspace;
  // The work always answers with the outcome, so a failed or cancelled run
  // still brings the report of what it did.
  bulkSyncLoad.start(
      s, "workspace.bulk", TaskKind::Quiet, "",
      [svc, paths = std::move(paths), op](const base::Context& ctx) {
        return base::Result<model::BulkSyncOutcome>(svc->BulkSync(ctx, paths, op));
      },
      [this](base::Result<model::BulkSyncOutcome> got) {
        SessionPart& s = session();
        bulkSyncOp.clear();
        bulkSyncPending.clear();
        // A failure of the task itself becomes an outcome with an empty report, so both cases
        // continue alike.
        const model::BulkSyncOutcome out =
            got ? std::move(*got) : model::BulkSyncOutcome{{}, got.error()};
        if (out.Err && !apperr::Is(out.Err, apperr::codes::Cancelled)) s.reportError(out.Err);
        const model::BulkSyncReport& report = out.Report;
        const int64_t counted = report.OK + report.Skipped + report.Failed;
        // With 5 repositories and none counted, the report shows only if the run was cancelled;
        // with 1 counted it shows either way.
        if (report.Total > 0 && (report.Cancelled || counted > 0)) {
          bulkSyncReport = report;
          bulkSyncOpen = true;
        }
        // The run may have changed the repositories even if it failed partway. The load is called
        // directly, because refreshWorkspaceOverview returns while a read is running.
        workspaceLoaded = false;
        loadWorkspaceOverview();
        s.refresh();
      });
  s.refresh();
}

void WorkspacePart::cancelWorkspaceBulk() {
  if (!bulkSyncBusy()) return;
  bulkSyncLoad.interrupt();
  session().refresh();
}

// The report itself is kept, so its summary can still be copied.
void WorkspacePart::closeWorkspaceBulkResult() {
  bulkSyncOpen = false;
  session().refresh();
}

void WorkspacePart::copyWorkspaceBulkSummary() {
  SessionPart& s = session();
  if (!bulkSyncReport) return;
  if (s.host()) s.host()->Copy(workspaceBulkSummaryText(*bulkSyncReport));
  s.ShowToast(locales::WorkspaceBulkCopied());
  s.refresh();
}

}  // namespace larkspire::views
