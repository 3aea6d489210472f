/*
 * Shows the selected file's diff as one column or as two cells side by side, and turns input on it
 * into calls on the part. DiffList::sync() pulls the state in: it measures the widths, picks the
 * model for the layout, hands it the rows, lays them out and then restores the selection. The
 * delegate sizes and paints from those models and widths, and the same geometry helpers place the
 * header's controls for painting and for hit tests. In the other direction, handled keys, header
 * controls, selection changes and menu entries call the part and then acted(). A flag held during
 * sync() keeps the selection changes it causes from being written back.
 */
#include "views/workbench/widgets/diff_body.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>
#include <set>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/kit/bind.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/diff_line_paint.h"
#include "views/kit/icons.h"
#include "views/kit/keyed_list_model.h"
#include "views/kit/kit.h"
#include "views/kit/retranslate.h"
#include "views/kit/shown_text.h"
#include "views/kit/theme.h"
#include "views/session/session_part.h"
#include "views/workbench/diff_body.h"
#include "views/workbench/diff_find.h"
#include "views/workbench/widgets/diff_rows_model.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {

namespace L = locales;

class SplitRowsModel : public kit::KeyedListModel<splitRow> {
 public:
  explicit SplitRowsModel(QObject* parent)
      : KeyedListModel(
            splitRowKey,
            [](const splitRow& r) {
              // A row's text is the hunk's header, else the right line, else the left one. A Kind
              // of 0 marks a cell without a line, so a removed line with no partner gives its left
              // text.
              return r.header() ? r.Hunk : r.Right.Kind ? r.Right.Text : r.Left.Text;
            },
            parent) {}
};

namespace {

// Measures of the rows, in logical pixels (the unified line's are the kit's).
constexpr int kLineHeight = kit::DiffLineHeight;
constexpr int kHeaderHeight = 34;      // 7 above and below a 20 px button
constexpr int kSplitNumberWidth = 44;  // at the least
constexpr int kSplitNumberRightPad = 8;
constexpr int kSplitMarkerWidth = 14;
constexpr int kSplitCodeInset = 2;
constexpr int kSplitGap = 17;  // spacer, divider, spacer

using kit::DiffColours;
using kit::diffShownText;

// The styled text of a line: its changed words and, while the find bar is
// open, its find hits.
kit::DiffLineText styleLine(const WorkbenchPart& part, std::string_view text,
                            const std::vector<model::WordSpan>& words) {
  kit::DiffLineText out;
  std::vector<findRange> hits;
  // Trimmed first, so a query of blanks alone finds nothing instead of marking every space.
  const std::string_view query = base::TrimSpace(part.gitDiffFindQuery);
  if (part.gitDiffFindOpen && !query.empty()) hits = diffFindRanges(text, query);
  // Without hits or changed words the line is a single plain run, and cutting it into spans is
  // skipped.
  if (hits.empty() && words.empty()) {
    out.text = diffShownText(text);
    return out;
  }
  for (const findRun& run : diffFindSpans(text, words, hits)) {
    out.append(run.text, run.changed, run.found);
  }
  return out;
}

// The hunk header's row: chevron button, header text, the hidden count and
// the stage and discard links.
QRect chevronBox(const QRect& row) {
  // Worked out from the row alone, so painting and chevronRect() agree. In a 34 px header the box
  // starts (34 - 20) / 2 = 7 px below the row's top.
  return QRect(row.left() + 14, row.top() + (row.height() - 20) / 2, 20, 20);
}

struct headerLink {
  QString label;
  QRect box;
  bool stage;  // else the discard link
};

// The links from the row's right edge: on the unstaged side the discard
// link, then the stage link to its left (read left to right: stage, discard).
std::vector<headerLink> headerLinks(const QRect& row, bool staged) {
  // Has to be the font paintHeader() draws the links with, since each box is exactly as wide as
  // its measured text.
  const QFontMetrics m(kit::uiFontPx(11, 500));
  std::vector<headerLink> links;
  int right = row.right() - 14;
  auto add = [&](const std::string& label, bool stage) {
    const QString text = qs(label);
    const int w = m.horizontalAdvance(text);
    links.push_back({text, QRect(right - w, row.top(), w, row.height()), stage});
    // Leaves 12 px between links. With `right` at 486 and a discard label 60 px wide, its box
    // starts at 426 and the stage box ends just before 414.
    right -= w + 12;
  };
  if (!staged) add(L::WorkbenchDiscardHunk(), false);
  // The unstage link carries stage = true as well, so stageLinkRect() finds it on the staged side,
  // where there is no discard link.
  add(staged ? L::WorkbenchUnstageHunk() : L::WorkbenchStageHunk(), true);
  return links;
}

// Reads rows straight from the two models by row number instead of through item data, so the list
// must have the model set that matches split(). It is a child of the list and holds references to
// it and its models.
class DiffRowDelegate : public QStyledItemDelegate {
 public:
  DiffRowDelegate(WorkbenchPart& part, DiffList& list, DiffRowsModel& unified,
                  SplitRowsModel& split)
      : QStyledItemDelegate(&list),
        part_(part),
        session_(part.session()),
        list_(list),
        unified_(unified),
        split_(split) {}

