#include "locales/catalog_gen.h"
#include "views/framework/framework_part.h"

namespace larkspire::views {

void registerFramework(FrameworkPart& fw) {
  // Last of the ordinary dialogs: a confirmation is asked from somewhere,
  // so when it opens in the same frame as the dialog that asked, it lies
  // above it. Settings-window kinds are not drawn here.
  fw.dialogTable.add(
      kConfirmDialog, 1000, [&fw]() { return confirmDrawnBy(fw, false); },
      [&fw]() { fw.confirmCancel(); });
  // Dismissing a prompt answers it: rejected, denied.
  fw.dialogTable.add({kPermissionDialog, 1010, true, [&fw]() { return fw.permissionOpen(); },
                      [&fw]() { fw.dismissPermission(); }});
  fw.dialogTable.add({kMCPApprovalDialog, 1020, true, [&fw]() { return fw.mcpApprovalOpen(); },
                      [&fw]() { fw.dismissMCPApproval(); }});

  // The palette: the settings (with the preferences); the windows are the
  // session's.
  fw.paletteSources.add(920, [&fw](PaletteTable& t) {
    t.add(
        paletteGroup::Preferences, locales::SettingsTitle(), PaletteIcon::Settings,
        [&fw] { fw.Preferences(); }, paletteKeys({"⌘", ","}));
  });
}

}  // namespace larkspire::views
