/*
 * Builds the stash list column and the detail pane beside it, and keeps both in step with the
 * fields of the shared StashesPart and session. User actions write into the part or call its
 * methods and then report through acted(), while sync() carries state the other way, into the
 * widgets. The handlers listen to signals for user edits, or are blocked during a refresh, so a
 * sync does not look like input. Each stacked widget shows a list, a spinner or an empty state,
 * with page numbers set by the order the constructors add them. Both constructors end in sync(),
 * so every widget it touches must exist by then.
 */
#include "views/stashes/widgets/stashes_pane.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <set>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/kit/bind.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/icons.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"
#include "views/stashes/stashes_part.h"
#include "views/stashes/widgets/stash_lists.h"

namespace larkspire::views {

namespace L = locales;
using kit::shownText;

namespace {

// Sets no colour of its own; the overload below takes a theme role for that.
QLabel* plainLabel(QWidget* parent, const QFont& font) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  return l;
}

// A plain-text label drawn in colour of the theme shown, light or dark.
QLabel* plainLabel(QWidget* parent, kit::Role colour, const QFont& font) {
  return kit::plainLabel(parent, colour, font, false);
}

// isVisibleTo() tells whether the widget would show if its parent did, so this works while the
// whole pane is hidden. With isVisible(), hiding a widget in a hidden pane would be skipped, and
// it would appear with the pane later.
void setShown(QWidget* w, bool on) {
  if (w->isVisibleTo(w->parentWidget()) != on) w->setVisible(on);
}

// A worktree row: its labels laid out inside; one that opens a tab is a
// button (a click, Space or Enter), tinted while hovered.
class WorktreeRow : public QAbstractButton {
 public:
  // A row that does not open stays out of the focus chain and gets no hover tracking, and the
  // mouse handlers below ignore it.
  WorktreeRow(bool opens, QWidget* parent) : QAbstractButton(parent), opens_(opens) {
    setObjectName("worktreeRow");
    setFocusPolicy(opens ? Qt::StrongFocus : Qt::NoFocus);
    if (opens) setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover, opens);
  }
  // What Up (-1) and Down (+1) do on this row.
  void setOnStep(std::function<void(WorktreeRow*, int)> step) { step_ = std::move(step); }

 protected:
  // Paints only the background tint, for the hovered or the focused row; the labels are child
  // widgets and draw themselves on top.
  void paintEvent(QPaintEvent*) override {
    if (!opens_ || !(underMouse() || hasFocus())) return;
    const DesignPalette& d = kit::designOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(d.Hover);
    p.drawRoundedRect(QRectF(rect()), 5, 5);
  }
  // The tint depends on focus, so gaining or losing it asks for a repaint.
  void focusInEvent(QFocusEvent* e) override {
    update();
    QAbstractButton::focusInEvent(e);
  }
  void focusOutEvent(QFocusEvent* e) override {
    update();
    QAbstractButton::focusOutEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The row's menu is the right button's, never a click.
    if (!opens_ || e->button() != Qt::LeftButton) return;
    QAbstractButton::mouseReleaseEvent(e);
  }
  // Filtered like the release, so a right press does not put the button in its pressed state.
  void mousePressEvent(QMouseEvent* e) override {
    if (!opens_ || e->button() != Qt::LeftButton) return;
    QAbstractButton::mousePressEvent(e);
  }
  // Return and Enter are turned into a click here, and Space is left to the base class. Up and
  // Down are taken before the base class sees them, as it has its own arrow handling that moves
  // focus between buttons.
  void keyPressEvent(QKeyEvent* e) override {
    if (opens_ && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
      click();
      return;
    }
    // Up and Down walk the rows, and Up from the first goes back to the
    // stashes above.
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
      e->accept();
      if (step_) step_(this, e->key() == Qt::Key_Down ? 1 : -1);
      return;
    }
    QAbstractButton::keyPressEvent(e);
  }

 private:
  bool opens_;
  std::function<void(WorktreeRow*, int)> step_;
};

}  // namespace

// ---- the list column --------------------------------------------------------------