  // A width of 0 stands for rows that fit the viewport, as split and wrapped ones do. Without
  // wrapping the height is one of two constants; with it, the text is measured against the room
  // left for code.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const int width = list_.rowWidth();
    if (list_.split()) {
      const splitRow& r = split_.row(index.row());
      if (r.header()) return {0, kHeaderHeight};
      if (!session_.gitDiffWrap) return {0, kLineHeight};
      // What a cell has left for code: a viewport 817 px wide gives cells of (817 - 17) / 2 = 400,
      // and with a 44 px number column 400 - 44 - 14 - 2 = 340. The taller of the two cells then
      // decides the row's height.
      const qreal cell = cellWidth(list_.viewport()->width()) - list_.splitNumberWidth() -
                         kSplitMarkerWidth - kSplitCodeInset;
      return {0, std::max(kit::wrappedDiffLineHeight(diffShownText(r.Left.Text), cell),
                          kit::wrappedDiffLineHeight(diffShownText(r.Right.Text), cell))};
    }
    const diffRowRef r = unified_.row(index.row());
    if (r.header()) return {width, kHeaderHeight};
    if (!session_.gitDiffWrap) return {width, kLineHeight};
    return {0, kit::wrappedDiffLineHeight(
                   diffShownText(diffRowLine(part_.gitDiff, r).Text),
                   kit::unifiedDiffCodeWidth(list_.viewport()->width(), list_.numberWidth()))};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QWidget* view = option.widget;
    const DesignPalette& d = kit::designOf(view);
    const DiffColours& c = kit::diffColoursOf(view);
    p->save();
    // Keeps long unwrapped text and the wash inside this row; the restore at the end undoes it for
    // the next row, which shares the painter.
    p->setClipRect(option.rect);
    p->setRenderHint(QPainter::Antialiasing);
    if (list_.split()) {
      const splitRow& r = split_.row(index.row());
      if (r.header()) {
        paintHeader(*p, option.rect, r.Hunk, r.Index, d);
      } else {
        paintSplit(*p, option.rect, r, d, c);
      }
    } else {
      const diffRowRef r = unified_.row(index.row());
      if (r.header()) {
        paintHeader(*p, option.rect, diffRowHunk(part_.gitDiff, r).Header, r.Index, d);
      } else {
        paintLine(*p, option.rect, r, d, c);
      }
    }
    // Laid over the finished row and half transparent, so the added and removed colours and the
    // text still show through a selection.
    if (option.state & QStyle::State_Selected) {
      QColor wash = d.Selection;
      wash.setAlpha(90);
      p->fillRect(option.rect, wash);
    }
    p->restore();
  }

  // Shared by sizeHint(), paintSplit() and linePickAt(), so measuring, drawing and hit tests
  // agree. Rows narrower than the gap give 0, not a negative width.
  static int cellWidth(int rowWidth) { return std::max(0, (rowWidth - kSplitGap) / 2); }

