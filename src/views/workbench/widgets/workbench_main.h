#pragma once

// The workbench with a repository shown: the working row of the queue
// column, its splitter and the viewer card; on narrow windows the queue card
// moves into a drawer that slides over the window from below the toolbar.

#include <QFrame>
#include <QWidget>
#include <functional>
#include <map>

#include "views/kit/acted_notice.h"
#include "views/kit/kit.h"
#include "views/workbench/workbench_part.h"

class QStackedWidget;

namespace larkspire::views {

struct SessionPart;
class QueueCard;
class CommitBar;
class DiffHeader;
class DiffBody;
class ConflictBody;
class ImageDiffPane;
class MarkdownPreviewPane;
class SubmodulePointerBody;
namespace kit {
class EmptyState;
class KitButton;
}  // namespace kit

// The 8 px handle between the queue column and the viewer.
class QueueSplitter : public kit::SplitHandle {
 public:
  explicit QueueSplitter(WorkbenchPart& part, QWidget* parent = nullptr);
  // The room the queue width is computed for, and the width shown.
  void setWidths(const workbenchRoom& room, float shown) {
    room_ = room;
    shown_ = shown;
  }
  void setOnActed(std::function<void()> acted) { acted_ = std::move(acted); }

 protected:
  void dragged(double delta, double offset) override;
  void dragEnded(bool moved) override;
  void resetSize() override;
  void stepped(int direction) override;

 private:
  void acted() {
    update();
    if (acted_) acted_();
  }
  WorkbenchPart& part_;
  SessionPart& session_;
  std::function<void()> acted_;
  workbenchRoom room_;
  float shown_ = 0;
};

// The viewer card: what the selected item of the shown tab details. For the
// Changes tab: the empty states without a selected file, else the diff
// header over the body of the file's case (spinner, conflict, image, Markdown
// preview, the rows, no diff). The other tabs' panes are their features',
// placed by the window (setTabPane).
class ViewerCard : public QFrame {
 public:
  ViewerCard(WorkbenchPart& part, QWidget* parent = nullptr);
  void sync();
  // Shows pane while tab (not the Changes tab) is shown, synced while shown
  // when it is a Syncable. The card takes it over; a pane made under
  // paneParent() is placed without moving it (a widget moved after it was
  // polished is polished again).
  void setTabPane(WorkbenchTab tab, QWidget* pane);
  QWidget* paneParent() const;
  void setOnActed(std::function<void()> acted);
  int pageIndex() const;
  // The body page shown for a selected file, in the order of DiffBodyCase.
  int bodyIndex() const;

  DiffHeader* header() const { return header_; }
  DiffBody* body() const { return body_; }
  ConflictBody* conflictBody() const { return conflict_; }
  ImageDiffPane* imagePane() const { return image_; }

 private:
  void acted() {
    if (acted_) acted_();
  }
  WorkbenchPart& part_;
  SessionPart& session_;
  std::function<void()> acted_;
  QStackedWidget* pages_;
  QStackedWidget* others_;  // the other tabs' panes; an empty one first
  std::map<WorkbenchTab, QWidget*> tabPanes_;
  kit::EmptyState* clean_;
  QWidget* file_;
  QStackedWidget* bodies_;
  DiffHeader* header_;
  DiffBody* body_;
  ImageDiffPane* image_;
  MarkdownPreviewPane* markdown_;
  ConflictBody* conflict_;
  SubmodulePointerBody* submodule_;
  kit::EmptyState* noDiff_;
};

class WorkbenchMain : public QWidget, public kit::ActedNotice {
 public:
  // overlayParent: the window's widget the drawer lies over.
  // window: what the menu items of the workbench's widgets are handed.
  WorkbenchMain(WorkbenchPart& part, QWidget* overlayParent, QWidget* parent = nullptr);
  // room: what the window leaves the workbench beside its rails.
  void sync(const workbenchRoom& room);
  // The drawer hides with the page (another route, no repository).
  void hideDrawer();
  // The drawer lies below this widget of the overlay parent (the toasts).
  void setOverlayCeiling(QWidget* ceiling) { ceiling_ = ceiling; }
  // Places banner above the working row, across the full width, synced
  // with the page when it is a Syncable. The page takes it over.
  void setTopBanner(QWidget* banner);

  QueueCard* queueCard() const { return card_; }
  QueueSplitter* splitter() const { return splitter_; }
  QWidget* queueColumn() const { return column_; }
  QWidget* drawer() const { return drawer_; }
  ViewerCard* viewer() const { return viewer_; }
  CommitBar* commitBar() const { return commitBar_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void placeDrawer();
  WorkbenchPart& part_;
  SessionPart& session_;
  QWidget* overlay_;
  QWidget* ceiling_ = nullptr;
  QWidget* topBanner_ = nullptr;
  QueueCard* card_;
  QWidget* column_;
  QueueSplitter* splitter_;
  ViewerCard* viewer_;
  CommitBar* commitBar_;
  QWidget* backdrop_;
  QFrame* drawer_;
  bool narrow_ = false;
};

}  // namespace larkspire::views
