/*
 * Shows the stash list and the files of the selected stash as two Qt list views, each with its own
 * model and painting delegate. The data stays in the session and the part: the stash model keeps
 * only indexes into the session's list, the file model only a row count and revision. After that
 * data changes, update() must run so the views learn of it; until then row checks guard against a
 * list that has shrunk. User input goes the other way, as ticks, link clicks and menu items change
 * the part and then call back to the owner.
 */
#include "views/stashes/widgets/stash_lists.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/kit/badge_paint.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/icons.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/kit/theme.h"
#include "views/session/session_part.h"
#include "views/stashes/stashes_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using kit::shownText;

// Used by both the delegate's size hint and the model's SizeHintRole, which have to agree. The
// offsets in StashRowDelegate::paint are laid out for this height.
constexpr int kStashRowHeight = 44;

// Draws the row's background (selection, hover) and, where the model has
// one, its tick box; returns the rectangle left for the row's content.
QRect paintRowFrame(QPainter* p, QStyleOptionViewItem opt) {
  // Text and icon are emptied so the style draws only the frame and tick box; otherwise its own
  // text would show beneath what the delegate paints. The option is a copy, so the caller's stays
  // as it was.
  opt.text.clear();
  opt.icon = QIcon();
  const QWidget* view = opt.widget;
  view->style()->drawControl(QStyle::CE_ItemViewItem, &opt, p, view);
  if (opt.features & QStyleOptionViewItem::HasCheckIndicator) {
    const QRect check =
        view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, view);
    // Content starts 8 pixels after the tick box: with the row's left at 0 and the box ending at
    // 20, it starts at 28. The right inset is 10, as in rows without a box.
    return opt.rect.adjusted(check.right() - opt.rect.left() + 8, 0, -10, 0);
  }
  return opt.rect.adjusted(10, 0, -10, 0);
}

// Finds a stash in two steps, from view row to the model's rows() and from there to the session's
// list. The cast in paint() requires the view to use a StashRowsModel directly, without a proxy
// model between them.
class StashRowDelegate : public QStyledItemDelegate {
 public:
  StashRowDelegate(StashesPart& part, QObject* parent)
      : QStyledItemDelegate(parent), session_(part.session()) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {0, kStashRowHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const auto* model = static_cast<const StashRowsModel*>(index.model());
    // The model's rows date from its last update(), while the session's list may have changed
    // since. Both lookups are therefore checked, and a row that no longer resolves is left
    // unpainted.
    if (index.row() >= std::ssize(model->rows())) return;
    const int at = model->rows()[static_cast<size_t>(index.row())];
    if (at >= std::ssize(session_.gitStashes)) return;
    const model::Stash& s = session_.gitStashes[static_cast<size_t>(at)];
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QRect inner = paintRowFrame(p, opt);
    const DesignPalette& d = kit::designOf(option.widget);
    p->save();
    p->setClipRect(option.rect);
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    p->drawPixmap(QRect(inner.left(), inner.top() + 8, 14, 14),
                  iconPixmap(Icon::TabStash, d.TextFaint, 14, dpr));
    // The text starts 22 pixels in, which leaves 8 after the 14-pixel icon. Message and time fill
    // the row down to 6 + 19 + 14 = 39 of its 44 pixels.
    const QRect text = inner.adjusted(22, 6, 0, -6);
    const QFont messageFont = kit::uiFontPx(12.5, 500);
    p->setFont(messageFont);
    p->setPen(d.Text);
    p->drawText(QRect(text.left(), text.top(), text.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(messageFont)
                    .elidedText(kit::shownLine(s.Message), Qt::ElideRight, text.width()));
    const QFont timeFont = kit::uiFontPx(10);
    p->setFont(timeFont);
    p->setPen(d.TextFaint);
    p->drawText(QRect(text.left(), text.top() + 19, text.width(), 14),
                Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(timeFont).elidedText(qs(formatRelativeTime(s.Time)), Qt::ElideRight,
                                                  text.width()));
    p->restore();
  }

 private:
  const SessionPart& session_;
};

// A stash file's name and folder (split at its last "/").
struct FileName {
  QString name, folder;
};

// "src/ui/a.cpp" gives the name "a.cpp" and the folder "src/ui"; "a.cpp" alone gives an empty
// folder, for which no second line is painted.
FileName splitFileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {shownText(path), {}};
  return {shownText(path.substr(slash + 1)), shownText(path.substr(0, slash))};
}

