/*
 * Shows the rows of a shared FilesPart as a flat list and turns keys, clicks and the context menu
 * into calls on that part. The model, the delegate and the view hold references to the same part
 * and look rows up by number, so no second copy of the tree is kept. Input goes to the part first
 * and then to acted_. sync() is the way back: it refreshes the model, then moves the list's
 * current row to the part's selection, with syncing_ raised so that this is not taken for a user's
 * choice.
 */
#include "views/files/widgets/files_tree_view.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "views/files/files_part.h"
#include "views/files/widgets/files_parts.h"
#include "views/kit/icons.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/kit/theme.h"

namespace larkspire::views {
namespace {

using kit::shownText;

constexpr int kTreeRowHeight = 24;

QColor badgeColour(const DesignPalette& d, std::string_view badge) {
  switch (filesBadgeTone(badge)) {
    case FilesBadgeTone::Danger:
      return d.Danger;
    case FilesBadgeTone::Accent:
      return d.Accent;
    case FilesBadgeTone::Warning:
      return d.Warning;
    case FilesBadgeTone::Success:
      return d.Success;
    case FilesBadgeTone::Muted:
      break;
  }
  return d.TextMuted;
}

// Matches whole paths only: with just "src" held as cut, the row "src/a" is not faint. Copied
// paths never match.
bool heldCut(const FilesPart& part, const std::string& path) {
  if (!part.filesClipboardCut) return false;
  for (const std::string& p : part.filesClipboard) {
    if (p == path) return true;
  }
  return false;
}

class FilesTreeDelegate : public QStyledItemDelegate {
 public:
  FilesTreeDelegate(FilesPart& part, QObject* parent) : QStyledItemDelegate(parent), part_(part) {}
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {0, kTreeRowHeight};
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The model's row count changes only in update(), so the list may still ask for a row the part
    // has already dropped.
    if (index.row() >= std::ssize(part_.filesRows)) return;
    const fileTreeRow& r = part_.filesRows[static_cast<size_t>(index.row())];
    const DesignPalette& d = kit::designOf(option.widget);
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    p->save();
    p->setClipRect(option.rect);
    // The highlight follows the part's selection, not the list's own selected state.
    if (index.row() == part_.filesSelected) {
      p->fillRect(option.rect, d.Hover);
    } else if (option.state & QStyle::State_MouseOver) {
      p->fillRect(option.rect, d.Hover);
    }
    // 12 pixels a level, capped so deep names keep some room: depth 3 gives 40, depth 10 and
    // beyond 120. mousePressEvent repeats this formula to find the arrow, so change both together.
    int x = option.rect.left() + std::min(4 + 12 * r.Depth, 120);
    const int cy = option.rect.top() + (option.rect.height() - 16) / 2;
    if (r.Dir) {
      // A folder without an entry counts as closed; find() keeps painting from adding one.
      auto open = part_.filesExpanded.find(r.Path);
      const bool expanded = open != part_.filesExpanded.end() && open->second;
      p->drawPixmap(
          QRect(x + 2, cy + 2, 12, 12),
          iconPixmap(expanded ? Icon::ChevronDown : Icon::ChevronRight, d.TextMuted, 12, dpr));
    }
    // Files skip the arrow's width too, so names at one depth line up. At depth 1 the arrow is
    // drawn at 18, the icon at 34 and the name at 54.
    x += 16 + 2;
    p->drawPixmap(QRect(x, cy + 1, 14, 14), iconPixmap(r.Dir ? Icon::Folder : Icon::File,
                                                       r.Dir ? d.TextMuted : d.TextFaint, 14, dpr));
    x += 14 + 6;
    // The right edge of the free space: the badge and then the symlink mark each move it left, and
    // the name is elided to what remains.
    int right = option.rect.right() - 6;
    const FilesBadgeMap& badges = part_.shownFilesBadges();
    auto badge = badges.find(r.Path);
    if (badge != badges.end()) {
      const QFont mono = kit::monoFontPx(11);
      p->setFont(mono);
      p->setPen(badgeColour(d, badge->second));
      const int w = QFontMetrics(mono).horizontalAdvance(qs(badge->second)) + 4;
      p->drawText(QRect(right - w, option.rect.top(), w, option.rect.height()),
                  Qt::AlignRight | Qt::AlignVCenter, qs(badge->second));
      right -= w + 6;
    }
    if (r.Symlink) {
      p->drawPixmap(QRect(right - 12, cy + 2, 12, 12),
                    iconPixmap(Icon::External, d.TextFaint, 12, dpr));
      right -= 18;
    }
    const QFont font = kit::uiFontPx(12.5);
    p->setFont(font);
    p->setPen(heldCut(part_, r.Path) ? d.TextFaint : d.Text);
    const int w = std::max(0, right - x);
    p->drawText(QRect(x, option.rect.top(), w, option.rect.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(font).elidedText(shownText(r.Name), Qt::ElideRight, w));
    p->restore();
  }