 private:
  // Fills the row from the right: links, then the count of hidden lines when collapsed, and the
  // header text gets what remains, elided to fit. `right` is the edge still free after each step.
  void paintHeader(QPainter& p, const QRect& rect, const std::string& header, int hunk,
                   const DesignPalette& d) const {
    p.fillRect(rect, d.ChromeAlt);
    p.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), d.BorderSoft);
    p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), d.BorderSoft);
    // A hunk missing from the map counts as expanded. The count() test must come first because
    // at() throws on a missing key.
    const bool collapsed = part_.gitCollapsedHunks.count(hunk) && part_.gitCollapsedHunks.at(hunk);
    const QRect chevron = chevronBox(rect);
    const qreal dpr = p.device()->devicePixelRatioF();
    p.drawPixmap(
        chevron.adjusted(4, 4, -4, -4),
        iconPixmap(collapsed ? Icon::ChevronRight : Icon::ChevronDown, d.TextMuted, 12, dpr));
    int right = rect.right() - 14;
    p.setFont(kit::uiFontPx(11, 500));
    for (const headerLink& link : headerLinks(rect, part_.gitDiffStaged)) {
      p.setPen(d.Accent);
      p.drawText(link.box, Qt::AlignVCenter, link.label);
      right = link.box.left() - 12;
    }
    // The index is checked against the hunks before use; one outside them, or an empty hunk, shows
    // no count.
    if (collapsed && hunk >= 0 && static_cast<size_t>(hunk) < part_.gitDiff.Hunks.size() &&
        !part_.gitDiff.Hunks[static_cast<size_t>(hunk)].Lines.empty()) {
      const QFont hiddenFont = kit::uiFontPx(10);
      const QString hidden = qs(L::WorkbenchHunkCollapsed(
          std::to_string(part_.gitDiff.Hunks[static_cast<size_t>(hunk)].Lines.size())));
      const int w = QFontMetrics(hiddenFont).horizontalAdvance(hidden);
      p.setFont(hiddenFont);
      p.setPen(d.TextFaint);
      p.drawText(QRect(right - w, rect.top(), w, rect.height()), Qt::AlignVCenter, hidden);
      right -= w + 8;
    }
    QFont font = kit::monoFontPx(11);
    font.setWeight(QFont::Medium);
    p.setFont(font);
    p.setPen(d.TextSoft);
    const int x = chevron.right() + 9;
    // Clamped because the links and the count can use up a narrow row entirely, which would make
    // the width negative.
    const QRect text(x, rect.top(), std::max(0, right - x), rect.height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(font).elidedText(diffShownText(header), Qt::ElideRight, text.width()));
  }

  void paintLine(QPainter& p, const QRect& rect, const diffRowRef& r, const DesignPalette& d,
                 const DiffColours& c) const {
    const model::DiffLineView line = diffRowLine(part_.gitDiff, r);
    kit::paintUnifiedDiffLine(p, rect, line,
                              styleLine(part_, line.Text, part_.gitDiffWords.of(part_.gitDiff, r)),
                              session_.gitDiffWrap, d, c, list_.numberWidth());
  }

  void paintSplit(QPainter& p, const QRect& rect, const splitRow& r, const DesignPalette& d,
                  const DiffColours& c) const {
    const int cell = cellWidth(rect.width());
    p.fillRect(rect, d.Background);
    paintCell(p, QRect(rect.left(), rect.top(), cell, rect.height()), r.Left, r.LeftWords, true, d,
              c);
    // The 17 px gap is 8 px of space, this 1 px divider and 8 px more. The right cell takes
    // whatever is left, including the odd pixel cellWidth() rounds away.
    p.fillRect(QRect(rect.left() + cell + 8, rect.top(), 1, rect.height()), d.BorderStrong);
    paintCell(p,
              QRect(rect.left() + cell + kSplitGap, rect.top(), rect.width() - cell - kSplitGap,
                    rect.height()),
              r.Right, r.RightWords, false, d, c);
  }

  void paintCell(QPainter& p, const QRect& box, const model::DiffLine& line,
                 const std::vector<model::WordSpan>& words, bool left, const DesignPalette& d,
                 const DiffColours& c) const {
    // No line on this side, for instance beside an added line without a partner: the cell keeps
    // the plain background painted by paintSplit().
    if (line.Kind == 0) return;
    const bool wrap = session_.gitDiffWrap;
    const char kind = static_cast<char>(line.Kind);
    p.save();
    // Without this clip, long unwrapped code in the left cell would run over the divider into the
    // right one.
    p.setClipRect(box);
    // Removed lines are tinted only on the left and added ones only on the right; a context line
    // stays plain in both cells.
    if (left && kind == '-') p.fillRect(box, c.del);
    if (!left && kind == '+') p.fillRect(box, c.add);
    int x = box.left();
    const int numberWidth = list_.splitNumberWidth();
    kit::paintDiffNumber(p, QRect(x, box.top(), numberWidth, box.height()),
                         left ? line.OldNo : line.NewNo, kSplitNumberRightPad, d, wrap);
    x += numberWidth;
    kit::paintDiffMarker(p, QRect(x, box.top(), kSplitMarkerWidth, box.height()), kind, d.TextMuted,
                         wrap);
    x += kSplitMarkerWidth + kSplitCodeInset;
    kit::paintDiffCode(p, QRect(x, box.top(), box.right() - x, box.height()),
                       styleLine(part_, line.Text, words), kind, wrap, d, c);
    p.restore();
  }

  WorkbenchPart& part_;
  SessionPart& session_;
  DiffList& list_;
  DiffRowsModel& unified_;
  SplitRowsModel& split_;
};

}  // namespace

