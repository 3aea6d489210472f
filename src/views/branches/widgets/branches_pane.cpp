/*
 * Shows the branches as one flat list of section headers and branch rows, and keeps it in step
 * with the part. BranchesPane::sync has the rows brought up to date, picks the page to show and
 * then syncs the list, which resets the model if needed and restores the selection. Model and
 * delegate hold no rows of their own: they look up gitBranchRows by row number, so a rebuilt list
 * must reach the model as a reset. User actions run the other way, into the part and then through
 * acted(). While the list syncs, a flag stops its own selection changes from being written back.
 */
#include "views/branches/widgets/branches_pane.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/branches/branches_part.h"
#include "views/framework/format.h"
#include "views/kit/badge_paint.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/retranslate.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

constexpr int kBranchRowHeight = 30;
constexpr int kBranchHeaderHeight = 26;

// A branch name or subject as one plain line.
QString branchShown(std::string_view text) {
  return kit::shownText(branchLineText(text));
}

// Paints headers and branches itself, straight from the part's rows; the model's display text is
// not drawn.
class BranchRowDelegate : public QStyledItemDelegate {
 public:
  BranchRowDelegate(BranchesPart& part, QObject* parent)
      : QStyledItemDelegate(parent), part_(part), session_(part.session()) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const int row = index.row();
    // The bounds check covers the time between a rebuild of the part's rows and the model's reset,
    // when the view may still ask about a row that is gone. Such a row gets the branch height.
    // Width 0 means that no row asks for sideways room.
    const bool header = row >= 0 && row < std::ssize(part_.gitBranchRows) &&
                        part_.gitBranchRows[static_cast<size_t>(row)].header();
    return {0, header ? kBranchHeaderHeight : kBranchRowHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (index.row() < 0 || index.row() >= std::ssize(part_.gitBranchRows)) return;
    const branchListRow& r = part_.gitBranchRows[static_cast<size_t>(index.row())];
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* view = opt.widget;
    const DesignPalette& d = kit::designOf(view);
    // The style's panel carries the selection and hover look. Headers skip it, so they never
    // appear selected.
    if (!r.header()) view->style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, p, view);
    // The view paints its other rows with the same painter, so the pen, font and clip must be put
    // back on both ways out, including the early return for headers.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setClipRect(opt.rect);
    const QRect inner = opt.rect.adjusted(10, 0, -10, 0);
    const int cy = inner.center().y();
    if (r.header()) {
      const QFont font = kit::uiFontPx(10, 600, 0.6);
      // Upper-cased before measuring, because the count is placed 6 pixels after the width of the
      // text as drawn.
      const QString title = qs(r.Header).toUpper();
      p->setFont(font);
      p->setPen(d.TextFaint);
      const int w = QFontMetrics(font).horizontalAdvance(title);
      p->drawText(QRect(inner.left(), inner.top(), w, inner.height()), Qt::AlignVCenter, title);
      p->setFont(kit::monoFontPx(9.5));
      p->drawText(QRect(inner.left() + w + 6, inner.top(), 60, inner.height()), Qt::AlignVCenter,
                  QString::number(r.Count));
      p->restore();
      return;
    }
    const model::Branch& b = r.Branch;
    // the icon: a filled dot for the checked-out branch, a ring otherwise
    p->setPen(QPen(b.Remote ? d.TextFaint : d.Accent, 1.5));
    p->setBrush(b.Current ? QBrush(d.Accent) : Qt::NoBrush);
    p->drawEllipse(QPointF(inner.left() + 7, cy), 4, 4);
    // The right edge still free for the name; each item drawn from the right moves it left. With
    // an edge of 290 and counts 40 wide, the counts start at 250 and the edge becomes 244.
    int right = inner.right();
    // Remote branches show no counts, nor do local ones with nothing ahead or behind. If either
    // number is positive both are drawn, as in "↑2 ↓0".
    if (!b.Remote && (b.Ahead > 0 || b.Behind > 0)) {
      const QFont small = kit::monoFontPx(9.5);
      const QString counts = QString("↑%1 ↓%2").arg(b.Ahead).arg(b.Behind);
      const int w = QFontMetrics(small).horizontalAdvance(counts);
      p->setFont(small);
      p->setPen(d.TextMuted);
      p->drawText(QRect(right - w, inner.top(), w, inner.height()), Qt::AlignVCenter, counts);
      right -= w + 6;
    }
    if (b.Current) {
      right = kit::paintBadgeLeftOf(*p, right, cy, "HEAD", kit::monoFontPx(9.5), d.Accent,
                                    d.AccentSoft) -
              6;
    }
    const QFont nameFont = kit::uiFontPx(12.5, 500);
    const int left = inner.left() + 20;
    p->setFont(nameFont);
    p->setPen(d.Text);
    // The name takes what is left and is elided to fit. In a very narrow pane right can fall below
    // left, so the width is held at 0 instead of going negative.
    p->drawText(QRect(left, inner.top(), std::max(0, right - left), inner.height()),
                Qt::AlignVCenter,
                QFontMetrics(nameFont).elidedText(branchShown(b.Name), Qt::ElideRight,
                                                  std::max(0, right - left)));
    p->restore();
  }

 private:
  BranchesPart& part_;
  SessionPart& session_;
};

}  // namespace