// Has to match the lines StashFileDelegate::paint draws: 26 for the name, 15 more for a folder and
// 15 more for the binary note. A binary "img/a.png" takes 56, and its last line ends at 55.
int stashFileRowHeight(const model::CommitFile& f) {
  int h = 26;
  if (f.Path.find('/') != std::string::npos) h += 15;
  if (f.Binary) h += 15;
  return h;
}

QFont linkFont() {
  return kit::uiFontPx(11.5, 500);
}

// The link's place at the right end of a row's first line.
QRect linkRectIn(const QRect& row) {
  // Painting and the click test both call this, so the link reacts exactly where it is drawn. The
  // width comes from the translated text in the link's own font, with 4 pixels to spare.
  const QFontMetrics fm(linkFont());
  const int w = fm.horizontalAdvance(qs(L::WorkbenchStashHunksPick())) + 4;
  return QRect(row.right() - 10 - w, row.top() + 4, w, 18);
}

class StashFileDelegate : public QStyledItemDelegate {
 public:
  StashFileDelegate(StashesPart& part, QObject* parent)
      : QStyledItemDelegate(parent), part_(part) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    // A row the part no longer has gets the height of a plain one-line row.
    if (index.row() >= std::ssize(part_.gitStashFiles)) return {0, 26};
    return {0, stashFileRowHeight(part_.gitStashFiles[static_cast<size_t>(index.row())])};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (index.row() >= std::ssize(part_.gitStashFiles)) return;
    const model::CommitFile& f = part_.gitStashFiles[static_cast<size_t>(index.row())];
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QRect inner = paintRowFrame(p, opt);
    const DesignPalette& d = kit::designOf(option.widget);
    p->save();
    p->setClipRect(option.rect);
    p->setRenderHint(QPainter::Antialiasing);
    kit::paintStatusChip(*p, QRect(inner.left(), inner.top() + 5, 16, 16), f.Status, false, d);
    int right = inner.right();
    if (stashFileTakesHunks(f)) {
      // The whole row's rectangle is used, not the inset one, because hunksLinkRect passes the
      // view's visualRect. The text's right edge then moves to 8 pixels before the link, which
      // narrows all the lines below.
      const QRect link = linkRectIn(option.rect);
      p->setFont(linkFont());
      p->setPen(d.Accent);
      p->drawText(link, Qt::AlignRight | Qt::AlignVCenter, qs(L::WorkbenchStashHunksPick()));
      right = link.left() - 8;
    }
    const int left = inner.left() + 24;
    // In a very narrow view the link can reach past the text's left edge; the width then stops at
    // zero instead of turning negative.
    const int width = std::max(0, right - left);
    const FileName name = splitFileName(f.Path);
    int y = inner.top() + 4;
    auto line = [&](const QString& text, const QFont& font, const QColor& colour,
                    Qt::TextElideMode mode) {
      p->setFont(font);
      p->setPen(colour);
      p->drawText(QRect(left, y, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                  QFontMetrics(font).elidedText(text, mode, width));
      y += 18;
    };
    line(name.name, kit::monoFontPx(11.5), d.Text, Qt::ElideMiddle);
    // Lines advance by 18, and this takes 3 back after the name, giving the 15-pixel step that
    // stashFileRowHeight counts on.
    y -= 3;
    // The folder is shortened from the left, keeping the part nearest the file, while the name
    // loses its middle and so keeps its extension.
    if (!name.folder.isEmpty())
      line(name.folder, kit::monoFontPx(10.5), d.TextFaint, Qt::ElideLeft);
    if (f.Binary) line(qs(L::WorkbenchBinary()), kit::uiFontPx(10.5), d.TextMuted, Qt::ElideRight);
    p->restore();
  }