// ---- the list ------------------------------------------------------------------

DiffList::DiffList(WorkbenchPart& part, QWidget* parent)
    : RowListView(parent),
      part_(part),
      session_(part.session()),
      unified_(new DiffRowsModel(part, this)),
      split_model_(new SplitRowsModel(this)) {
  setObjectName("diffList");
  // The list starts in the unified layout. Both models are its children and live as long as it
  // does, so showLayout() can swap them freely.
  setModel(unified_);
  setItemDelegate(new DiffRowDelegate(part_, *this, *unified_, *split_model_));
  // Allows several rows at once; selectionChanged() hands them to the part as the chosen rows.
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setFrameShape(QFrame::NoFrame);
  kit::retranslate(*this, &L::WorkbenchViewer,
                   [this](const QString& text) { setAccessibleName(text); });
  restoreLook_ = kit::softSelection(this);
}

DiffList::~DiffList() = default;

// Only unified, unwrapped rows have a width of their own to scroll across; 0 tells the callers
// that the rows fit the viewport.
int DiffList::rowWidth() const {
  return split_ || wrap_ ? 0 : width_;
}

// Returns whether the model was swapped, which sync() takes as a reason to lay the rows out again.
// Setting a model drops the view's current row and selection, so syncSelection() has to run
// afterwards.
bool DiffList::showLayout(bool split) {
  if (split == split_ && model() == (split ? static_cast<QAbstractItemModel*>(split_model_)
                                           : static_cast<QAbstractItemModel*>(unified_))) {
    return false;
  }
  split_ = split;
  setModel(split ? static_cast<QAbstractItemModel*>(split_model_)
                 : static_cast<QAbstractItemModel*>(unified_));
  return true;
}

// Wrapped rows can each have another height and are measured one by one. Unwrapped ones have just
// two heights, so the header rows' numbers are enough: with headers at 0 and 5, row 5 starts after
// one header and four lines.
void DiffList::layOutRows() {
  setHeightsFollowWidth(wrap_);
  if (wrap_) {
    setRowHeight([this](int row) {
      // An empty style option will do, because the delegate's sizeHint() ignores it and takes its
      // widths from the list.
      return itemDelegate()->sizeHint(QStyleOptionViewItem(), model()->index(row, 0)).height();
    });
    return;
  }
  std::vector<int> headers;
  if (split_) {
    // Here the split model's headers are found by walking its rows, while the unified model hands
    // over its own list.
    const int n = model()->rowCount();
    for (int row = 0; row < n; ++row) {
      if (split_model_->row(row).header()) headers.push_back(row);
    }
  } else {
    headers = unified_->headerRows();
  }
  setRowTops(
      std::make_shared<kit::TwoHeightRowTops>(kLineHeight, kHeaderHeight, std::move(headers)));
}

