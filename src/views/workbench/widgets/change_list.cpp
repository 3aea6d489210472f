/*
 * Shows the workbench part's change rows as a list of group headers, directories and files, and
 * turns clicks and keys into fold, selection, stage and discard calls on that part. The part owns
 * the state: sync() pulls rows, tree mode and selection from it, and the delegate reads collapse
 * marks and change records from it while painting. Group headers are widgets laid over their rows
 * because they hold buttons; the other rows are painted. After a user action the list calls
 * acted(). While sync() runs, syncing_ stops the selection handlers from writing its own changes
 * back to the part.
 */
#include "views/workbench/widgets/change_list.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <utility>

#include "locales/catalog_gen.h"
#include "views/kit/badge_paint.h"
#include "views/kit/bind.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/keyed_list_model.h"
#include "views/kit/kit.h"
#include "views/kit/retranslate.h"
#include "views/kit/shown_text.h"
#include "views/workbench/changes_pane.h"

namespace larkspire::views {
namespace {

// A directory row has a Header text too, so Dir must be ruled out.
bool groupHeader(const workbenchRow& r) {
  return !r.Header.empty() && !r.Dir;
}

}  // namespace

// The rows as the view sees them: file rows select; headers and directories
// do not (a click on them folds them).
class ChangeRowsModel : public kit::KeyedListModel<workbenchRow> {
 public:
  explicit ChangeRowsModel(QObject* parent)
      : KeyedListModel([](const workbenchRow& r) { return r.key(); },
                       [](const workbenchRow& r) { return r.label(); }, parent,
                       [](const workbenchRow& r) { return r.keyHash(); }) {
    setFreesRowsOffThread(kFreeOffMainFrom);
  }
  // The row number is checked before row() is called. Headers and directories stay enabled, so
  // they still take clicks, but without the selectable flag they can't enter the selection.
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid() || index.row() >= rowCount()) return Qt::NoItemFlags;
    return row(index.row()).file() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
  }
  // Set by ChangeList::sync() and read by both the delegate and the row heights, so that painting
  // and layout follow the same mode.
  bool tree = false;
};

namespace {

// ---- painting ------------------------------------------------------------------

// A small label in a rounded box; returns its width. right: x of its right edge.
int paintBadge(QPainter& p, int right, int centreY, const QString& text, const QFont& font,
               const QColor& fg, const QColor& bg, const QColor& border, int minWidth = 0) {
  const QFontMetrics fm(font);
  // The text gets 6 pixels on either side unless minWidth is larger: a text 20 wide makes a box of
  // 32, and a digit 6 wide with a minimum of 18 makes one of 18.
  const int w = std::max(minWidth, fm.horizontalAdvance(text) + 12);
  const int h = fm.height() + 2;
  const QRect box(right - w, centreY - h / 2, w, h);
  // An invalid colour stands for no outline.
  p.setPen(border.isValid() ? QPen(border) : Qt::NoPen);
  p.setBrush(bg);
  // The half-pixel inset puts a one-pixel outline on pixel centres, so it stays sharp under
  // antialiasing.
  p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.setPen(fg);
  p.setFont(font);
  p.drawText(box, Qt::AlignCenter, text);
  return w;
}

int paintCountBadge(QPainter& p, int right, int centreY, int count, const DesignPalette& d) {
  // Returning 0 tells the caller to keep no room for a badge.
  if (count < 1) return 0;
  return paintBadge(p, right, centreY, QString::number(count), kit::monoFontPx(10), d.TextMuted,
                    d.ChromeAlt, QColor(), 18);
}

// Draws directory and file rows. A row holds an index into the session's snapshot rather than the
// change itself, so each paint looks the change up again. The delegate keeps references to the
// part and the model, and both must outlive it.
class ChangeRowDelegate : public QStyledItemDelegate {
 public:
  ChangeRowDelegate(WorkbenchPart& part, ChangeRowsModel& model, QObject* parent)
      : QStyledItemDelegate(parent), part_(part), session_(part.session()), model_(model) {}

