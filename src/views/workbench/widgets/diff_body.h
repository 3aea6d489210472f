#pragma once

// The body of the text diff: a virtual list of the unified rows, or of the
// side-by-side rows while the split layout is shown, painted by a delegate,
// with the truncation footer under it. Rows are applied only when their
// revision moves, matched by hunk and line, so the cursor and scroll survive
// a collapse toggle. While lines do not wrap, rows are of two heights (a
// header's and a line's) and the list keeps only where the headers are.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "views/kit/acted_notice.h"
#include "views/kit/row_list_view.h"
#include "views/workbench/staging.h"

class QPushButton;

namespace larkspire::views {

struct SessionPart;
struct WorkbenchPart;
class DiffRowsModel;
class SplitRowsModel;
namespace kit {
class TextLabel;
}

class DiffList : public kit::RowListView, public kit::ActedNotice {
 public:
  // window is the record the line menu's items are handed.
  DiffList(WorkbenchPart& part, QWidget* parent = nullptr);
  ~DiffList() override;
  void sync();

  bool split() const { return split_; }
  // The collapse chevron of a hunk header row, in viewport coordinates; empty
  // for a line row.
  QRect chevronRect(int row) const;
  // The "Stage hunk" link of a hunk header row, in viewport coordinates;
  // empty for a line row.
  QRect stageLinkRect(int row) const;
  // The hunk header's discard link; empty on the staged side.
  QRect discardLinkRect(int row) const;
  // The changed line under a point of the viewport that a context menu
  // offers for staging; none on a header, a context line or an empty cell.
  std::optional<stagePick> linePickAt(const QPoint& at) const;
  // The width of a row when lines do not wrap: the widest line or header
  // plus the gutters; 0 while wrapping (rows are as wide as the list).
  int rowWidth() const;
  // The width of each line-number gutter of a unified row, and of the one of
  // a split cell: wide enough for every digit of the largest number shown.
  int numberWidth() const { return numberWidth_; }
  int splitNumberWidth() const { return splitNumberWidth_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  QRect headerLinkRect(int row, bool stage) const;
  bool headerRow(int row, int* hunk) const;
  void syncSelection();
  // Shows the layout's model; false when it was shown already.
  bool showLayout(bool split);
  // Tells the list where the rows are: from the headers' rows while lines
  // do not wrap, else each row's own height.
  void layOutRows();

  WorkbenchPart& part_;
  SessionPart& session_;
  DiffRowsModel* unified_;
  SplitRowsModel* split_model_;
  bool split_ = false;
  bool syncing_ = false;
  bool wrap_ = false;
  uint64_t splitRevision_ = 0;  // the unified revision the split rows were built from
  std::string shownFile_;       // path and side of the rows shown
  uint64_t widthSeq_ = UINT64_MAX;
  int width_ = 0;
  int numberWidth_ = 0;
  int splitNumberWidth_ = 0;
  std::function<void()> restoreLook_;
};

// The list and, for a truncated diff, the footer with "Load all".
class DiffBody : public QWidget {
 public:
  DiffBody(WorkbenchPart& part, QWidget* parent = nullptr);
  void sync();
  void setOnActed(std::function<void()> acted);
  DiffList* list() const { return list_; }
  QWidget* footer() const { return footer_; }

 private:
  WorkbenchPart& part_;
  std::function<void()> acted_;
  DiffList* list_;
  QWidget* footer_;
  QPushButton* loadAll_;
};

}  // namespace larkspire::views
