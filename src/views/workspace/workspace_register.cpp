#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

void registerWorkspace(App& app) {
  namespace L = locales;
  // A repository that becomes the shown one is what the user asked to see,
  // whichever road opened it (tabs, Recent, the Open dialog, the rail, a
  // link): its workbench, never the overview left standing over it.
  app.repoEvents.onShown([&app](const std::string&) {
    if (app.router.Path().starts_with("/workspace")) app.Navigate("/workbench");
  });

  app.confirmRows.add({"workspace-bulk-pull", ConfirmIcon::Cloud, false,
                       [](const App&) { return L::WorkspaceBulkPullTitle(); },
                       [](const App& a) {
                         return L::WorkspaceBulkPullMessage(
                             static_cast<int64_t>(a.bulkSyncPending.size()));
                       },
                       [](const App&) { return L::WorkspaceBulkPullNote(); },
                       [](const App&) { return L::WorkspaceBulkPullAction(); }});
  app.confirmActions.add("workspace-bulk-pull", [](App& a) {
    a.runWorkspaceBulk(model::bulk_sync_op::Pull, a.bulkSyncPending);
  });
  app.dialogTable.add(
      DialogID::WorkspaceBulkResult, 540,
      [](const App& a) { return a.bulkSyncOpen && a.bulkSyncReport.has_value(); },
      [](App& a) { a.closeWorkspaceBulkResult(); });
}

}  // namespace larkspire::views
