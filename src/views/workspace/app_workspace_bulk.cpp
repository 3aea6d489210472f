#include <memory>
#include <utility>

#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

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
  app().refresh();
}

bool WorkspacePart::workspaceBulkAllTicked(const std::vector<model::WorkspaceRepo>& visible) const {
  if (visible.empty()) return false;
  for (const auto& r : visible) {
    if (!bulkSelected(r.Path)) return false;
  }
  return true;
}

void WorkspacePart::setWorkspaceBulkAll(const std::vector<model::WorkspaceRepo>& visible, bool on) {
  if (bulkSyncBusy) return;
  if (on && !bulkSyncSelected) bulkSyncSelected.emplace();
  for (const auto& r : visible) {
    if (on) {
      (*bulkSyncSelected)[r.Path] = true;
    } else if (bulkSyncSelected) {
      bulkSyncSelected->erase(r.Path);
    }
  }
  app().refresh();
}

int64_t WorkspacePart::workspaceBulkCount() const {
  int64_t n = 0;
  for (const auto& r : workspaceRows) n += bulkSelected(r.Path) ? 1 : 0;
  return n;
}

void WorkspacePart::startWorkspaceBulk(const std::string& op) {
  App& a = app();
  if (!a.services.Workspace || bulkSyncBusy) return;
  std::vector<std::string> paths;
  for (const auto& r : workspaceRows) {
    if (bulkSelected(r.Path)) paths.push_back(r.Path);
  }
  if (paths.empty()) return;
  if (op == model::bulk_sync_op::Fetch) {
    runWorkspaceBulk(op, std::move(paths));
    return;
  }
  a.bulkSyncPending = std::move(paths);
  a.requestConfirm("workspace-bulk-pull");
  a.refresh();
}

void WorkspacePart::runWorkspaceBulk(const std::string& op, std::vector<std::string> paths) {
  App& a = app();
  if (!a.services.Workspace || bulkSyncBusy || paths.empty()) return;
  const uint64_t seq = ++bulkSyncSeq;
  bulkSyncBusy = true;
  bulkSyncOp = op;
  a.bulkSyncPending = paths;
  bulkSyncReport.reset();
  bulkSyncOpen = false;
  auto svc = a.services.Workspace;
  auto out = std::make_shared<model::BulkSyncOutcome>();
  CancelFunc cancel = a.background(
      "workspace.bulk", TaskKind::Quiet,
      [svc, paths = std::move(paths), op, out](const base::Context& ctx) -> base::Err {
        *out = svc->BulkSync(ctx, paths, op);
        return out->Err;
      },
      [this, seq, out](const base::Err& err) {
        if (bulkSyncSeq != seq) return;
        App& a = app();
        bulkSyncBusy = false;
        bulkSyncCancel = nullptr;
        bulkSyncOp.clear();
        a.bulkSyncPending.clear();
        if (err && !apperr::Is(err, apperr::codes::Cancelled)) a.reportError(err);
        const model::BulkSyncReport& report = out->Report;
        const int64_t counted = report.OK + report.Skipped + report.Failed;
        if (report.Total > 0 && (report.Cancelled || counted > 0)) {
          bulkSyncReport = report;
          bulkSyncOpen = true;
        }
        workspaceLoaded = false;
        loadWorkspaceOverview();
        a.refresh();
      });
  if (bulkSyncSeq == seq && bulkSyncBusy) bulkSyncCancel = std::move(cancel);
  a.refresh();
}

void WorkspacePart::cancelWorkspaceBulk() {
  if (!bulkSyncCancel) return;
  CancelFunc cancel = std::move(bulkSyncCancel);
  bulkSyncCancel = nullptr;
  cancel();
  app().refresh();
}

void WorkspacePart::closeWorkspaceBulkResult() {
  bulkSyncOpen = false;
  app().refresh();
}

void WorkspacePart::copyWorkspaceBulkSummary() {
  App& a = app();
  if (!bulkSyncReport) return;
  if (a.host) a.host->Copy(workspaceBulkSummaryText(*bulkSyncReport));
  a.ShowToast(locales::WorkspaceBulkCopied());
  a.refresh();
}

}  // namespace larkspire::views
