// The window chrome's operations: settings saves, the language switch, and
// the toolbar's and popovers' own toggles.

#include <algorithm>

#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

void App::updateSettings(const std::function<base::Err(config::Settings&)>& change,
                         const std::function<void(const config::Settings&)>& after) {
  if (!services.Settings) return;
  config::Updated saved = services.Settings->Update(change);
  if (saved.Err) {
    reportError(saved.Err);
    toastMsg = locales::ToastSettingsFailed();
  } else {
    applySettingsState(saved.Settings);
    if (after) after(saved.Settings);
  }
  refresh();
}

void App::closeRepo() {
  if (gitOpenCancel) {
    // The open's late result carries the old sequence number and is dropped.
    ++gitOpenSeq;
    CancelFunc cancel = std::move(gitOpenCancel);
    gitOpenCancel = nullptr;
    cancel();
  }
  // Its late result is dropped, and the next visit opens afresh.
  if (gitRepo) cancelGitOpen(gitRepo->Root);
  resetRepoSession();
  gitBranchTotal = 0;
  repoPopoverOpen = false;
  branchPopoverOpen = false;
  refresh();
}

void App::setLanguage(std::string tag) {
  updateSettings(
      [tag](config::Settings& s) {
        s.Language = tag;
        return base::Err();
      },
      [this, tag](const config::Settings&) {
        if (!host) return;
        if (base::Err err = host->SetLocale(tag)) reportError(err);
      });
}

void App::toggleLocale() {
  if (!host) return;
  const std::vector<std::string> languages = host->Languages();
  if (languages.size() < 2) return;
  auto at = std::find(languages.begin(), languages.end(), host->Locale());
  std::string next = at == languages.end() || at + 1 == languages.end() ? languages.front()
                                                                        : *(at + 1);
  setLanguage(std::move(next));
}

void App::revealRepoSwitcher() {
  if (services.Projects && projRailCollapsed) {
    // The rail lists the repositories: expand it instead (and keep it so).
    repoPopoverOpen = false;
    branchPopoverOpen = false;
    projRailCollapsed = false;
    updateSettings([](config::Settings& s) {
      s.Git.RepoRailCollapsed = false;
      return base::Err();
    });
    return;
  }
  repoPopoverOpen = !repoPopoverOpen;
  branchPopoverOpen = false;
  refresh();
}

void App::toggleBranchPopover() {
  branchPopoverOpen = !branchPopoverOpen;
  repoPopoverOpen = false;
  if (branchPopoverOpen && gitBranches.empty()) reloadBranches();
  refresh();
}

void App::toggleQueue() {
  queueOpen = !queueOpen;
  if (queueOpen) aiRailOpen = false;
  refresh();
}

}  // namespace larkspire::views