  // Uses the same height function as the list's own row-height callback, so the two can't
  // disagree.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    return {0, changeRowHeight(model_.row(index.row()), model_.tree)};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const workbenchRow& r = model_.row(index.row());
    if (groupHeader(r)) return;  // its widget draws it
    QStyleOptionViewItem opt = option;
    // Fills in the selected and hovered state for the panel drawn below. The text is emptied
    // because the paint functions draw it themselves.
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* view = opt.widget;
    const DesignPalette& d = kit::designOf(view);
    view->style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, p, view);
    // The functions below change pen, brush, font and clip. The view uses this painter for further
    // rows, so its state has to be restored.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Keeps a row's drawing out of its neighbours; a layout taller than the row is cut off here.
    p->setClipRect(opt.rect);
    if (r.Dir) {
      paintDir(*p, opt.rect, r, d);
    } else if (const model::Change* c = change(r)) {
      if (model_.tree) {
        paintTreeFile(*p, opt.rect, r, *c, d);
      } else {
        paintFlatFile(*p, opt.rect, *c, d);
      }
    }
    p->restore();
  }

  // Returns false when no tip was shown: for another kind of event, a row with no change to look
  // up, or an empty text.
  bool helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem&,
                 const QModelIndex& index) override {
    if (!index.isValid() || e->type() != QEvent::ToolTip) return false;
    const workbenchRow& r = model_.row(index.row());
    QString tip;
    if (r.Dir) {
      tip = kit::shownText(changeTreeDirTip(r.Path));
    } else if (const model::Change* c = change(r)) {
      tip = kit::shownText(changeRowTooltip(*c));
    }
    if (tip.isEmpty()) return false;
    QToolTip::showText(e->globalPos(), tip, view);
    return true;
  }

 private:
  // The snapshot may have been replaced since the rows were built, so the index is checked against
  // the present one: with 3 changes, 0 to 2 are found, while -1 and 3 give null. The pointer leads
  // into the snapshot's vector and must not be kept beyond the call that asked for it.
  const model::Change* change(const workbenchRow& r) const {
    if (!session_.gitStatus || r.Change < 0 ||
        static_cast<size_t>(r.Change) >= session_.gitStatus->Changes.size()) {
      return nullptr;
    }
    return &session_.gitStatus->Changes[static_cast<size_t>(r.Change)];
  }

  // 12 pixels a level, capped so that deep paths leave room for names: depth 3 gives 36, and depth
  // 10 or more gives 120.
  static int indent(const workbenchRow& r) { return std::min(12 * r.Depth, 120); }

  static void paintIcon(QPainter& p, Icon icon, int x, int centreY, int size, const QColor& c,
                        qreal dpr) {
    // The pixmap is made for the device's pixel ratio, so icons stay sharp on scaled screens.
    p.drawPixmap(QRect(x, centreY - size / 2, size, size), iconPixmap(icon, c, size, dpr));
  }

  void paintDir(QPainter& p, const QRect& rect, const workbenchRow& r,
                const DesignPalette& d) const {
    const qreal dpr = p.device()->devicePixelRatioF();
    const int cy = rect.center().y() + 1;
    int x = rect.left() + indent(r);
    // Read from the part at paint time, so a fold mark needs no copy in the row.
    const bool collapsed = part_.gitCollapsedDirs.count(r.Path) > 0;
    paintIcon(p, collapsed ? Icon::ChevronRight : Icon::ChevronDown, x, cy, 12, d.TextFaint, dpr);
    x += 16;
    paintIcon(p, Icon::Folder, x, cy, 13, d.TextFaint, dpr);
    x += 17;
    // Drawn before the title because its width decides how much room the title has.
    const int badge = paintCountBadge(p, rect.right() - 6, cy, r.Count, d);
    const QFont font = kit::uiFontPx(11.5, 500);
    p.setFont(font);
    p.setPen(d.TextMuted);
    // The title ends 6 pixels before the badge. In a row from 0 to 299 at depth 1, x is 12 + 16 +
    // 17 = 45, and a badge of 18 leaves 299 - 6 - 18 - 6 - 45 = 224.
    const QRect text(x, rect.top(), rect.right() - 6 - badge - 6 - x, rect.height());
    p.drawText(
        text, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(font).elidedText(kit::shownText(r.Header), Qt::ElideRight, text.width()));
  }

  // The Submodule and LFS badges from the right edge; returns their width.
  static int paintKindBadges(QPainter& p, int right, int cy, const model::Change& c,
                             const DesignPalette& d) {
    // Counts the width taken so far, so that the next badge goes to the left of the last one.
    // Badges 30 and 60 wide put the second one's right edge 34 further left and return 98; the
    // last 4 pixels are the gap before the file name.
    int used = 0;
    const QFont font = kit::uiFontPx(10);
    for (auto [on, text] : {std::pair{c.LFS, locales::WorkbenchLFS()},
                            std::pair{c.Submodule, locales::WorkbenchSubmodule()}}) {
      if (!on) continue;
      used += paintBadge(p, right - used, cy, qs(text), font, d.TextMuted, d.Chrome, d.Border) + 4;
    }
    return used;
  }

  void paintTreeFile(QPainter& p, const QRect& rect, const workbenchRow& r, const model::Change& c,
                     const DesignPalette& d) const {
    const int cy = rect.center().y() + 1;
    int x = rect.left() + indent(r) + 16;  // the empty box where directories draw a chevron
    kit::paintStatusChip(p, QRect(x, cy - 8, 16, 16), c.StatusLetter, c.Conflict, d);
    x += 22;
    // The badges go first, since the name gets whatever width they leave.
    const int badges = paintKindBadges(p, rect.right() - 6, cy, c, d);
    const QFont font = kit::monoFontPx(11.5);
    QFont bold = font;
    bold.setWeight(QFont::Medium);
    p.setFont(bold);
    p.setPen(d.Text);
    const QRect text(x, rect.top(), rect.right() - 6 - badges - x, rect.height());
    // The name alone is enough here: the directory rows above show the rest of the path.
    const std::string name = changePathParts(c.Path).second;
    // Cutting the middle keeps both the start of the name and its extension readable.
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(bold).elidedText(kit::shownText(name), Qt::ElideMiddle, text.width()));
  }

  // Draws up to two lines: the status chip, name and badges, then the directory in smaller type.
  // The row height comes from changeRowHeight, so a change to the margins or fonts here must still
  // fit that height.
  void paintFlatFile(QPainter& p, const QRect& rect, const model::Change& c,
                     const DesignPalette& d) const {
    const auto [dir, name] = changePathParts(c.Path);
    const QRect inner = rect.adjusted(12, 8, -12, -8);
    QFont nameFont = kit::monoFontPx(12.5);
    nameFont.setWeight(QFont::Medium);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
    const QFontMetrics nm(nameFont);
    const int lineH = nm.height();
    kit::paintStatusChip(p, QRect(inner.left(), inner.top() + (lineH - 16) / 2, 16, 16),
                         c.StatusLetter, c.Conflict, d);
    const int x = inner.left() + 24;
    const int cy = inner.top() + lineH / 2;
    const int badges = paintKindBadges(p, inner.right(), cy, c, d);
    p.setFont(nameFont);
    p.setPen(d.Text);
    const QRect nameBox(x, inner.top(), inner.right() - badges - x, lineH);
    p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
               nm.elidedText(kit::shownText(name), Qt::ElideMiddle, nameBox.width()));
    // A file at the top of the repository has no directory, so its second line stays empty.
    if (dir.empty()) return;
    const QFont dirFont = kit::monoFontPx(10);
    p.setFont(dirFont);
    p.setPen(d.TextFaint);
    // The badges sit on the first line, so the directory may use the full width beneath them.
    const QRect dirBox(x, inner.top() + lineH + 4, inner.right() - x,
                       QFontMetrics(dirFont).height());
    // Cut from the left, so the folders nearest to the file stay visible.
    p.drawText(
        dirBox, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(dirFont).elidedText(kit::shownText(dir), Qt::ElideLeft, dirBox.width()));
  }

  WorkbenchPart& part_;
  const SessionPart& session_;
  ChangeRowsModel& model_;
};

