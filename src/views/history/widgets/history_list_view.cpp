#include "views/history/widgets/history_list_view.h"

#include <QContextMenuEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <algorithm>

#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/history/history_list.h"
#include "views/history/history_part.h"
#include "views/kit/badge_paint.h"
#include "views/kit/bind.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

// The widest a ref chip is drawn; a longer name is elided. A first chip cut
// to the room of a narrow row keeps at least kRefChipMin.
constexpr int kRefChipMax = 120;
constexpr int kRefChipMin = 36;
// More chips than a row can ever hold are never measured.
constexpr size_t kRowRefs = 8;

// The room a row's text keeps beside a wide graph, and the narrowest a
// lane's cell becomes to leave it.
constexpr int kHistoryTextRoom = 120;
constexpr int kHistoryNarrowestCell = 3;

class HistoryRowDelegate : public QStyledItemDelegate {
 public:
  HistoryRowDelegate(HistoryPart& part, QObject* parent)
      : QStyledItemDelegate(parent), part_(part) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {0, kHistoryRowHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (index.row() < 0 || index.row() >= std::ssize(part_.gitHistory)) return;
    const HistoryRow c = part_.gitHistory[static_cast<size_t>(index.row())];
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* view = opt.widget;
    const DesignPalette& d = kit::designOf(view);
    const bool dark = &d == &designPalette(true);
    view->style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, p, view);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setClipRect(opt.rect);
    const QRect inner = opt.rect.adjusted(10, 6, -10, -6);
    int x = inner.left();
    if (c.hasGraph()) {
      x = paintGraph(*p, opt.rect, inner, c.graph(), cellWidth(inner.width()), dark) + 6;
    }
    if (x < inner.right()) {
      paintText(*p, QRect(x, inner.top(), inner.right() - x, inner.height()), c, d);
    }
    p->restore();
  }

 private:
  // The width of a lane's cell, the same in every row so that lanes line up:
  // the glyph's own width while the widest graph of the list leaves the text
  // its room, else narrower, so every lane is drawn and the text keeps room.
  int cellWidth(int rowWidth) const {
    // A page appended to the same list adds its rows to the count; a list
    // replaced (or cut) is counted afresh, so a long walk stays linear.
    const size_t rows = part_.gitHistory.size();
    if (lanesRevision_ != part_.gitHistoryRevision || rows < lanesRows_) {
      lanesRevision_ = part_.gitHistoryRevision;
      lanesRows_ = 0;
      widestLanes_ = 0;
    }
    for (; lanesRows_ < rows; ++lanesRows_) {
      const std::string graph = part_.gitHistory[lanesRows_].graph();
      widestLanes_ = std::max(widestLanes_, static_cast<int>(historyGraphCells(graph).size()));
    }
    const int natural = QFontMetrics(kit::monoFontPx(11)).horizontalAdvance(QChar(0x25CF)) + 2;
    const int room = rowWidth - kHistoryTextRoom;
    if (widestLanes_ == 0 || widestLanes_ * natural <= room) return natural;
    return std::max(kHistoryNarrowestCell, room / widestLanes_);
  }

  // Each lane keeps its column, so lanes line up from row to row; the glyph
  // of a cell is drawn once per colour and size and kept.
  // A lane passing by is a line the row's full height, so it joins the rows
  // above and below. Every lane is drawn, however wide the graph.
  int paintGraph(QPainter& p, const QRect& row, const QRect& inner, const std::string& graph,
                 int cellW, bool dark) const {
    const int natural = QFontMetrics(kit::monoFontPx(11)).horizontalAdvance(QChar(0x25CF)) + 2;
    const QFont font = kit::monoFontPx(11.0 * std::min(1.0, double(cellW) / natural));
    const qreal dpr = p.device()->devicePixelRatioF();
    int x = inner.left();
    int i = 0;
    for (std::string_view cell : historyGraphCells(graph)) {
      if (x > row.right()) break;
      if (cell == "|") {
        p.setPen(QPen(QColor(qs(historyLaneColor(i, dark))), 1.5));
        p.drawLine(QPointF(x + cellW / 2.0, row.top()), QPointF(x + cellW / 2.0, row.bottom() + 1));
      } else if (!cell.empty()) {
        const QPixmap& glyph = glyphPixmap(cell, historyLaneColor(i, dark), font, cellW, dpr);
        p.drawPixmap(x, inner.top() + 3, glyph);
      }
      x += cellW;
      ++i;
    }
    return x;
  }

  const QPixmap& glyphPixmap(std::string_view cell, const std::string& colour, const QFont& font,
                             int cellW, qreal dpr) const {
    const QString key = QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size())) +
                        QChar('\x1f') + qs(colour) + QChar('\x1f') + QString::number(dpr) +
                        QChar('\x1f') + QString::number(cellW);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return *it;
    const QFontMetrics fm(font);
    QPixmap pm(QSize(cellW, fm.height()) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter gp(&pm);
    gp.setRenderHint(QPainter::TextAntialiasing);
    gp.setFont(font);
    gp.setPen(QColor(qs(colour)));
    gp.drawText(QRect(0, 0, cellW, fm.height()), Qt::AlignCenter, qs(graphGlyph(cell)));
    gp.end();
    return *glyphs_.insert(key, pm);
  }

  void paintText(QPainter& p, const QRect& box, const HistoryRow& c, const DesignPalette& d) const {
    const QFont subjectFont = kit::uiFontPx(12.5, 500);
    const QFontMetrics sm(subjectFont);
    p.setFont(subjectFont);
    p.setPen(d.Text);
    p.drawText(QRect(box.left(), box.top(), box.width(), sm.height()), Qt::AlignLeft | Qt::AlignTop,
               sm.elidedText(kit::shownText(c.subject()), Qt::ElideRight, box.width()));

    const int cy = box.top() + sm.height() + 4 + 7;
    int x = box.left();
    const int right = box.right();
    const QFont hashFont = kit::monoFontPx(9.5);
    p.setFont(hashFont);
    p.setPen(d.Accent);
    const QString shortHash = kit::shownText(c.shortHash());
    const int hashW = std::min(QFontMetrics(hashFont).horizontalAdvance(shortHash), box.width());
    p.drawText(QRect(x, cy - 8, hashW, 16), Qt::AlignLeft | Qt::AlignVCenter, shortHash);
    x += hashW + 6;

    const QFont small = kit::uiFontPx(10);
    const QFontMetrics smallM(small);
    QString when = qs(formatRelativeTime(c.time()));
    // Beside a graph that leaves little room the date gives way to the hash.
    if (x + smallM.horizontalAdvance(when) > right) when.clear();
    const int whenW = smallM.horizontalAdvance(when);
    // The date keeps its place at the right end: the badges, the refs and the
    // author share what is left of the row, so none is drawn over it.
    const int textRight = right - whenW - 6;
    const QFont badgeFont = kit::uiFontPx(8.5);
    const bool badgeRoom = textRight - x >= 24;
    if (badgeRoom && c.parentCount() > 1) {
      x += kit::paintBadge(p, x, cy, qs(locales::WorkbenchMergeCommit()), badgeFont, d.Accent,
                           d.AccentSoft, textRight - x, 2)
               .width() +
           6;
    } else if (badgeRoom && c.parentCount() == 0) {
      x += kit::paintBadge(p, x, cy, qs(locales::WorkbenchRootCommit()), badgeFont, d.TextMuted,
                           d.ChromeAlt, textRight - x, 2)
               .width() +
           6;
    }

    // HEAD and the current branch first, then as many of the others as fit,
    // the author keeping a little room, and "+n" for the rest, which the
    // row's tooltip names. HEAD and the current branch are never left to
    // "+n": when they do not fit whole they share the room there is, each
    // kept at least kRefChipMin; so is a first other ref when it is alone.
    // Only the refs a row could hold are measured.
    const QFont chipFont = kit::monoFontPx(8.5);
    const size_t total = c.refCount();
    const std::string_view branch = currentBranch();
    const std::vector<size_t> order = refsShownFirst(
        total, [&c](size_t i) { return c.ref(i); }, branch, kRowRefs);
    size_t pinned = 0;
    while (pinned < order.size() && (c.ref(order[pinned]) == "HEAD" ||
                                     (!branch.empty() && c.ref(order[pinned]) == branch))) {
      ++pinned;
    }
    std::vector<QString> refs;
    std::vector<int> widths;
    for (size_t i : order) {
      refs.push_back(kit::shownText(c.ref(i)));
      widths.push_back(kit::badgeWidth(refs.back(), chipFont, kRefChipMax));
    }
    const auto plus = [](size_t left) { return "+" + QString::number(left); };
    const auto plusWidth = [&](size_t left) {
      return left == 0 ? 0 : kit::badgeWidth(plus(left), chipFont) + 4;
    };
    const int room = textRight - x - 24;
    size_t fit = refs.size();
    bool whole = false;
    for (; fit > pinned; --fit) {
      int used = plusWidth(total - fit);
      for (size_t i = 0; i < fit; ++i) used += widths[i] + 4;
      if (used <= room) {
        whole = true;
        break;
      }
    }
    int cutMax = kRefChipMax;  // of each chip that is cut to the room
    if (!whole && fit == 0 && total > 0) {
      const int cut = std::min(kRefChipMax, room - plusWidth(total - 1) - 4);
      if (cut >= kRefChipMin) fit = 1, cutMax = cut;
    } else if (!whole && fit > 0) {
      int used = plusWidth(total - fit);
      for (size_t i = 0; i < fit; ++i) used += widths[i] + 4;
      if (used > room) {
        const int share = (room - plusWidth(total - fit)) / static_cast<int>(fit) - 4;
        cutMax = std::clamp(share, kRefChipMin, kRefChipMax);
      }
    }
    for (size_t i = 0; i < fit; ++i) {
      x += kit::paintBadge(p, x, cy, refs[i], chipFont, d.TextMuted, d.ChromeAlt,
                           i < std::max<size_t>(pinned, 1) ? cutMax : kRefChipMax, 2)
               .width() +
           4;
    }
    if (fit < total) {
      x += kit::paintBadge(p, x, cy, plus(total - fit), chipFont, d.TextMuted, d.ChromeAlt, INT_MAX,
                           2)
               .width() +
           4;
    }
    x += 2;
    p.setFont(small);
    if (textRight - x > 12) {
      p.setPen(d.TextMuted);
      p.drawText(QRect(x, cy - 8, textRight - x, 16), Qt::AlignLeft | Qt::AlignVCenter,
                 smallM.elidedText(kit::shownText(c.author()), Qt::ElideRight, textRight - x));
    }
    if (when.isEmpty()) return;
    p.setPen(d.TextFaint);
    p.drawText(QRect(right - whenW, cy - 8, whenW, 16), Qt::AlignRight | Qt::AlignVCenter, when);
  }

  // The branch checked out, whose chip comes first after HEAD's.
  std::string_view currentBranch() const {
    const SessionPart& s = part_.session();
    if (s.gitStatus && !s.gitStatus->Branch.empty()) return s.gitStatus->Branch;
    return s.gitRepo ? std::string_view(s.gitRepo->Branch) : std::string_view();
  }

  HistoryPart& part_;
  mutable QHash<QString, QPixmap> glyphs_;
  // The lanes of the widest graph among the first lanesRows_ rows.
  mutable uint64_t lanesRevision_ = UINT64_MAX;
  mutable size_t lanesRows_ = 0;
  mutable int widestLanes_ = 0;
};

}  // namespace

