#include "views/app.h"

namespace larkspire::views {

void registerBundles(App& app) {
  // a running export, inspection or import is dropped
  app.repoEvents.onClosed([&app] { app.resetBundles(); });
  app.commands.add(Command::ExportBundle, [&app](const CommandArgs&) { app.ExportBundle(); });
  app.commands.add(Command::ImportBundle, [&app](const CommandArgs&) { app.ImportBundle(); });

  // The bundle dialogs: closed, the export's scope and branch and the
  // import's prefix stay until the next opening sets them.
  app.dialogTable.add(
      DialogID::BundleExport, 340, [](const App& a) { return a.bundleExportOpen; },
      [](App& a) { a.closeBundleExport(); });
  app.dialogTable.add(
      DialogID::BundleImport, 350, [](const App& a) { return a.bundleImportOpen; },
      [](App& a) { a.closeBundleImport(); });
  app.dialogTable.add(
      DialogID::BundleImportResult, 360,
      [](const App& a) { return a.bundleImportResultOpen && a.bundleImportResult; },
      [](App& a) { a.closeBundleImportResult(); });
}

}  // namespace larkspire::views
