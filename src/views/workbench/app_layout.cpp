// The workbench's layout decisions: the queue column's width in a window of
// a given width, the tab strip's switch and the Changes tab's untracked chip.

#include <algorithm>

#include "views/app.h"

namespace larkspire::views {
namespace {

constexpr float kQueueMin = 220;
constexpr float kQueueMax = 720;
constexpr float kQueueNarrowMax = 260;  // below a working width of 1024
constexpr float kViewerMin = 280;
constexpr float kSplitter = 8;
constexpr float kAllowance = 20;
constexpr float kAIRailBudget = 330;

}  // namespace

float repoRailWidth(const App& app) {
  // Without the project catalogue the rail holds only the repository tabs,
  // shown while there are two or more to choose from and close.
  if (!app.services.Projects) return app.openRepoTabs.size() > 1 ? 220 : 0;
  return app.projRailCollapsed ? 52 : 220;
}

float WorkbenchPart::queueWidthIn(float chosen, float windowWidth) const {
  const float k = std::clamp(chosen, kQueueMin, kQueueMax);
  const float a = windowWidth - repoRailWidth(app());
  if (a <= 0) return k;
  float room = a - kAllowance - kSplitter - kViewerMin;
  if (aiRailPlace(app(), a) == AIRailPlace::Inline) room -= kAIRailBudget;
  float w = std::min(std::max(room, kQueueMin), k);
  if (a < 1024 && w > kQueueNarrowMax) w = kQueueNarrowMax;
  return w;
}

float WorkbenchPart::displayedQueueWidth(float windowWidth) const {
  return queueWidthIn(workbenchWidth, windowWidth);
}

void WorkbenchPart::setQueueWidth(bool save, float width, float windowWidth) {
  workbenchWidth = queueWidthIn(width, windowWidth);
  if (!save || app().settings.Git.QueueWidth == workbenchWidth) return;
  app().updateSettings([w = workbenchWidth](config::Settings& s) {
    s.Git.QueueWidth = w;
    return base::Err();
  });
}

void WorkbenchPart::setWorkbenchTab(int tab) {
  if (tab != session().workbenchTab) {
    session().workbenchTab = tab;
    app().reloadTabData(tab);
  }
  app().refresh();
}

void WorkbenchPart::toggleShowUntracked() {
  gitShowUntracked = !gitShowUntracked;
  app().updateSettings([on = gitShowUntracked](config::Settings& s) {
    s.Git.ShowUntracked = on;
    return base::Err();
  });
  syncGitRows();
  app().refresh();
}

}  // namespace larkspire::views
