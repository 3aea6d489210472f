// The Worktrees dialog (a virtual list of painted rows, the add and move
// forms and the action row) and the repair dialog.

#include "views/worktrees/widgets/worktrees_modal.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/kit/badge_paint.h"
#include "views/kit/bind.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/icons.h"
#include "views/kit/keyed_list_model.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"
#include "views/worktrees/worktrees_part.h"

namespace larkspire::views {

using namespace kit;

namespace {

namespace L = locales;

// Shows the worktrees dialog and the repair dialog as two widgets that hold little state of their
// own. User edits and clicks are written into WorktreesPart, and sync() then reads the part and
// the session's worktree list back into the widgets. The list goes through a model of WorktreeRow
// values, which the delegate measures and paints. Selection travels both ways, takeSelection()
// from list to part and putSelection() from part to list, and the syncing_ flag keeps the second
// from being taken for the first. A dialog must have built its widgets before its first sync(), as
// sync() touches them without checks.
struct WorktreeRow {
  model::WorktreeInfo w;
  // Decides whether sync() hands the list new rows. A field that the delegate starts to paint must
  // be compared here too, or a change in it alone would leave the old row on screen.
  friend bool operator==(const WorktreeRow& a, const WorktreeRow& b) {
    return a.w.Path == b.w.Path && a.w.Head == b.w.Head && a.w.Branch == b.w.Branch &&
           a.w.Detached == b.w.Detached && a.w.Locked == b.w.Locked && a.w.Current == b.w.Current &&
           a.w.Stale == b.w.Stale;
  }
};

using WorktreeModel = KeyedListModel<WorktreeRow>;

// Both sizeHint() and paint() take their metrics from these font functions, which keeps the
// measured height and the painted lines in step.
QFont pathFont() {
  return monoFontPx(11.5);
}
QFont smallFont() {
  return uiFontPx(10);
}
QFont badgeFont() {
  return uiFontPx(9.5, 600);
}

// A row: the path with its badges, the missing-path note of a stale one and
// the branch or short head, padding 4 x 6, one line under another.
class WorktreeDelegate : public QStyledItemDelegate {
 public:
  // The model is held by reference and asked for a row at each call, so it must live as long as
  // the delegate. The list is the parent of both.
  WorktreeDelegate(WorktreeModel& model, QObject* parent)
      : QStyledItemDelegate(parent), model_(model) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const model::WorktreeInfo& w = model_.row(index.row()).w;
    const int small = QFontMetrics(smallFont()).height();
    int h = 4 + QFontMetrics(pathFont()).height() + 4;
    if (w.Stale) h += 1 + small;
    if (!worktreeRefLine(w).empty()) h += 1 + small;
    return {0, h};
  }

