#include "locales/catalog_gen.h"
#include "views/repos/events.h"
#include "views/session/session_part.h"
#include "views/workspace/confirms.h"
#include "views/workspace/workspace_part.h"

namespace larkspire::views {

void registerWorkspace(WorkspacePart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(900, [&part](PaletteTable& t) {
    t.add(paletteGroup::View, locales::NavWorkspace(), PaletteIcon::Globe,
          [&part] { part.openWorkspace(); });
  });
  namespace L = locales;
  // A repository that becomes the shown one is what the user asked to see,
  // whichever road opened it (tabs, Recent, the Open dialog, the rail, a
  // link): its workbench, never the overview left standing over it.
  s.repoEvents.onShown([&part, &s](const std::string&) {
    // A jump from the workspace page waits for this repository.
    if (repoOpen(s)) {
      part.applyPendingActivityCommit(s.gitRepo->Root);
      part.applyPendingCodeMatch(s.gitRepo->Root);
    }
    if (s.router.Path().starts_with("/workspace")) s.Navigate("/workbench");
  });
  s.events.on<repos::OpenFailed>(
      [&part](const repos::OpenFailed& a) { part.dropWorkspaceJumps(a.path); });

  s.confirmRows.add<workspace::ConfirmWorkspaceBulkPull>(
      {ConfirmIcon::Cloud, false, []() { return L::WorkspaceBulkPullTitle(); },
       [&s]() {
         return L::WorkspaceBulkPullMessage(static_cast<int64_t>(
             s.confirming<workspace::ConfirmWorkspaceBulkPull>()->paths.size()));
       },
       []() { return L::WorkspaceBulkPullNote(); }, []() { return L::WorkspaceBulkPullAction(); }});
  s.confirmActions.add<workspace::ConfirmWorkspaceBulkPull>(
      [&part](const workspace::ConfirmWorkspaceBulkPull& c) {
        part.runWorkspaceBulk(model::bulk_sync_op::Pull, c.paths);
      });
  s.dialogTable.add(
      kWorkspaceBulkResultDialog, 540,
      [&part]() { return part.bulkSyncOpen && part.bulkSyncReport.has_value(); },
      [&part]() { part.closeWorkspaceBulkResult(); });
}

}  // namespace larkspire::views
