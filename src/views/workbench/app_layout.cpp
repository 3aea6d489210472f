// The workbench's layout decisions: the queue column's width in a window of
// a given width, the tab strip's switch and the Changes tab's untracked chip.

#include <algorithm>

#include "views/session/session_part.h"
#include "views/workbench/workbench_part.h"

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

float queueWidthFromSettings(const config::Settings& s) {
  float w = s.Git.QueueWidth;
  // Written as a negation so that NaN gets the default too, along with zero and negative widths.
  if (!(w > 0)) return 300;
  return std::clamp(w, 220.0f, 720.0f);
}

// Gives the queue the chosen width as far as the viewer's minimum allows. For 1100 with the rail,
// 1100 - 20 - 8 - 280 - 330 leaves 462, so a chosen 600 becomes 462 and a chosen 400 stays.
float WorkbenchPart::queueWidthIn(float chosen, const workbenchRoom& room) const {
  const float k = std::clamp(chosen, kQueueMin, kQueueMax);
  const float a = room.beside;
  // Without a known width only the fixed range applies.
  if (a <= 0) return k;
  float left = a - kAllowance - kSplitter - kViewerMin;
  if (room.aiRail) left -= kAIRailBudget;
  // The queue's minimum wins over the viewer's when both do not fit.
  float w = std::min(std::max(left, kQueueMin), k);
  if (a < 1024 && w > kQueueNarrowMax) w = kQueueNarrowMax;
  return w;
}

float WorkbenchPart::displayedQueueWidth(const workbenchRoom& room) const {
  return queueWidthIn(workbenchWidth, room);
}

void WorkbenchPart::setQueueWidth(bool save, float width, const workbenchRoom& room) {
  // The fitted width replaces the chosen one, so a wider window does not bring the wider choice
  // back.
  workbenchWidth = queueWidthIn(width, room);
  if (!save || session().settings().Git.QueueWidth == workbenchWidth) return;
  session().updateSettings([w = workbenchWidth](config::Settings& s) {
    s.Git.QueueWidth = w;
    return base::Err();
  });
}

void WorkbenchPart::setWorkbenchTab(WorkbenchTab tab) {
  // Choosing the current tab again only refreshes.
  if (tab != session().workbenchTab()) {
    session().selectWorkbenchTab(tab);
    session().reloadTabData(tab);
  }
  session().refresh();
}

void WorkbenchPart::toggleShowUntracked() {
  gitShowUntracked = !gitShowUntracked;
  session().updateSettings([on = gitShowUntracked](config::Settings& s) {
    s.Git.ShowUntracked = on;
    return base::Err();
  });
  // Runs after the flag has been flipped.
  syncGitRows();
  session().refresh();
}

}  // namespace larkspire::views
