/*
 * Draws the AI rail, the overlay that carries it when it does not sit inline, and the modal in
 * which an explanation is read. Constructors build the widgets once and leave most texts empty;
 * sync then fills them from AIPart and the session, so it has to run after each change of state.
 * In the rail it shows one of three blocks, for a running turn, a waiting suggestion or neither,
 * with recent commits below. Clicks go the other way: they call the part or the session, and the
 * rail's buttons then tell its owner through acted().
 */
#include "views/ai/widgets/ai_rail.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <ranges>
#include <string>
#include <utility>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/ai/ai_part.h"
#include "views/ai/widgets/agent_text.h"
#include "views/branchreview/requests.h"
#include "views/framework/dialogs.h"
#include "views/framework/format.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"

namespace larkspire::views {

using namespace kit;

namespace {

namespace L = locales;

// The bordered box the streamed text and the suggestion sit in.
class TextBox : public QFrame {
 public:
  // The margins keep the content clear of the rounded border painted below. Callers add their
  // widgets through layout(), so the layout has to exist from the start.
  explicit TextBox(QWidget* parent) : QFrame(parent) {
    auto* c = vbox(this, 8);
    c->setContentsMargins(10, 10, 10, 10);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(designOf(this).Border, 1));
    p.setBrush(designOf(this).Background);
    // The half-pixel inset centres the 1 px pen inside the widget: at a width of 100 the path runs
    // from 0.5 to 99.5 and the stroke covers 0 to 100. Without it the outer half of the border
    // would be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  }
};

// A line across the rail: the header's bottom edge, the history's top.
class Rule : public QWidget {
 public:
  Rule(Role colour, QWidget* parent) : QWidget(parent), role_(colour) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // role_ points to a palette member and is looked up at each paint, so the line takes the
    // palette in force at that moment.
    p.fillRect(rect(), designOf(this).*role_);
  }

 private:
  Role role_;
};

// Made without a text; the owner's sync sets the label.
KitButton* ghost(QWidget* parent) {
  return new KitButton({.kind = "queueAction",
                        .height = 26,
                        .padX = 8,
                        .textPx = 11.5,
                        .weight = 500,
                        .text = &DesignPalette::TextSoft},
                       QString(), parent);
}

void label(KitButton& b, const std::string& text) {
  setLabel(b, qs(text));
}

// Shared by the rail and the modal. A turn has no status until its first tool or thought event,
// and the general working text stands in until then.
std::string statusText(const AIPart& part) {
  std::string s(base::TrimSpace(part.aiStatus));
  return s.empty() ? L::WorkbenchAIWorking() : s;
}

}  // namespace

// ---- the history block's item ----------------------------------------------

AIHistoryItem::AIHistoryItem(QWidget* parent) : QPushButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFlat(true);
  setAttribute(Qt::WA_Hover);
  auto* c = vbox(this, 3);
  c->setContentsMargins(14, 8, 14, 8);
  subject_ = plainLabel(this, &DesignPalette::Text, 12.5, 500);
  // A commit subject is free text: without this, a label would read something like "<b>" in it as
  // markup.
  subject_->setTextFormat(Qt::PlainText);
  c->addWidget(subject_);
  auto* meta = new QWidget(this);
  auto* m = hbox(meta, 8);
  hash_ = monoLabel(meta, &DesignPalette::TextMuted, 10);
  m->addWidget(hash_);
  time_ = plainLabel(meta, &DesignPalette::TextFaint, 10);
  m->addWidget(time_);
  m->addStretch(1);
  c->addWidget(meta);
  for (QWidget* w : {static_cast<QWidget*>(subject_), meta, static_cast<QWidget*>(hash_),
                     static_cast<QWidget*>(time_)}) {
    // The button's content is made of child widgets, which would otherwise take the mouse
    // themselves; this way hover and clicks anywhere on the row belong to the button.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AIHistoryItem::showCommit(const std::string& subject, const std::string& shortHash,
                               const std::string& time, bool topLine) {
  const QString s = shownText(subject);
  // Cut to a fixed 260 px rather than to the label's current width, so the result does not depend
  // on the layout having run. The whole subject stays available in the tooltip and the accessible
  // name.
  const QString elided = subject_->fontMetrics().elidedText(s, Qt::ElideRight, 260);
  subject_->setTextIfChanged(elided);
  hash_->setTextIfChanged(shownText(shortHash));
  time_->setTextIfChanged(qs(time));
  setAccessible(*this, s);
  setTip(*this, s);
  // A push button sizes itself by its own text: this one by its rows.
  if (const int h = layout()->sizeHint().height(); height() != h) setFixedHeight(h);
  if (topLine_ != topLine) {
    topLine_ = topLine;
    update();
  }
}

