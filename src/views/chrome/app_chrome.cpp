// The window chrome's operations: settings saves, the language switch, and
// the toolbar's and popovers' own toggles.

#include <algorithm>

#include "locales/catalog_gen.h"
#include "views/branches/requests.h"
#include "views/chrome/chrome_part.h"
#include "views/projects/requests.h"
#include "views/repos/requests.h"
#include "views/session/session_part.h"
#include "views/workbench/requests.h"

namespace larkspire::views {

void ChromePart::closeRepo() {
  SessionPart& s = session();
  // A running open stops; its late result is dropped, and the next visit
  // opens afresh.
  s.requests.ask(repos::Close{});
  repoPopoverOpen = false;
  branchPopoverOpen = false;
  s.refresh();
}

void ChromePart::setLanguage(std::string tag) {
  session().updateSettings(
      [tag](config::Settings& s) {
        s.Language = tag;
        return base::Err();
      },
      [this, tag](const config::Settings&) {
        SessionPart& s = session();
        if (!s.host()) return;
        if (base::Err err = s.host()->SetLocale(tag)) s.reportError(err);
      });
}

void ChromePart::toggleLocale() {
  const SessionPart& s = session();
  if (!s.host()) return;
  const std::vector<std::string> languages = s.host()->Languages();
  if (languages.size() < 2) return;
  auto at = std::find(languages.begin(), languages.end(), s.host()->Locale());
  std::string next =
      at == languages.end() || at + 1 == languages.end() ? languages.front() : *(at + 1);
  setLanguage(std::move(next));
}

void ChromePart::revealRepoSwitcher() {
  SessionPart& s = session();
  if (s.services().Projects && s.projRailCollapsed()) {
    // The rail lists the repositories: expand it instead (and keep it so).
    repoPopoverOpen = false;
    branchPopoverOpen = false;
    s.requests.ask(projects::ExpandRail{});
    return;
  }
  repoPopoverOpen = !repoPopoverOpen;
  branchPopoverOpen = false;
  s.refresh();
}

void ChromePart::toggleBranchPopover() {
  SessionPart& s = session();
  branchPopoverOpen = !branchPopoverOpen;
  repoPopoverOpen = false;
  if (branchPopoverOpen) s.askOnShownRepo(branches::Reload{});
  s.refresh();
}

void ChromePart::toggleQueue() {
  SessionPart& s = session();
  s.requests.ask(workbench::ToggleQueueDrawer{});
  s.refresh();
}

}  // namespace larkspire::views
