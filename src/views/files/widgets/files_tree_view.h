#pragma once

// The Files tab's tree: one row per visible entry with its arrow, icon,
// name, symlink mark and status badge.

#include <QAbstractListModel>
#include <QListView>
#include <cstdint>
#include <functional>

namespace larkspire::views {

struct FilesPart;

// The list of the tree's rows: the model resets only when the part rebuilt the
// rows, so the scroll position survives syncs.
class FilesTreeModel : public QAbstractListModel {
 public:
  FilesTreeModel(FilesPart& part, QObject* parent);
  void update();
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  FilesPart& part_;
  uint64_t revision_ = ~uint64_t(0);
  int n_ = -1;
};

// The tree list: a click on a folder's arrow toggles it, Enter toggles a
// folder, the clipboard keys and Delete act on the selection.
class FilesTreeView : public QListView {
 public:
  // window is the record the row menu hands to its items.
  FilesTreeView(FilesPart& part, std::function<void()> acted, QWidget* parent);
  FilesTreeModel* rows() const { return rows_; }
  void sync();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  bool event(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  FilesPart& part_;
  std::function<void()> acted_;
  FilesTreeModel* rows_;
  bool syncing_ = false;
};

}  // namespace larkspire::views
