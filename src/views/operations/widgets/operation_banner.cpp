/*
 * Draws the notice for a bare repository and the banner of the operation in progress, with the
 * rebase plan under it. Widgets are built once and start hidden; each sync() reads the part and
 * the session again and sets texts, visibility and which buttons may be pressed, passing down from
 * the banners to the plan list and its rows. A press goes the other way, into the part or as a
 * request to the session, and then calls the acted callback. Plan edits take effect in two stages:
 * the plan is locked until a later status shows the change, and a sync after that returns the
 * keyboard focus.
 */
#include "views/operations/widgets/operation_banner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <utility>

#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "views/bisectrun/requests.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/operations/operations_part.h"
#include "views/rerere/requests.h"
#include "views/session/session_part.h"
#include "views/split/requests.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Text is set as plain because titles and hints can carry commit subjects, and QLabel would
// otherwise treat text that looks like HTML as markup.
QLabel* bannerText(QWidget* parent, double px, int weight = 0) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(kit::uiFontPx(px, weight));
  return l;
}

void setShown(QWidget* w, bool on) {
  // Asks whether the widget would show if its parent did, so a hidden parent doesn't make a shown
  // child look hidden. Calling setVisible only on a change avoids needless layout work at each
  // sync.
  if (w->isVisibleTo(w->parentWidget()) != on) w->setVisible(on);
}

std::string planButtonLabel(PlanButton b) {
  switch (b) {
    case PlanButton::Keep:
      return L::WorkbenchRebaseTodoKeep();
    case PlanButton::Drop:
      return L::WorkbenchRebaseTodoDrop();
    case PlanButton::Squash:
      return L::WorkbenchRebaseTodoSquash();
    case PlanButton::Reword:
      return L::WorkbenchRebaseTodoReword();
    case PlanButton::Edit:
      return L::WorkbenchRebaseTodoEdit();
    case PlanButton::Fixup:
      return L::WorkbenchRebaseTodoFixup();
  }
  return {};
}

