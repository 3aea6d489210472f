#pragma once

// The two lists of the Stashes tab: the filtered stash rows of the queue
// column and the selected stash's files in the detail pane, each a model
// over the tab's and the session's fields with a delegate that paints its rows.

#include <QAbstractListModel>
#include <QListView>
#include <functional>
#include <vector>

namespace larkspire::views {

struct SessionPart;
struct StashesPart;

// The filtered stash rows: an icon, the message on one line over its
// relative time; the ref and the file count in the tooltip.
class StashRowsModel : public QAbstractListModel {
 public:
  StashRowsModel(StashesPart& part, QObject* parent);
  // Resets only when the rows changed, so selection and scroll survive syncs.
  bool update();
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const std::vector<int>& rows() const { return rows_; }

 private:
  StashesPart& part_;
  SessionPart& session_;
  std::vector<int> rows_;
  size_t key_ = ~size_t(0);
};

// The stash list view with its row delegate and the soft selection look.
class StashRowsView : public QListView {
 public:
  StashRowsView(StashesPart& part, QWidget* parent);
  StashRowsModel* rows() const { return rows_; }

 private:
  StashRowsModel* rows_;
};

// The selected stash's files with their tick boxes.
class StashFilesModel : public QAbstractListModel {
 public:
  StashFilesModel(StashesPart& part, QObject* parent);
  void update();
  int rowCount(const QModelIndex& parent = {}) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  std::function<void()> onChanged;

 private:
  StashesPart& part_;
  int n_ = -1;
  uint64_t revision_ = 0;  // the gitStashFilesRevision the rows were reset for
};

// The file rows: tick box, status chip, name over its folder, the binary
// note, and a "Hunks…" link for a file that takes a hunk restore; the row
// menu comes from the part.
class StashFilesView : public QListView {
 public:
  // window is the record the kit's menu hands to its items.
  StashFilesView(StashesPart& part, std::function<void()> acted, QWidget* parent);
  StashFilesModel* files() const { return files_; }
  // The link's rectangle in the row at index, empty when it has none.
  QRect hunksLinkRect(const QModelIndex& index) const;

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  StashesPart& part_;
  std::function<void()> acted_;
  StashFilesModel* files_;
};

}  // namespace larkspire::views