// ---- the model -------------------------------------------------------------------

BranchModel::BranchModel(BranchesPart& part, QObject* parent)
    : QAbstractListModel(parent), part_(part), session_(part.session()) {}

// The row count is compared as well as the revision, so a list that went from 12 rows to 9 resets
// even under the same revision. revision_ starts at the largest value, which keeps an initial
// revision of 0 from looking already shown.
bool BranchModel::follow() {
  if (revision_ == part_.gitBranchRowsRevision && shown_ == std::ssize(part_.gitBranchRows)) {
    return false;
  }
  // shown_ changes only between these two calls, so that views drop their old indexes before they
  // see the new row count.
  beginResetModel();
  revision_ = part_.gitBranchRowsRevision;
  shown_ = static_cast<int>(part_.gitBranchRows.size());
  endResetModel();
  return true;
}

int BranchModel::rowCount(const QModelIndex& parent) const {
  // Answers with the count of the last reset, not the live size of the part's rows, since a view
  // must not see the count change without a signal. Valid parents have no children because the
  // list is flat.
  return parent.isValid() ? 0 : shown_;
}

Qt::ItemFlags BranchModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= std::ssize(part_.gitBranchRows)) return {};
  // Headers stay enabled but can't be selected, so a range dragged across a section boundary picks
  // up only branches.
  if (part_.gitBranchRows[static_cast<size_t>(index.row())].header()) return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant BranchModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= std::ssize(part_.gitBranchRows)) return {};
  const branchListRow& r = part_.gitBranchRows[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return r.header() ? qs(r.Header) : branchShown(r.Branch.Name);
    case Qt::ToolTipRole: {
      if (r.header()) return {};
      QString tip = branchShown(r.Branch.Name);
      // Each part is reduced to a single line first, so the tooltip has at most two: the name and
      // the last subject.
      if (!r.Branch.LastSubject.empty()) tip += "\n" + branchShown(r.Branch.LastSubject);
      return tip;
    }
    default:
      return {};
  }
}

// ---- the list ----------------------------------------------------------------------

BranchList::BranchList(BranchesPart& part, QWidget* parent)
    : QListView(parent),
      part_(part),
      session_(part.session()),
      model_(new BranchModel(part, this)) {
  setObjectName("branchList");
  setModel(model_);
  setItemDelegate(new BranchRowDelegate(part_, this));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  // Tracking and the hover attribute make the view follow the mouse with no button pressed, which
  // the style needs to draw the hover look.
  setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_Hover);
  restoreLook_ = kit::softSelection(this);
  connect(this, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
    part_.submitBranchRow(index.row());
    acted();
  });
}

void BranchList::sync() {
  // Set for the whole sync: the selection calls below trigger currentChanged and selectionChanged,
  // which would otherwise report the part's own state back to it as user input.
  syncing_ = true;
  const int keepScroll = verticalScrollBar() ? verticalScrollBar()->value() : 0;
  const bool reset = model_->follow();
  const int want = part_.gitBranchRowSelected;
  // No selection, or a row beyond the list, clears both the current row and the selected ones.
  if (want < 0 || want >= model_->rowCount()) {
    if (currentIndex().isValid() || reset) selectionModel()->clear();
  } else if (currentIndex().row() != want || reset) {
    const QModelIndex index = model_->index(want);
    // ClearAndSelect leaves just the current row selected, so the other rows have to be added
    // again below. If neither the current row nor the model changed, this branch is skipped and
    // the user's multiple selection is left alone.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    // Multi-selected rows come back by key.
    for (int i = 0; i < model_->rowCount(); ++i) {
      const branchListRow& r = part_.gitBranchRows[static_cast<size_t>(i)];
      if (!r.header() && part_.gitBranchSelection.contains(r.Branch.Name)) {
        selectionModel()->select(model_->index(i), QItemSelectionModel::Select);
      }
    }
  }
  // Comes last because a reset and setCurrentIndex can both move the view; the user's scroll
  // position wins over them.
  if (reset && verticalScrollBar()) verticalScrollBar()->setValue(keepScroll);
  syncing_ = false;
}