StashesPane::StashesPane(StashesPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()) {
  setObjectName("stashesPane");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);

  // The create form.
  auto* form = new QFrame(this);
  form->setObjectName("stashCreateForm");
  auto* formCol = new QVBoxLayout(form);
  formCol->setContentsMargins(8, 6, 8, 8);
  formCol->setSpacing(6);
  message_ = new QLineEdit(form);
  message_->setObjectName("stashMessage");
  // textEdited fires for typing only, so the setText() in sync() does not come back here. The
  // check boxes use clicked for the same reason.
  connect(message_, &QLineEdit::textEdited, this, [this](const QString& t) {
    part_.gitStashMessage = t.toStdString();
    acted();
  });
  formCol->addWidget(message_);
  auto* opts = new QHBoxLayout();
  untracked_ = new kit::CheckBox(QString(), form);
  connect(untracked_, &QCheckBox::clicked, this, [this](bool on) {
    part_.gitStashIncludeUntracked = on;
    acted();
  });
  stagedOnly_ = new kit::CheckBox(QString(), form);
  connect(stagedOnly_, &QCheckBox::clicked, this, [this](bool on) {
    part_.gitStashStagedOnly = on;
    acted();
  });
  opts->addWidget(untracked_);
  opts->addWidget(stagedOnly_);
  opts->addStretch(1);
  formCol->addLayout(opts);
  auto* createRow = new QHBoxLayout();
  createRow->addStretch(1);
  create_ = kit::actionButton(QString(), true, false, form);
  create_->setObjectName("stashCreate");
  connect(create_, &QPushButton::clicked, this, [this] {
    part_.createStash();
    acted();
  });
  createRow->addWidget(create_);
  formCol->addLayout(createRow);
  col->addWidget(form);
  col->addWidget(kit::divider(Qt::Horizontal, this));

  // The list or its empty states.
  body_ = new QStackedWidget(this);
  list_ = new StashRowsView(part_, body_);
  rows_ = list_->rows();
  // Turns selected view rows into refs through the filtered index list. With rows() at {0, 3, 5},
  // selecting row 1 stores the Ref of gitStashes[3]. Keeping refs rather than row numbers means
  // the selection does not depend on the filter's current order.
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    std::set<std::string> refs;
    for (const QModelIndex& i : list_->selectionModel()->selectedRows()) {
      if (i.row() < int(rows_->rows().size()))
        refs.insert(session_.gitStashes[rows_->rows()[i.row()]].Ref);
    }
    part_.gitStashSelection = std::move(refs);
    acted();
  });
  connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& cur) {
            // An invalid current index, as when the list loses its current row, must not change
            // the part's selection. A row that is already selected is skipped too, so it is not
            // selected twice.
            if (!cur.isValid() || cur.row() == part_.gitStashSelected) return;
            part_.selectStashRow(cur.row());
            acted();
          });
  // Lets eventFilter() see the list's keys before the list does.
  list_->installEventFilter(this);
  // Pages in the order sync() counts on: 0 the list, 1 the spinner, 2 no stashes, 3 no match for
  // the search.
  body_->addWidget(list_);
  body_->addWidget(new kit::PaneSpinner(body_));
  noStashes_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, body_);
  noStashes_->setFont(kit::uiFontPx(11));
  noStashes_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  body_->addWidget(noStashes_);
  noMatch_ = kit::emptyState(QString(), QString(), body_);
  body_->addWidget(noMatch_);
  col->addWidget(body_);

  // The worktrees.
  worktrees_ = new QWidget(this);
  auto* wcol = new QVBoxLayout(worktrees_);
  wcol->setContentsMargins(8, 6, 8, 6);
  wcol->setSpacing(4);
  worktreesHeader_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, worktrees_);
  worktreesHeader_->setFont(kit::uiFontPx(11, 600));
  wcol->addWidget(worktreesHeader_);
  worktreeRows_ = new QVBoxLayout();
  worktreeRows_->setSpacing(2);
  wcol->addLayout(worktreeRows_);
  col->addWidget(worktrees_);
  col->addStretch(1);
  sync();
}

int StashesPane::bodyIndex() const {
  return body_->currentIndex();
}

