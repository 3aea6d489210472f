// The diagnostics loaders and actions behind the Data and Logging settings:
// system information and backups, a backup on request, the diagnostics
// archive, the search-path check and the clearing of all notes. The service
// calls run in the work functions; App changes only in the completions.

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

void SettingsPart::reloadDiagnostics() {
  if (!app().services.Diagnostics) return;
  auto diagnostics = app().services.Diagnostics;
  // A slower, older load (before a backup, say) must not overwrite a newer
  // one: only the newest load's result is kept.
  diagnosticsLoad.start(
      app(), "diagnostics.info", TaskKind::Quiet, "",
      [diagnostics](const base::Context& ctx) -> base::Result<diagnosticsLoaded> {
        auto info = diagnostics->Info(ctx);
        if (!info) return std::unexpected(info.error());
        diagnosticsLoaded loaded{std::move(*info), {}};
        // A list that cannot be read counts as empty.
        if (auto backups = diagnostics->Backups()) loaded.backups = std::move(*backups);
        return loaded;
      },
      [this](base::Result<diagnosticsLoaded> loaded) {
        if (!loaded) {
          app().reportError(loaded.error());
          return;
        }
        app().info = std::move(loaded->info);
        infoLoaded = true;
        backups = std::move(loaded->backups);
      });
}

void SettingsPart::backupNow() {
  if (!app().services.Diagnostics) return;
  auto diagnostics = app().services.Diagnostics;
  app().background(
      "data.backup", TaskKind::Normal,
      [diagnostics](const base::Context& ctx) -> base::Err {
        auto made = diagnostics->Backup(ctx);
        return made ? base::Err() : made.error();
      },
      [this](const base::Err& err) {
        if (err) {
          app().reportError(err);
          app().toastMsg = locales::ToastBackupFailed();
          return;
        }
        app().toastMsg = locales::ToastBackupDone();
        reloadDiagnostics();
      });
}

void SettingsPart::exportDiagnostics() {
  if (!app().services.Diagnostics) return;
  auto diagnostics = app().services.Diagnostics;
  auto path = std::make_shared<std::string>();
  app().background(
      "diagnostics.export", TaskKind::Normal,
      [diagnostics, path](const base::Context& ctx) -> base::Err {
        auto written = diagnostics->Export(ctx);
        if (!written) return written.error();
        *path = std::move(*written);
        return {};
      },
      [this, path](const base::Err& err) {
        if (err) {
          app().reportError(err);
          app().toastMsg = locales::LogsExportFailed();
          return;
        }
        app().toastMsg = locales::LogsExportDone();
        if (!app().host) return;
        app().host->Copy(*path);
        app().host->Reveal(*path);
      });
}

void SettingsPart::checkGUIPath() {
  if (pathBusy || !app().services.Diagnostics) return;
  pathBusy = true;
  pathErr.clear();
  app().refresh();
  auto diagnostics = app().services.Diagnostics;
  auto checked = std::make_shared<model::CheckedPath>();
  app().background(
      "diagnostics.path", TaskKind::Normal,
      [diagnostics, checked](const base::Context& ctx) -> base::Err {
        *checked = diagnostics->PathCheck(ctx);
        return checked->Err;
      },
      [this, checked](const base::Err& err) {
        pathBusy = false;
        if (err) {
          // The last good comparison stays beside the error.
          pathErr = errorText(err);
          app().reportError(err);
          return;
        }
        app().clearError();
        pathCheck = std::move(checked->Check);
      });
}

void SettingsPart::copyMissingPath() {
  if (pathCheck.Missing.empty() || !app().host) return;
  app().host->Copy(base::Join(pathCheck.Missing, "\n"));
  app().toastMsg = locales::WorkbenchCopied();
  app().refresh();
}

void SettingsPart::clearNotes() {
  if (!app().services.Diagnostics) return;
  auto diagnostics = app().services.Diagnostics;
  app().background(
      "data.clear-notes", TaskKind::Normal,
      [diagnostics](const base::Context& ctx) -> base::Err {
        auto cleared = diagnostics->ClearNotes(ctx);
        return cleared ? base::Err() : cleared.error();
      },
      [this](const base::Err& err) {
        if (err) {
          app().reportError(err);
          return;
        }
        app().toastMsg = locales::SettingsClearNotesDone();
        selectedID = 0;
        reloadNotes("");
        reloadDiagnostics();
      });
}

}  // namespace larkspire::views