  // Works from the right edge inwards for the badges and from the top down for the lines. A change
  // to the paddings or to the 1 pixel between lines must be made in sizeHint() as well, or the
  // last line is cut off or leaves a gap.
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const model::WorktreeInfo& w = model_.row(index.row()).w;
    const DesignPalette& d = designOf(option.widget);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    // Selection wins over hover when a row has both. The fill stops 1 pixel short at the top and
    // bottom, so two filled neighbours stay 2 pixels apart.
    if (selected || hovered) {
      p->setPen(Qt::NoPen);
      p->setBrush(selected ? d.Selection : d.Hover);
      p->drawRoundedRect(QRectF(option.rect).adjusted(0, 1, 0, -1), 4, 4);
    }
    const QRect r = option.rect.adjusted(6, 4, -6, -4);
    // the badges from the right edge, then the path in what is left
    struct badge {
      bool on;
      std::string text;
      QColor fg, bg;
    };
    // Listed in reading order, left to right. The loop below walks it backwards because it places
    // badges from the right, so a current and locked row reads current, then locked.
    const badge badges[] = {
        {w.Current, L::WorkbenchCurrent(), d.Accent, d.AccentSoft},
        {w.Stale, L::WorkbenchWorktreeStale(), d.Danger, d.DangerWash},
        {w.Locked, L::WorkbenchWorktreeLockedToast(), d.Warning, d.WarnWash},
        {w.Detached, L::WorkbenchWorktreeDetached(), d.TextMuted, d.Chrome},
    };
    const QFontMetrics pm(pathFont());
    const int lineCentre = r.top() + pm.height() / 2;
    int right = r.right();
    for (auto it = std::rbegin(badges); it != std::rend(badges); ++it) {
      if (!it->on) continue;
      // The returned x less a gap of 6 is the limit for the next badge, and after the last one for
      // the path. With no badge on, the path keeps the full width.
      right =
          paintBadgeLeftOf(*p, right, lineCentre, qs(it->text), badgeFont(), it->fg, it->bg) - 6;
    }
    p->setFont(pathFont());
    p->setPen(d.Text);
    // Badges can use up a narrow row and push right past the left edge, so the width is held at 0
    // rather than going negative.
    const QRect pathBox(r.left(), r.top(), std::max(0, right - r.left()), pm.height());
    p->drawText(pathBox, Qt::AlignLeft | Qt::AlignVCenter,
                pm.elidedText(shownText(w.Path), Qt::ElideMiddle, pathBox.width()));
    int y = r.top() + pm.height() + 1;
    const QFontMetrics sm(smallFont());
    p->setFont(smallFont());
    // y moves on only when the note is drawn, so the ref line closes up under the path in a row
    // that is not stale.
    if (w.Stale) {
      p->setPen(d.Danger);
      const QRect note(r.left(), y, r.width(), sm.height());
      p->drawText(note, Qt::AlignLeft | Qt::AlignVCenter,
                  sm.elidedText(qs(L::WorkbenchWorktreePathMissing()), Qt::ElideRight, r.width()));
      y += sm.height() + 1;
    }
    if (const std::string ref = worktreeRefLine(w); !ref.empty()) {
      p->setPen(d.TextMuted);
      const QRect line(r.left(), y, r.width(), sm.height());
      p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                  sm.elidedText(shownText(ref), Qt::ElideRight, r.width()));
    }
    p->restore();
  }

  // Gives the whole path, which paint() may have shortened in the middle. Returning false leaves
  // other events, and places without a row, unhandled here.
  bool helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem&,
                 const QModelIndex& index) override {
    if (!index.isValid() || e->type() != QEvent::ToolTip) return false;
    QToolTip::showText(e->globalPos(), shownText(model_.row(index.row()).w.Path), view);
    return true;
  }

 private:
  WorktreeModel& model_;
};

QLineEdit* lineField(QWidget* parent, bool mono) {
  auto* f = new QLineEdit(parent);
  f->setFont(mono ? monoFontPx(11.5) : uiFontPx(12));
  f->setFixedHeight(28);
  return f;
}

