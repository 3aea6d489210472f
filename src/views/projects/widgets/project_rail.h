#pragma once

// The repository rail at the left of a window (projectRepoRail): search,
// scan and collapse, the repository tab strip, the catalogue's count, the
// visible / hidden and list / folders chips, the virtual list of rows, the
// empty notice and "Add repository". Collapsed it is a strip of avatars.
// Built once, synced from the projects feature.

#include <QAbstractButton>
#include <QListView>
#include <QWidget>
#include <functional>

#include "views/kit/icons.h"
#include "views/kit/keyed_list_model.h"
#include "views/projects/projects_part.h"

namespace larkspire::views {

struct SessionPart;
struct ProjectsPart;
class ChromeChip;

namespace kit {
class KitButton;
class QueueSearchField;
class TextLabel;
}  // namespace kit

// The rail's rows by identity ("r:" and the path), with their tooltips.
class ProjectRowsModel : public kit::KeyedListModel<projectRow> {
 public:
  ProjectRowsModel(ProjectsPart& part, QObject* parent);
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  ProjectsPart& part_;
};

// A filter chip of the rail: an icon and a count, 22 px high.
class RailCountChip : public QAbstractButton {
 public:
  RailCountChip(Icon icon, QWidget* parent = nullptr);
  void set(int count, bool highlighted, const QString& label);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;

 private:
  Icon icon_;
  int count_ = 0;
  bool highlighted_ = false;
};

// The rows of the rail.
class ProjectList : public QListView {
 public:
  // window is handed to the menus' items.
  ProjectList(ProjectsPart& part, QWidget* parent = nullptr);
  void sync();
  void setOnActed(std::function<void()> acted) { acted_ = std::move(acted); }
  // Whether rows are drawn as avatars alone (the collapsed rail).
  void setCollapsed(bool collapsed);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  void acted();
  // Acts on the row the list shows at index: the part's row of the same
  // path, wherever the part's rows have moved it since.
  void activateShown(int index);
  // Whether the pointer is on the rows or presses one: a new order of the
  // rows waits, so that a click lands on what stood under the pointer.
  bool holdOrder() const;
  // Whether the part's rows are the shown ones in another order.
  bool onlyReordered() const;
  ProjectsPart& part_;
  ProjectRowsModel* model_;
  std::function<void()> acted_;
  std::function<void()> restoreLook_;
  int shownSelection_ = -2;
  uint64_t shownRevision_ = 0;
  bool collapsed_ = false;
};

class ProjectRail : public QWidget {
 public:
  ProjectRail(ProjectsPart& part, QWidget* parent = nullptr);
  // The repository tab strip, shown under the header while expanded.
  void setTabStrip(QWidget* strip);
  void sync();
  void setOnActed(std::function<void()> acted);

  ProjectList* list() const { return list_; }
  kit::QueueSearchField* search() const { return search_; }
  kit::KitButton* scanButton() const { return scan_; }
  kit::KitButton* collapseButton() const { return collapse_; }
  kit::KitButton* expandButton() const { return expand_; }
  kit::KitButton* addButton() const { return add_; }
  RailCountChip* visibleChip() const { return visible_; }
  RailCountChip* hiddenChip() const { return hidden_; }
  ChromeChip* treeChip() const { return treeMode_; }
  kit::TextLabel* emptyNotice() const { return empty_; }
  kit::TextLabel* countLabel() const { return count_; }

 private:
  void acted();
  ProjectsPart& part_;
  SessionPart& session_;
  std::function<void()> acted_;
  QWidget* dragStrip_;
  QWidget* header_;
  QWidget* collapsedHeader_;
  QWidget* section_;
  QWidget* filters_;
  kit::QueueSearchField* search_;
  kit::KitButton* scan_;
  kit::KitButton* collapse_;
  kit::KitButton* expand_;
  kit::TextLabel* title_;
  kit::TextLabel* count_;
  RailCountChip* visible_;
  RailCountChip* hidden_;
  ChromeChip* listMode_;
  ChromeChip* treeMode_;
  ProjectList* list_;
  kit::TextLabel* empty_;
  QWidget* spacer_;
  QWidget* footer_;
  kit::KitButton* add_;
  QString locale_;
};

}  // namespace larkspire::views