// The order matters: widths come before the heights that use them, the model before its rows, and
// the rows and their layout before the selection and the scroll to a match, which address rows by
// number. syncing_ stays set throughout so that currentChanged() and selectionChanged() don't
// report these steps as the user's.
void DiffList::sync() {
  syncing_ = true;
  // Path and side together name what is shown, so going from the unstaged to the staged diff of
  // one file counts as a new file and scrolls to the top. A NUL can't occur in a path, which keeps
  // the two parts apart.
  const std::string file = session_.gitSelectedPath() + '\0' + (part_.gitDiffStaged ? "1" : "0");
  const bool newFile = file != shownFile_;
  shownFile_ = file;

  // The widest text, measured once per loaded diff.
  if (widthSeq_ != part_.gitDiffRowsRevision) {
    widthSeq_ = part_.gitDiffRowsRevision;
    // Only the widest of each is copied to be measured.
    std::string_view line, header;
    int lineCells = -1, headerCells = -1;
    auto widest = [](std::string_view text, std::string_view& at, int& cells) {
      // Texts are ranked by display cells, which needs no font; only the winners are measured in
      // pixels below.
      if (const int n = displayCells(text); n > cells) {
        cells = n;
        at = text;
      }
    };
    int64_t largest = 0;
    for (const model::Hunk& h : part_.gitDiff.Hunks) {
      widest(h.Header, header, headerCells);
      for (model::DiffLineView l : h.Lines) {
        widest(l.Text, line, lineCells);
        // The largest old or new number decides how wide the number columns must be.
        largest = std::max({largest, l.OldNo, l.NewNo});
      }
    }
    const std::vector<std::string> lines{std::string(line)};
    const std::vector<std::string> headers{std::string(header)};
    numberWidth_ = kit::diffNumberWidth(largest, kit::DiffNumberWidth, kit::DiffNumberRightPad);
    splitNumberWidth_ = kit::diffNumberWidth(largest, kSplitNumberWidth, kSplitNumberRightPad);
    // No hunks means no width. Otherwise the wider of line and header counts, and growth of the
    // number column is added twice, for the old and the new number: a column 6 px over the default
    // widens the row by 12.
    width_ = part_.gitDiff.Hunks.empty()
                 ? 0
                 : static_cast<int>(std::ceil(std::max(kit::widestMonoWidth(lines, 12),
                                                       kit::widestMonoWidth(headers, 10.5)))) +
                       kit::DiffRowWidthExtra + 2 * (numberWidth_ - kit::DiffNumberWidth);
  }
  const bool wrap = session_.gitDiffWrap;
  bool relayout = wrap != wrap_;
  wrap_ = wrap;
  // Only unified, unwrapped rows can be wider than the viewport, so the bar is off in the other
  // cases.
  setHorizontalScrollBarPolicy(wrap || part_.gitDiffSplit ? Qt::ScrollBarAlwaysOff
                                                          : Qt::ScrollBarAsNeeded);

  // The call must stand left of the ||. The other way round, a change of wrapping would
  // short-circuit it and the layout would not be switched.
  relayout = showLayout(part_.gitDiffSplit) || relayout;
  bool moved = false;
  if (split_) {
    // The split model keeps its own revision, so if the diff changed while the unified layout was
    // on, it catches up here on the next switch. An empty model is filled in any case.
    if (splitRevision_ != part_.gitDiffRowsRevision || split_model_->rowCount() == 0) {
      splitRevision_ = part_.gitDiffRowsRevision;
      moved = split_model_->setRows(
          buildSplitRows(part_.gitCollapsedHunks.empty() ? nullptr : &part_.gitCollapsedHunks,
                         part_.gitDiff),
          part_.gitDiffRowsRevision);
    }
  } else if (!unified_->shows(part_.gitDiffRowsRevision)) {
    // Taken only when they changed (shared, not copied): a key that moves the
    // cursor takes none.
    moved = unified_->setRows(part_.gitDiffRowsShared, part_.gitDiffRowsRevision);
  }
  // Wrapped rows follow the model's changes by themselves; the headers' rows
  // are told again.
  if (relayout || (moved && !wrap_)) layOutRows();
  // Set on each call, since both a new diff and a switch of layout or wrapping can change it.
  setContentWidth(rowWidth());
  // Runs before any scrolling so that scrollTo() works with the new row positions.
  if (relayout || moved) doItemsLayout();
  // Only another file or side goes back to the top left; a reload of the same diff leaves the
  // scroll position alone.
  if (newFile) {
    scrollToTop();
    horizontalScrollBar()->setValue(0);
  }
  syncSelection();

  // A pending find reveal scrolls the current match into view.
  if (part_.gitDiffFindOpen && part_.gitDiffFindReveal) {
    const std::vector<int>& matches = part_.diffFindMatches();
    const int at = part_.gitDiffFindAt;
    // Both the place in the match list and the row it names are checked, as either may lie beyond
    // what is shown now, such as when there are no matches.
    if (at >= 0 && static_cast<size_t>(at) < matches.size() && matches[at] < model()->rowCount()) {
      scrollTo(model()->index(matches[static_cast<size_t>(at)], 0),
               QAbstractItemView::PositionAtCenter);
    }
    // Cleared even when no match was in range, so one request scrolls at most once and later syncs
    // leave the user's scrolling alone.
    part_.gitDiffFindReveal = false;
  }
  viewport()->update();
  syncing_ = false;
}