// Plain text format matters because a label may be given text with angle brackets or ampersands,
// which would otherwise be read as markup.
TextLabel* mutedLabel(QWidget* parent, double px) {
  auto* l = new TextLabel(QString(), &DesignPalette::TextMuted, parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(uiFontPx(px));
  return l;
}

// The part is the source of truth and the widgets are a view of it. A handler stores the user's
// change first and calls sync() only where something else on screen depends on it.
class WorktreesModal : public QWidget, public Syncable {
 public:
  // The order of the calls below is the order from top to bottom in the dialog. The widget
  // pointers have no value until the builders have run, so sync() comes last.
  explicit WorktreesModal(WorktreesPart& part) : part_(part), session_(part.session()) {
    setObjectName("worktreesModal");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);

    refresh_ = toolButton(Icon::Refresh, QString(), QString(), false, this);
    refresh_->setObjectName("worktreesRefresh");
    connect(refresh_, &QPushButton::clicked, this, [this] { part_.reloadWorktrees(); });
    edgeRow(col, {}, {refresh_});

    search_ = new QueueSearchField(QString(), this);
    search_->setObjectName("worktreesSearch");
    // The text has to reach the part before sync(), which asks the part for the rows that match
    // it.
    search_->onChange([this](const QString& t) {
      part_.setWorktreeSearch(t.toStdString());
      sync();
    });
    col->addWidget(search_);

    addList(col);
    addAddForm(col);
    addMoveRow(col);
    addActions(col);
    sync();
  }

  // Can be called at any time after construction, and repeated calls settle, because unchanged
  // rows and an unchanged selection are left alone. Captions are fetched here, which is why the
  // builders make nearly all widgets with empty text.
  void sync() override {
    setWindowTitle(qs(L::WorkbenchWorktrees()));
    refresh_->setToolTip(qs(L::WorkbenchRefresh()));
    refresh_->setAccessibleName(qs(L::WorkbenchRefresh()));
    const auto& all = session_.gitWorktrees;
    search_->setPlaceholder(qs(L::WorkbenchWorktreeSearchPlaceholder()));
    search_->setText(qs(part_.gitWorktreeSearch));
    // Depends on the full list and not on the matches, so a search that finds nothing keeps its
    // field and can still be changed.
    search_->setVisible(!all.empty());

    // These are indexes into the session's list, while a row in the view is a position in this
    // vector. With matches 1 and 4, the second visible row is row 1 and shows worktree 4.
    const std::vector<int> rows = part_.filteredWorktreeIndexes();
    none_->setTextIfChanged(qs(L::WorkbenchNoWorktrees()));
    filteredNone_->setTextIfChanged(qs(L::WorkbenchWorktreeSearchEmpty()));
    // Page 0 says there are no worktrees, page 1 is the list and page 2 says that none match. The
    // full list is tested first, so an empty one gives page 0 whatever the search holds.
    stack_->setCurrentIndex(all.empty() ? 0 : rows.empty() ? 2 : 1);
    std::vector<WorktreeRow> shown;
    shown.reserve(rows.size());
    for (int i : rows) shown.push_back({all[static_cast<size_t>(i)]});
    // Setting rows disturbs the selection, so it is skipped when nothing visible changed, as after
    // a key typed in the path field.
    if (shown != shown_) {
      // Copied before the move below empties it, since the next sync() compares against shown_.
      shown_ = shown;
      syncing_ = true;  // rows that go take their selection along: not the user's doing
      model_->setRows(std::move(shown), ++revision_);
      syncing_ = false;
    }
    // Must follow the new rows, because it looks up paths and row numbers in the model.
    putSelection();

    const model::WorktreeInfo* sel = part_.selectedWorktree();
    addTitle_->setTextIfChanged(qs(L::WorkbenchWorktreeAdd()));
    // A start point of only blanks counts as none and hides the row. A longer one is cut to its
    // first 12 characters, while a short one such as "main" is shown whole.
    const std::string target(base::TrimSpace(part_.gitWorktreeTarget));
    targetRow_->setVisible(!target.empty());
    target_->setTextIfChanged(shownText(
        L::WorkbenchWorktreeTarget(target.substr(0, std::min<size_t>(12, target.size())))));
    clearTarget_->setToolTip(qs(L::WorkbenchClear()));
    pathLabel_->setTextIfChanged(qs(L::WorkbenchWorktreePath()));
    path_->setPlaceholderText(qs(L::WorkbenchWorktreePathHint()));
    kit::bindText(path_, part_.gitWorktreePath);
    branchLabel_->setTextIfChanged(qs(L::WorkbenchWorktreeBranch()));
    branch_->setPlaceholderText(qs(L::WorkbenchWorktreeBranchHint()));
    kit::bindText(branch_, part_.gitWorktreeBranch);
    newBranch_->setText(qs(L::WorkbenchWorktreeNewBranch()));
    kit::bindSwitch(newBranch_, part_.gitWorktreeNewBranch);

    moveTitle_->setTextIfChanged(qs(L::WorkbenchWorktreeMoveTo()));
    movePath_->setPlaceholderText(qs(L::WorkbenchWorktreeMoveHint()));
    kit::bindText(movePath_, part_.gitWorktreeMovePath);
    move_->setLabel(qs(L::WorkbenchWorktreeMove()));
    // Needs a selected worktree, one that is not current, and a destination. The handler of the
    // destination field calls sync() so that this is judged again at each keystroke.
    move_->setAllowed(sel && !sel->Current && !part_.gitWorktreeMovePath.empty());

    prune_->setText(kit::actionText(L::WorkbenchWorktreePrune()));
    // The button for many appears from two paths on. The single remove button stays beside it and
    // follows the selected worktree alone.
    const size_t many = part_.selectedWorktreePaths().size();
    removeMany_->setVisible(many >= 2);
    removeMany_->setText(kit::actionText(L::WorkbenchRemoveWorktrees(std::to_string(many))));
    remove_->setText(kit::actionText(L::WorkbenchWorktreeRemove()));
    remove_->setEnabled(sel && !sel->Current);
    lock_->setText(kit::actionText(sel && sel->Locked ? L::WorkbenchWorktreeUnlockAction()
                                                      : L::WorkbenchWorktreeLockAction()));
    lock_->setEnabled(sel && !sel->Current);
    create_->setLabel(qs(L::WorkbenchWorktreeCreate()));
    // Only the path is required here; the branch may be left empty.
    create_->setAllowed(!part_.gitWorktreePath.empty());
    revealParent_->setText(kit::actionText(L::WorkbenchRevealParent()));
    // A stale worktree can be repaired or have its parent revealed but not opened, and any other
    // the reverse. With nothing selected, all three are off.
    revealParent_->setEnabled(sel && sel->Stale);
    repair_->setText(kit::actionText(L::WorkbenchWorktreeRepair()));
    repair_->setEnabled(sel && sel->Stale);
    open_->setText(kit::actionText(L::WorkbenchOpenWorktree()));
    open_->setEnabled(sel && !sel->Stale);
    close_->setText(kit::actionText(L::WorkbenchClose()));
    // Measured after the captions are set, so that a tight row cannot squeeze a button below the
    // width of its text.
    for (QPushButton* b :
         {prune_, removeMany_, remove_, lock_, revealParent_, repair_, open_, close_}) {
      b->setMinimumWidth(b->sizeHint().width());
    }
  }

 private:
  // The list of worktrees, or what stands in its place.
  void addList(QVBoxLayout* col) {
    // sync() picks the pages by number, so the order in which they are added must stay: no
    // worktrees, the list, no matches.
    stack_ = new QStackedWidget(this);
    none_ = mutedLabel(stack_, 11.5);
    none_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    none_->setContentsMargins(8, 8, 8, 8);
    stack_->addWidget(none_);
    list_ = new QListView(stack_);
    list_->setObjectName("worktreesList");
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    list_->viewport()->setAutoFillBackground(false);
    // Both callbacks answer with the path. The selection is remembered by path too, as a row
    // number can mean another worktree once the filter changes.
    model_ = new WorktreeModel([](const WorktreeRow& r) { return r.w.Path; },
                               [](const WorktreeRow& r) { return r.w.Path; }, list_);
    // Setting a model gives the view a new selection model, so the connections to selectionModel()
    // have to come after this line.
    list_->setModel(model_);
    list_->setItemDelegate(new WorktreeDelegate(*model_, list_));
    // Qt reports the selection and the current row separately, and one signal can arrive while the
    // other half is still old. Listening to both means that the last one stores the settled state.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { takeSelection(); });
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { takeSelection(); });
    // The row is stored first because openSelectedWorktree() takes no argument and works from the
    // part's selection.
    connect(list_, &QListView::activated, this, [this](const QModelIndex& i) {
      part_.gitWorktreeSelected = i.row();
      part_.openSelectedWorktree();
    });
    stack_->addWidget(list_);
    filteredNone_ = mutedLabel(stack_, 11.5);
    filteredNone_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    filteredNone_->setContentsMargins(8, 8, 8, 8);
    stack_->addWidget(filteredNone_);
    // One height for all three pages keeps the forms below from jumping when the list empties or
    // the search changes.
    stack_->setFixedHeight(220);
    col->addWidget(stack_);
  }

  // Adding: the start point, the path, the branch and whether it is new.
  void addAddForm(QVBoxLayout* col) {
    col->addSpacing(8);
    addTitle_ = mutedLabel(this, 11);
    col->addWidget(addTitle_);
    targetRow_ = new QWidget(this);
    auto* tr = new QHBoxLayout(targetRow_);
    tr->setContentsMargins(0, 0, 0, 0);
    target_ = new TextLabel(QString(), &DesignPalette::TextMuted, targetRow_);
    target_->setObjectName("worktreeTarget");
    target_->setTextFormat(Qt::PlainText);
    target_->setFont(monoFontPx(10.5));
    tr->addWidget(target_, 1);
    clearTarget_ = ghostButton(QStringLiteral("×"), targetRow_);
    clearTarget_->setObjectName("worktreeTargetClear");
    // Drops only the start point. A path and branch already typed stay, and sync() hides the row.
    connect(clearTarget_, &QPushButton::clicked, this, [this] {
      part_.gitWorktreeTarget.clear();
      sync();
    });
    tr->addWidget(clearTarget_);
    col->addWidget(targetRow_);
    pathLabel_ = fieldLabel(QString(), this);
    col->addWidget(pathLabel_);
    path_ = lineField(this, true);
    path_->setObjectName("worktreePath");
    // textEdited fires for the user's typing and not for text set by code, so the write in sync()
    // does not come back here. The sync() call is needed because the create button depends on the
    // path.
    connect(path_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.gitWorktreePath = t.toStdString();
      sync();
    });
    col->addWidget(path_);
    branchLabel_ = fieldLabel(QString(), this);
    col->addWidget(branchLabel_);
    branch_ = lineField(this, true);
    branch_->setObjectName("worktreeBranch");
    // No sync() here, as nothing else in the dialog depends on the branch.
    connect(branch_, &QLineEdit::textEdited, this,
            [this](const QString& t) { part_.gitWorktreeBranch = t.toStdString(); });
    col->addWidget(branch_);
    newBranch_ = new CheckBox(QString(), this);
    newBranch_->setObjectName("worktreeNewBranch");
    // Unlike textEdited, toggled also fires when code changes the box. It then stores the value it
    // was just given, and without a sync() call there is no loop.
    connect(newBranch_, &QCheckBox::toggled, this,
            [this](bool on) { part_.gitWorktreeNewBranch = on; });
    col->addWidget(newBranch_);
  }

  // Moving the selected worktree.
  void addMoveRow(QVBoxLayout* col) {
    col->addSpacing(8);
    moveTitle_ = mutedLabel(this, 11);
    col->addWidget(moveTitle_);
    auto* mr = new QHBoxLayout;
    mr->setSpacing(8);
    movePath_ = lineField(this, true);
    movePath_->setObjectName("worktreeMovePath");
    connect(movePath_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.gitWorktreeMovePath = t.toStdString();
      sync();
    });
    mr->addWidget(movePath_, 1);
    move_ = secondaryButton(QString(), true, false, this);
    move_->setObjectName("worktreeMove");
    connect(move_, &QPushButton::clicked, this, [this] { part_.moveWorktree(); });
    mr->addWidget(move_);
    col->addLayout(mr);
  }

  // The actions under the forms.
  void addActions(QVBoxLayout* col) {
    col->addSpacing(8);
    auto* ar = new QHBoxLayout;
    ar->setSpacing(6);
    prune_ = ghostButton(QString(), this);
    prune_->setObjectName("worktreePrune");
    connect(prune_, &QPushButton::clicked, this, [this] { part_.pruneWorktrees(); });
    removeMany_ = ghostButton(QString(), this);
    removeMany_->setObjectName("worktreeRemoveMany");
    // The paths are asked for at the click and not kept from the last sync(), so the request
    // carries the selection as it is then.
    connect(removeMany_, &QPushButton::clicked, this,
            [this] { part_.requestRemoveWorktrees(part_.selectedWorktreePaths()); });
    remove_ = ghostButton(QString(), this);
    remove_->setObjectName("worktreeRemove");
    connect(remove_, &QPushButton::clicked, this, [this] { part_.requestRemoveWorktree(); });
    lock_ = ghostButton(QString(), this);
    lock_->setObjectName("worktreeLock");
    connect(lock_, &QPushButton::clicked, this, [this] { part_.toggleWorktreeLock(); });
    create_ = secondaryButton(QString(), true, false, this);
    create_->setObjectName("worktreeCreate");
    connect(create_, &QPushButton::clicked, this, [this] { part_.createWorktree(); });
    revealParent_ = ghostButton(QString(), this);
    revealParent_->setObjectName("worktreeRevealParent");
    connect(revealParent_, &QPushButton::clicked, this,
            [this] { part_.revealSelectedWorktreeParent(); });
    repair_ = ghostButton(QString(), this);
    repair_->setObjectName("worktreeRepair");
    connect(repair_, &QPushButton::clicked, this, [this] { part_.openWorktreeRepair(); });
    open_ = ghostButton(QString(), this);
    open_->setObjectName("worktreeOpen");
    connect(open_, &QPushButton::clicked, this, [this] { part_.openSelectedWorktree(); });
    close_ = ghostButton(QString(), this);
    close_->setObjectName("worktreesClose");
    connect(close_, &QPushButton::clicked, this, [this] { part_.closeWorktrees(); });
    // Two lines: the changes of the listed worktrees, then adding, the
    // stale worktree's actions, opening and closing.
    for (QWidget* w : {static_cast<QWidget*>(prune_), static_cast<QWidget*>(removeMany_),
                       static_cast<QWidget*>(remove_), static_cast<QWidget*>(lock_)}) {
      ar->addWidget(w);
    }
    // The stretch after the buttons holds this line to the left; the next line has its stretch in
    // front and sits to the right.
    ar->addStretch(1);
    col->addLayout(ar);
    auto* ar2 = new QHBoxLayout;
    ar2->setSpacing(6);
    ar2->addStretch(1);
    // The casts give the braced list a single element type, which the loop needs because create_
    // is a KitButton and the others are plain push buttons.
    for (QWidget* w : {static_cast<QWidget*>(create_), static_cast<QWidget*>(revealParent_),
                       static_cast<QWidget*>(repair_), static_cast<QWidget*>(open_),
                       static_cast<QWidget*>(close_)}) {
      ar2->addWidget(w);
    }
    col->addLayout(ar2);
  }

  // The user's selection: the current row is the selected one, the chosen
  // rows the multi-selection.
  void takeSelection() {
    // Without this return, rows replaced by sync() would wipe the part's selection, and the
    // selecting done by putSelection() would call sync() again from inside itself.
    if (syncing_) return;
    QItemSelectionModel* s = list_->selectionModel();
    std::set<std::string> chosen;
    for (const QModelIndex& i : s->selectedRows()) chosen.insert(model_->row(i.row()).w.Path);
    part_.gitWorktreeSelection = std::move(chosen);
    const QModelIndex current = s->currentIndex();
    // The current row can be unselected, for instance after a Ctrl+click that takes it out of the
    // selection. It then counts as no selection and -1 is stored, even if other rows are still
    // chosen.
    part_.gitWorktreeSelected = current.isValid() && s->isSelected(current) ? current.row() : -1;
    // Brings the buttons up to date. The putSelection() in it finds the list already as wanted and
    // returns early, which ends the round.
    sync();
  }

  // The feature's selection on the list, without reporting it as the user's.
  void putSelection() {
    QItemSelectionModel* s = list_->selectionModel();
    const int sel = part_.gitWorktreeSelected;
    const int n = model_->rowCount();
    // The wanted rows are the stored paths plus the selected row, so a row set only by its number
    // is highlighted too. A number outside the list, such as 3 with two rows shown, is ignored.
    std::set<std::string> want = part_.gitWorktreeSelection;
    if (sel >= 0 && sel < n) want.insert(model_->row(sel).w.Path);
    std::set<std::string> have;
    for (const QModelIndex& i : s->selectedRows()) have.insert(model_->row(i.row()).w.Path);
    const QModelIndex current = s->currentIndex();
    const int currentRow = current.isValid() ? current.row() : -1;
    // Nothing is touched when both the chosen paths and the current row agree. A stored path that
    // the list does not show can never match, so in that case the selection is simply applied
    // again.
    if (want == have && (sel < 0 || sel >= n || currentRow == sel)) return;
    syncing_ = true;
    // All rows are gathered and applied in one step that also clears the old ones, so rows no
    // longer wanted need no separate deselecting.
    QItemSelection selection;
    for (int i = 0; i < n; ++i) {
      if (want.contains(model_->row(i).w.Path))
        selection.select(model_->index(i), model_->index(i));
    }
    s->select(selection, QItemSelectionModel::ClearAndSelect);
    if (sel >= 0 && sel < n) {
      // NoUpdate moves the current row without altering the selection just made. Scrolling happens
      // only if that row differs from the one before, so a later sync() does not pull back a list
      // the user has scrolled.
      s->setCurrentIndex(model_->index(sel), QItemSelectionModel::NoUpdate);
      if (currentRow != sel) list_->scrollTo(model_->index(sel));
    }
    syncing_ = false;
    list_->viewport()->update();
  }

  // Held by reference, like the session taken from it, so both must outlive the dialog.
  WorktreesPart& part_;
  SessionPart& session_;
  KitButton* refresh_;
  QueueSearchField* search_;
  QStackedWidget* stack_;
  TextLabel* none_;
  QListView* list_;
  WorktreeModel* model_;
  TextLabel* filteredNone_;
  TextLabel* addTitle_;
  QWidget* targetRow_;
  TextLabel* target_;
  QPushButton* clearTarget_;
  TextLabel* pathLabel_;
  QLineEdit* path_;
  TextLabel* branchLabel_;
  QLineEdit* branch_;
  CheckBox* newBranch_;
  TextLabel* moveTitle_;
  QLineEdit* movePath_;
  KitButton* move_;
  QPushButton* prune_;
  QPushButton* removeMany_;
  QPushButton* remove_;
  QPushButton* lock_;
  KitButton* create_;
  QPushButton* revealParent_;
  QPushButton* repair_;
  QPushButton* open_;
  QPushButton* close_;
  // The rows last given to the model, kept only to tell whether the next sync() has anything new.
  std::vector<WorktreeRow> shown_;
  // Raised with each new set of rows, so no two sets carry the same number.
  uint64_t revision_ = 0;
  // True while code, not the user, changes the rows or the selection. Each place that sets it must
  // clear it again, or later clicks in the list would be ignored.
  bool syncing_ = false;
};

