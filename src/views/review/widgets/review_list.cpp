/*
 * Draws the review's rows and turns clicks and Space into check box changes. The rows, the map and
 * the check flags stay in the part, and the model and the delegate read them there by row number.
 * The model itself holds just a row count and two revision numbers, which ReviewFileList::sync has
 * follow compare with the part's, so the view hears of changed rows or flags through that call.
 * Input runs the other way: toggleRow writes the flag to the part, then calls the acted callback.
 */
#include "views/review/widgets/review_list.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <algorithm>

#include "views/kit/badge_paint.h"
#include "views/kit/icons.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/review/review_part.h"

namespace larkspire::views {
namespace {

using kit::shownText;

constexpr int kHeaderHeight = 22;
constexpr int kChangeHeight = 38;
constexpr int kBox = 14;

// Null for a row outside the list (-1 from an invalid index, or 3 when there are 3 rows) and for a
// row whose change is not in the map, so callers may index Changes with r->change unchecked. The
// pointer goes into the part's vector: don't keep it past a rebuild of the rows.
const reviewListRow* rowAt(const ReviewPart& part, int row) {
  if (row < 0 || row >= static_cast<int>(part.reviewRows.size())) return nullptr;
  const reviewListRow& r = part.reviewRows[static_cast<size_t>(row)];
  return r.change < part.reviewMap.Changes.size() ? &r : nullptr;
}

// A change past the end of reviewChecked counts as unchecked, so the flags may be fewer than the
// changes.
bool checkedAt(const ReviewPart& part, size_t change) {
  return change < part.reviewChecked.size() && part.reviewChecked[change];
}

// Leaves its own pen and brush on the painter; paint wraps the call in save and restore.
void paintCheck(QPainter& p, const QRectF& box, bool on, const DesignPalette& d, qreal dpr) {
  p.setPen(QPen(on ? d.Accent : d.BorderStrong, 1));
  p.setBrush(on ? d.Accent : d.Surface);
  p.drawRoundedRect(box, 3, 3);
  if (!on) return;
  const int icon = kBox - 2;
  p.drawPixmap(QRect(static_cast<int>(box.center().x() - icon / 2.0 + 0.5),
                     static_cast<int>(box.center().y() - icon / 2.0 + 0.5), icon, icon),
               iconPixmap(Icon::Check, d.AccentText, icon, dpr));
}

// Paints a folder header (the folder in the code face) or a change (check
// box; its name over its counts and risk chips).
class ReviewRowDelegate : public QStyledItemDelegate {
 public:
  ReviewRowDelegate(const ReviewPart& part, QObject* parent)
      : QStyledItemDelegate(parent), part_(part) {}

  // Must agree with paint on what a header is, or text would be cut. A row that rowAt rejects
  // still takes the height of a change.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const reviewListRow* r = rowAt(part_, index.row());
    return {200, r && r->header ? kHeaderHeight : kChangeHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const reviewListRow* r = rowAt(part_, index.row());
    if (!r) return;
    const model::ChangeReview& c = part_.reviewMap.Changes[r->change];
    const DesignPalette& d = kit::designOf(option.widget);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (r->header) {
      // Of the 22 px, 8 stay free above and 2 below, so the folder name sits close to the changes
      // under it.
      const QRect text = option.rect.adjusted(4, 8, -4, -2);
      p->setFont(kit::monoFontPx(9));
      p->setPen(d.TextFaint);
      const QString dir = shownText(reviewFolderLabel(c.Dir));
      p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                  QFontMetrics(p->font()).elidedText(dir, Qt::ElideMiddle, text.width()));
      p->restore();
      return;
    }
    const QRect rect = option.rect.adjusted(4, 2, -4, -2);
    // The view has selection switched off, so the focus state is what marks the row that Space
    // will flip.
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
      QPainterPath bg;
      bg.addRoundedRect(QRectF(option.rect.adjusted(0, 1, 0, -1)), 4, 4);
      p->fillPath(bg, d.Hover);
    }
    // The half pixel puts the 1 px outline on whole pixels: 13 px of box plus the pen cover the 14
    // of kBox.
    const QRectF box(rect.left() + 0.5, rect.center().y() - kBox / 2.0 + 0.5, kBox - 1, kBox - 1);
    paintCheck(*p, box, checkedAt(part_, r->change), d, p->device()->devicePixelRatioF());

    const int left = rect.left() + kBox + 8;
    // A very narrow row gives 0 here, not a negative width for eliding and drawing.
    const int width = std::max(0, rect.right() - left);
    const QFont nameFont = kit::uiFontPx(11);
    const QFontMetrics nameMetrics(nameFont);
    const int nameH = nameMetrics.height();
    const int metaH = 14;
    // Centres both lines and their 2 px gap as one block. With a name 14 px high and the centre at
    // 18, the block is 30 px: the name starts at 3, the counts at 19.
    const int top = rect.center().y() - (nameH + 2 + metaH) / 2;
    p->setFont(nameFont);
    p->setPen(d.Text);
    const QString name = shownText(reviewFileLabel(c.Path, c.Dir));
    p->drawText(QRect(left, top, width, nameH), Qt::AlignLeft | Qt::AlignVCenter,
                nameMetrics.elidedText(name, Qt::ElideMiddle, width));