void DiffList::syncSelection() {
  // The chosen rows live in the part: once it emptied them (a reload, a staged
  // plan), the list keeps no more than its cursor row selected, so what is
  // highlighted is what the keys act on.
  kit::bindCursor(this, part_.gitDiffSelected, !part_.gitDiffChosen.empty());
}

// `hunk` must not be null. It is set for any row in range, a line's row included, and left
// untouched when the row is out of range.
bool DiffList::headerRow(int row, int* hunk) const {
  if (row < 0 || row >= model()->rowCount()) return false;
  if (split_) {
    const splitRow& r = split_model_->row(row);
    *hunk = r.Index;
    return r.header();
  }
  const diffRowRef r = unified_->row(row);
  *hunk = r.Index;
  return r.header();
}

// In viewport coordinates, as visualRect() gives them, so a mouse position can be compared
// directly. A row that is no header gives an empty rectangle.
QRect DiffList::chevronRect(int row) const {
  int hunk = 0;
  if (!headerRow(row, &hunk)) return {};
  return chevronBox(visualRect(model()->index(row, 0)));
}

QRect DiffList::stageLinkRect(int row) const {
  return headerLinkRect(row, true);
}

QRect DiffList::discardLinkRect(int row) const {
  return headerLinkRect(row, false);
}

// Builds the links with the function paintHeader() uses, so the clickable boxes are the drawn
// ones. Asking for the discard link on the staged side gives an empty rectangle, which contains no
// point.
QRect DiffList::headerLinkRect(int row, bool stage) const {
  int hunk = 0;
  if (!headerRow(row, &hunk)) return {};
  const QRect rect = visualRect(model()->index(row, 0));
  for (const headerLink& link : headerLinks(rect, part_.gitDiffStaged)) {
    if (link.stage == stage) return link.box;
  }
  return {};
}

// Takes a point in viewport coordinates. Empty space and hunk headers give nothing.
std::optional<stagePick> DiffList::linePickAt(const QPoint& at) const {
  const QModelIndex index = indexAt(at);
  if (!index.isValid()) return std::nullopt;
  if (!split_) {
    const diffRowRef r = unified_->row(index.row());
    if (r.header()) return std::nullopt;
    return stagePickOf(r);
  }
  // A split row offers the line of the cell under the pointer: a removed line
  // on the left, an added one on the right.
  const splitRow& r = split_model_->row(index.row());
  if (r.header()) return std::nullopt;
  const QRect rect = visualRect(index);
  // The cells meet half way through the gap: in a row 817 px wide that starts at 0, x up to 407 is
  // left (400 + 17 / 2) and 408 on is right. Over the left cell of a row that has only an added
  // line, nothing is picked.
  const bool left = at.x() < rect.left() + DiffRowDelegate::cellWidth(rect.width()) + kSplitGap / 2;
  if (left && r.Left.Kind == '-' && r.LeftIndex >= 0) return stagePick{r.Index, r.LeftIndex};
  if (!left && r.Right.Kind == '+' && r.RightIndex >= 0) return stagePick{r.Index, r.RightIndex};
  return std::nullopt;
}

