#pragma once

// The welcome screen of the workbench, shown while no repository is: one
// centred card with the logo, "Open Repository…" and "Clone repository" in
// its header and the shortcuts in its footer. With a projects service its
// body points at the sidebar; without one it lists the recent repositories
// (a click opens one, a secondary click offers to remove it), or, when there
// are none, says what the workbench is for.

#include <QWidget>
#include <functional>
#include <vector>

#include "model/repo.h"

class QLabel;
class QMenu;
class QVBoxLayout;

namespace larkspire::views {

struct ReposPart;
class HoverRow;
namespace kit {
class KitButton;
class TextLabel;
}  // namespace kit

class WorkbenchWelcome : public QWidget {
 public:
  // window runs the menus' items.
  WorkbenchWelcome(ReposPart& part, QWidget* parent = nullptr);
  void sync();
  // Runs after a click changed the view state, so the window redraws.
  void setOnActed(std::function<void()> acted) { acted_ = std::move(acted); }

  // The secondary-click menu of recent row i, filled and shown at global.
  QMenu* openRowMenu(size_t i, const QPoint& global);

  QWidget* card() const { return card_; }
  kit::KitButton* openButton() const { return open_; }
  kit::KitButton* cloneButton() const { return clone_; }
  QWidget* bodyBox() const { return bodyBox_; }
  QLabel* bodyText() const { return text_; }
  const std::vector<HoverRow*>& recentRows() const { return rows_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void acted();
  void rebuildRows();
  void fitCard();
  ReposPart& part_;
  std::function<void()> acted_;
  QWidget* card_;
  QLabel* logo_;
  kit::TextLabel* wordmark_;
  kit::KitButton* open_;
  kit::KitButton* clone_;
  QWidget* bodyBox_;
  QLabel* title_;
  QLabel* text_;
  QWidget* recentBox_;
  kit::TextLabel* recentHeading_;
  QVBoxLayout* recentList_;
  std::vector<HoverRow*> rows_;
  std::vector<model::RecentRepo> shown_;
  QLabel* hint_;
  QMenu* menu_;
  int designWidth_ = 440;
  int dark_ = -1;
  qreal dpr_ = 0;
};

}  // namespace larkspire::views