// The base class is not called, so no push button look is drawn. The line is painted after the
// hover fill, which would otherwise cover it.
void AIHistoryItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const DesignPalette& pal = designOf(this);
  if (underMouse()) p.fillRect(rect(), pal.Hover);
  if (topLine_) p.fillRect(QRect(0, 0, width(), 1), pal.BorderSoft);
}

// ---- the rail ----------------------------------------------------------------

AIRail::AIRail(AIPart& part, QWidget* parent)
    : QFrame(parent), part_(part), session_(part.session()) {
  setObjectName("aiRail");
  setFixedWidth(kAIRailWidth);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  auto* col = vbox(this, 0);
  // One pixel on each side stays free for the border that paintEvent draws; children would paint
  // over it.
  col->setContentsMargins(1, 1, 1, 1);

  addHeader(col);

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The body follows the viewport's width, which wrapped labels need, and with the horizontal bar
  // switched off anything wider would be out of reach.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  auto* body = new QWidget(scroll_);
  body->setAutoFillBackground(false);
  auto* b = vbox(body, 10);
  b->setContentsMargins(14, 14, 14, 14);
  scroll_->setWidget(body);
  col->addWidget(scroll_, 1);

  // The order of these calls is the order from top to bottom. The history block comes last because
  // it ends with the stretch that pushes the rest up.
  addStatusLine(body, b);
  addBusyBlock(body, b);
  addSuggestionBlock(body, b);
  addIdleBlock(body, b);
  addHistoryBlock(body, b);
}

// The header: the title, the read-only badge and the close button.
void AIRail::addHeader(QVBoxLayout* col) {
  auto* header = new QWidget(this);
  header->setFixedHeight(41);
  auto* h = hbox(header, 8);
  h->setContentsMargins(14, 0, 14, 0);
  title_ = plainLabel(header, &DesignPalette::Text, 12, 500);
  h->addWidget(title_);
  // "Read-only" on the ChromeAlt fill.
  badge_ =
      new TagLabel(&DesignPalette::TextMuted, &DesignPalette::ChromeAlt, 9.5, {5, 1, 5, 1}, header);
  h->addWidget(badge_, 0, Qt::AlignVCenter);
  h->addStretch(1);
  close_ = ghostButton(QStringLiteral("×"), header);
  close_->setObjectName("aiRailClose");
  close_->setFont(uiFontPx(15));
  close_->setFixedSize(24, 24);
  close_->setCursor(Qt::PointingHandCursor);
  // Clears the flag directly instead of toggling, so a click can only close the rail. acted()
  // comes after the state has changed.
  connect(close_, &QPushButton::clicked, this, [this] {
    part_.aiRailOpen = false;
    session_.refresh();
    acted();
  });
  h->addWidget(close_);
  col->addWidget(header);
  col->addWidget(new Rule(&DesignPalette::BorderSoft, this));
}

// The status line.
void AIRail::addStatusLine(QWidget* body, QVBoxLayout* b) {
  auto* statusRow = new QWidget(body);
  auto* s = hbox(statusRow, 6);
  dot_ = new StateDot(statusRow);
  s->addWidget(dot_, 0, Qt::AlignVCenter);
  auto* reviewer = monoLabel(statusRow, &DesignPalette::TextMuted, 10.5);
  reviewer->setText(QStringLiteral("reviewer"));
  s->addWidget(reviewer);
  auto* dotSep = plainLabel(statusRow, &DesignPalette::TextFaint, 10.5);
  dotSep->setText(QStringLiteral("·"));
  s->addWidget(dotSep);
  context_ = plainLabel(statusRow, &DesignPalette::TextMuted, 10.5);
  // Takes the width left over by the dot and the fixed words before it.
  s->addWidget(context_, 1);
  b->addWidget(statusRow);
}