kit::KitButton* smallButton(const QString& label, QWidget* parent) {
  auto* b = kit::secondaryButton(label, false, false, parent);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

// ---- a plan row -------------------------------------------------------------------

PlanRow::PlanRow(OperationsPart& part, QWidget* parent) : QFrame(parent), part_(part) {
  setObjectName("planRow");
  setFixedHeight(26);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  line_ = new QLabel(this);
  line_->setObjectName("planLine");
  line_->setTextFormat(Qt::PlainText);
  line_->setFont(kit::monoFontPx(10));
  // Ignored lets the label shrink below the width of its text, so a long subject is clipped
  // instead of widening the banner.
  line_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  line_->setCursor(Qt::OpenHandCursor);
  row->addWidget(line_, 1);
  up_ = smallButton(QStringLiteral("\u2191"), this);
  connect(up_, &QPushButton::clicked, this, [this] {
    // Focus is recorded before the edit, while the button still has it. The -1 says that the entry
    // moves one row up, so focus will follow it there.
    holdFocus(up_, -1);
    part_.moveRebaseTodo(index_, -1);
    acted();
  });
  row->addWidget(up_);
  down_ = smallButton(QStringLiteral("\u2193"), this);
  connect(down_, &QPushButton::clicked, this, [this] {
    holdFocus(down_, +1);
    part_.moveRebaseTodo(index_, +1);
    acted();
  });
  row->addWidget(down_);
  // Command buttons get a layout of their own, so they can be replaced without touching the line
  // or the two arrows.
  commandRow_ = new QHBoxLayout();
  commandRow_->setSpacing(4);
  row->addLayout(commandRow_);
}

// Shows plan[index] in this row; index must be within the plan, which the list ensures by passing
// shown rows only. Command buttons are rebuilt when the line or the language changes, while arrows
// and locking are brought up to date on each call.
void PlanRow::showEntry(int index, const std::vector<std::string>& plan, bool locked) {
  index_ = index;
  const std::string& line = plan[index];
  std::string locale = locales::CurrentLocale();
  // Without this check each sync would replace the buttons, and one with the focus or under the
  // pointer would be lost.
  if (line != lineText_ || locale != locale_) {
    lineText_ = line;
    locale_ = std::move(locale);
    line_->setText(kit::shownText(line));
    line_->setToolTip(kit::shownText(line));
    for (kit::KitButton* b : commands_) {
      // Deletion waits for the event loop, so the old button is hidden now and doesn't stand
      // beside its replacement until then.
      b->hide();
      b->deleteLater();  // a button may be the sender of the click being handled
    }
    commands_.clear();
    for (PlanButton pb : planRowButtons(line)) {
      auto* b = smallButton(qs(planButtonLabel(pb)), this);
      b->setObjectName("planCommand");
      connect(b, &QPushButton::clicked, this, [this, b, pb] {
        // The plan and index_ are read at the press, not captured when the button was made,
        // because the row may have been given another entry since. An index beyond the current
        // plan does nothing.
        const std::vector<std::string>& now = part_.rebasePlan();
        if (index_ < 0 || index_ >= std::ssize(now)) return;
        if (pb == PlanButton::Reword) {
          // Opening the form changes no plan line yet, so no focus is held for it; the line is
          // passed along for its hash and message.
          part_.openRebaseReword(index_, now[index_]);
        } else {
          // The entry stays in its row, hence 0, but its buttons are replaced once the line
          // changes.
          holdFocus(b, 0);
          part_.setRebaseTodo(index_, planButtonCommand(pb));
        }
        acted();
      });
      commandRow_->addWidget(b);
      b->show();  // now, not once the layout gets to it: focus may go to it
      commands_.push_back(b);
    }
  }
  up_->setToolTip(qs(L::WorkbenchRebaseTodoUp()));
  up_->setAccessibleName(qs(L::WorkbenchRebaseTodoUp()));
  down_->setToolTip(qs(L::WorkbenchRebaseTodoDown()));
  down_->setAccessibleName(qs(L::WorkbenchRebaseTodoDown()));
  // The ends are those of the plan, not of the visible list: with 9 entries the eighth row, index
  // 7, can still move down, since 7 + 1 < 9.
  up_->setAllowed(!locked && index > 0);
  down_->setAllowed(!locked && index + 1 < std::ssize(plan));
  for (kit::KitButton* b : commands_) b->setAllowed(!locked);
}

// This order defines a button's place, which holdFocus and buttonNear share: up is 0, down is 1,
// and the commands follow from 2.
std::vector<kit::KitButton*> PlanRow::buttons() const {
  std::vector<kit::KitButton*> out = {up_, down_};
  out.insert(out.end(), commands_.begin(), commands_.end());
  return out;
}

void PlanRow::holdFocus(kit::KitButton* pressed, int delta) {
  if (!pressed->hasFocus()) return;  // clicked: focus is where the user works
  const std::vector<kit::KitButton*> all = buttons();
  // The place is kept as a number because the button itself may be deleted. Squash on a "pick"
  // line is place 3; once the line says "squash", place 3 is Reword, and focus goes there.
  held_ = HeldFocus{static_cast<int>(std::ranges::find(all, pressed) - all.begin()), delta};
  // The row takes the focus meanwhile, so it doesn't jump to some other widget when the button is
  // disabled or removed.
  setFocus(Qt::OtherFocusReason);
}

std::optional<PlanRow::HeldFocus> PlanRow::takeHeldFocus() {
  // The record is cleared either way but returned only if the row still has focus. If the user has
  // moved elsewhere, focus isn't pulled back.
  std::optional<HeldFocus> held = std::exchange(held_, std::nullopt);
  return hasFocus() ? held : std::nullopt;
}

// Finds the nearest usable button, looking outward from place and trying the lower side first. On
// the first row place 0 is the disabled up arrow, so the search tries -1, which is out of range,
// then 1, the down arrow. Returns null when no button can be used, as in a locked row.
kit::KitButton* PlanRow::buttonNear(int place) const {
  const std::vector<kit::KitButton*> all = buttons();
  const int n = static_cast<int>(all.size());
  // The upper bound is valid because the two arrows are part of the list even without commands.
  place = std::clamp(place, 0, n - 1);
  for (int d = 0; d < n; ++d) {
    for (int at : {place - d, place + d}) {
      if (at >= 0 && at < n && all[at]->isEnabled() && !all[at]->isHidden()) return all[at];
    }
  }
  return nullptr;
}

// ---- the plan list --------------------------------------------------------------

PlanList::PlanList(OperationsPart& part, QWidget* parent) : QWidget(parent), part_(part) {
  setObjectName("planList");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  // Rows are 26 high, so this gap makes their tops stand one pitch apart, as dropTarget assumes
  // when it divides by the pitch.
  col->setSpacing(kPlanRowPitch - 26);
  // A fixed set of rows is made once and reused. Row i shows plan entry i, so the two indexes are
  // interchangeable below.
  for (int i = 0; i < kPlanRowsShown; ++i) {
    auto* r = new PlanRow(part_, this);
    // Watching the label alone leaves the row's buttons to handle their own clicks, so a drag
    // starts from the text.
    r->lineLabel()->installEventFilter(this);
    r->hide();
    col->addWidget(r);
    rows_.push_back(r);
  }
  col->addStretch(1);
}

// Each row gets a copy for its buttons; the list keeps one for drops, which it handles itself.
void PlanList::setOnActed(std::function<void()> acted) {
  acted_ = acted;
  for (PlanRow* r : rows_) r->setOnActed(acted);
}

// Fills the visible rows from the current plan, hides the others, and gives back held focus once
// the plan is unlocked. Rows must be filled before that, because the target button may have just
// been created.
void PlanList::sync() {
  const std::vector<std::string>& plan = part_.rebasePlan();
  const bool locked = part_.rebasePlanLocked();
  const int shown = planRowsShown(plan.size());
  setFixedHeight(planListHeight(plan.size()));
  for (int i = 0; i < kPlanRowsShown; ++i) {
    if (i < shown) {
      rows_[i]->showEntry(i, plan, locked);
      // The key includes the index, so rows with equal lines still have different accessible
      // names.
      rows_[i]->setAccessibleName(qs(planRowKey(plan, i)));
    }
    setShown(rows_[i], i < shown);
  }
  // The row whose button ran an edit holds focus for it until the edit shows;
  // then focus goes back to the button in that place, on the row the entry
  // now stands in.
  if (locked) return;
  for (int i = 0; i < shown; ++i) {
    const std::optional<PlanRow::HeldFocus> held = rows_[i]->takeHeldFocus();
    if (!held) continue;
    // An entry moved below the last visible row has no row to follow. From row 7 with delta +1 and
    // 8 rows shown, 8 is clamped to 7, so focus stays on the last row.
    PlanRow* to = rows_[std::clamp(i + held->delta, 0, shown - 1)];
    if (kit::KitButton* b = to->buttonNear(held->place)) b->setFocus(Qt::TabFocusReason);
    // Only one widget can have the keyboard focus, so no further row can hold it.
    break;
  }
}

// Turns a height in the list into the gap where a dropped entry would go: 0 is above the first row
// and the number of rows shown is below the last. With a pitch of 28, y = 45 falls in row 1, and
// 45 - 28 = 17 is past the middle at 14, so the gap is 2. Heights outside the list go to the first
// or last gap.
int PlanList::dropTarget(int y) const {
  const int shown = planRowsShown(part_.rebasePlan().size());
  if (shown == 0) return 0;
  const int row = std::clamp(y / kPlanRowPitch, 0, shown - 1);
  const bool lower = y - row * kPlanRowPitch >= kPlanRowPitch / 2;
  return row + (lower ? 1 : 0);
}

// Follows a drag of a plan line from press to release. dragFrom_ is the row pressed, or negative
// when there is none, and dragging_ tells a drag from a plain click. Handled events return true,
// so the label doesn't see them; the rest go on to the base class.
bool PlanList::eventFilter(QObject* watched, QEvent* e) {
  auto rowOf = [this](QObject* w) {
    for (int i = 0; i < std::ssize(rows_); ++i) {
      if (rows_[i]->lineLabel() == w) return i;
    }
    return -1;
  };
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(e);
      // A locked plan starts no drag, because its row numbers may be out of date until the edit
      // has been read back.
      if (me->button() != Qt::LeftButton || part_.rebasePlanLocked()) break;
      dragFrom_ = rowOf(watched);
      // Positions are mapped to the list, since the event's own are relative to the label, and
      // dropTarget needs list heights.
      pressY_ = mapFromGlobal(me->globalPosition().toPoint()).y();
      dragging_ = false;
      return dragFrom_ >= 0;
    }
    case QEvent::MouseMove: {
      // Moves without a press on a line are left alone. Once pressed, Qt keeps sending the moves
      // to that label even when the pointer has left it.
      if (dragFrom_ < 0) break;
      auto* me = static_cast<QMouseEvent*>(e);
      const int y = mapFromGlobal(me->globalPosition().toPoint()).y();
      // Up to 3 pixels of movement still count as a click, so an unsteady press doesn't reorder
      // the plan.
      if (!dragging_ && std::abs(y - pressY_) >= 4) {
        dragging_ = true;
        rows_[dragFrom_]->lineLabel()->setCursor(Qt::ClosedHandCursor);
      }
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (dragFrom_ < 0) break;
      auto* me = static_cast<QMouseEvent*>(e);
      // The state is copied and reset before the edit runs, so whatever the edit or the callback
      // sets off finds no drag in progress.
      const int from = dragFrom_;
      const bool moved = dragging_;
      rows_[from]->lineLabel()->setCursor(Qt::OpenHandCursor);
      dragFrom_ = -1;
      dragging_ = false;
      if (moved) {
        const int y = mapFromGlobal(me->globalPosition().toPoint()).y();
        part_.reorderRebaseTodo(from, dropTarget(y));
        if (acted_) acted_();
      }
      return true;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, e);
}

