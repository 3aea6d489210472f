#include <algorithm>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// A hash or revision as the confirmation shows it: blanks trimmed, at most
// 12 bytes.
std::string shortRev(std::string_view rev) {
  std::string_view t = base::TrimSpace(rev);
  return std::string(t.substr(0, std::min<size_t>(t.size(), 12)));
}

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(App& app) {
  using C = ConfirmIcon;
  app.confirmRows.add({"abort-operation", C::Warning, true,
                       [](const App&) { return L::WorkbenchAbortTitle(); },
                       [](const App& a) { return L::WorkbenchAbortMessage(a.operationLabel()); },
                       [](const App&) { return L::ModalSnapshotNote(); },
                       [](const App&) { return L::WorkbenchAbort(); }});
  app.confirmRows.add(
      {"start-bisect", C::Branch, false, [](const App&) { return L::WorkbenchStartBisectTitle(); },
       [](const App& a) { return L::WorkbenchStartBisectMessage(a.confirmResetHash); },
       [](const App&) { return L::WorkbenchStartBisectNote(); },
       [](const App&) { return L::WorkbenchStartBisect(); }});
  app.confirmRows.add({"interactive-rebase", C::Warning, true,
                       [](const App&) { return L::WorkbenchInteractiveRebaseTitle(); },
                       [](const App& a) {
                         if (a.rebaseStartRoot) return L::WorkbenchInteractiveRebaseRootMessage();
                         return L::WorkbenchInteractiveRebaseMessage(shortRev(a.rebaseStartBase));
                       },
                       [](const App&) { return L::WorkbenchInteractiveRebaseNote(); },
                       [](const App&) { return L::WorkbenchInteractiveRebaseAction(); }});
}

}  // namespace

void registerOperations(App& app) {
  // the reword modal and the rewords queued in this repository
  app.repoEvents.onClosed([&app] { app.resetOperations(); });
  addConfirmRows(app);
  app.confirmActions.add("abort-operation", [](App& a) { a.abortOperation(); });
  app.confirmActions.add("start-bisect", [](App& a) { a.runStartBisect(a.confirmResetHash); });
  app.confirmActions.add("interactive-rebase", [](App& a) { a.runInteractiveRebase(); });

  app.dialogTable.add(
      DialogID::Reword, 220, [](const App& a) { return a.rebaseRewordOpen; },
      [](App& a) { a.closeRewordModal(); });
}

}  // namespace larkspire::views