// What shows while a turn runs.
void AIRail::addBusyBlock(QWidget* body, QVBoxLayout* b) {
  busy_ = new QWidget(body);
  auto* bc = vbox(busy_, 10);
  status_ = new BusyLabel(QString(), true, 0, 10.5, &DesignPalette::TextMuted, busy_);
  bc->addWidget(status_);
  streamBox_ = new TextBox(busy_);
  stream_ = new AgentText(monoFontPx(11), 0, streamBox_);
  stream_->setObjectName("aiStream");
  // Grows with the reply, then scrolls inside the box, following its end.
  stream_->setFitHeight(320);
  // The view holds just the newest part of a long reply, so the copy takes the whole text from the
  // part, joined at the moment it is asked for.
  stream_->setCopyAll([this] { session_.copyToClipboard(part_.aiStreamText()); });
  streamBox_->layout()->addWidget(stream_);
  bc->addWidget(streamBox_);
  auto* cancelRow = new QWidget(busy_);
  auto* cr = hbox(cancelRow, 8);
  cancel_ = ghost(cancelRow);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    part_.cancelAITurn();
    acted();
  });
  cr->addWidget(cancel_);
  cr->addStretch(1);
  bc->addWidget(cancelRow);
  b->addWidget(busy_);
}

// A suggestion that waits.
void AIRail::addSuggestionBlock(QWidget* body, QVBoxLayout* b) {
  suggestion_ = new QWidget(body);
  auto* sc = vbox(suggestion_, 10);
  suggestionText_ = plainLabel(suggestion_, &DesignPalette::TextSoft, 11.5, 0, true);
  sc->addWidget(suggestionText_);
  auto* previewBox = new TextBox(suggestion_);
  // Drawn from its top and bounded, as a finished reply is: a suggestion can
  // be as long as the agent made it.
  preview_ = new AgentText(monoFontPx(11), 0, previewBox);
  preview_->setObjectName("aiPreview");
  preview_->setFitHeight(320);
  // Reads the suggestion when the entry is chosen, so it copies the current one and not the one
  // present when the widget was built.
  preview_->setCopyAll([this] { session_.copyToClipboard(session_.aiPreview); });
  previewBox->layout()->addWidget(preview_);
  note_ = plainLabel(previewBox, &DesignPalette::TextFaint, 10, 0, true);
  previewBox->layout()->addWidget(note_);
  sc->addWidget(previewBox);
  auto* useRow = new QWidget(suggestion_);
  auto* ur = hbox(useRow, 8);
  use_ = primaryActionButton(QString(), false, true, useRow);
  use_->setObjectName("aiUse");
  connect(use_, &QPushButton::clicked, this, [this] {
    part_.useAISuggestion();
    acted();
  });
  ur->addWidget(use_);
  retry_ = ghost(useRow);
  // The present suggestion is not cleared: it is hidden while the new turn runs and comes back if
  // that turn fails without any text.
  connect(retry_, &QPushButton::clicked, this, [this] {
    part_.retryAISuggestion();
    acted();
  });
  ur->addWidget(retry_);
  discard_ = ghost(useRow);
  connect(discard_, &QPushButton::clicked, this, [this] {
    part_.discardAISuggestion();
    acted();
  });
  ur->addWidget(discard_);
  ur->addStretch(1);
  sc->addWidget(useRow);
  b->addWidget(suggestion_);
}

// Otherwise: what the rail can start.
void AIRail::addIdleBlock(QWidget* body, QVBoxLayout* b) {
  idle_ = new QWidget(body);
  auto* ic = vbox(idle_, 10);
  idleText_ = plainLabel(idle_, &DesignPalette::TextSoft, 11.5, 0, true);
  ic->addWidget(idleText_);
  auto* startRow = new QWidget(idle_);
  auto* sr = new QVBoxLayout(startRow);
  sr->setContentsMargins(0, 0, 0, 0);
  sr->setSpacing(6);
  analyze_ = secondaryButton(QString(), true, false, startRow);
  analyze_->setObjectName("aiAnalyze");
  connect(analyze_, &QPushButton::clicked, this, [this] {
    part_.requestAICommit();
    acted();
  });
  sr->addWidget(analyze_);
  explain_ = secondaryButton(QString(), false, false, startRow);
  explain_->setObjectName("aiExplain");
  connect(explain_, &QPushButton::clicked, this, [this] {
    part_.aiExplain();
    acted();
  });
  sr->addWidget(explain_);
  review_ = secondaryButton(QString(), false, false, startRow);
  // Branch review belongs to another part and is reached through a request. sync allows the button
  // while something answers that request.
  connect(review_, &QPushButton::clicked, this, [this] {
    session_.requests.ask(branchreview::Open{});
    acted();
  });
  sr->addWidget(review_);
  ic->addWidget(startRow);
  notConfigured_ = plainLabel(idle_, &DesignPalette::Warning, 11, 0, true);
  ic->addWidget(notConfigured_);
  settings_ = linkButton(QString(), false, idle_);
  connect(settings_, &QPushButton::clicked, this, [this] {
    session_.openAISettings();
    acted();
  });
  ic->addWidget(settings_, 0, Qt::AlignLeft);
  b->addWidget(idle_);
}