// ---- the banners ----------------------------------------------------------------

kit::KitButton* OperationBanners::button(QHBoxLayout* row, std::function<void()> press,
                                         bool accent) {
  auto* b = kit::secondaryButton(QString(), accent, false, this);
  b->setCursor(Qt::PointingHandCursor);
  connect(b, &QPushButton::clicked, this, [this, press = std::move(press)] {
    // The press runs first, so the callback finds the state it has left behind.
    press();
    acted();
  });
  row->addWidget(b);
  return b;
}

OperationBanners::OperationBanners(OperationsPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()) {
  setObjectName("operationBanners");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);

  // the bare notice
  bare_ = new QFrame(this);
  bare_->setObjectName("bareBanner");
  bare_->setAttribute(Qt::WA_StyledBackground);
  auto* bareCol = new QVBoxLayout(bare_);
  bareCol->setContentsMargins(12, 8, 12, 8);
  bareCol->setSpacing(4);
  auto* bareRow = new QHBoxLayout();
  bareRow->setSpacing(8);
  bareRow->addWidget(new kit::IconView(Icon::Info, 14, &DesignPalette::TextMuted, bare_));
  bareTitle_ = bannerText(bare_, 12, 600);
  bareRow->addWidget(bareTitle_);
  bareRow->addStretch(1);
  bareHistory_ = kit::secondaryButton(QString(), false, false, bare_);
  connect(bareHistory_, &QPushButton::clicked, this, [this] {
    session_.showWorkbenchTab(WorkbenchTab::History);
    acted();
  });
  bareRow->addWidget(bareHistory_);
  bareWorktrees_ = kit::secondaryButton(QString(), false, false, bare_);
  bareRow->addWidget(bareWorktrees_);
  bareCol->addLayout(bareRow);
  bareHint_ = bannerText(bare_, 11.5);
  bareHint_->setWordWrap(true);
  bareCol->addWidget(bareHint_);
  bare_->hide();
  col->addWidget(bare_);

  // the operation banner
  op_ = new QFrame(this);
  op_->setObjectName("operationBanner");
  op_->setAttribute(Qt::WA_StyledBackground);
  op_->setAccessibleName(QStringLiteral("operation"));
  auto* opCol = new QVBoxLayout(op_);
  opCol->setContentsMargins(12, 8, 12, 8);
  opCol->setSpacing(6);
  auto* row = new QHBoxLayout();
  row->setSpacing(6);
  row->addWidget(new kit::IconView(Icon::Warning, 14, &DesignPalette::Warning, op_));
  title_ = bannerText(op_, 12, 600);
  title_->setObjectName("operationTitle");
  row->addWidget(title_);
  conflicts_ = bannerText(op_, 11.5, 500);
  conflicts_->setObjectName("operationConflicts");
  row->addSpacing(6);
  row->addWidget(conflicts_);
  conflictsButton_ = button(row, [this] { session_.showWorkbenchTab(WorkbenchTab::Changes); });
  rerere_ = button(row, [this] { session_.requests.ask(rerere::Open{}); });
  row->addStretch(1);
  runText_ = bannerText(op_, 11.5);
  row->addWidget(runText_);
  runCancel_ = button(row, [this] { session_.requests.ask(bisectrun::Cancel{}); });
  good_ = button(row, [this] { part_.bisectMark("good"); });
  bad_ = button(row, [this] { part_.bisectMark("bad"); });
  bisectSkip_ = button(row, [this] { part_.bisectMark("skip"); });
  rewordApply_ = button(
      row,
      [this] {
        // The status is read at the press and checked again, since it may have changed or gone
        // since the banner was last drawn.
        if (session_.gitStatus) part_.applyRebaseReword(session_.gitStatus->Operation.Stopped);
      },
      true);
  split_ = button(row, [this] {
    if (session_.gitStatus) {
      session_.requests.ask(split::SplitCommit{.commit = session_.gitStatus->Operation.Stopped});
    }
  });
  split_->setObjectName("operationSplit");
  skip_ = button(row, [this] { part_.skipOperation(); });
  continue_ = button(
      row, [this] { part_.continueOperation(); }, true);
  abort_ = button(row, [this] { part_.requestAbortOperation(); });
  // Kept in the order of the row from left to right, which shownButtons passes on. A button added
  // to the row must be added here too, or it won't be reported.
  buttons_ = {conflictsButton_, rerere_, runCancel_, good_,     bad_,  bisectSkip_,
              rewordApply_,     split_,  skip_,      continue_, abort_};
  // The buttons were created as children of the whole widget; adding their row to this layout
  // makes op_ their parent, which the visibility test in shownButtons depends on.
  opCol->addLayout(row);
  hint_ = bannerText(op_, 11.5);
  hint_->setObjectName("operationHint");
  hint_->setWordWrap(true);
  opCol->addWidget(hint_);

  // the plan section of a paused interactive rebase
  plan_ = new QWidget(op_);
  plan_->setObjectName("planSection");
  auto* planCol = new QVBoxLayout(plan_);
  planCol->setContentsMargins(0, 4, 0, 0);
  planCol->setSpacing(4);
  auto* header = new QHBoxLayout();
  planHeader_ = bannerText(plan_, 11.5, 600);
  header->addWidget(planHeader_, 1);
  autosquash_ = kit::secondaryButton(QString(), false, false, plan_);
  connect(autosquash_, &QPushButton::clicked, this, [this] {
    part_.autosquashRebaseTodos();
    acted();
  });
  header->addWidget(autosquash_);
  planCol->addLayout(header);
  planList_ = new PlanList(part_, plan_);
  planCol->addWidget(planList_);
  more_ = bannerText(plan_, 11);
  more_->setObjectName("planMore");
  planCol->addWidget(more_);
  opCol->addWidget(plan_);
  op_->hide();
  col->addWidget(op_);
  // Hidden until the first sync finds something to show.
  hide();
}