void DiffList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  RowListView::currentChanged(current, previous);
  // Skips moves made by sync() and a move to the row the part already has, so acted() is reported
  // only for a real change.
  if (syncing_ || !current.isValid() || current.row() == part_.gitDiffSelected) return;
  part_.chooseDiffRows(current.row(), part_.gitDiffChosen);
  acted();
}

void DiffList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  RowListView::selectionChanged(selected, deselected);
  if (syncing_) return;
  std::set<int> rows;
  // Collected as row numbers in a set, so the result is ordered and can be compared with the
  // part's.
  for (const QModelIndex& index : selectionModel()->selectedIndexes()) rows.insert(index.row());
  // One selected row is just the cursor: {4} becomes an empty set, while {4, 5} is kept as chosen
  // rows.
  if (rows.size() < 2) rows.clear();
  if (rows == part_.gitDiffChosen) return;
  part_.chooseDiffRows(part_.gitDiffSelected, std::move(rows));
  acted();
}

void DiffList::keyPressEvent(QKeyEvent* e) {
  if (e->matches(QKeySequence::Find)) {
    part_.openDiffFind();
    acted();
    return;
  }
  // Handled before the base class, whose own copy would put only the current item's text on the
  // clipboard.
  if (e->matches(QKeySequence::Copy)) {
    part_.copyDiffSelection();
    acted();
    return;
  }
  // The keypad's keys carry KeypadModifier, so its Delete works too. With Shift or Ctrl held these
  // keys go on to the base class.
  if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
    switch (e->key()) {
      case Qt::Key_Space:
        diffKeyStage(part_);
        acted();
        return;
      case Qt::Key_Backspace:
      case Qt::Key_Delete:
        diffKeyDiscard(part_);
        acted();
        return;
      case Qt::Key_Escape:
        // Escape is used up only while the find bar is open; otherwise it passes to the base
        // class.
        if (part_.gitDiffFindOpen) {
          part_.closeDiffFind();
          acted();
          return;
        }
        break;
      default:
        break;
    }
  }
  RowListView::keyPressEvent(e);
}

void DiffList::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  const QModelIndex index = indexAt(at);
  int hunk = 0;
  if (index.isValid() && e->button() == Qt::LeftButton && headerRow(index.row(), &hunk)) {
    // The target is 4 px larger on each side than the drawn box, 28 by 28 px, which still fits the
    // 34 px header.
    if (chevronRect(index.row()).adjusted(-4, -4, 4, 4).contains(at)) {
      part_.toggleHunkCollapsed(hunk);
      acted();
      // Returning before the base class means that a press on the chevron or a link leaves the
      // cursor and the selection where they are. A press elsewhere on the header selects its row
      // as usual.
      return;
    }
    if (stageLinkRect(index.row()).contains(at)) {
      part_.stageHunk(hunk);
      acted();
      return;
    }
    if (discardLinkRect(index.row()).contains(at)) {
      part_.discardHunk(hunk);
      acted();
      return;
    }
  }
  RowListView::mousePressEvent(e);
}