    const int metaCentre = top + nameH + 2 + metaH / 2;
    const QFont countFont = kit::monoFontPx(9);
    const QString counts = qs(reviewCountsText(c.Additions, c.Deletions));
    p->setFont(countFont);
    p->setPen(d.TextFaint);
    const int countsW = QFontMetrics(countFont).horizontalAdvance(counts);
    p->drawText(QRect(left, metaCentre - metaH / 2, countsW + 1, metaH), Qt::AlignVCenter, counts);
    int x = left + countsW + 4;
    const QFont chipFont = kit::uiFontPx(9);
    for (const std::string& tag : c.Risks) {
      // Chips that would start at or past the right edge are dropped; one that starts before it
      // gets the width that is left.
      if (x >= rect.right()) break;
      const bool warn = reviewRiskWarns(tag);
      const QRect chip = kit::paintBadge(*p, x, metaCentre, shownText(reviewRiskLabel(tag)),
                                         chipFont, warn ? d.Warning : d.TextMuted,
                                         warn ? d.WarnWash : d.ChromeAlt, rect.right() - x, 2);
      // QRect::right() is the last pixel inside, hence the 1 before the gap of 4: a chip at 100
      // that is 30 wide ends at 129 and the next starts at 134.
      x = chip.right() + 1 + 4;
    }
    p->restore();
  }

 private:
  const ReviewPart& part_;
};

}  // namespace

ReviewListModel::ReviewListModel(const ReviewPart& part, QObject* parent)
    : QAbstractListModel(parent), part_(part) {}

// The count the view was last told, not the part's present one, so it changes only inside a reset.
int ReviewListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shown_;
}

QVariant ReviewListModel::data(const QModelIndex& index, int role) const {
  const reviewListRow* r = rowAt(part_, index.row());
  if (!r) return {};
  const model::ChangeReview& c = part_.reviewMap.Changes[r->change];
  switch (role) {
    case HeaderRole:
      return r->header;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      // A change gives its full path here, while the delegate paints the label from
      // reviewFileLabel.
      return shownText(r->header ? reviewFolderLabel(c.Dir) : c.Path);
    case Qt::CheckStateRole:
      if (r->header) return {};
      return checkedAt(part_, r->change) ? Qt::Checked : Qt::Unchecked;
    default:
      return {};
  }
}

void ReviewListModel::follow() {
  const int rows = static_cast<int>(part_.reviewRows.size());
  // The revisions start at UINT64_MAX, so a part counting up from a low number gets a reset on the
  // first call.
  if (rowsRevision_ != part_.reviewRowsRevision || shown_ != rows) {
    beginResetModel();
    rowsRevision_ = part_.reviewRowsRevision;
    // A reset makes the view read everything again, so the check boxes count as followed too.
    checkedRevision_ = part_.reviewCheckedRevision;
    shown_ = rows;
    endResetModel();
    return;
  }
  if (checkedRevision_ != part_.reviewCheckedRevision) {
    checkedRevision_ = part_.reviewCheckedRevision;
    // The revision doesn't tell which box moved, so all rows are announced. An empty list has no
    // last row to name.
    if (shown_ > 0) emit dataChanged(index(0), index(shown_ - 1), {Qt::CheckStateRole});
  }
}

ReviewFileList::ReviewFileList(ReviewPart& part, QWidget* parent) : QListView(parent), part_(part) {
  setObjectName("reviewFileList");
  model_ = new ReviewListModel(part_, this);
  setModel(model_);
  // The view doesn't own a delegate set on it; the parent given here frees it.
  setItemDelegate(new ReviewRowDelegate(part_, this));
  setSelectionMode(QAbstractItemView::NoSelection);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Rows of two heights: laid out in batches, so a long list opens at once.
  setLayoutMode(QListView::Batched);
  // 100,000 rows take 50 batches, with the event loop running between them.
  setBatchSize(2000);
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
}

void ReviewFileList::sync() {
  model_->follow();
}

// The callback runs after the part is written, so it can read the new selection.
void ReviewFileList::toggleRow(int row) {
  const reviewListRow* r = rowAt(part_, row);
  if (!r || r->header) return;
  part_.setReviewChecked(r->change, !checkedAt(part_, r->change));
  if (acted_) acted_();
}

void ReviewFileList::keyPressEvent(QKeyEvent* e) {
  // Space is consumed on a header as well, though toggleRow then does nothing.
  if (e->key() == Qt::Key_Space && currentIndex().isValid()) {
    toggleRow(currentIndex().row());
    e->accept();
    return;
  }
  QListView::keyPressEvent(e);
}

void ReviewFileList::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    const QModelIndex at = indexAt(e->position().toPoint());
    if (at.isValid()) {
      // Makes the clicked row current, so a following Space acts on the same one.
      setCurrentIndex(at);
      toggleRow(at.row());
      e->accept();
      return;
    }
  }
  QListView::mouseReleaseEvent(e);
}

}  // namespace larkspire::views
