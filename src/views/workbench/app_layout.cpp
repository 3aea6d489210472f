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
constexpr float kAIRailInline = 1280;

}  // namespace

float repoRailWidth(const App& app) {
  if (!app.services.Projects) return 0;
  return app.projRailCollapsed ? 52 : 220;
}

float App::queueWidthIn(float chosen, float windowWidth) const {
  const float k = std::clamp(chosen, kQueueMin, kQueueMax);
  const float a = windowWidth - repoRailWidth(*this);
  if (a <= 0) return k;
  float room = a - kAllowance - kSplitter - kViewerMin;
  if (aiRailOpen && windowWidth >= kAIRailInline) room -= kAIRailBudget;
  float w = std::min(std::max(room, kQueueMin), k);
  if (a < 1024 && w > kQueueNarrowMax) w = kQueueNarrowMax;
  return w;
}

float App::displayedQueueWidth(float windowWidth) const {
  return queueWidthIn(workbenchWidth, windowWidth);
}

void App::setQueueWidth(bool save, float width, float windowWidth) {
  workbenchWidth = queueWidthIn(width, windowWidth);
  if (!save || settings.Git.QueueWidth == workbenchWidth) return;
  updateSettings([w = workbenchWidth](config::Settings& s) {
    s.Git.QueueWidth = w;
    return base::Err();
  });
}

void App::setWorkbenchTab(int tab) {
  if (tab != workbenchTab) {
    workbenchTab = tab;
    reloadTabData(tab);
  }
  refresh();
}

void App::toggleShowUntracked() {
  gitShowUntracked = !gitShowUntracked;
  updateSettings([on = gitShowUntracked](config::Settings& s) {
    s.Git.ShowUntracked = on;
    return base::Err();
  });
  syncGitRows();
  refresh();
}

}  // namespace larkspire::views