// Refreshes the column from the part and session. The rows are updated before the body height is
// set, because the height follows the new row count.
void StashesPane::sync() {
  message_->setPlaceholderText(qs(L::WorkbenchStashMessage()));
  // Writing only on a difference keeps the cursor in place while the user types and syncs arrive.
  if (message_->text().toStdString() != part_.gitStashMessage) {
    message_->setText(QString::fromStdString(part_.gitStashMessage));
  }
  untracked_->setText(qs(L::WorkbenchStashIncludeUntracked()));
  stagedOnly_->setText(qs(L::WorkbenchStashStagedOnly()));
  kit::bindSwitch(untracked_, part_.gitStashIncludeUntracked);
  // Staged-only disables the untracked box but leaves its value alone, so the earlier choice is
  // back when staged-only is switched off.
  untracked_->setEnabled(!part_.gitStashStagedOnly);
  kit::bindSwitch(stagedOnly_, part_.gitStashStagedOnly);
  create_->setLabel(qs(L::WorkbenchStashCreate()));
  create_->setAllowed(part_.stashableCount() > 0);

  // No stashes at all means the spinner while the repository opens and the empty note afterwards;
  // the no-match page needs stashes that the search filtered out.
  int page = 0;
  if (session_.gitStashes.empty()) {
    page = session_.gitOpening ? 1 : 2;
  } else if (part_.filteredStashIndexes().empty()) {
    page = 3;
  }
  noStashes_->setTextIfChanged(qs(L::WorkbenchNoStashes()));
  noMatch_->setTitle(qs(L::WorkbenchStashSearchEmpty()));
  noMatch_->setMessage(shownText(session_.gitStashSearch));
  if (body_->currentIndex() != page) body_->setCurrentIndex(page);
  {
    // Moving the current row below would otherwise run both selection handlers as if the user had
    // picked it, overwriting gitStashSelection and calling selectStashRow(). The block ends with
    // this scope, so later user selections are heard again.
    QSignalBlocker block(list_->selectionModel());
    rows_->update();
    const int sel = part_.gitStashSelected;
    // A selected row of -1 or one past the filtered rows leaves the view as it is. The call is
    // also skipped when the row is already current, because setCurrentIndex() can replace a
    // selection of several rows.
    if (sel >= 0 && sel < rows_->rowCount() && list_->currentIndex().row() != sel) {
      list_->setCurrentIndex(rows_->index(sel));
    }
  }
  const int n = rows_->rowCount();
  // A stacked widget asks for room for its largest page, so the height is fixed to suit the page
  // shown: by row count for the list, 120 for no match, 40 for the spinner and the empty note.
  body_->setFixedHeight(page == 0 ? stashListHeight(n) : (page == 3 ? 120 : 40));
  syncWorktrees();
}

