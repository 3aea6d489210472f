#include "locales/catalog_gen.h"
#include "views/gitconfig/gitconfig_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& s, const GitConfigPart& part) {
  using C = ConfirmIcon;
  s.confirmRows.add(
      {"apply-sparse", C::Warning, true, []() { return L::WorkbenchSparseApplyTitle(); },
       [&part]() {
         return L::WorkbenchSparseApplyMessage(
             static_cast<int64_t>(splitSparsePatterns(part.sparseText).size()));
       },
       []() { return L::WorkbenchSparseWarning(); }, []() { return L::WorkbenchSparseApply(); }});
  s.confirmRows.add({"disable-sparse", C::Warning, true,
                     []() { return L::WorkbenchSparseDisableTitle(); },
                     []() { return L::WorkbenchSparseDisableMessage(); },
                     []() { return L::WorkbenchSparseWarning(); },
                     []() { return L::WorkbenchSparseDisableConfirm(); }});
}

}  // namespace

void registerGitConfig(GitConfigPart& part) {
  SessionPart& s = part.session();
  // The palette: sparse checkout (with the branch tools), the Git output (with
  // the views) and the Git configuration (with the preferences).
  s.paletteSources.add(500, [&s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Branch, locales::WorkbenchSparseCheckout(), PaletteIcon::Layers,
          [&s] { s.commands.run(Command::SparseCheckout); });
  });
  s.paletteSources.add(720, [&s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::View, locales::WorkbenchGitOutput(), PaletteIcon::Terminal, [&s] {
      s.outputOpen = true;
      s.commands.run(Command::GitOutput);
      s.refresh();
    });
  });
  s.paletteSources.add(930, [&s](PaletteTable& t) {
    t.add(paletteGroup::Preferences, locales::WorkbenchGitConfig(), PaletteIcon::Settings,
          [&s] { s.commands.run(Command::GitConfig); });
  });
  // the configuration, sparse checkout and output dialogs
  s.repoEvents.onClosed([&part] { part.resetGitConfigDialogs(); });
  s.commands.add(Command::GitConfig, [&part](const CommandArgs&) { part.openGitConfig(); });
  s.commands.add(Command::SparseCheckout,
                 [&part](const CommandArgs&) { part.openSparseCheckout(); });
  // The palette, the diff header and the banner show the log and then ask
  // for its load.
  s.commands.add(Command::GitOutput, [&part, &s](const CommandArgs&) {
    s.outputOpen = true;
    part.loadOutput();
  });
  addConfirmRows(s, part);
  s.confirmActions.add("apply-sparse", [&part]() { part.runSparseApply(); });
  s.confirmActions.add("disable-sparse", [&part]() { part.runSparseDisable(); });

  s.dialogTable.add(
      kGitConfigDialog, 450, [&part]() { return part.gitConfigOpen; },
      [&part]() { part.closeGitConfig(); });
  s.dialogTable.add(
      kSparseDialog, 460, [&part]() { return part.sparseOpen; },
      [&part]() { part.closeSparseCheckout(); });
  s.dialogTable.add(
      kGitOutputDialog, 470, [&s]() { return s.outputOpen; }, [&part]() { part.closeOutput(); });
}

}  // namespace larkspire::views
