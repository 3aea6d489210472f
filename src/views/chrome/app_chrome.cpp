// The window chrome's operations: settings saves, the language switch, and
// the toolbar's and popovers' own toggles.

#include <algorithm>

#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

void ChromePart::closeRepo() {
  if (app().gitOpenCancel) {
    // The open's run token drops its late result.
    CancelFunc cancel = std::move(app().gitOpenCancel);
    app().gitOpenCancel = nullptr;
    cancel();
  }
  // Its late result is dropped, and the next visit opens afresh.
  if (app().gitRepo) app().cancelGitOpen(app().gitRepo->Root);
  app().resetRepoSession();
  app().gitBranchTotal = 0;
  repoPopoverOpen = false;
  branchPopoverOpen = false;
  app().refresh();
}

void ChromePart::setLanguage(std::string tag) {
  app().updateSettings(
      [tag](config::Settings& s) {
        s.Language = tag;
        return base::Err();
      },
      [this, tag](const config::Settings&) {
        if (!app().host) return;
        if (base::Err err = app().host->SetLocale(tag)) app().reportError(err);
      });
}

void ChromePart::toggleLocale() {
  if (!app().host) return;
  const std::vector<std::string> languages = app().host->Languages();
  if (languages.size() < 2) return;
  auto at = std::find(languages.begin(), languages.end(), app().host->Locale());
  std::string next =
      at == languages.end() || at + 1 == languages.end() ? languages.front() : *(at + 1);
  setLanguage(std::move(next));
}

void ChromePart::revealRepoSwitcher() {
  if (app().services.Projects && app().projRailCollapsed) {
    // The rail lists the repositories: expand it instead (and keep it so).
    repoPopoverOpen = false;
    branchPopoverOpen = false;
    app().setRepoRailCollapsed(false);
    return;
  }
  repoPopoverOpen = !repoPopoverOpen;
  branchPopoverOpen = false;
  app().refresh();
}

void ChromePart::toggleBranchPopover() {
  branchPopoverOpen = !branchPopoverOpen;
  repoPopoverOpen = false;
  if (branchPopoverOpen) app().runOnShownRepo(Command::ReloadBranches);
  app().refresh();
}

void ChromePart::toggleQueue() {
  app().queueOpen = !app().queueOpen;
  if (app().queueOpen) session().commands.run(Command::CloseAIRail);
  app().refresh();
}

}  // namespace larkspire::views