// The newest commits.
void AIRail::addHistoryBlock(QWidget* body, QVBoxLayout* b) {
  history_ = new QWidget(body);
  auto* hc = vbox(history_, 0);
  hc->addWidget(new Rule(&DesignPalette::BorderSoft, history_));
  hc->addSpacing(10);
  historyHeading_ = plainLabel(history_, &DesignPalette::TextFaint, 10.5, 600);
  historyHeading_->setFont(uiFontPx(10.5, 600, 0.6));
  hc->addWidget(historyHeading_);
  hc->addSpacing(4);
  // The rows are made once and reused. Index i names both the widget and the history row, because
  // sync puts history[i] into items_[i]; a change to that mapping must also change this click
  // handler, or it opens the wrong commit.
  for (size_t i = 0; i < items_.size(); ++i) {
    items_[i] = new AIHistoryItem(history_);
    connect(items_[i], &QPushButton::clicked, this, [this, i] {
      part_.openAIHistoryCommit(i);
      acted();
    });
    hc->addWidget(items_[i]);
  }
  b->addWidget(history_);
  // Keeps the blocks together at the top when the body is taller than its content.
  b->addStretch(1);
}

void AIRail::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const DesignPalette& pal = designOf(this);
  p.setPen(QPen(pal.Border, 1));
  p.setBrush(pal.Surface);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