// ---- the model -------------------------------------------------------------------

HistoryModel::HistoryModel(HistoryPart& part, QObject* parent)
    : QAbstractListModel(parent), part_(part) {}

bool HistoryModel::follow() {
  const int size = static_cast<int>(part_.gitHistory.size());
  if (revision_ != part_.gitHistoryRevision || size < shown_) {
    beginResetModel();
    revision_ = part_.gitHistoryRevision;
    shown_ = size;
    endResetModel();
    return true;
  }
  if (size == shown_) return false;
  beginInsertRows({}, shown_, size - 1);
  shown_ = size;
  endInsertRows();
  return true;
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shown_;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= std::ssize(part_.gitHistory)) return {};
  const HistoryRow c = part_.gitHistory[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return kit::shownText(c.subject());
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
      return kit::shownLines(historyRowTooltip(c));
    default:
      return {};
  }
}

// ---- the view ----------------------------------------------------------------------

HistoryList::HistoryList(HistoryPart& part, QWidget* parent)
    : RowListView(parent), part_(part), model_(new HistoryModel(part, this)) {
  setObjectName("historyList");
  setModel(model_);
  setItemDelegate(new HistoryRowDelegate(part_, this));
  setUniformRowHeight(kHistoryRowHeight);
  setChangedRowsKeepHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  viewport()->setAttribute(Qt::WA_Hover);
  restoreLook_ = kit::softSelection(this);
  settle_.setSingleShot(true);
  connect(&settle_, &QTimer::timeout, this, [this] { settleDetail(); });
}

