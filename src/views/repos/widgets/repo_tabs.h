#pragma once

// The repository tab strip at the top of the projects rail: a header with
// the number of tabs and a collapse button; collapsed, one summary line;
// expanded, a scrolling list of rows (avatar, label, ×) with the shown
// repository highlighted, and a splitter under it that resizes the list.
// A row's secondary click opens its context menu. Shown only while the
// rail is expanded and the window keeps more than one tab.

#include <QFrame>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "views/kit/kit.h"

class QMenu;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace larkspire::views {

struct ReposPart;
struct SessionPart;
class ElidedLabel;
class HoverRow;
namespace kit {
class KitButton;
class TextLabel;
}  // namespace kit

// A project's avatar: the sprite on its fill colour, 28 x 28 with corner
// radius 6, ringed in Accent when it is the current one.
class AvatarTile : public QWidget {
 public:
  explicit AvatarTile(QWidget* parent = nullptr);
  void set(SessionPart& s, const std::string& key, bool current);
  QSize sizeHint() const override { return {28, 28}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::string key_;
  std::vector<uint8_t> rgba_;
  int side_ = 0;
  uint32_t fill_ = 0;
  bool current_ = false;
};

// One tab: the main button (avatar and label) and the close button.
class RepoTabRow : public QFrame {
 public:
  explicit RepoTabRow(QWidget* parent = nullptr);
  void set(SessionPart& s, const std::string& path, bool current);
  const std::string& path() const { return path_; }
  bool current() const { return current_; }
  HoverRow* mainButton() const { return main_; }
  QPushButton* closeButton() const { return close_; }
  QString label() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;

 private:
  std::string path_;
  bool current_ = false;
  HoverRow* main_;
  AvatarTile* avatar_;
  ElidedLabel* label_;
  QPushButton* close_;
};

// The handle under the list: drag, double-click and the arrow keys resize it.
class RepoTabsSplitter : public kit::SplitHandle {
 public:
  RepoTabsSplitter(ReposPart& part, QWidget* parent = nullptr);
  void setOnActed(std::function<void()> acted) { acted_ = std::move(acted); }

 protected:
  void dragStarted() override;
  void dragged(double delta, double offset) override;
  void dragEnded(bool moved) override;
  void resetSize() override;
  void stepped(int direction) override;

 private:
  void acted();
  ReposPart& part_;
  std::function<void()> acted_;
  float startHeight_ = 0;
};

class RepoTabs : public QWidget {
 public:
  // window runs the menus' items.
  RepoTabs(ReposPart& part, QWidget* parent = nullptr);
  void sync();
  // Runs after a click changed the view state, so the window redraws.
  void setOnActed(std::function<void()> acted);

  // The context menu of the tab of path, filled and shown at global.
  QMenu* openMenu(const std::string& path, const QPoint& global);
  QMenu* menu() const { return menu_; }

  kit::KitButton* collapseButton() const { return collapse_; }
  HoverRow* summaryButton() const { return summary_; }
  QString summaryText() const;
  QString countText() const;
  QScrollArea* list() const { return scroll_; }
  RepoTabsSplitter* splitter() const { return splitter_; }
  // The rows shown, in tab order.
  const std::vector<RepoTabRow*>& rows() const { return rows_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void acted();
  ReposPart& part_;
  std::function<void()> acted_;
  kit::TextLabel* title_;
  kit::TextLabel* count_;
  kit::KitButton* collapse_;
  HoverRow* summary_;
  ElidedLabel* summaryLabel_;
  QScrollArea* scroll_;
  QVBoxLayout* rowsColumn_;
  std::vector<RepoTabRow*> rows_;
  RepoTabsSplitter* splitter_;
  QMenu* menu_;
};

}  // namespace larkspire::views
