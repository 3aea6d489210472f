#include "locales/catalog_gen.h"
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

  app.addFrameworkBannerRows();

  // The palette: the windows (with the repository commands) and the
  // settings (with the preferences).
  app.paletteSources.add(120, [&app](PaletteTable& t) {
    if (!app.WindowHostAvailable()) return;
    t.add(
        paletteGroup::Repository, locales::MenuNewWindow(), PaletteIcon::Window,
        [&app] { app.NewWindow(); }, paletteKeys({"⌘", "N"}));
    t.add(paletteGroup::Repository, locales::MenuNewWindowWithRepo(), PaletteIcon::Window,
          [&app] { app.NewWindowWithRepository(); });
    if (repoOpen(app)) {
      const std::string root = app.gitRepo->Root;
      t.add(
          paletteGroup::Repository, locales::WorkbenchOpenInNewWindow(), PaletteIcon::Window,
          [&app, root] { app.OpenRepoInNewWindow(root); }, root);
    }
  });
  app.paletteSources.add(920, [&app](PaletteTable& t) {
    t.add(
        paletteGroup::Preferences, locales::SettingsTitle(), PaletteIcon::Settings,
        [&app] { app.Preferences(); }, paletteKeys({"⌘", ","}));
  });
}

}  // namespace larkspire::views