// A group header: chevron, title, the batch buttons and the count badge; a
// click folds the group.
class GroupHeaderRow : public QFrame {
 public:
  // Builds the parts once; set() fills them in and may be called again for the same widget. The
  // title takes the spare width, which pushes the buttons and the badge to the right edge.
  GroupHeaderRow(WorkbenchPart& part, std::function<void()> acted, QWidget* parent)
      : QFrame(parent), part_(part), acted_(std::move(acted)) {
    setAttribute(Qt::WA_StyledBackground);
    setProperty("kind", "changesGroup");
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row_ = row;
    row->setSpacing(6);
    chevron_ = new kit::IconView(Icon::ChevronDown, 12, &DesignPalette::TextFaint, this);
    row->addWidget(chevron_);
    title_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, this);
    row->addWidget(title_, 1);
    for (int i = 0; i < 2; ++i) {
      buttons_[i] = kit::iconAction(Icon::StageAll, QString(), false, this);
      buttons_[i]->hide();
      // The batch name is read at the time of the click, so a button that set() has given another
      // batch runs the new one.
      connect(buttons_[i], &QPushButton::clicked, this, [this, i] {
        runGroupBatch(part_, batches_[i]);
        acted_();
      });
      row->addWidget(buttons_[i]);
    }
    badge_ = new QLabel(this);
    badge_->setProperty("kind", "countBadge");
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setMinimumWidth(18);
    badge_->setFont(kit::monoFontPx(10));
    row->addWidget(badge_);
  }

  // Brings the header in line with its row and the part's batch state. It runs on each sync even
  // if the rows are the same, because progress and collapse marks change on their own.
  void set(const workbenchRow& r, bool tree) {
    // Copied, since a later click needs the path when the row passed in here may be gone.
    path_ = r.Path;
    // Groups and directories keep their folds in one set, keyed by the row's path.
    const bool collapsed = part_.gitCollapsedDirs.count(r.Path) > 0;
    chevron_->setIcon(collapsed ? Icon::ChevronRight : Icon::ChevronDown);
    title_->setFont(kit::uiFontPx(tree ? 11.5 : 11, 600));
    title_->setTextIfChanged(qs(r.Header));
    if (tree) {
      row_->setContentsMargins(0, 3, 6, 3);
    } else {
      row_->setContentsMargins(8, 3, 8, 3);
    }
    const std::vector<batchButtonView> views = groupBatchButtons(part_, r.Group);
    for (size_t i = 0; i < 2; ++i) {
      kit::KitButton* b = buttons_[i];
      // A group may offer fewer than two batches. A button left over from an earlier state is
      // hidden.
      if (i >= views.size()) {
        b->hide();
        continue;
      }
      const batchButtonView& v = views[i];
      batches_[i] = v.batch;
      b->setIcon(v.batch == "unstage-all" ? Icon::UnstageAll
                 : v.batch == "stage-all" ? Icon::StageAll
                                          : Icon::Trash);
      b->setTextRole(v.danger ? &DesignPalette::Danger : &DesignPalette::TextMuted);
      b->iconView()->setRole(v.danger ? &DesignPalette::Danger : &DesignPalette::TextMuted);
      setAccessible(*b, qs(v.label));
      setTip(*b, qs(v.label));
      b->setBusy(v.busy);
      b->setAllowed(v.enabled);
      // Compared first, so an unchanged progress text causes no new layout.
      if (b->text() != qs(v.progress)) b->setText(qs(v.progress));
      b->show();
    }
    // An empty group shows no badge at all rather than a 0.
    const QString count = r.Count > 0 ? QString::number(r.Count) : QString();
    if (badge_->text() != count) badge_->setText(count);
    badge_->setVisible(r.Count > 0);
    setAccessibleName(qs(r.label()));
  }

 protected:
  // The press is handled here and not passed to the list underneath, so folding a group leaves the
  // current row and the selection alone.
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    part_.toggleCollapsedDir(path_);
    acted_();
  }

 private:
  WorkbenchPart& part_;
  std::function<void()> acted_;
  QHBoxLayout* row_;
  kit::IconView* chevron_;
  kit::TextLabel* title_;
  kit::KitButton* buttons_[2];
  // The batch that each button runs, at the same index as in buttons_.
  std::string batches_[2];
  QLabel* badge_;
  std::string path_;
};

}  // namespace