void BranchList::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentIndex().isValid()) {
    part_.submitBranchRow(currentIndex().row());
    acted();
    return;
  }
  QListView::keyPressEvent(e);
}

void BranchList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListView::currentChanged(current, previous);
  // A row the part already holds as selected isn't reported again, so clicking it causes no
  // further notice.
  if (syncing_ || !current.isValid() || current.row() == part_.gitBranchRowSelected) return;
  part_.selectBranchRow(current.row());
  acted();
}

void BranchList::selectionChanged(const QItemSelection& selected,
                                  const QItemSelection& deselected) {
  QListView::selectionChanged(selected, deselected);
  if (syncing_) return;
  // The set is rebuilt from the full selection instead of applying the two deltas. Keys are stored
  // because row numbers change when the rows are rebuilt; sync() uses them to find the branches
  // again.
  std::set<std::string> keys;
  for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
    keys.insert(part_.gitBranchList.Key(index.row()));
  }
  part_.gitBranchSelection = std::move(keys);
}

void BranchList::contextMenuEvent(QContextMenuEvent* e) {
  // indexAt expects viewport coordinates, so the global position is mapped to the viewport and not
  // to the list widget.
  const QModelIndex index = indexAt(viewport()->mapFromGlobal(e->globalPos()));
  if (!index.isValid()) return;
  const std::vector<MenuItem> items = part_.branchRowMenu(index.row());
  if (items.empty()) return;
  QMenu menu(this);
  fillMenu(menu, items, [this] { acted(); });
  // exec blocks until the menu closes, so the local menu and items outlive every action chosen
  // from it.
  menu.exec(e->globalPos());
}

// ---- the pane ----------------------------------------------------------------------

BranchesPane::BranchesPane(BranchesPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()) {
  setObjectName("branchesPane");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  body_ = new QStackedWidget(this);
  list_ = new BranchList(part_, body_);
  // acted_ is looked up when the notice arrives, so the owner may set it after construction. The
  // check matters because calling an empty std::function throws.
  list_->setOnActed([this] {
    if (acted_) acted_();
  });
  // The order of these four additions fixes the page numbers that sync() picks and bodyIndex()
  // returns: list, spinner, no branches, no match.
  body_->addWidget(list_);
  body_->addWidget(new kit::PaneSpinner(body_));
  noBranches_ = kit::emptyState(QString(), QString(), body_);
  body_->addWidget(noBranches_);
  noMatch_ = kit::emptyState(QString(), QString(), body_);
  body_->addWidget(noMatch_);
  col->addWidget(body_, 1);
}

int BranchesPane::bodyIndex() const {
  return body_->currentIndex();
}

void BranchesPane::sync() {
  // Must come first: both the choice of page and the list's sync read gitBranchRows.
  part_.ensureBranchRows();
  int page = 0;
  if (session_.gitBranches.empty()) {
    // With no branches known, the spinner shows while the repository is opening or the branches
    // are loading. Only when neither is under way does the pane say there are none.
    page = session_.gitOpening || session_.gitBranchesLoad.running() ? 1 : 2;
    if (page == 2) noBranches_->setTitle(qs(L::WorkbenchNoBranches()));
  } else if (part_.gitBranchRows.empty()) {
    // Branches exist but no row is left, so the search matched nothing. The message repeats the
    // trimmed search text, or stays empty if there is none.
    page = 3;
    noMatch_->setTitle(qs(L::WorkbenchBranchSearchEmpty()));
    const std::string_view search = base::TrimSpace(session_.gitBranchSearch);
    noMatch_->setMessage(search.empty() ? QString() : branchShown(search));
  }
  if (body_->currentIndex() != page) body_->setCurrentIndex(page);
  // Runs even when another page is showing, so the hidden list's model doesn't keep a stale row
  // count.
  list_->sync();
}

}  // namespace larkspire::views