void AIRail::sync() {
  const bool configured = part_.aiConfigured();
  const bool busy = session_.aiBusy;
  // A running turn hides an earlier suggestion, so the three blocks exclude one another and the
  // dot's colour below follows the same order.
  const bool waiting = !busy && !session_.aiPreview.empty();
  setAccessible(*this, qs(L::WorkbenchAIRail()));
  title_->setTextIfChanged(qs(L::WorkbenchAIRail()));
  badge_->setTextIfChanged(qs(L::WorkbenchAIReadonly()));
  setTip(*close_, qs(L::WorkbenchAIClose()));
  setAccessible(*close_, qs(L::WorkbenchAIClose()));
  context_->setTextIfChanged(qs(L::WorkbenchAIContext()));
  dot_->setRole(busy      ? &DesignPalette::Warning
                : waiting ? &DesignPalette::Success
                          : &DesignPalette::TextFaint);

  busy_->setVisible(busy);
  suggestion_->setVisible(waiting);
  idle_->setVisible(!busy && !waiting);

  if (busy) {
    status_->setText(qs(statusText(part_)));
    // The chunks, not the joined reply: joining a long reply on every step
    // stalled the window whenever its string grew.
    const std::vector<std::string>& chunks = part_.aiStreamChunks;
    // The box stays hidden until some chunk has text, so {"", ""} shows no empty frame. Searching
    // from the newest end usually settles it at the first look, as with {"", "Hi"}, instead of
    // walking a long reply on each step.
    streamBox_->setVisible(std::ranges::any_of(chunks | std::views::reverse,
                                               [](const auto& c) { return !c.empty(); }));
    stream_->setBackdrop(designOf(this).Background);  // the text box's fill
    // Under the explanation's modal the reply is read there: the rail, dimmed
    // beneath the backdrop, catches up at once when the modal closes
    // instead of repainting under it at every chunk.
    if (!part_.aiOpen) stream_->follow(chunks, part_.aiRun.generation());
    label(*cancel_, L::WorkbenchAICancel());
  }
  if (waiting) {
    suggestionText_->setTextIfChanged(qs(L::WorkbenchAISuggestion()));
    // Converted once per suggestion, not at every sync.
    if (std::exchange(shownPreview_, session_.aiPreviewRevision) != session_.aiPreviewRevision) {
      // Reached once per revision: with 4 shown and 5 current, the exchange stores 5 and returns
      // 4, so the text is drawn; at the next sync both are 5 and it is skipped. The view then
      // keeps its scroll position and selection.
      preview_->setBackdrop(designOf(this).Background);
      preview_->showHead(session_.aiPreview);
    }
    note_->setTextIfChanged(
        qs(L::WorkbenchAINote(shortcutFor(runningSystem(), {"\u2318", "\u23ce"}))));
    label(*use_, L::WorkbenchAIUse());
    label(*retry_, L::WorkbenchAIRetry());
    label(*discard_, L::WorkbenchAIDiscard());
  }
  if (!busy && !waiting) {
    idleText_->setTextIfChanged(qs(L::WorkbenchAIIdle()));
    label(*analyze_, "\u2726 " + L::WorkbenchAIAnalyze());
    // gitStatus can be unset before a status is loaded, so it is tested before its counter is
    // read.
    analyze_->setAllowed(configured && session_.gitStatus && session_.gitStatus->Staged > 0);
    label(*explain_, L::WorkbenchAIExplain());
    // The same conditions under which aiExplain would go ahead, so the button is not offered for a
    // call that would do nothing.
    explain_->setAllowed(configured && !session_.gitSelectedPath().empty());
    label(*review_, L::WorkbenchBranchReview());
    review_->setAllowed(session_.requests.has<branchreview::Open>());
    notConfigured_->setVisible(!configured);
    settings_->setVisible(!configured);
    notConfigured_->setTextIfChanged(qs(L::WorkbenchAINotConfigured()));
    label(*settings_, L::WorkbenchAIOpenSettings());
  }

  const HistoryRows& history = part_.aiHistory();
  // Limited by both sides: a long history fills the rows there are, and a short one leaves the
  // later rows to be hidden. The loop therefore visits each row, since one may still hold a commit
  // from an earlier, longer history.
  const size_t shown = std::min(history.size(), items_.size());
  history_->setVisible(shown > 0);
  if (shown > 0) {
    historyHeading_->setTextIfChanged(qs(L::WorkbenchAIHistory()));
    for (size_t i = 0; i < items_.size(); ++i) {
      items_[i]->setVisible(i < shown);
      if (i >= shown) continue;
      const HistoryRow c = history[i];
      const std::string shortHash = c.shortHash();
      // Without a short hash the first seven characters of the full one stand in, so "a1b2c3d4e5"
      // shows as "a1b2c3d"; a shorter hash is shown whole. The first row gets no line above it.
      items_[i]->showCommit(std::string(c.subject()),
                            shortHash.empty() ? c.hash().substr(0, 7) : shortHash,
                            formatTime(c.time()), i > 0);
    }
  }
}

// ---- the overlay ---------------------------------------------------------------

AIRailOverlay::AIRailOverlay(AIPart& part, QWidget* parent) : QWidget(parent), part_(part) {
  setObjectName("aiRailOverlay");
  scrim_ = new QWidget(this);
  scrim_->setObjectName("aiRailScrim");
  scrim_->setAttribute(Qt::WA_StyledBackground);
  scrim_->setStyleSheet(QStringLiteral("background-color: rgba(20, 20, 19, 56);"));
  scrim_->installEventFilter(this);
  // A child widget is not told when its parent changes size, so the overlay watches the parent's
  // events and places itself again. The parent must not be null.
  parent->installEventFilter(this);
  hide();
}

void AIRailOverlay::setOnActed(std::function<void()> acted) {
  // Kept as well as passed on: the rail may not exist yet, and sync hands it the stored callback
  // on creation.
  acted_ = acted;
  if (rail_) rail_->setOnActed(std::move(acted));
}

// Covers the parent from left_ and the fixed top down to its far corner: with a parent 1000 wide
// and left_ 200, w is 800. The rail sits at the right edge, and when w is less than its own width
// it starts at 0 and shrinks to w. The clamps keep a small parent from giving negative sizes.
void AIRailOverlay::place() {
  QWidget* p = parentWidget();
  const int h = std::max(0, p->height() - kAIRailOverlayTop);
  const int w = std::max(0, p->width() - left_);
  setGeometry(left_, kAIRailOverlayTop, w, h);
  scrim_->setGeometry(0, 0, w, h);
  if (rail_) rail_->setGeometry(std::max(0, w - kAIRailWidth), 0, std::min(kAIRailWidth, w), h);
}

