#include <initializer_list>
#include <string_view>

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
  auto showOutput = [&part, &s] {
    part.outputOpen = true;
    part.loadOutput();
  };
  s.requests.handle<gitconfig::ShowOutput>(
      [showOutput](const gitconfig::ShowOutput&) { showOutput(); });
  // The banner's rows to the output after a failed Git command; a refused
  // commit's banner outlives the output read about it, since retrying and
  // skipping the hooks are still to be offered.
  auto openOutput = [&s, showOutput] {
    s.clearError();
    showOutput();
  };
  auto after = [&s](std::initializer_list<std::string_view> codes) {
    return [&s, failed = whenCodeIn(s.errorCode(), codes)] { return repoOpen(s) && failed(); };
  };
  s.bannerRows.add(kGitOutputAction, &locales::WorkbenchGitOutput,
                   {{140, after({"git_auth", "git_network", "git"}), openOutput},
                    {210, after({"git_locked"}), openOutput},
                    {250, after({"git_hook"}), showOutput},
                    {290, after({"git_undo"}), openOutput}});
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
      kGitOutputDialog, 470, [&part]() { return part.outputOpen; },
      [&part]() { part.closeOutput(); });
}

}  // namespace larkspire::views
