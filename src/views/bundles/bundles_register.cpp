#include "locales/catalog_gen.h"
#include "views/bundles/bundles_part.h"
#include "views/bundles/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerBundles(BundlesPart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(320, [&s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Git, locales::WorkbenchExportBundle(), PaletteIcon::Archive,
          [&s] { s.requests.ask(bundles::Export{}); });
    t.add(paletteGroup::Git, locales::WorkbenchImportBundle(), PaletteIcon::Archive,
          [&s] { s.requests.ask(bundles::Import{}); });
  });
  // a running export, inspection or import is dropped
  s.repoEvents.onClosed([&part] { part.resetBundles(); });
  s.requests.handle<bundles::Export>([&part](const bundles::Export&) { part.ExportBundle(); });
  s.requests.handle<bundles::Import>([&part](const bundles::Import&) { part.ImportBundle(); });

  // The bundle dialogs: closed, the export's scope and branch and the
  // import's prefix stay until the next opening sets them.
  s.dialogTable.add(
      kBundleExportDialog, 340, [&part]() { return part.bundleExportOpen; },
      [&part]() { part.closeBundleExport(); });
  s.dialogTable.add(
      kBundleImportDialog, 350, [&part]() { return part.bundleImportOpen; },
      [&part]() { part.closeBundleImport(); });
  s.dialogTable.add(
      kBundleImportResultDialog, 360,
      [&part]() { return part.bundleImportResultOpen && part.bundleImportResult; },
      [&part]() { part.closeBundleImportResult(); });
}

}  // namespace larkspire::views