void AIRailOverlay::sync(bool shown, int left) {
  if (left_ != left) {
    left_ = left;
    // While hidden the new offset is just stored; place runs when the overlay is shown.
    if (isVisible()) place();
  }
  // The rail is made the first time the overlay shows: most windows never
  // show it, and every widget made at start is one more for Qt to polish.
  if (shown && !rail_) {
    // Created after the scrim, the rail lies above it, so presses on the rail do not close it. It
    // is also created before setVisible below, and so appears with the overlay; a child added to a
    // visible widget would need its own show().
    rail_ = new AIRail(part_, this);
    rail_->setOnActed(acted_);
  }
  if (shown != isVisible()) {
    setVisible(shown);
    // Resizes are ignored while hidden, so the geometry has to be worked out afresh on showing.
    if (shown) place();
  }
  if (shown) rail_->sync();
}

// The parent's resize is just observed and goes on to the parent. A press on the scrim closes the
// rail and is consumed, so it does not also act on what lies behind.
bool AIRailOverlay::eventFilter(QObject* watched, QEvent* e) {
  if (watched == parentWidget() && e->type() == QEvent::Resize && isVisible()) place();
  if (watched == scrim_ && e->type() == QEvent::MouseButtonPress) {
    part_.aiRailOpen = false;
    part_.session().refresh();
    if (acted_) acted_();
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

// ---- the explanation modal -------------------------------------------------------

namespace {

class AIModal : public QWidget, public Syncable {
 public:
  explicit AIModal(AIPart& part) : part_(part), session_(part.session()) {
    setObjectName("aiModal");
    auto* col = vbox(this, 10);
    status_ = new BusyLabel(QString(), true, 0, 11, &DesignPalette::TextMuted, this);
    col->addWidget(status_);
    // Lines are 1.6 times the 12 px font, which makes 19.2 px.
    text_ = new AgentText(uiFontPx(12), 12 * 1.6, this);
    text_->setObjectName("aiOutput");
    // A fixed height, with no fit height set, keeps the dialog from growing while the text streams
    // in.
    text_->setFixedHeight(420);
    text_->setCopyAll([this] {
      // During a turn aiOutput is still empty, because explainDiff clears it at the start and
      // fills it at the end; the streamed text is what there is to copy.
      session_.copyToClipboard(session_.aiBusy ? part_.aiStreamText() : part_.aiOutput);
    });
    col->addWidget(text_);
    auto* footer = new QWidget(this);
    auto* f = hbox(footer, 8);
    f->setContentsMargins(0, 10, 0, 0);
    f->addStretch(1);
    cancel_ = ghost(footer);
    cancel_->setObjectName("aiModalCancel");
    // Leaves the modal open, so any text the stopped turn returned can still be read; the close
    // button both cancels and closes.
    connect(cancel_, &QPushButton::clicked, this, [this] { part_.cancelAITurn(); });
    f->addWidget(cancel_);
    close_ = ghost(footer);
    close_->setObjectName("aiModalClose");
    connect(close_, &QPushButton::clicked, this, [this] { part_.closeAIModal(); });
    f->addWidget(close_);
    col->addWidget(footer);
  }

  void sync() override {
    setWindowTitle(qs(L::WorkbenchAIResult()));
    const bool busy = session_.aiBusy;
    text_->setBackdrop(designOf(this).Surface);
    status_->setVisible(busy);
    if (busy) status_->setText(qs(statusText(part_)));
    if (busy) {
      // The generation tells one turn from the next: when it changes, the view starts over instead
      // of appending to the previous reply.
      text_->follow(part_.aiStreamChunks, part_.aiRun.generation());
    } else {
      // Once the turn ends its chunks are gone and the finished text takes over, drawn from the
      // top. The call returns early for an unchanged text, so repeated syncs do not move the
      // reader.
      text_->showHead(part_.aiOutput);
    }
    cancel_->setVisible(busy);
    label(*cancel_, L::WorkbenchAICancel());
    label(*close_, L::WorkbenchAIClose());
  }

 private:
  AIPart& part_;
  SessionPart& session_;
  BusyLabel* status_;
  AgentText* text_;
  KitButton* cancel_;
  KitButton* close_;
};

}  // namespace

// The modal is built by the factory when the stack calls it. The part is captured by reference, so
// it must outlive this registration.
void registerAIModal(DialogStack& stack, AIPart& part) {
  stack.registerDialog(
      kAIExplainDialog, [&part]() { return new AIModal(part); }, 680);
}

}  // namespace larkspire::views
