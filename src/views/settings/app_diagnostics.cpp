// The diagnostics loaders and actions behind the Data and Logging settings:
// system information and backups, a backup on request, the diagnostics
// archive, the search-path check and the clearing of all notes. The service
// calls run in the work functions; the part changes only in the completions.

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/session/session_part.h"
#include "views/settings/settings_part.h"

namespace larkspire::views {

void SettingsPart::reloadDiagnostics() {
  if (!session().services().Diagnostics) return;
  auto diagnostics = session().services().Diagnostics;
  // A slower, older load (before a backup, say) must not overwrite a newer
  // one: only the newest load's result is kept.
  diagnosticsLoad.start(
      session(), "diagnostics.info", TaskKind::Quiet, "",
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
          session().reportError(loaded.error());
          return;
        }
        session().keepSystemInfo(std::move(loaded->info));
        infoLoaded = true;
        backups = std::move(loaded->backups);
      });
}

void SettingsPart::backupNow() {
  if (!session().services().Diagnostics) return;
  auto diagnostics = session().services().Diagnostics;
  session().background(
      "data.backup", TaskKind::Normal,
      [diagnostics](const base::Context& ctx) -> base::Err {
        auto made = diagnostics->Backup(ctx);
        return made ? base::Err() : made.error();
      },
      [this](const base::Err& err) {
        if (err) {
          session().reportError(err);
          session().ShowToast(locales::ToastBackupFailed());
          return;
        }
        session().ShowToast(locales::ToastBackupDone());
        reloadDiagnostics();
      });
}

void SettingsPart::exportDiagnostics() {
  if (!session().services().Diagnostics) return;
  auto diagnostics = session().services().Diagnostics;
  auto path = std::make_shared<std::string>();
  session().background(
      "diagnostics.export", TaskKind::Normal,
      [diagnostics, path](const base::Context& ctx) -> base::Err {
        auto written = diagnostics->Export(ctx);
        if (!written) return written.error();
        *path = std::move(*written);
        return {};
      },
      [this, path](const base::Err& err) {
        if (err) {
          session().reportError(err);
          session().ShowToast(locales::LogsExportFailed());
          return;
        }
        session().ShowToast(locales::LogsExportDone());
        if (!session().host()) return;
        session().host()->Copy(*path);
        session().host()->Reveal(*path);
      });
}

void SettingsPart::checkGUIPath() {
  if (pathBusy || !session().services().Diagnostics) return;
  pathBusy = true;
  pathErr.clear();
  session().refresh();
  auto diagnostics = session().services().Diagnostics;
  auto checked = std::make_shared<model::CheckedPath>();
  session().background(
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
          session().reportError(err);
          return;
        }
        session().clearError();
        pathCheck = std::move(checked->Check);
      });
}

void SettingsPart::copyMissingPath() {
  if (pathCheck.Missing.empty() || !session().host()) return;
  session().host()->Copy(base::Join(pathCheck.Missing, "\n"));
  session().ShowToast(locales::WorkbenchCopied());
  session().refresh();
}

void SettingsPart::clearNotes() {
  if (!session().services().Diagnostics) return;
  auto diagnostics = session().services().Diagnostics;
  session().background(
      "data.clear-notes", TaskKind::Normal,
      [diagnostics](const base::Context& ctx) -> base::Err {
        auto cleared = diagnostics->ClearNotes(ctx);
        return cleared ? base::Err() : cleared.error();
      },
      [this](const base::Err& err) {
        if (err) {
          session().reportError(err);
          return;
        }
        session().ShowToast(locales::SettingsClearNotesDone());
        selectedID = 0;
        reloadNotes("");
        reloadDiagnostics();
      });
}

}  // namespace larkspire::views