 private:
  FilesPart& part_;
};

}  // namespace

FilesTreeModel::FilesTreeModel(FilesPart& part, QObject* parent)
    : QAbstractListModel(parent), part_(part) {}

void FilesTreeModel::update() {
  const int n = static_cast<int>(part_.filesRows.size());
  // revision_ and n_ start at values that make the first call reset, even for an empty tree.
  // Later, unchanged rows only get a repaint, since badges, arrows and cut marks can change
  // without a rebuild.
  if (part_.filesRowsRevision != revision_ || n != n_) {
    beginResetModel();
    revision_ = part_.filesRowsRevision;
    n_ = n;
    endResetModel();
  } else if (n > 0) {
    emit dataChanged(index(0), index(n - 1));
  }
}

int FilesTreeModel::rowCount(const QModelIndex& parent) const {
  // A flat list has no children under a row; the -1 held before the first update reads as no rows.
  return parent.isValid() ? 0 : std::max(n_, 0);
}

QVariant FilesTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= std::ssize(part_.filesRows)) return {};
  const fileTreeRow& r = part_.filesRows[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return shownText(r.Name);
    case Qt::ToolTipRole:
      return shownText(r.Path);
    case Qt::SizeHintRole:
      return QSize(0, kTreeRowHeight);
    default:
      return {};
  }
}

FilesTreeView::FilesTreeView(FilesPart& part, std::function<void()> acted, QWidget* parent)
    : QListView(parent),
      part_(part),
      acted_(std::move(acted)),
      rows_(new FilesTreeModel(part, this)) {
  setObjectName("filesTree");
  setModel(rows_);
  setItemDelegate(new FilesTreeDelegate(part, this));
  // Holds only while every row has the height kTreeRowHeight.
  setUniformItemSizes(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_Hover);
  setSelectionMode(QAbstractItemView::SingleSelection);
  kit::softSelection(this);
  // Must come after setModel, which gives the view a new selection model; a connection to an
  // earlier one would miss the changes.
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& now) {
            if (syncing_ || !now.isValid() || now.row() == part_.filesSelected) return;
            part_.selectFilesRow(now.row());
            acted_();
          });
}

void FilesTreeView::sync() {
  syncing_ = true;
  // The model goes first, so the selection below is checked against the new row count.
  rows_->update();
  const int sel = part_.filesSelected;
  if (sel >= 0 && sel < rows_->rowCount()) {
    // Scrolls only when the current row has to move, so a repeated sync leaves the user's scroll
    // position alone.
    if (currentIndex().row() != sel) {
      setCurrentIndex(rows_->index(sel));
      scrollTo(rows_->index(sel));
    }
  } else if (currentIndex().isValid()) {
    // Clearing the current index does not deselect the row, so the selection is cleared as well.
    selectionModel()->clearCurrentIndex();
    clearSelection();
  }
  syncing_ = false;
}