// ---- the view ------------------------------------------------------------------

ChangeList::ChangeList(WorkbenchPart& part, QWidget* parent)
    : RowListView(parent), part_(part), model_(new ChangeRowsModel(this)) {
  // The model and the delegate are children of this list and go with it. The part is held by
  // reference and must outlive the list.
  setObjectName("changeList");
  setModel(model_);
  setItemDelegate(new ChangeRowDelegate(part_, *model_, this));
  // Row heights differ by kind; the list lays them out from the rows alone.
  // A row's height follows its kind and path, which its key holds.
  setRowHeight([this](int row) {
    if (static_cast<size_t>(row) < rowHeights_.size()) return int{rowHeights_[row]};
    return changeRowHeight(model_->row(row), model_->tree);
  });
  setChangedRowsKeepHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  viewport()->setAttribute(Qt::WA_Hover);
  kit::retranslate(*this, &locales::WorkbenchChanges,
                   [this](const QString& text) { setAccessibleName(text); });
  restoreLook_ = kit::softSelection(this);
}

ChangeList::~ChangeList() = default;

// Brings the list in line with the part. The order matters: the mode and the heights must be right
// before the rows go in, and the headers and the selection need the new rows in the model.
void ChangeList::sync() {
  // Changing rows and cursor sets off currentChanged() and selectionChanged(). Without this flag
  // they would take the list's half-updated selection for the user's choice and store it in the
  // part.
  syncing_ = true;
  const bool tree = part_.gitTreeMode;
  const bool modeChanged = model_->tree != tree;
  model_->tree = tree;
  // Tree rows sit 12 from the sides, flat rows 8.
  const int side = tree ? 12 : 8;
  if (viewportMargins().left() != side) setViewportMargins(side, 0, side, 4);
  // Every row's height moves with the mode: lay them all out again.
  if (modeChanged) {
    // These heights were worked out for the other mode.
    rowHeights_.clear();
    invalidateRows();
  }
  // The rows come with a copy of their own made off the main thread, with
  // the update, the header rows and the heights worked out; only rows built
  // here are copied and searched here.
  const uint64_t revision = part_.gitRowsRevision;
  // When this revision is already shown the rows stay as they are, but the headers and the
  // selection are still synced below.
  if (!model_->shows(revision)) {
    // The prepared copy is used if it was made for this very revision; otherwise it describes
    // other rows, and the list falls back to copying gitRows.
    if (part_.gitListRowsRevision == revision && part_.gitListRows.digest) {
      // Heights first: the rows the update inserts are laid out from them.
      rowHeights_ = std::exchange(part_.gitListHeights, {});
      // The exchange moves the rows out and leaves the part's copy empty, so a prepared set is
      // handed over once.
      model_->setRows(std::exchange(part_.gitListRows, {}), revision);
      headerRows_ = std::exchange(part_.gitListHeaders, {});
    } else {
      // Cleared before the rows go in: the old heights belong to the old rows, and with none
      // stored the height callback works each one out.
      rowHeights_.clear();
      model_->setRows(part_.gitRows, revision);
      headerRows_ = changeGroupHeaderRows(model_->rows());
    }
  }
  // Batch state and collapse marks change without a rebuild.
  syncHeaders();
  syncSelection();
  syncing_ = false;
}