// Follows the same round as the worktrees dialog, with the typed path, the target and the busy
// flag all kept in the part. The part can therefore change the path or the busy state, and the
// next sync() shows it.
class WorktreeRepairModal : public QWidget, public Syncable {
 public:
  explicit WorktreeRepairModal(WorktreesPart& part) : part_(part), session_(part.session()) {
    setObjectName("worktreeRepairModal");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    hint_ = new TextLabel(QString(), &DesignPalette::TextMuted, this);
    hint_->setTextFormat(Qt::PlainText);
    hint_->setFont(uiFontPx(10.5));
    hint_->setWordWrap(true);
    col->addWidget(hint_);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    path_ = lineField(this, true);
    path_->setObjectName("worktreeRepairPath");
    // The repair button depends on this text, so each edit has to end in sync().
    connect(path_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.worktreeRepairPath = t.toStdString();
      sync();
    });
    // Enter starts the same repair as the button. While a repair is busy the field is disabled and
    // receives no keys, so Enter cannot start another.
    connect(path_, &QLineEdit::returnPressed, this, [this] { part_.repairWorktree(); });
    row->addWidget(path_, 1);
    choose_ = ghostButton(QString(), this);
    choose_->setObjectName("worktreeRepairChoose");
    connect(choose_, &QPushButton::clicked, this, [this] { part_.chooseWorktreeRepairPath(); });
    row->addWidget(choose_);
    col->addLayout(row);
    col->addSpacing(4);
    cancel_ = ghostButton(QString(), this);
    cancel_->setObjectName("worktreeRepairCancel");
    connect(cancel_, &QPushButton::clicked, this, [this] { part_.closeWorktreeRepair(); });
    repair_ = primaryActionButton(QString(), false, false, this);
    repair_->setObjectName("worktreeRepairRun");
    connect(repair_, &QPushButton::clicked, this, [this] { part_.repairWorktree(); });
    footerRow(col, {cancel_, repair_}, 8);
    sync();
  }

  void sync() override {
    // While busy, the path, the chooser and the cancel button are all disabled, so the input stays
    // as it was when the repair began.
    const bool busy = part_.worktreeRepairBusy;
    setWindowTitle(qs(L::WorkbenchWorktreeRepairTitle()));
    hint_->setTextIfChanged(shownText(L::WorkbenchWorktreeRepairHint(part_.worktreeRepairTarget)));
    path_->setPlaceholderText(qs(L::WorkbenchWorktreeRepairPlaceholder()));
    kit::bindText(path_, part_.worktreeRepairPath);
    path_->setEnabled(!busy);
    choose_->setText(kit::actionText(L::WorkbenchChoose()));
    choose_->setEnabled(!busy);
    cancel_->setText(kit::actionText(L::ActionCancel()));
    cancel_->setEnabled(!busy);
    repair_->setLabel(qs(L::WorkbenchWorktreeRepair()));
    repair_->setBusy(busy);
    repair_->setAllowed(!part_.worktreeRepairPath.empty());
  }

 private:
  WorktreesPart& part_;
  SessionPart& session_;
  TextLabel* hint_;
  QLineEdit* path_;
  QPushButton* choose_;
  QPushButton* cancel_;
  KitButton* repair_;
};

}  // namespace

// Registers functions that build the dialogs, not the dialogs themselves. Each call makes a new
// widget, so what must last from one opening to the next belongs in the part. The functions
// capture the part by reference, so it must still exist whenever the stack calls them.
void registerWorktreeModals(DialogStack& stack, WorktreesPart& part) {
  stack.registerDialog(
      kWorktreesDialog, [&part]() { return new WorktreesModal(part); }, 680);
  stack.registerDialog(
      kWorktreeRepairDialog, [&part]() { return new WorktreeRepairModal(part); }, 560);
}

}  // namespace larkspire::views