 private:
  const StashesPart& part_;
};

}  // namespace

// ---- the stash rows --------------------------------------------------------------

StashRowsModel::StashRowsModel(StashesPart& part, QObject* parent)
    : QAbstractListModel(parent), part_(part), session_(part.session()) {}

// Resets the model only when the stashes, the filter or the resulting rows differ, since a reset
// makes views drop their selection. Otherwise it asks for a repaint, because relative times and
// file counts change without affecting the key. The result is true after a reset, so the caller
// knows that view state was lost.
bool StashRowsModel::update() {
  std::vector<int> rows = part_.filteredStashIndexes();
  size_t key = std::hash<std::string>{}(session_.gitStashSearch);
  for (const model::Stash& s : session_.gitStashes) {
    // Multiplying before each addition makes the order count, so the same stashes in another order
    // normally give another key.
    key = key * 31 + std::hash<std::string>{}(s.Ref) + std::hash<std::string>{}(s.Message) +
          static_cast<size_t>(s.Time.Unix());
  }
  if (key == key_ && rows == rows_) {
    // An empty list has no last index to report, so nothing is emitted for it.
    if (!rows_.empty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
    return false;
  }
  // The rows and key may change only between the begin and end calls, so views never read a
  // half-replaced model.
  beginResetModel();
  rows_ = std::move(rows);
  key_ = key;
  endResetModel();
  return true;
}

int StashRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant StashRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const int at = rows_[index.row()];
  if (at >= int(session_.gitStashes.size())) return {};
  const model::Stash& s = session_.gitStashes[at];
  switch (role) {
    case Qt::DisplayRole:
      return kit::shownLine(s.Message);
    case Qt::AccessibleTextRole:
      return kit::shownLine(s.Message) + ", " + qs(formatRelativeTime(s.Time));
    case Qt::ToolTipRole: {
      const int64_t n = part_.stashCountOf(s.Ref);
      // A count of zero is left out, and the tooltip then shows the ref alone.
      if (n > 0) return shownText(s.Ref) + " · " + qs(L::WorkbenchHistoryFiles(n));
      return shownText(s.Ref);
    }
    case Qt::SizeHintRole:
      return QSize(0, kStashRowHeight);
    default:
      return {};
  }
}

StashRowsView::StashRowsView(StashesPart& part, QWidget* parent)
    : QListView(parent), rows_(new StashRowsModel(part, this)) {
  setObjectName("stashList");
  setModel(rows_);
  // A view doesn't take ownership of its delegate; having the view as its parent is what frees it.
  setItemDelegate(new StashRowDelegate(part, this));
  // Several stashes can be selected at once, as the multiple drop needs.
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setUniformItemSizes(true);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_Hover);
  kit::softSelection(this);
}

// ---- the file rows ---------------------------------------------------------------

StashFilesModel::StashFilesModel(StashesPart& part, QObject* parent)
    : QAbstractListModel(parent), part_(part) {}

// The revision catches a new file list of the same length, such as two files replaced by two
// others, which the count alone would miss. If both match, a repaint still picks up ticks that
// were changed in the part directly.
void StashFilesModel::update() {
  const int n = int(part_.gitStashFiles.size());
  const uint64_t revision = part_.gitStashFilesRevision;
  if (n != n_ || revision != revision_) {
    beginResetModel();
    n_ = n;
    revision_ = revision;
    endResetModel();
  } else if (n > 0) {
    emit dataChanged(index(0), index(n - 1));
  }
}

int StashFilesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : n_;
}

