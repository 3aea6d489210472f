#include "views/app.h"

namespace larkspire::views {

void registerFramework(App& app) {
  // Last of the ordinary dialogs: a confirmation is asked from somewhere,
  // so when it opens in the same frame as the dialog that asked, it lies
  // above it. Settings-window kinds are not drawn here.
  app.dialogTable.add(
      DialogID::Confirm, 1000, [](const App& a) { return confirmDrawnBy(a, false); },
      [](App& a) { a.confirmCancel(); });
  // Dismissing a prompt answers it: rejected, denied.
  app.dialogTable.add({DialogID::Permission, 1010, true,
                       [](const App& a) { return a.permissionOpen; },
                       [](App& a) {
                         a.permissionOpen = false;
                         a.settlePrompts();
                       }});
  app.dialogTable.add({DialogID::MCPApproval, 1020, true,
                       [](const App& a) { return a.mcpApprovalOpen; },
                       [](App& a) {
                         a.mcpApprovalOpen = false;
                         a.settlePrompts();
                       }});
}

}  // namespace larkspire::views