void DiffList::contextMenuEvent(QContextMenuEvent* e) {
  // The global position is mapped to the viewport because indexAt() and linePickAt() expect its
  // coordinates.
  const QModelIndex index = indexAt(viewport()->mapFromGlobal(e->globalPos()));
  if (!index.isValid()) return;
  // A click outside the selection moves the cursor there first, so the entries act on the row
  // under the pointer; a click inside keeps the whole selection.
  if (!selectionModel()->isSelected(index)) setCurrentIndex(index);
  QMenu menu(this);
  // Every entry reports acted() after its own action. `run` is moved into the handler, which
  // therefore doesn't depend on the caller's copy.
  auto add = [&](const std::string& label, bool enabled, std::function<void()> run) {
    QAction* a = menu.addAction(kit::actionText(label));
    a->setEnabled(enabled);
    connect(a, &QAction::triggered, this, [this, run = std::move(run)] {
      run();
      acted();
    });
  };
  int hunk = 0;
  if (headerRow(index.row(), &hunk)) {
    const bool collapsed = part_.gitCollapsedHunks.count(hunk) && part_.gitCollapsedHunks.at(hunk);
    add(part_.gitDiffStaged ? L::WorkbenchUnstageHunk() : L::WorkbenchStageHunk(), true,
        [this, hunk] { part_.stageHunk(hunk); });
    if (!part_.gitDiffStaged) {
      add(L::WorkbenchDiscardHunk(), true, [this, hunk] { part_.discardHunk(hunk); });
      // With two or more rows chosen the label speaks of the selection, yet the call is the same
      // and still names the hunk under the pointer.
      add(part_.gitDiffChosen.size() >= 2 ? L::WorkbenchStashSelection() : L::WorkbenchStashHunk(),
          true, [this, hunk] { part_.stashHunk(hunk); });
    }
    add(collapsed ? L::WorkbenchExpandHunk() : L::WorkbenchCollapseHunk(), true,
        [this, hunk] { part_.toggleHunkCollapsed(hunk); });
  } else {
    add(L::ActionCopy(), true, [this] { part_.copyDiffSelection(); });
    add(L::WorkbenchCopyDiff(), true, [this] { part_.copySelectedDiff(); });
    // A changed line (in the split layout: the cell's own) ends with the
    // staging entries.
    const QPoint at = viewport()->mapFromGlobal(e->globalPos());
    if (const std::optional<stagePick> pick = linePickAt(at)) {
      menu.addSeparator();
      for (MenuItem& item : diffLineStageMenu(part_, pick->hunk, pick->line)) {
        // item.run is moved out because the list of items is gone once the loop ends, while the
        // entry fires later, from menu.exec(). An empty function is skipped, since calling one
        // throws.
        add(item.label, item.enabled, [this, run = std::move(item.run)] {
          if (run) run();
        });
      }
    }
  }
  menu.exec(e->globalPos());
}

// ---- the body --------------------------------------------------------------------

DiffBody::DiffBody(WorkbenchPart& part, QWidget* parent) : QWidget(parent), part_(part) {
  setObjectName("diffBody");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  list_ = new DiffList(part_, this);
  col->addWidget(list_, 1);

  footer_ = new QWidget(this);
  footer_->setObjectName("diffTruncatedFooter");
  auto* row = new QHBoxLayout(footer_);
  row->setContentsMargins(8, 4, 8, 4);
  row->setSpacing(8);
  auto* text = new kit::TextLabel(QString(), &DesignPalette::TextMuted, footer_);
  kit::retranslate(*text, &L::WorkbenchDiffTruncated,
                   [text](const QString& t) { text->setTextIfChanged(t); });
  text->setFont(kit::uiFontPx(10));
  row->addWidget(text, 1);
  loadAll_ = kit::ghostButton(QString(), footer_);
  kit::retranslate(*loadAll_, &L::WorkbenchDiffLoadAll, [this](const QString& t) {
    loadAll_->setText(kit::actionText(t.toStdString()));
  });
  loadAll_->setObjectName("diffLoadAll");
  connect(loadAll_, &QPushButton::clicked, this, [this] {
    part_.loadFullDiff();
    // Checked because calling an empty std::function throws, and the callback is unset until
    // setOnActed() runs.
    if (acted_) acted_();
  });
  row->addWidget(loadAll_);
  col->addWidget(footer_);
  // Hidden until a sync() finds a truncated diff.
  footer_->hide();
}

void DiffBody::setOnActed(std::function<void()> acted) {
  // Copied here first and moved into the list second; in the reverse order this copy could be left
  // empty.
  acted_ = acted;
  list_->setOnActed(std::move(acted));
}

void DiffBody::sync() {
  list_->sync();
  // Follows the loaded diff, so the footer goes away by itself once a diff that isn't truncated is
  // in place.
  footer_->setVisible(part_.gitDiff.Truncated);
}

}  // namespace larkspire::views