// Gives each group header row its widget, creating one where the row has none yet and refreshing
// it either way. headerRows_ must belong to the rows now in the model; an index outside them is
// skipped.
void ChangeList::syncHeaders() {
  const std::vector<workbenchRow>& rows = model_->rows();
  for (const int i : headerRows_) {
    if (i < 0 || static_cast<size_t>(i) >= rows.size()) continue;
    const QModelIndex index = model_->index(i);
    // The cast holds because this function sets the list's index widgets and makes them all
    // GroupHeaderRow.
    auto* header = static_cast<GroupHeaderRow*>(indexWidget(index));
    if (!header) {
      header = new GroupHeaderRow(
          part_, [this] { acted(); }, viewport());
      setIndexWidget(index, header);
    }
    header->set(rows[static_cast<size_t>(i)], model_->tree);
  }
}

void ChangeList::syncSelection() {
  // The chosen rows live in the part: once it emptied them (after staging them),
  // the list keeps no more than its current row selected.
  kit::bindCursor(this, part_.gitSelected, !part_.gitChosen.empty());
}

// Passes a move of the current row on to the part. A row the part already has selected is not
// reported again, and an invalid one, as in an emptied list, leaves the part's selection alone.
void ChangeList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  RowListView::currentChanged(current, previous);
  if (syncing_ || !current.isValid() || current.row() == part_.gitSelected) return;
  part_.chooseGitRow(current.row());
  acted();
}

