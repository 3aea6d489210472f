// The diagnostics loaders and actions behind the Data and Logging settings:
// system information and backups, a backup on request, the diagnostics
// archive, the search-path check and the clearing of all notes. The service
// calls run in the work functions; App changes only in the completions.

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

void App::reloadDiagnostics() {
  if (!services.Diagnostics) return;
  auto diagnostics = services.Diagnostics;
  // A slower, older load (before a backup, say) must not overwrite a newer
  // one: only the newest load's result is kept.
  const uint64_t seq = diagnosticsSeq.fetch_add(1) + 1;
  struct Loaded {
    model::SystemInfo info;
    std::vector<model::Backup> backups;
  };
  auto loaded = std::make_shared<Loaded>();
  background(
      "diagnostics.info",
      [diagnostics, loaded](const base::Context& ctx) -> base::Err {
        auto info = diagnostics->Info(ctx);
        if (!info) return info.error();
        loaded->info = std::move(*info);
        // A list that cannot be read counts as empty.
        if (auto backups = diagnostics->Backups()) loaded->backups = std::move(*backups);
        return {};
      },
      [this, seq, loaded](const base::Err& err) {
        if (diagnosticsSeq.load() != seq) return;
        if (err) {
          reportError(err);
          return;
        }
        info = std::move(loaded->info);
        infoLoaded = true;
        backups = std::move(loaded->backups);
      });
}

void App::backupNow() {
  if (!services.Diagnostics) return;
  auto diagnostics = services.Diagnostics;
  background(
      "data.backup",
      [diagnostics](const base::Context& ctx) -> base::Err {
        auto made = diagnostics->Backup(ctx);
        return made ? base::Err() : made.error();
      },
      [this](const base::Err& err) {
        if (err) {
          reportError(err);
          toastMsg = locales::ToastBackupFailed();
          return;
        }
        toastMsg = locales::ToastBackupDone();
        reloadDiagnostics();
      });
}

void App::exportDiagnostics() {
  if (!services.Diagnostics) return;
  auto diagnostics = services.Diagnostics;
  auto path = std::make_shared<std::string>();
  background(
      "diagnostics.export",
      [diagnostics, path](const base::Context& ctx) -> base::Err {
        auto written = diagnostics->Export(ctx);
        if (!written) return written.error();
        *path = std::move(*written);
        return {};
      },
      [this, path](const base::Err& err) {
        if (err) {
          reportError(err);
          toastMsg = locales::LogsExportFailed();
          return;
        }
        toastMsg = locales::LogsExportDone();
        if (!host) return;
        host->Copy(*path);
        host->Reveal(*path);
      });
}

void App::checkGUIPath() {
  if (pathBusy || !services.Diagnostics) return;
  pathBusy = true;
  pathErr.clear();
  refresh();
  auto diagnostics = services.Diagnostics;
  auto checked = std::make_shared<model::CheckedPath>();
  background(
      "diagnostics.path",
      [diagnostics, checked](const base::Context& ctx) -> base::Err {
        *checked = diagnostics->PathCheck(ctx);
        return checked->Err;
      },
      [this, checked](const base::Err& err) {
        pathBusy = false;
        if (err) {
          // The last good comparison stays beside the error.
          pathErr = errorText(err);
          reportError(err);
          return;
        }
        clearError();
        pathCheck = std::move(checked->Check);
      });
}

void App::copyMissingPath() {
  if (pathCheck.Missing.empty() || !host) return;
  host->Copy(base::Join(pathCheck.Missing, "\n"));
  toastMsg = locales::WorkbenchCopied();
  refresh();
}

void App::clearNotes() {
  if (!services.Diagnostics) return;
  auto diagnostics = services.Diagnostics;
  background(
      "data.clear-notes",
      [diagnostics](const base::Context& ctx) -> base::Err {
        auto cleared = diagnostics->ClearNotes(ctx);
        return cleared ? base::Err() : cleared.error();
      },
      [this](const base::Err& err) {
        if (err) {
          reportError(err);
          return;
        }
        toastMsg = locales::SettingsClearNotesDone();
        selectedID = 0;
        reloadNotes("");
        reloadDiagnostics();
      });
}

}  // namespace larkspire::views