// Must reach the plan list as well, because its rows and drops report their own actions. The copy
// is stored before the argument is moved on.
void OperationBanners::setOnActed(std::function<void()> acted) {
  acted_ = acted;
  planList_->setOnActed(std::move(acted));
}

std::vector<kit::KitButton*> OperationBanners::shownButtons() const {
  std::vector<kit::KitButton*> out;
  for (kit::KitButton* b : buttons_) {
    // Measured against op_, so the answer follows what sync chose, even while the window itself
    // isn't on screen.
    if (b->isVisibleTo(op_)) out.push_back(b);
  }
  return out;
}

// Brings both banners in line with the current state, and is the place where buttons are chosen
// for the kind of operation. It returns early when there is no operation or no plan, leaving
// hidden parts with their old texts; they are set again before they next matter.
void OperationBanners::sync() {
  const bool bare = part_.bareBannerShown();
  const bool op = part_.operationBannerShown();
  setShown(this, bare || op);
  setShown(bare_, bare);
  if (bare) {
    bareTitle_->setText(qs(L::WorkbenchBareTitle()));
    bareHint_->setText(qs(L::WorkbenchBareHint()));
    bareHistory_->setLabel(qs(L::WorkbenchHistory()));
    bareWorktrees_->setLabel(qs(L::WorkbenchWorktrees()));
  }
  setShown(op_, op);
  if (!op) return;

  // The status is used without a check, so operationBannerShown() may be true only while there is
  // one.
  const model::Operation& o = session_.gitStatus->Operation;
  title_->setText(qs(part_.operationTitle()));
  const bool conflicts = o.Conflicts > 0;
  setShown(conflicts_, conflicts);
  setShown(conflictsButton_, conflicts);
  setShown(rerere_, conflicts);
  if (conflicts) {
    conflicts_->setText(qs(std::to_string(o.Conflicts) + " " + L::WorkbenchConflicts()));
    conflictsButton_->setLabel(qs(L::WorkbenchConflicts()));
    rerere_->setLabel(qs(L::WorkbenchRerereOpen()));
  }

  const bool bisect = o.Kind == "bisect";
  // An automated bisect marks commits itself, so while it runs the banner offers its cancel button
  // in place of the manual marks and Abort.
  const bool running = bisect && session_.bisectRunRunning;
  setShown(runText_, running);
  setShown(runCancel_, running);
  if (running) {
    runText_->setText(qs(L::WorkbenchBisectRunBanner()));
    runCancel_->setLabel(qs(L::WorkbenchBisectRunCancel()));
    runCancel_->setAllowed(session_.bisectRunRunning);
  }
  for (kit::KitButton* b : {good_, bad_, bisectSkip_}) setShown(b, bisect && !running);
  good_->setLabel(qs(L::WorkbenchBisectGood()));
  bad_->setLabel(qs(L::WorkbenchBisectBad()));
  bisectSkip_->setLabel(qs(L::WorkbenchBisectSkip()));

  // A queued reword is offered only for the commit the rebase has stopped at, and it takes the
  // place of Split below.
  const bool reword = !bisect && part_.rewordQueuedFor(o.Stopped);
  setShown(rewordApply_, reword);
  rewordApply_->setLabel(qs(L::WorkbenchRewordApply()));
  // Offered at an edit stop without a queued reword.
  const bool split = !bisect && o.EditStop && !reword;
  setShown(split_, split);
  split_->setLabel(qs(L::WorkbenchSplitRebaseAction()));
  split_->setAllowed(canSplitRebaseHead(session_, o.Stopped));
  setShown(skip_, !bisect && part_.canSkipOperation());
  skip_->setLabel(qs(L::WorkbenchOperationSkip()));
  // A bisect goes on by marking commits, so it has no Continue.
  setShown(continue_, !bisect);
  continue_->setLabel(qs(L::WorkbenchContinue()));
  // Git refuses to continue while conflicts remain, so the button stays visible but can't be
  // pressed until they are resolved and a new status is read.
  continue_->setAllowed(!conflicts);
  setShown(abort_, !running);
  abort_->setLabel(qs(L::WorkbenchAbort()));

  const std::string hint = part_.operationHint();
  setShown(hint_, !hint.empty());
  hint_->setText(qs(hint));

  // Empty for kinds other than a rebase, which hides the whole section.
  const std::vector<std::string>& plan = part_.rebasePlan();
  setShown(plan_, !plan.empty());
  if (plan.empty()) return;
  planHeader_->setText(qs(L::WorkbenchRebaseTodos()));
  autosquash_->setLabel(qs(L::WorkbenchRebaseAutosquash()));
  autosquash_->setAllowed(!part_.rebasePlanLocked());
  planList_->sync();
  // Entries beyond the visible rows are only counted: a plan of 12 shows 8 rows and a note for the
  // other 4.
  const int more = planMoreCount(plan.size());
  setShown(more_, more > 0);
  if (more > 0) more_->setText(qs(L::WorkbenchRebaseTodosMore(std::to_string(more))));
}

}  // namespace larkspire::views
