// The window's repository tabs: at most eight roots, oldest first, saved as
// they change, with close, close others, close to the right and cycling.

#include <algorithm>

#include "base/path.h"
#include "base/strings.h"
#include "logging/slog.h"
#include "views/repos/repos_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

// Holds the rules for the tab strip's height and labels, and the edits of openRepoTabs. An edit
// changes the list, saves it through persistRepoTabs, and on closing then forgets the removed
// repositories' memory and running opens. If the shown repository lost its tab, the close actions
// empty gitRepo and gitOpening before openRepo shows a remaining one. Roots are compared as exact
// strings, so a tab is found only by the spelling it was stored with.
float repoTabsHeightRule(float requested, size_t tabs) {
  const float n = static_cast<float>(std::clamp<size_t>(tabs, 1, kMaxRepoTabs));
  // 36 for each tab and 2 between neighbours: three tabs give 36 * 3 + 2 * 2 = 112, and eight give
  // 288 + 14 = 302, the cap.
  const float max = std::min(36 * n + 2 * (n - 1), 302.0f);
  // Written as a negation so that NaN, for which every comparison is false, also gives 40.
  if (!(requested >= 40)) return 40;
  return std::min(requested, max);
}

// "/work/app/" loses its trailing slash and gives "app". For "/" nothing is left after stripping,
// so the path is returned unchanged.
std::string repoTabLabel(std::string_view path) {
  std::string_view p = path;
  while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  const size_t cut = p.rfind('/');
  const std::string_view last = cut == std::string_view::npos ? p : p.substr(cut + 1);
  if (last.empty() || last == "." || last == "/") return std::string(path);
  return std::string(last);
}

void ReposPart::rememberRepoTab(std::string root) {
  root = std::string(base::TrimSpace(root));
  if (root.empty()) return;
  // A root that already has a tab keeps its place, and nothing is saved.
  if (std::find(openRepoTabs.begin(), openRepoTabs.end(), root) != openRepoTabs.end()) return;
  openRepoTabs.push_back(std::move(root));
  if (openRepoTabs.size() > kMaxRepoTabs) {
    // The oldest falls off the front; its memory stays.
    openRepoTabs.erase(openRepoTabs.begin(),
                       openRepoTabs.end() - static_cast<std::ptrdiff_t>(kMaxRepoTabs));
  }
  persistRepoTabs();
}

// Unlike closeRepoTab, this neither opens another repository nor refreshes, even if the removed
// one is shown.
void ReposPart::removeRepoTab(const std::string& root) {
  auto it = std::find(openRepoTabs.begin(), openRepoTabs.end(), root);
  if (it == openRepoTabs.end()) return;
  openRepoTabs.erase(it);
  persistRepoTabs();
  forgetRepoSession(root);
}

void ReposPart::persistRepoTabs() {
  if (!session().services().Settings) return;
  // The list is captured by value, so the update writes the tabs as they were at this call.
  session().updateSettings([tabs = openRepoTabs](config::Settings& s) {
    s.Git.OpenRepos = tabs;
    return base::Err();
  });
}

void ReposPart::closeRepoTab(const std::string& path) {
  auto it = std::find(openRepoTabs.begin(), openRepoTabs.end(), path);
  if (it == openRepoTabs.end()) return;
  // Taken before the erase, which invalidates the iterator; it later picks the neighbour to open.
  const size_t i = static_cast<size_t>(it - openRepoTabs.begin());
  openRepoTabs.erase(it);
  persistRepoTabs();
  const bool shown = session().gitRepo && session().gitRepo->Root == path;
  logging::Default().Info("repo closed", "name", base::BaseName(path), "shown", shown, "open",
                          static_cast<int64_t>(openRepoTabs.size()));
  forgetRepoSession(path);
  if (shown) {
    if (!openRepoTabs.empty()) {
      // The tab that moved into the gap, or the new last one: of A, B, C, closing B (1) opens C,
      // and closing C (min(2, 1) = 1) opens B.
      const std::string next = openRepoTabs[std::min(i, openRepoTabs.size() - 1)];
      // The closed repository is neither captured nor compared.
      session().gitRepo.reset();
      session().gitOpening = false;
      openRepo(next);
      return;
    }
    resetRepoSession();
    session().router.Push("/home");
  }
  session().refresh();
}

void ReposPart::closeOtherRepoTabs(const std::string& path) {
  if (openRepoTabs.size() < 2) return;
  if (std::find(openRepoTabs.begin(), openRepoTabs.end(), path) == openRepoTabs.end()) return;
  openRepoTabs = {path};
  persistRepoTabs();
  forgetRepoSessionsNotIn({path});
  if (session().gitRepo && session().gitRepo->Root == path) {
    session().refresh();
    return;
  }
  // Also reached when no repository is shown, so the kept tab is opened then too.
  session().gitRepo.reset();
  session().gitOpening = false;
  openRepo(path);
}

void ReposPart::closeRepoTabsToRight(const std::string& path) {
  auto it = std::find(openRepoTabs.begin(), openRepoTabs.end(), path);
  if (it == openRepoTabs.end() || it + 1 == openRepoTabs.end()) return;
  openRepoTabs.erase(it + 1, openRepoTabs.end());
  persistRepoTabs();
  forgetRepoSessionsNotIn(openRepoTabs);
  // Empty when nothing is shown. rememberRepoTab stores no empty root, so the search below then
  // fails and path is opened.
  const std::string root = session().gitRepo ? session().gitRepo->Root : std::string();
  if (std::find(openRepoTabs.begin(), openRepoTabs.end(), root) != openRepoTabs.end()) {
    session().refresh();
    return;
  }
  session().gitRepo.reset();
  session().gitOpening = false;
  openRepo(path);
}

void ReposPart::cycleRepoTab(int step) {
  const auto n = static_cast<int>(openRepoTabs.size());
  if (n < 2) return;
  const std::string root = session().gitRepo ? session().gitRepo->Root : std::string();
  auto it = std::find(openRepoTabs.begin(), openRepoTabs.end(), root);
  if (it == openRepoTabs.end()) {
    // With no tab for the shown repository, stepping back enters at the last tab and stepping
    // forward at the first.
    openRepo(step < 0 ? openRepoTabs.back() : openRepoTabs.front());
    return;
  }
  const int index = static_cast<int>(it - openRepoTabs.begin());
  // % keeps the sign of its left side, hence the added n: with three tabs, index 0 and step -1, -1
  // + 3 = 2, the last tab.
  const int target = ((index + step) % n + n) % n;
  if (target == index) return;
  openRepo(openRepoTabs[static_cast<size_t>(target)]);
}

void ReposPart::setRepoTabsHeight(bool persist, float height) {
  // The limited height is what is kept, compared and saved, not the requested one. Without persist
  // only this field changes.
  repoTabsHeight = repoTabsHeightRule(height, openRepoTabs.size());
  if (!persist || session().settings().Git.RepoTabsHeight == repoTabsHeight) return;
  session().updateSettings([h = repoTabsHeight](config::Settings& s) {
    s.Git.RepoTabsHeight = h;
    return base::Err();
  });
}

void ReposPart::setRepoTabsCollapsed(bool collapsed) {
  repoTabsCollapsed = collapsed;
  session().updateSettings([collapsed](config::Settings& s) {
    s.Git.RepoTabsCollapsed = collapsed;
    return base::Err();
  });
}

}  // namespace larkspire::views