void FilesTreeView::keyPressEvent(QKeyEvent* e) {
  // Keypad keys carry their own modifier; without dropping it, keypad Enter and Delete would fail
  // the no-modifier tests.
  const auto mods = e->modifiers() & ~Qt::KeypadModifier;
  if (e->matches(QKeySequence::Copy)) {
    part_.copySelectedFiles();
  } else if (e->matches(QKeySequence::Cut)) {
    part_.cutSelectedFiles();
  } else if (e->matches(QKeySequence::Paste)) {
    part_.pasteFilesClipboard();
  } else if ((e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) &&
             mods == Qt::NoModifier) {
    part_.requestDeleteSelectedFile();
  } else if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
    // Enter on a file, or with nothing selected, toggles nothing but is still accepted.
    const int sel = part_.filesSelected;
    if (sel >= 0 && sel < std::ssize(part_.filesRows) &&
        part_.filesRows[static_cast<size_t>(sel)].Dir)
      part_.toggleFilesDir(part_.filesRows[static_cast<size_t>(sel)].Path);
  } else {
    // Arrow keys and the like move the current row, and the currentRowChanged handler reports
    // that, so acted_ is not called here.
    QListView::keyPressEvent(e);
    return;
  }
  e->accept();
  acted_();
}

void FilesTreeView::focusInEvent(QFocusEvent* e) {
  // The list makes its first row current when focus comes back to it (a
  // dialog closed, Tab): focus alone selects nothing.
  syncing_ = true;
  QListView::focusInEvent(e);
  if (part_.filesSelected < 0 && currentIndex().isValid()) selectionModel()->clearCurrentIndex();
  syncing_ = false;
}

bool FilesTreeView::event(QEvent* e) {
  // The clipboard keys are the tree's while it has focus, before any
  // window-wide shortcut.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Cut) ||
        k->matches(QKeySequence::Paste) || k->key() == Qt::Key_Delete) {
      // Accepting the override makes Qt send the key as an ordinary press, which keyPressEvent
      // then handles.
      e->accept();
      return true;
    }
  }
  return QListView::event(e);
}

void FilesTreeView::mousePressEvent(QMouseEvent* e) {
  const QModelIndex at = indexAt(e->pos());
  if (at.isValid() && at.row() < std::ssize(part_.filesRows) && e->button() == Qt::LeftButton) {
    const fileTreeRow& r = part_.filesRows[static_cast<size_t>(at.row())];
    const int x = std::min(4 + 12 * r.Depth, 120);
    // The arrow's zone is 18 pixels wide: at depth 2 it covers 28 to 45. Returning early keeps the
    // list from selecting the folder.
    if (r.Dir && e->pos().x() >= x && e->pos().x() < x + 18) {
      part_.toggleFilesDir(r.Path);
      acted_();
      return;
    }
  }
  QListView::mousePressEvent(e);
}

// A double click anywhere on a folder's row toggles it. On the arrow, the first press has already
// toggled it, so the second click turns it back.
void FilesTreeView::mouseDoubleClickEvent(QMouseEvent* e) {
  const QModelIndex at = indexAt(e->pos());
  if (at.isValid() && at.row() < std::ssize(part_.filesRows) &&
      part_.filesRows[static_cast<size_t>(at.row())].Dir) {
    part_.toggleFilesDir(part_.filesRows[static_cast<size_t>(at.row())].Path);
    acted_();
    return;
  }
  QListView::mouseDoubleClickEvent(e);
}

void FilesTreeView::contextMenuEvent(QContextMenuEvent* e) {
  const QModelIndex at = indexAt(e->pos());
  if (!at.isValid()) return;
  std::vector<MenuItem> items = part_.filesRowMenu(at.row());
  // Reported once before the menu opens; the menu also receives acted_.
  acted_();
  showFilesMenu(this, e->globalPos(), items, acted_);
}

}  // namespace larkspire::views