// Shows the section only when there are worktrees. The header is set on each call, ahead of the
// key check, so its text stays current even when the rows are kept.
void StashesPane::syncWorktrees() {
  const auto& wts = session_.gitWorktrees;
  setShown(worktrees_, !wts.empty());
  worktreesHeader_->setTextIfChanged(qs(L::WorkbenchWorktrees()) +
                                     QString("  %1").arg(static_cast<qlonglong>(wts.size())));
  // rebuilt when a worktree's place, branch or state changed, not only
  // their number
  size_t key = wts.size() + 1;
  for (const model::WorktreeInfo& w : wts) {
    // Multiplying by 31 makes the order of the worktrees count, and the newlines keep neighbouring
    // fields apart, so "ab" and "c" do not hash as "a" and "bc". Current adds 1 and stale adds 2,
    // giving the four combinations the distinct values 0 to 3.
    key = key * 31 + std::hash<std::string>{}(w.Path + '\n' + w.Branch + '\n' + w.Head) +
          (w.Current ? 1 : 0) + (w.Stale ? 2 : 0);
  }
  if (key == worktreesKey_) return;
  worktreesKey_ = key;
  // takeAt() hands over the layout item, and the item does not own its widget, so both are
  // deleted.
  while (QLayoutItem* item = worktreeRows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // The pointers here are to rows just deleted, so the list is emptied before new rows are added.
  worktreeFocusRows_.clear();
  // Tab order is chained from the stash list: the first row that opens follows the list, the next
  // follows that row. Rows that do not open are left out of the chain.
  QWidget* before = list_;
  for (int i = 0; i < std::ssize(wts); ++i) {
    const model::WorktreeInfo& w = wts[static_cast<size_t>(i)];
    const bool opens = part_.worktreeRowOpens(i);
    auto* row = new WorktreeRow(opens, worktrees_);
    if (opens) {
      // Made after the rest of the window, the rows come right after the
      // stashes in the Tab order, and Up and Down walk them.
      QWidget::setTabOrder(before, row);
      before = row;
      worktreeFocusRows_.push_back(row);
      row->setOnStep([this](WorktreeRow* from, int step) { stepWorktreeRow(from, step); });
    }
    // The button has no text of its own, only child labels, so the path is given as the name a
    // screen reader announces.
    row->setAccessibleName(shownText(w.Path));
    auto* rc = new QVBoxLayout(row);
    rc->setContentsMargins(0, 2, 0, 2);
    rc->setSpacing(0);
    auto* top = new QHBoxLayout();
    top->setSpacing(6);
    // Eliding in the middle keeps both the start of the path and its last folder readable; the
    // tooltip has the whole path.
    auto* path = new ElidedLabel(&DesignPalette::Text, Qt::ElideMiddle, row);
    path->setFont(kit::uiFontPx(12));
    path->setFullText(shownText(w.Path));
    path->setToolTip(shownText(w.Path));
    top->addWidget(path, 1);
    if (w.Current) {
      auto* chip = plainLabel(row, kit::monoFontPx(9.5));
      chip->setText("HEAD");
      chip->setProperty("kind", "countBadge");
      top->addWidget(chip);
    }
    rc->addLayout(top);
    auto* branch = new ElidedLabel(&DesignPalette::TextMuted, Qt::ElideRight, row);
    branch->setFont(kit::monoFontPx(10.5));
    // Without a branch the row shows the first eight characters of Head, so "3f9c2a71be04" reads
    // "3f9c2a71". A shorter or empty Head is shown whole, since substr() stops at the end.
    branch->setFullText(shownText(w.Branch.empty() ? w.Head.substr(0, 8) : w.Branch));
    rc->addWidget(branch);
    // Capturing the index works because reordering the worktrees changes the key, which rebuilds
    // the rows with new indexes.
    connect(row, &QAbstractButton::clicked, this, [this, i] {
      part_.openWorktreeRow(i);
      acted();
    });
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    // The items are asked for when the menu opens, so they fit the state at that moment; no items
    // means no menu. With the row as context object, the connection ends when the row is deleted.
    connect(row, &QWidget::customContextMenuRequested, row, [this, row, i](const QPoint& at) {
      const std::vector<MenuItem> items = part_.worktreeRowMenu(i);
      if (items.empty()) return;
      QMenu menu(row);
      fillMenu(menu, items, [this] { acted(); });
      menu.exec(row->mapToGlobal(at));
    });
    worktreeRows_->addWidget(row);
  }
}

// Moves focus by step among the rows that open. With three such rows, Up from index 0 gives -1 and
// goes to the stash list, and Down from index 2 gives 3, past the end, so focus stays put. A
// widget that is not in the list is ignored.
void StashesPane::stepWorktreeRow(QWidget* from, int step) {
  const auto at = std::find(worktreeFocusRows_.begin(), worktreeFocusRows_.end(), from);
  if (at == worktreeFocusRows_.end()) return;
  const auto i = (at - worktreeFocusRows_.begin()) + step;
  if (i < 0) {
    // The list is hidden while another page is up, and then focus stays on the row.
    if (list_->isVisible()) list_->setFocus(Qt::TabFocusReason);
  } else if (i < std::ssize(worktreeFocusRows_) && worktreeFocusRows_[static_cast<size_t>(i)]) {
    worktreeFocusRows_[static_cast<size_t>(i)]->setFocus(Qt::TabFocusReason);
  }
}

// Hands the key to the list unless it is a plain Down on the last row with a worktree to go to.
// Requiring no modifier leaves Shift+Down to the list for extending a selection. With no rows, the
// invalid index's -1 equals 0 - 1, so Down moves on as well.
bool StashesPane::eventFilter(QObject* watched, QEvent* e) {
  // Down on the last stash goes on to the first worktree that opens.
  if (watched == list_ && e->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(e)->key() == Qt::Key_Down &&
      static_cast<QKeyEvent*>(e)->modifiers() == Qt::NoModifier && !worktreeFocusRows_.empty() &&
      worktreeFocusRows_.front() && list_->currentIndex().row() == rows_->rowCount() - 1) {
    worktreeFocusRows_.front()->setFocus(Qt::TabFocusReason);
    // Returning true consumes the key, so the list does not act on it too.
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

// ---- the detail -------------------------------------------------------------------

StashDetailPane::StashDetailPane(StashesPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()) {
  setObjectName("stashDetailPane");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  body_ = new QStackedWidget(this);
  outer->addWidget(body_);

  // This becomes page 0 of the body, followed by the spinner as 1 and the empty state as 2.
  auto* page = new QWidget(body_);
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* header = new QFrame(page);
  header->setObjectName("viewerHeader");
  auto* hrow = new QHBoxLayout(header);
  hrow->setContentsMargins(12, 6, 12, 6);
  headWord_ = plainLabel(header, &DesignPalette::TextMuted, kit::monoFontPx(10));
  hrow->addWidget(headWord_);
  ref_ = plainLabel(header, &DesignPalette::Text, kit::monoFontPx(12));
  hrow->addWidget(ref_);
  hrow->addStretch(1);
  badge_ = plainLabel(header, &DesignPalette::TextMuted, kit::uiFontPx(10.5, 600));
  hrow->addWidget(badge_);
  col->addWidget(header);

  auto* scroll = new QScrollArea(page);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget(scroll);
  auto* ic = new QVBoxLayout(inner);
  ic->setContentsMargins(16, 12, 16, 12);
  ic->setSpacing(8);
  title_ = plainLabel(inner, &DesignPalette::Text, kit::uiFontPx(21, 600));
  title_->setWordWrap(true);
  // Lets the user select and copy the stash message with the mouse.
  title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  ic->addWidget(title_);
  meta_ = plainLabel(inner, &DesignPalette::TextMuted, kit::monoFontPx(11));
  ic->addWidget(meta_);

  auto* actions = new QHBoxLayout();
  actions->setSpacing(6);
  // Each call appends to the action row, so the order of the calls below is the order on screen.
  // Both kinds come back as QPushButton, which is why sync() casts apply_ to reach its setLabel().
  auto button = [&](bool primary) {
    QPushButton* b =
        primary ? static_cast<QPushButton*>(kit::actionButton(QString(), true, false, inner))
                : kit::ghostButton(QString(), inner);
    actions->addWidget(b);
    return b;
  };
  apply_ = button(true);
  pop_ = button(false);
  drop_ = button(false);
  branch_ = button(false);
  restoreChosen_ = button(false);
  dropMany_ = button(false);
  actions->addStretch(1);
  ic->addLayout(actions);
  connect(apply_, &QPushButton::clicked, this, [this] {
    part_.applyStash(false);
    acted();
  });
  // Pop shares applyStash() with Apply; the flag is what tells them apart.
  connect(pop_, &QPushButton::clicked, this, [this] {
    part_.applyStash(true);
    acted();
  });
  connect(drop_, &QPushButton::clicked, this, [this] {
    part_.requestDropStash();
    acted();
  });
  connect(branch_, &QPushButton::clicked, this, [this] {
    part_.openStashBranch();
    acted();
  });
  connect(restoreChosen_, &QPushButton::clicked, this, [this] {
    part_.requestRestoreChosenStashFiles();
    acted();
  });
  // The refs are read at the click, so the request covers the rows selected then, not those of the
  // last sync.
  connect(dropMany_, &QPushButton::clicked, this, [this] {
    part_.requestDropStashes(part_.selectedStashRefs());
    acted();
  });

  restoreIndex_ = new kit::CheckBox(QString(), inner);
  connect(restoreIndex_, &QCheckBox::clicked, this, [this](bool on) {
    part_.gitStashRestoreIndex = on;
    acted();
  });
  ic->addWidget(restoreIndex_);
  restoreHint_ = plainLabel(inner, &DesignPalette::TextMuted, kit::uiFontPx(11));
  ic->addWidget(restoreHint_);

  outcome_ = new QFrame(inner);
  outcome_->setObjectName("stashOutcome");
  auto* oc = new QVBoxLayout(outcome_);
  oc->setContentsMargins(10, 8, 10, 8);
  auto* otop = new QHBoxLayout();
  outcomeText_ = plainLabel(outcome_, &DesignPalette::Text, kit::uiFontPx(12, 600));
  outcomeText_->setWordWrap(true);
  otop->addWidget(outcomeText_, 1);
  auto* close = kit::ghostButton("×", outcome_);
  // An empty result has neither paths nor skipped entries, which is the condition under which
  // sync() hides the frame.
  connect(close, &QPushButton::clicked, this, [this] {
    part_.stashRestoreResult = {};
    acted();
  });
  otop->addWidget(close);
  oc->addLayout(otop);
  outcomePaths_ = plainLabel(outcome_, &DesignPalette::TextSoft, kit::monoFontPx(11));
  oc->addWidget(outcomePaths_);
  ic->addWidget(outcome_);

  filesHeading_ = plainLabel(inner, &DesignPalette::Text, kit::uiFontPx(13, 600));
  ic->addWidget(filesHeading_);
  filesHint_ = plainLabel(inner, &DesignPalette::TextMuted, kit::uiFontPx(11));
  filesHint_->setWordWrap(true);
  ic->addWidget(filesHint_);
  filesBody_ = new QStackedWidget(inner);
  files_ = new StashFilesView(
      part_, [this] { acted(); }, filesBody_);
  fileRows_ = files_->files();
  // Ticking a file goes through the model rather than the view's callback, so it needs its own
  // link to acted().
  fileRows_->onChanged = [this] { acted(); };
  // File pages in the order sync() counts on: 0 the rows, 1 the spinner, 2 the no-files note.
  filesBody_->addWidget(files_);
  filesBody_->addWidget(new kit::PaneSpinner(filesBody_));
  noFiles_ = plainLabel(filesBody_, &DesignPalette::TextMuted, kit::uiFontPx(12));
  filesBody_->addWidget(noFiles_);
  filesBody_->setMinimumHeight(240);
  ic->addWidget(filesBody_, 1);
  scroll->setWidget(inner);
  col->addWidget(scroll, 1);
  body_->addWidget(page);
  body_->addWidget(new kit::PaneSpinner(body_));
  empty_ = kit::emptyState(QString(), QString(), body_);
  body_->addWidget(empty_);
  sync();
}

int StashDetailPane::bodyIndex() const {
  return body_->currentIndex();
}

// Without a selected stash only the outer page and the empty state are updated; the early return
// leaves the detail widgets as they were, behind the other page. With one, every label, button and
// the file list is refreshed.
void StashDetailPane::sync() {
  const std::optional<model::Stash> s = part_.selectedStashEntry();
  if (!s) {
    // A search of spaces alone trims to empty and does not count as a filter. A real search takes
    // precedence over the opening spinner.
    const bool filtered = !std::string(base::TrimSpace(session_.gitStashSearch)).empty();
    int page = 2;
    if (filtered) {
      empty_->setTitle(qs(L::WorkbenchStashSearchEmpty()));
      empty_->setMessage(shownText(session_.gitStashSearch));
    } else if (session_.gitOpening) {
      page = 1;
    } else {
      empty_->setTitle(qs(L::WorkbenchNoStashes()));
      empty_->setMessage(QString());
    }
    if (body_->currentIndex() != page) body_->setCurrentIndex(page);
    return;
  }
  if (body_->currentIndex() != 0) body_->setCurrentIndex(0);
  headWord_->setText(qs(L::WorkbenchDetailStashWord()));
  ref_->setText(shownText(s->Ref));
  badge_->setText(qs(L::WorkbenchHistoryFiles(static_cast<int64_t>(part_.gitStashFiles.size()))));
  title_->setText(kit::shownLine(s->Message));
  meta_->setText(shownText(s->Ref) + " · " + qs(formatRelativeTime(s->Time)));
  // The cast holds because apply_ is the one button made with button(true), which goes through
  // kit::actionButton().
  static_cast<kit::KitButton*>(apply_)->setLabel(qs(L::WorkbenchApply()));
  pop_->setText(kit::actionText(L::WorkbenchPop()));
  drop_->setText(kit::actionText(L::WorkbenchDrop()));
  branch_->setText(kit::actionText(L::WorkbenchStashBranch()));
  const std::vector<std::string> chosen = part_.chosenStashPaths();
  // Hidden until at least one file is ticked; the label carries the number of ticked files.
  setShown(restoreChosen_, !chosen.empty());
  restoreChosen_->setText(
      kit::actionText(L::WorkbenchRestoreStashSelected(std::to_string(chosen.size()))));
  const size_t many = part_.selectedStashRefs().size();
  // One selected stash is already served by the plain Drop button, so the bulk button starts at
  // two.
  setShown(dropMany_, many >= 2);
  dropMany_->setText(kit::actionText(L::WorkbenchDropStashes(std::to_string(many))));
  restoreIndex_->setText(qs(L::WorkbenchStashRestoreIndex()));
  kit::bindSwitch(restoreIndex_, part_.gitStashRestoreIndex);
  restoreHint_->setText(qs(L::WorkbenchStashRestoreIndexHint()));

  const model::RestoreStashSelectionResult& r = part_.stashRestoreResult;
  // The result is shown only beside the stash it belongs to: after selecting another ref it is
  // hidden, and it returns with the first one unless it was dismissed or replaced.
  const bool outcome = r.Ref == s->Ref && (!r.Paths.empty() || !r.Skipped.empty());
  setShown(outcome_, outcome);
  if (outcome) {
    // tinted as a success, or as a notice when every path was skipped
    const DesignPalette& pal = kit::designOf(this);
    // HexArgb keeps the wash colour's alpha, which the default colour name would lose.
    const QString tint =
        QStringLiteral("#stashOutcome{background:%1;border-radius:6px;}")
            .arg((r.Paths.empty() ? pal.InfoWash : pal.AddWash).name(QColor::HexArgb));
    // Setting a style sheet restyles the frame and its children, so it is done only when the tint
    // changed, such as after a theme switch.
    if (outcome_->styleSheet() != tint) outcome_->setStyleSheet(tint);
    const QString skipped = qs(L::WorkbenchStashRestoreSkipped(std::to_string(r.Skipped.size())));
    // With two restored paths and one skipped, the heading gives the totals and the list has three
    // lines, the skipped note last. With nothing restored, the skipped note becomes the heading
    // and the path list is hidden.
    if (!r.Paths.empty()) {
      outcomeText_->setText(qs(L::WorkbenchStashRestoreHunksDone(std::to_string(r.Hunks), r.Ref,
                                                                 std::to_string(r.Files))));
      QStringList lines;
      for (const std::string& p : r.Paths) lines << shownText(p);
      if (!r.Skipped.empty()) lines << skipped;
      outcomePaths_->setText(lines.join("\n"));
    } else {
      outcomeText_->setText(skipped);
    }
    setShown(outcomePaths_, !r.Paths.empty());
  }

  filesHeading_->setText(qs(L::WorkbenchStashFiles()));
  filesHint_->setText(qs(L::WorkbenchStashHunksHint()));
  setShown(filesHint_, !part_.gitStashFiles.empty());
  noFiles_->setText(qs(L::WorkbenchStashNoFiles()));
  // Loading comes first, so files still held from before are not shown as the new stash's while it
  // loads.
  const int fpage = part_.gitStashLoading ? 1 : (part_.gitStashFiles.empty() ? 2 : 0);
  if (filesBody_->currentIndex() != fpage) filesBody_->setCurrentIndex(fpage);
  fileRows_->update();
}

}  // namespace larkspire::views
