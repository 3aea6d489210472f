#include "locales/catalog_gen.h"
#include "views/gitconfig/confirms.h"
#include "views/gitconfig/gitconfig_part.h"
#include "views/gitconfig/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& s, const GitConfigPart& part) {
  using C = ConfirmIcon;
  s.confirmRows.add<gitconfig::ConfirmApplySparse>(
      {C::Warning, true, []() { return L::WorkbenchSparseApplyTitle(); },
       [&part]() {
         return L::WorkbenchSparseApplyMessage(
             static_cast<int64_t>(splitSparsePatterns(part.sparseText).size()));
       },
       []() { return L::WorkbenchSparseWarning(); }, []() { return L::WorkbenchSparseApply(); }});
  s.confirmRows.add<gitconfig::ConfirmDisableSparse>(
      {C::Warning, true, []() { return L::WorkbenchSparseDisableTitle(); },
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
          [&s] { s.requests.ask(gitconfig::OpenSparseCheckout{}); });
  });
  s.paletteSources.add(720, [&s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::View, locales::WorkbenchGitOutput(), PaletteIcon::Terminal, [&s] {
      s.outputOpen = true;
      s.requests.ask(gitconfig::ShowOutput{});
      s.refresh();
    });
  });
  s.paletteSources.add(930, [&s](PaletteTable& t) {
    t.add(paletteGroup::Preferences, locales::WorkbenchGitConfig(), PaletteIcon::Settings,
          [&s] { s.requests.ask(gitconfig::Open{}); });
  });
  // the configuration, sparse checkout and output dialogs
  s.repoEvents.onClosed([&part] { part.resetGitConfigDialogs(); });
  s.requests.handle<gitconfig::Open>([&part](const gitconfig::Open&) { part.openGitConfig(); });
  s.requests.handle<gitconfig::OpenSparseCheckout>(
      [&part](const gitconfig::OpenSparseCheckout&) { part.openSparseCheckout(); });
  // The palette, the diff header and the banner show the log and then ask
  // for its load.
  s.requests.handle<gitconfig::ShowOutput>([&part, &s](const gitconfig::ShowOutput&) {
    s.outputOpen = true;
    part.loadOutput();
  });
  addConfirmRows(s, part);
  s.confirmActions.add<gitconfig::ConfirmApplySparse>(
      [&part](const gitconfig::ConfirmApplySparse&) { part.runSparseApply(); });
  s.confirmActions.add<gitconfig::ConfirmDisableSparse>(
      [&part](const gitconfig::ConfirmDisableSparse&) { part.runSparseDisable(); });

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