HistoryList::~HistoryList() = default;

void HistoryList::sync() {
  syncing_ = true;
  model_->follow();
  syncSelection();
  syncing_ = false;
}

bool HistoryList::atEnd() const {
  const int n = model_->rowCount();
  if (n == 0) return false;
  const QRect last = visualRect(model_->index(n - 1));
  return last.isValid() && last.top() < viewport()->rect().bottom();
}

void HistoryList::syncSelection() {
  kit::bindCursor(this, part_.gitCommitSelected, true);
}

void HistoryList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  RowListView::currentChanged(current, previous);
  if (syncing_ || !current.isValid() || current.row() == part_.gitCommitSelected) return;
  if (keyMoving_) {
    part_.moveHistoryCursor(current.row());
  } else {
    part_.chooseHistoryRow(current.row());
  }
  acted();
}

void HistoryList::keyPressEvent(QKeyEvent* e) {
  keyMoving_ = true;
  RowListView::keyPressEvent(e);
  keyMoving_ = false;
  settleDetail();
}

void HistoryList::settleDetail() {
  if (const auto wait = part_.settleHistoryDetail()) {
    settle_.start(static_cast<int>(wait->count()));
  } else {
    settle_.stop();
  }
}

void HistoryList::selectionChanged(const QItemSelection& selected,
                                   const QItemSelection& deselected) {
  RowListView::selectionChanged(selected, deselected);
  if (syncing_) return;
  std::set<std::string> hashes;
  for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
    if (index.row() < std::ssize(part_.gitHistory)) {
      hashes.insert(part_.gitHistory[static_cast<size_t>(index.row())].hash());
    }
  }
  if (hashes.size() < 2) hashes.clear();
  part_.gitCommitSelection = std::move(hashes);
}

void HistoryList::contextMenuEvent(QContextMenuEvent* e) {
  const QModelIndex index = indexAt(viewport()->mapFromGlobal(e->globalPos()));
  if (!index.isValid()) return;
  const std::vector<MenuItem> items = part_.historyRowMenu(index.row());
  if (items.empty()) return;
  QMenu menu(this);
  fillMenu(menu, items, [this] { acted(); });
  menu.exec(e->globalPos());
}

}  // namespace larkspire::views