// Rebuilds the whole choice from the present selection instead of applying the two differences, so
// the part's set can't drift from what is shown.
void ChangeList::selectionChanged(const QItemSelection& selected,
                                  const QItemSelection& deselected) {
  RowListView::selectionChanged(selected, deselected);
  if (syncing_) return;
  std::set<std::string> keys;
  for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
    // Stored by key and not by row number, so the choice still names the same files after rows
    // move.
    if (model_->row(index.row()).file()) keys.insert(model_->row(index.row()).key());
  }
  // A single selected row is no batch; gitSelected already covers it. Going from two rows to one
  // therefore empties the choice, and Space acts on that one row.
  if (keys.size() < 2) keys.clear();
  part_.setGitChosen(std::move(keys));
}

void ChangeList::keyPressEvent(QKeyEvent* e) {
  // The keypad's own Delete carries KeypadModifier, so that one is let through. Any other modifier
  // leaves the key to the base class.
  if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
    switch (e->key()) {
      case Qt::Key_Space:
        changesKeyStage(part_);
        acted();
        // Returning here keeps Space from the base class, which would apply it to the selection.
        return;
      case Qt::Key_Backspace:
      case Qt::Key_Delete:
        changesKeyDiscard(part_);
        acted();
        return;
      default:
        break;
    }
  }
  RowListView::keyPressEvent(e);
}

// A left press on a directory folds it and stops there, so the base class doesn't move the current
// row. Other presses, including right ones on directories, take the usual path.
void ChangeList::mousePressEvent(QMouseEvent* e) {
  const QModelIndex index = indexAt(e->position().toPoint());
  if (index.isValid() && e->button() == Qt::LeftButton && model_->row(index.row()).Dir) {
    part_.toggleCollapsedDir(model_->row(index.row()).Path);
    acted();
    return;
  }
  RowListView::mousePressEvent(e);
}

void ChangeList::contextMenuEvent(QContextMenuEvent* e) {
  // indexAt() expects viewport coordinates, which differ from the list's own by the side margins.
  const QModelIndex index = indexAt(viewport()->mapFromGlobal(e->globalPos()));
  if (!index.isValid()) return;
  const std::vector<MenuItem> items = changeRowMenu(part_, index.row());
  if (items.empty()) return;
  QMenu menu(this);
  // exec() returns after the menu has closed, so the local menu and the items outlast their use.
  fillMenu(menu, items, [this] { acted(); });
  menu.exec(e->globalPos());
}

// HoverLeave counts as well, so the last hovered row loses its highlight when the pointer leaves
// the list. The event still goes on to the base class.
bool ChangeList::viewportEvent(QEvent* e) {
  // A hovered row repaints as the pointer moves over it.
  if (e->type() == QEvent::HoverMove || e->type() == QEvent::HoverLeave) viewport()->update();
  return RowListView::viewportEvent(e);
}

}  // namespace larkspire::views