Qt::ItemFlags StashFilesModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // The tick list can be shorter than the file list, for instance after FilesRestored clears it.
  // Rows past its end can't be ticked.
  if (index.row() < int(part_.gitStashFileChosen.size())) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant StashFilesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(part_.gitStashFiles.size())) return {};
  const model::CommitFile& f = part_.gitStashFiles[index.row()];
  switch (role) {
    case Qt::DisplayRole:
      return shownText(f.Path);
    case Qt::CheckStateRole:
      // With no value here the style option gets no check indicator, so paintRowFrame leaves no
      // room for a box.
      if (index.row() >= int(part_.gitStashFileChosen.size())) return {};
      return part_.gitStashFileChosen[index.row()] ? Qt::Checked : Qt::Unchecked;
    case Qt::ToolTipRole:
      // Line counts appear only where there are some: two additions and one deletion add "+2 −1"
      // below the path, while a binary file shows just its path.
      if (f.Binary || f.Additions + f.Deletions == 0) return shownText(f.Path);
      return shownText(f.Path) + QString("\n+%1 −%2").arg(f.Additions).arg(f.Deletions);
    default:
      return {};
  }
}

// Writes the tick straight into the part, which holds the only copy. Views are told first, then
// the optional onChanged callback, so that callback already sees the new state. Other roles and
// rows without a tick are refused.
bool StashFilesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || index.row() >= int(part_.gitStashFileChosen.size())) {
    return false;
  }
  part_.gitStashFileChosen[index.row()] = value.toInt() == Qt::Checked;
  emit dataChanged(index, index);
  if (onChanged) onChanged();
  return true;
}

StashFilesView::StashFilesView(StashesPart& part, std::function<void()> acted, QWidget* parent)
    : QListView(parent),
      part_(part),
      acted_(std::move(acted)),
      files_(new StashFilesModel(part, this)) {
  setObjectName("stashFiles");
  setModel(files_);
  setItemDelegate(new StashFileDelegate(part, this));
  // Folder and binary lines make rows differ in height, so the view has to ask for each row's
  // size.
  setUniformItemSizes(false);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  kit::softSelection(this);
}

// An empty rectangle stands for no link. It contains no point, so callers can test a click without
// checking the index first.
QRect StashFilesView::hunksLinkRect(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= std::ssize(part_.gitStashFiles)) return {};
  if (!stashFileTakesHunks(part_.gitStashFiles[static_cast<size_t>(index.row())])) return {};
  return linkRectIn(visualRect(index));
}

void StashFilesView::mouseReleaseEvent(QMouseEvent* e) {
  const QModelIndex index = indexAt(e->position().toPoint());
  const auto s = part_.selectedStashEntry();
  // A hit inside the link's rectangle also proves that the index is valid and within the file
  // list, which the lookup below relies on. The click is handled here without passing the release
  // on to QListView, and acted_ runs once the picker has been asked for.
  if (e->button() == Qt::LeftButton && s &&
      hunksLinkRect(index).contains(e->position().toPoint())) {
    part_.openStashHunks(s->Ref, part_.gitStashFiles[static_cast<size_t>(index.row())].Path);
    acted_();
    return;
  }
  QListView::mouseReleaseEvent(e);
}

void StashFilesView::contextMenuEvent(QContextMenuEvent* e) {
  // indexAt expects viewport coordinates, so the global position is mapped to the viewport rather
  // than to the view itself.
  const QModelIndex index = indexAt(viewport()->mapFromGlobal(e->globalPos()));
  if (!index.isValid()) return;
  const std::vector<MenuItem> items = part_.stashFileMenu(index.row());
  // Without items there is nothing to choose, so no empty menu pops up.
  if (items.empty()) return;
  QMenu menu(this);
  fillMenu(menu, items, acted_);
  // exec returns only after the menu has closed, so the menu can live on the stack.
  menu.exec(e->globalPos());
}

}  // namespace larkspire::views
