// The three-way conflict editor's dialog.

#include "views/threeway/widgets/threeway_modal.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/conflictai/requests.h"
#include "views/framework/dialogs.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"
#include "views/threeway/threeway_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

constexpr int ChipHeight = 24;
constexpr int ChipGap = 5;
constexpr int ChipPad = 8;
constexpr int ChipDot = 5;
// A chip of 24 px leaves 5 px free above and below it in the strip.
constexpr int StripHeight = 34;
constexpr int ColumnHeight = 330;
constexpr int ResultHeight = 78;

QFont chipFont() {
  return kit::monoFontPx(10);
}

// Plain text format keeps a path or note that looks like markup from being drawn as rich text.
// Labels start empty; sync() fills them.
kit::TextLabel* label(QWidget* parent, const QFont& font, kit::Role role, bool wrap = false) {
  auto* l = new kit::TextLabel(QString(), role, parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  l->setWordWrap(wrap);
  return l;
}

// One line as drawn: its final CR dropped, controls and invalid bytes made
// visible, tabs kept.
QString shownLine(std::string_view line) {
  return kit::shownCode(threeWayShownLine(line));
}

// Line feeds go between lines, not after the last one. With from at 0, text block i of the column
// shows lines[i], which the highlight relies on when it looks blocks up by number.
QString shownLines(const std::vector<std::string>& lines, size_t from, size_t to) {
  QString out;
  for (size_t i = from; i < to; ++i) {
    if (i > from) out += QLatin1Char('\n');
    out += shownLine(lines[i]);
  }
  return out;
}

// A bordered card: 1 px, radius 6, padding 14, gap 10.
QFrame* card(QWidget* parent) {
  auto* c = new QFrame(parent);
  auto* col = new QVBoxLayout(c);
  col->setContentsMargins(14, 14, 14, 14);
  col->setSpacing(10);
  return c;
}

// A column of one side: its title, the side's lines (or the block's) with
// the selected block on a wash, and the truncation note.
class SideColumn : public QWidget {
 public:
  // Only builds the widgets; their texts and visibility come from sync().
  SideColumn(ThreeWayPart& part, QWidget* parent) : QWidget(parent), part_(part) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* head = new QHBoxLayout();
    head->setSpacing(6);
    title_ = label(this, kit::uiFontPx(10, 600), &DesignPalette::TextFaint);
    head->addWidget(title_, 1);
    focus_ = label(this, kit::uiFontPx(9), &DesignPalette::TextFaint);
    head->addWidget(focus_);
    col->addLayout(head);
    deleted_ = label(this, kit::monoFontPx(10), &DesignPalette::TextFaint);
    col->addWidget(deleted_);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName("threeWayColumnText");
    text_->setReadOnly(true);
    text_->setFocusPolicy(Qt::NoFocus);  // Up and Down stay with the dialog
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setFont(kit::monoFontPx(10));
    text_->setFixedHeight(ColumnHeight);
    // A long line wraps onto several rows but stays one text block, so line numbers still match.
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setFrameShape(QFrame::NoFrame);
    col->addWidget(text_);
    auto* note = new QHBoxLayout();
    note->setSpacing(6);
    truncated_ = label(this, kit::uiFontPx(9), &DesignPalette::TextFaint, true);
    note->addWidget(truncated_, 1);
    jump_ = kit::ghostButton(QString(), this);
    jump_->setObjectName("threeWayJumpToBlock");
    connect(jump_, &QPushButton::clicked, this, [this] { part_.threeWayJumpToBlock(); });
    note->addWidget(jump_);
    col->addLayout(note);
    setMinimumWidth(0);
  }

  // present tells whether the index holds this side's stage, and rebuild whether the part's layout
  // changed since the last pass. The titles are refreshed on each call, the text and highlight
  // only on a rebuild, and a pending jump is queued at the end.
  void sync(ThreeWaySide side, const std::string& titleText, bool present, bool rebuild) {
    title_->setTextIfChanged(qs(titleText));
    focus_->setTextIfChanged(qs(L::WorkbenchThreeWayBlockOnly()));
    focus_->setVisible(part_.threeWayBlockOnly);
    jump_->setText(kit::actionText(L::WorkbenchThreeWayJumpToBlock()));
    // Leaving here keeps the user's scroll position and text selection during passes that change
    // neither layout nor place.
    if (!rebuild && !part_.threeWayJump) return;
    const model::ConflictBlock* block = part_.threeWayBlock();
    // The side's number picks its text here and its entry in threeWaySideLines and threeWayRanges,
    // so Ours, Theirs, Base must stay 0, 1, 2 in the enum.
    const auto s = static_cast<size_t>(side);
    const std::string& full = s == 0   ? part_.threeWaySides.Ours
                              : s == 1 ? part_.threeWaySides.Theirs
                                       : part_.threeWaySides.Base;
    const std::string& blockText = block ? threeWayBlockSide(*block, side) : full;
    // A side is gone when its stage is missing, or when its whole text is blank and the block has
    // nothing for it either. A blank file whose block still holds text keeps its column.
    const bool gone = !present || (base::TrimSpace(full).empty() && blockText.empty());
    deleted_->setTextIfChanged(qs(L::WorkbenchThreeWayDeletedSide()));
    deleted_->setVisible(gone);
    text_->setVisible(!gone);
    if (gone) {
      // Real keys begin with the revision number and are never empty, so the text is laid out
      // afresh when the side comes back.
      textKey_.clear();
      truncated_->setVisible(false);
      jump_->setVisible(false);
      return;
    }
    if (rebuild) {
      std::vector<std::string> own;
      const std::vector<std::string>* lines = &part_.threeWaySideLines[s];
      ThreeWayRange range = part_.threeWayRanges[s];
      // With only the block shown, its lines do not match positions in the whole file. The range
      // is emptied, so nothing is highlighted and a jump goes to the top.
      if (part_.threeWayBlockOnly) {
        own = splitThreeWayLines(blockText);
        lines = &own;
        range = {};
      }
      // A final line feed ends the last line rather than starting one more.
      size_t total = lines->size();
      // "a\nb\n" splits into three entries but counts as two lines. A single empty line still
      // counts as one.
      if (total > 1 && lines->back().empty()) --total;
      const size_t shown = std::min<size_t>(total, ThreeWayMaxLines);
      // The text is laid out again only when it changes: in the whole file a
      // move to another block changes only the highlight.
      const std::string key = std::to_string(part_.threeWaySidesRevision) +
                              (part_.threeWayBlockOnly ? "\n" + blockText : std::string());
      if (key != textKey_) {
        textKey_ = key;
        QString text = shownLines(*lines, 0, shown);
        if (base::TrimSpace(text.toStdString()).empty()) text = QStringLiteral("—");
        text_->setPlainText(text);
      }
      // A block that starts past the cut has no line in the document to mark.
      highlight_ = range.found && range.start < static_cast<int>(shown);
      QList<QTextEdit::ExtraSelection> marks;
      if (highlight_) {
        // A block that runs over the cut is marked down to the last line shown.
        const int end = std::min(range.end, static_cast<int>(shown));
        QTextEdit::ExtraSelection sel;
        sel.format.setBackground(kit::designOf(this).WarnWash);
        sel.format.setProperty(QTextFormat::FullWidthSelection, true);
        // A full-width selection needs no selected text, only a cursor that names the line, so
        // each line gets its own entry.
        for (int line = range.start; line < end; ++line) {
          QTextCursor c(text_->document()->findBlockByNumber(line));
          sel.cursor = c;
          marks.push_back(sel);
        }
        // Kept for jump(), which runs later and reads them only while highlight_ is set.
        start_ = range.start;
        end_ = end;
      }
      // Set even when the list is empty, as that is what removes the former highlight.
      text_->setExtraSelections(marks);
      const bool cut = total > ThreeWayMaxLines;
      truncated_->setVisible(cut);
      truncated_->setTextIfChanged(qs(
          L::WorkbenchThreeWayTruncated(std::to_string(ThreeWayMaxLines), std::to_string(total))));
      // The button appears only when the block starts past the cut. A block that is partly visible
      // is reached by scrolling.
      jump_->setVisible(cut && !part_.threeWayBlockOnly && range.found &&
                        range.start >= ThreeWayMaxLines);
    }
    // Scrolled once the layout has given the text its size.
    if (part_.threeWayJump)
      QMetaObject::invokeMethod(
          this, [this] { jump(); }, Qt::QueuedConnection);
  }

  // The block's last line first, then its first: the whole block in view
  // when it fits, its start when it does not.
  void jump() {
    // With nothing marked, as when only the block is shown, the view goes back to the top.
    if (!highlight_) {
      text_->verticalScrollBar()->setValue(0);
      return;
    }
    QTextCursor last(text_->document()->findBlockByNumber(std::max(end_ - 1, start_)));
    text_->setTextCursor(last);
    text_->ensureCursorVisible();
    QTextCursor first(text_->document()->findBlockByNumber(start_));
    text_->setTextCursor(first);
    text_->ensureCursorVisible();
  }

  void restyle(const DesignPalette& p) {
    text_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }")
                             .arg(p.Text.name()));
  }

 private:
  ThreeWayPart& part_;
  kit::TextLabel* title_;
  kit::TextLabel* focus_;
  kit::TextLabel* deleted_;
  QPlainTextEdit* text_;
  kit::TextLabel* truncated_;
  QPushButton* jump_;
  // Set on a rebuild and read by the queued jump. The lines are zero-based and end_ is excluded.
  bool highlight_ = false;
  int start_ = 0, end_ = 0;
  // Names the text now in the widget, so that an equal key skips the new layout.
  std::string textKey_;
};

// Builds its widgets once and afterwards only shows, hides and fills them in sync(). The
// conflict's state lives in the part: buttons and keys call its methods, and sync() reads back
// what came of it. The members here mostly remember what was last shown, to avoid needless work.
class ThreeWayModal : public QWidget, public Syncable {
 public:
  explicit ThreeWayModal(ThreeWayPart& part) : part_(part), session_(part.session()) {
    setObjectName("threeWayModal");
    // Without a focus policy that takes the keyboard, Up and Down would not reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    // 1. header
    auto* head = new QHBoxLayout();
    head->setSpacing(10);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    title_ = label(this, kit::uiFontPx(19), &DesignPalette::Text);
    titles->addWidget(title_);
    path_ = label(this, kit::monoFontPx(10), &DesignPalette::TextMuted);
    path_->setObjectName("threeWayPath");
    titles->addWidget(path_);
    head->addLayout(titles, 1);
    progress_ = label(this, kit::uiFontPx(10), &DesignPalette::TextMuted);
    progress_->setObjectName("threeWayProgress");
    head->addWidget(progress_);
    remaining_ = label(this, kit::uiFontPx(10), &DesignPalette::Warning);
    head->addWidget(remaining_);
    spinner_ = new kit::Spinner(&DesignPalette::TextMuted, 12, this);
    head->addWidget(spinner_);
    readOnly_ = label(this, kit::uiFontPx(10), &DesignPalette::TextFaint);
    head->addWidget(readOnly_);
    close_ = kit::ghostButton(QStringLiteral("×"), this);
    close_->setObjectName("threeWayClose");
    connect(close_, &QPushButton::clicked, this, [this] { part_.closeThreeWay(); });
    head->addWidget(close_);
    col->addLayout(head);

    // 2. content: the loading row, the notes and cards, the block view
    loading_ = new QWidget(this);
    auto* lr = new QHBoxLayout(loading_);
    lr->setContentsMargins(0, 12, 0, 12);
    lr->setSpacing(8);
    lr->addStretch(1);
    lr->addWidget(new kit::Spinner(&DesignPalette::TextMuted, 12, loading_));
    loadingText_ = label(loading_, kit::uiFontPx(11.5), &DesignPalette::TextMuted);
    lr->addWidget(loadingText_);
    lr->addStretch(1);
    col->addWidget(loading_);

    resolved_ = card(this);
    resolved_->setObjectName("threeWayResolvedCard");
    resolvedText_ = cardText(resolved_, &DesignPalette::TextMuted);
    col->addWidget(resolved_);

    sidesCard_ = card(this);
    sidesCard_->setObjectName("threeWaySidesCard");
    sidesText_ = cardText(sidesCard_, &DesignPalette::TextMuted);
    auto* sb = new QHBoxLayout();
    sb->setSpacing(8);
    useOursFile_ = ghost("threeWayFileOurs", [this] { part_.resolveThreeWaySide("ours"); });
    useTheirsFile_ = ghost("threeWayFileTheirs", [this] { part_.resolveThreeWaySide("theirs"); });
    blocks_ = ghost("threeWayOpenBlocks", [this] { part_.openThreeWayBlocks(); });
    sb->addWidget(useOursFile_);
    sb->addWidget(useTheirsFile_);
    sb->addWidget(blocks_);
    sb->addStretch(1);
    // The buttons were created as children of the dialog. Adding their row to the card's layout
    // makes them children of the card, so they hide along with it.
    static_cast<QVBoxLayout*>(sidesCard_->layout())->addLayout(sb);
    col->addWidget(sidesCard_);

    blockView_ = new QWidget(this);
    // Must come before the first sync(), which uses the columns, the strip and the draft field
    // made there.
    buildBlockView();
    col->addWidget(blockView_);
    col->addStretch(1);

    // 3. footer
    keys_ = label(this, kit::uiFontPx(9), &DesignPalette::TextFaint);
    prev_ = ghost("threeWayPrev", [this] { part_.threeWayPrev(); });
    next_ = ghost("threeWayNext", [this] { part_.threeWayNext(); });
    ai_ = ghost("threeWaySuggestAI", [this] { session_.requests.ask(conflictai::Suggest{}); });
    stage_ = kit::secondaryButton(QString(), false, false, this);
    stage_->setObjectName("threeWayStage");
    connect(stage_, &QPushButton::clicked, this, [this] { part_.stageThreeWayFile(); });
    closeFoot_ = kit::secondaryButton(QString(), false, false, this);
    closeFoot_->setObjectName("threeWayCloseFooter");
    connect(closeFoot_, &QPushButton::clicked, this, [this] { part_.closeThreeWay(); });
    kit::edgeRow(col, {keys_, prev_, next_, ai_}, {stage_, closeFoot_}, 8);
    // Last, because sync() touches nearly every widget created above.
    sync();
  }

  void sync() override {
    setWindowTitle(qs(L::WorkbenchThreeWay()));
    const DesignPalette& p = kit::designOf(this);
    // Style sheets are applied on the first pass and when the surface crosses from light to dark
    // or back, with 128 as the middle of the 0 to 255 lightness scale. Other passes skip this
    // costly step.
    if (styledDark_ != (p.Surface.lightness() < 128) || !styled_) {
      styled_ = true;
      styledDark_ = p.Surface.lightness() < 128;
      // The leading dot matches plain QFrame objects but not subclasses, so labels inside the card
      // get no border of their own.
      const QString sheet = QStringLiteral(".QFrame { border: 1px solid %1; border-radius: 6px; }")
                                .arg(p.Border.name());
      resolved_->setStyleSheet(sheet);
      sidesCard_->setStyleSheet(sheet);
      for (SideColumn* c : columns_) c->restyle(p);
      // No real layout is expected to equal this value, so the next syncBlockView() rebuilds the
      // highlight in the new colour. The text itself stays, as its key has not changed.
      shownLayout_ = ~uint64_t(0);  // the wash follows the theme
    }
    const ThreeWayPart& a = part_;
    const int n = static_cast<int>(a.threeWayBlocks.size());
    const bool haveBlock = a.threeWayBlock() != nullptr;

    title_->setTextIfChanged(qs(L::WorkbenchThreeWay()));
    path_->setTextIfChanged(kit::shownText(a.threeWayPath));
    // The counters stay up during a task, even one that finds the file read-only, so the header
    // does not flicker.
    const bool counting = (!a.threeWayReadOnly || a.threeWayBusy) && n > 0;
    progress_->setVisible(counting);
    remaining_->setVisible(counting);
    // The selection counts from 0 and the label from 1: index 0 of three blocks reads as 1 and 3.
    progress_->setTextIfChanged(qs(
        L::WorkbenchThreeWayProgress(std::to_string(a.threeWaySelected + 1), std::to_string(n))));
    remaining_->setTextIfChanged(qs(L::WorkbenchConflictRemaining(std::to_string(n))));
    // With no blocks yet, the loading row turns its own spinner.
    spinner_->setVisible(a.threeWayBusy && n > 0);
    readOnly_->setVisible(a.threeWayReadOnly && !a.threeWayBusy);
    readOnly_->setTextIfChanged(qs(L::WorkbenchThreeWayReadOnly()));
    close_->setToolTip(qs(L::ActionClose()));
    close_->setAccessibleName(qs(L::ActionClose()));

    // which content
    const bool loading = a.threeWayBusy && n == 0 && !a.threeWayResolved;
    const bool resolved = !loading && a.threeWayResolved;
    const bool binary = !loading && !resolved && a.threeWaySides.Binary;
    const bool blocks = !loading && !resolved && !binary && haveBlock;
    const bool unmerged = !loading && !resolved && !binary && !blocks;
    loading_->setVisible(loading);
    loadingText_->setTextIfChanged(qs(L::WorkbenchReviewBusy()));
    resolved_->setVisible(resolved);
    resolvedText_->setTextIfChanged(qs(L::WorkbenchThreeWayResolvedNote()));
    // Binary files and unmerged files without blocks share one card, as both can only take a whole
    // side. Just the note and its colour differ.
    sidesCard_->setVisible(binary || unmerged);
    sidesText_->setRole(binary ? &DesignPalette::Warning : &DesignPalette::TextMuted);
    sidesText_->setTextIfChanged(
        qs(binary ? L::WorkbenchConflictSidesBinary() : L::WorkbenchConflictNoMarkers()));
    for (auto [b, text] : {std::pair{useOursFile_, L::WorkbenchUseOurs()},
                           std::pair{useTheirsFile_, L::WorkbenchUseTheirs()},
                           std::pair{blocks_, L::WorkbenchConflictBlocks()}}) {
      b->setText(kit::actionText(text));
      // Disabled during a task, so a second one cannot be started from here on top of it.
      b->setEnabled(!a.threeWayBusy);
    }
    blockView_->setVisible(blocks);
    // syncBlockView() dereferences the selected block, and only this flag guarantees that there is
    // one.
    if (blocks) syncBlockView();

    // footer
    keys_->setTextIfChanged(qs(L::WorkbenchThreeWayKeyboardHint()));
    // With a single block there is nowhere to move.
    prev_->setVisible(!a.threeWayResolved && n > 1);
    next_->setVisible(!a.threeWayResolved && n > 1);
    prev_->setText(kit::actionText(L::WorkbenchThreeWayPrev()));
    next_->setText(kit::actionText(L::WorkbenchThreeWayNext()));
    prev_->setEnabled(!a.threeWayBusy);
    next_->setEnabled(!a.threeWayBusy);
    ai_->setVisible(!a.threeWayResolved && n > 0);
    ai_->setText(kit::actionText(L::WorkbenchConflictAISuggest()));
    ai_->setEnabled(conflictAISuggestAllowed(session_, a.threeWayBusy, static_cast<size_t>(n)));
    // The button stays visible when staging is blocked; its label then gives the reason.
    const bool canStage = a.threeWayCanStage();
    stage_->setLabel(
        qs(canStage ? L::WorkbenchThreeWayStage() : L::WorkbenchThreeWayStageBlocked()));
    stage_->setTextRole(canStage ? &DesignPalette::Accent : &DesignPalette::TextSoft);
    stage_->setAllowed(canStage);
    // The header has its own close button at all times. The footer adds one only when closing is
    // the natural next step.
    closeFoot_->setVisible(a.threeWayResolved);
    closeFoot_->setLabel(qs(L::WorkbenchClose()));
  }

 protected:
  // The dialog takes the focus when it is shown, for Up and Down.
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    // Queued, so that the focus is taken after the show event has been handled in full.
    QMetaObject::invokeMethod(
        this, [this] { setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
  }

  void keyPressEvent(QKeyEvent* e) override {
    // The result draft keeps its own Up and Down, even where its cursor
    // cannot move further.
    const bool inDraft = draft_ && draft_->hasFocus();
    // Arrow keys of the keypad, and on macOS the ordinary ones, carry KeypadModifier, so both
    // cases count as unmodified.
    if (!inDraft && (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier)) {
      if (e->key() == Qt::Key_Up) {
        part_.threeWayPrev();
        // Returning without the base call leaves the event accepted, so no parent widget acts on
        // the same key.
        return;
      }
      if (e->key() == Qt::Key_Down) {
        part_.threeWayNext();
        return;
      }
    }
    // The base class ignores keys it has no use for, which passes them on to the parent.
    QWidget::keyPressEvent(e);
  }

 private:
  kit::TextLabel* cardText(QFrame* c, kit::Role role) {
    auto* t = label(c, kit::uiFontPx(11.5), role, true);
    c->layout()->addWidget(t);
    return t;
  }

  // Makes a button with no text, which sync() supplies. The parent set here is provisional, since
  // a layout moves the button to the widget it manages.
  QPushButton* ghost(const char* name, std::function<void()> fn) {
    auto* b = kit::ghostButton(QString(), this);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QPushButton::clicked, this, [fn = std::move(fn)] { fn(); });
    return b;
  }

  void buildBlockView() {
    auto* col = new QVBoxLayout(blockView_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    // Made without a parent; setWidget() below hands it over to the scroll area, which then owns
    // it.
    strip_ = new ThreeWayChipStrip();
    strip_->setObjectName("threeWayChips");
    strip_->setOnPick([this](int i) { part_.selectThreeWayBlock(i); });
    stripArea_ = new QScrollArea(blockView_);
    stripArea_->setObjectName("threeWayChipArea");
    stripArea_->setWidget(strip_);
    stripArea_->setWidgetResizable(false);
    stripArea_->setFrameShape(QFrame::NoFrame);
    stripArea_->setFocusPolicy(Qt::NoFocus);
    stripArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The extra height holds the horizontal scroll bar, which would otherwise cover the lower part
    // of the chips.
    stripArea_->setFixedHeight(StripHeight + ThemeScrollbarWidth);
    col->addWidget(stripArea_);

    auto* cols = new QHBoxLayout();
    cols->setSpacing(10);
    // The order Ours, Theirs, Base is fixed: syncBlockView() picks the columns by index. Equal
    // stretch shares the width, and a hidden base column leaves its part to the other two.
    for (int i = 0; i < 3; ++i) {
      auto* c = new SideColumn(part_, blockView_);
      c->setObjectName(i == 0 ? "threeWayOurs" : i == 1 ? "threeWayTheirs" : "threeWayBase");
      columns_.push_back(c);
      cols->addWidget(c, 1);
    }
    col->addLayout(cols);

    auto* tools = new QHBoxLayout();
    tools->setSpacing(8);
    blockLabel_ = label(blockView_, kit::uiFontPx(10, 600), &DesignPalette::TextMuted);
    tools->addWidget(blockLabel_);
    wholeFile_ = ghost("threeWayWholeFile", [this] { part_.threeWayWholeFile(); });
    tools->addWidget(wholeFile_);
    tools->addStretch(1);
    useOurs_ = ghost("threeWayUseOurs", [this] { part_.chooseThreeWayBlock("ours"); });
    useTheirs_ = ghost("threeWayUseTheirs", [this] { part_.chooseThreeWayBlock("theirs"); });
    useBoth_ = ghost("threeWayUseBoth", [this] { part_.chooseThreeWayBlock("both"); });
    useBase_ = ghost("threeWayUseBase", [this] { part_.chooseThreeWayBlock("base"); });
    for (QPushButton* b : {useOurs_, useTheirs_, useBoth_, useBase_}) tools->addWidget(b);
    col->addLayout(tools);

    auto* result = new QHBoxLayout();
    result->setSpacing(8);
    auto* rc = new QVBoxLayout();
    rc->setSpacing(2);
    auto* line = new QHBoxLayout();
    resultTitle_ = label(blockView_, kit::uiFontPx(10, 600), &DesignPalette::TextFaint);
    line->addWidget(resultTitle_);
    resultHint_ = label(blockView_, kit::uiFontPx(10), &DesignPalette::TextFaint);
    line->addWidget(resultHint_, 1);
    editResult_ = ghost("threeWayEditResult", [this] { part_.threeWayEditResult(); });
    line->addWidget(editResult_);
    rc->addLayout(line);
    rawNote_ = label(blockView_, kit::uiFontPx(10), &DesignPalette::Warning, true);
    rawNote_->setObjectName("threeWayRawNote");
    rc->addWidget(rawNote_);
    draft_ = new QPlainTextEdit(blockView_);
    draft_->setObjectName("threeWayDraft");
    draft_->setFixedHeight(ResultHeight);
    draft_->setFont(kit::monoFontPx(11));
    // Tab leaves the field instead of typing a tab, so the buttons can be reached from the
    // keyboard.
    draft_->setTabChangesFocus(true);
    connect(draft_, &QPlainTextEdit::textChanged, this, [this] {
      // Text put in by syncBlockView() comes from the part and must not be written back as if the
      // user had typed it.
      if (syncing_) return;
      part_.setThreeWayDraft(draft_->toPlainText().toStdString());
    });
    rc->addWidget(draft_);
    result->addLayout(rc, 1);
    apply_ = kit::secondaryButton(QString(), true, false, blockView_);
    apply_->setObjectName("threeWayApplyResult");
    connect(apply_, &QPushButton::clicked, this, [this] { part_.applyThreeWayDraft(); });
    result->addWidget(apply_, 0, Qt::AlignBottom);
    col->addLayout(result);
  }

  // Needs a selected block. It takes the part as non-const because it also clears the one-time
  // requests to jump and to focus the result.
  void syncBlockView() {
    ThreeWayPart& a = part_;
    const model::ConflictBlock& b = *a.threeWayBlock();
    // Comes before chipRect() below, which reads the positions computed here.
    strip_->setChips(static_cast<int>(a.threeWayBlocks.size()), a.threeWaySelected);
    const bool rebuild = shownLayout_ != a.threeWayLayout;
    if (rebuild) {
      const QRect chip = strip_->chipRect(a.threeWaySelected);
      // Keeps one chip width free on either side of the centre, so part of the neighbouring chip
      // comes into view too.
      stripArea_->ensureVisible(chip.center().x(), chip.center().y(), chip.width(), 0);
    }
    const bool base = a.threeWayShowsBase();
    columns_[0]->sync(ThreeWaySide::Ours, L::WorkbenchConflictOursSide(), a.threeWayInfo.Ours,
                      rebuild);
    columns_[1]->sync(ThreeWaySide::Theirs, L::WorkbenchConflictTheirsSide(), a.threeWayInfo.Theirs,
                      rebuild);
    columns_[2]->setVisible(base);
    if (base) {
      columns_[2]->sync(ThreeWaySide::Base, L::WorkbenchConflictBase("base"), a.threeWayInfo.Base,
                        rebuild);
    }
    // Only after the columns have had their rebuild. Set earlier, it would make no difference to
    // this pass, but a pass that never gets here must leave the rebuild pending.
    shownLayout_ = a.threeWayLayout;
    // The request is met once. The columns have already queued their scrolling and do not read
    // this flag again.
    a.threeWayJump = false;

    blockLabel_->setTextIfChanged(qs(L::WorkbenchConflictBlock(
        std::to_string(a.threeWaySelected + 1), std::to_string(b.StartLine))));
    wholeFile_->setVisible(a.threeWayBlockOnly);
    wholeFile_->setText(kit::actionText(L::WorkbenchThreeWayWholeFile()));
    for (auto [btn, text] : {std::pair{useOurs_, L::WorkbenchUseOurs()},
                             std::pair{useTheirs_, L::WorkbenchUseTheirs()},
                             std::pair{useBoth_, L::WorkbenchUseBoth()},
                             std::pair{useBase_, L::WorkbenchThreeWayUseBase()}}) {
      btn->setText(qs(text));
      btn->setEnabled(!a.threeWayBusy);
    }
    useBase_->setVisible(base);
    // A block without a base section cannot take the base, even when the
    // index holds a base stage.
    useBase_->setEnabled(!a.threeWayBusy && a.threeWayCanUseBase());

    resultTitle_->setTextIfChanged(qs(L::WorkbenchThreeWayResult()));
    resultHint_->setTextIfChanged(qs(L::WorkbenchThreeWayResultHint()));
    editResult_->setText(kit::actionText(L::WorkbenchThreeWayEditResult()));
    const bool editable = a.threeWayCanEdit();
    // Follows the same rule as the draft field, so bytes that are not text turn off both.
    editResult_->setEnabled(!a.threeWayBusy && editable);
    rawNote_->setVisible(a.threeWayRawText);
    rawNote_->setTextIfChanged(qs(L::WorkbenchThreeWayRawText()));
    draft_->setPlaceholderText(qs(L::WorkbenchConflictResultPlaceholder()));
    draft_->setReadOnly(!editable);
    const std::string draft = a.threeWayDraftValue();
    // The index alone does not name a block: when the middle one of three is resolved, index 1
    // becomes the former third. The layout is therefore compared as well. A focused field is
    // otherwise left alone, so a pass during typing does not move the cursor.
    if (draftSlot_ != a.threeWaySelected || draftLayout_ != a.threeWayLayout ||
        (!draft_->hasFocus() && draft_->toPlainText().toStdString() != draft)) {
      // setPlainText() resets the cursor and the undo history, so equal text is not set again.
      if (draft_->toPlainText().toStdString() != draft) {
        syncing_ = true;
        draft_->setPlainText(qs(draft));
        syncing_ = false;
      }
      draftSlot_ = a.threeWaySelected;
      draftLayout_ = a.threeWayLayout;
    }
    if (a.threeWayFocusResult) {
      // Cleared before use, so that later passes do not pull the focus back into the draft.
      a.threeWayFocusResult = false;
      draft_->setFocus(Qt::OtherFocusReason);
    }
    apply_->setLabel(qs(L::WorkbenchConflictApplyResult()));
    // The blank test matches what applyThreeWayDraft() accepts: a draft of spaces and line feeds
    // starts no task.
    apply_->setAllowed(!a.threeWayBusy && editable && !base::TrimSpace(draft).empty());
  }

  ThreeWayPart& part_;
  SessionPart& session_;
  bool styled_ = false;
  bool styledDark_ = false;
  // Starts at the largest value, as no layout has been shown yet, which makes the first block view
  // a rebuild. draftLayout_ and the -1 in draftSlot_ do the same for the draft field.
  uint64_t shownLayout_ = ~uint64_t(0);
  int draftSlot_ = -1;
  uint64_t draftLayout_ = ~uint64_t(0);
  bool syncing_ = false;
  kit::TextLabel* title_;
  kit::TextLabel* path_;
  kit::TextLabel* progress_;
  kit::TextLabel* remaining_;
  kit::Spinner* spinner_;
  kit::TextLabel* readOnly_;
  QPushButton* close_;
  QWidget* loading_;
  kit::TextLabel* loadingText_;
  QFrame* resolved_;
  kit::TextLabel* resolvedText_;
  QFrame* sidesCard_;
  kit::TextLabel* sidesText_;
  QPushButton* useOursFile_;
  QPushButton* useTheirsFile_;
  QPushButton* blocks_;
  QWidget* blockView_;
  // The members with a null default belong to the block view and are set in buildBlockView().
  ThreeWayChipStrip* strip_ = nullptr;
  QScrollArea* stripArea_ = nullptr;
  std::vector<SideColumn*> columns_;
  kit::TextLabel* blockLabel_ = nullptr;
  QPushButton* wholeFile_ = nullptr;
  QPushButton* useOurs_ = nullptr;
  QPushButton* useTheirs_ = nullptr;
  QPushButton* useBoth_ = nullptr;
  QPushButton* useBase_ = nullptr;
  kit::TextLabel* resultTitle_ = nullptr;
  kit::TextLabel* resultHint_ = nullptr;
  QPushButton* editResult_ = nullptr;
  kit::TextLabel* rawNote_ = nullptr;
  QPlainTextEdit* draft_ = nullptr;
  kit::KitButton* apply_ = nullptr;
  kit::TextLabel* keys_;
  QPushButton* prev_;
  QPushButton* next_;
  QPushButton* ai_;
  kit::KitButton* stage_;
  kit::KitButton* closeFoot_;
};

}  // namespace

// ---- the chip strip -------------------------------------------------------------

ThreeWayChipStrip::ThreeWayChipStrip(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setFixedHeight(StripHeight);
}

// The labels are just the numbers 1 to count, so an equal count means equal positions and nothing
// is measured again. A move of the selection only repaints.
void ThreeWayChipStrip::setChips(int count, int selected) {
  if (count != static_cast<int>(lefts_.size())) {
    const QFontMetrics fm(chipFont());
    lefts_.assign(static_cast<size_t>(std::max(count, 0)), 0);
    widths_.assign(lefts_.size(), 0);
    int x = 0;
    // With a digit 6 px wide a chip takes 16 + 5 + 4 + 6 = 31 px. Three chips then start at 0, 36
    // and 72.
    for (int i = 0; i < count; ++i) {
      // room for the dot on every chip, so the strip does not shift when
      // the selection moves
      const int w = 2 * ChipPad + ChipDot + 4 + fm.horizontalAdvance(QString::number(i + 1));
      lefts_[static_cast<size_t>(i)] = x;
      widths_[static_cast<size_t>(i)] = w;
      x += w + ChipGap;
    }
    // Drops the gap after the last chip: 108 - 5 = 103 in that example. Without chips x is 0, and
    // the lower bound keeps the width from going negative.
    width_ = std::max(0, x - ChipGap);
    setFixedWidth(std::max(width_, 1));
    update();
  }
  if (selected != selected_) {
    selected_ = selected;
    update();
  }
}

// An index outside the strip gives an empty rectangle, so callers need no check of their own.
QRect ThreeWayChipStrip::chipRect(int i) const {
  if (i < 0 || i >= count()) return {};
  return QRect(lefts_[static_cast<size_t>(i)], (StripHeight - ChipHeight) / 2,
               widths_[static_cast<size_t>(i)], ChipHeight);
}

QSize ThreeWayChipStrip::sizeHint() const {
  return {width_, StripHeight};
}

// Finds the last chip that starts at or before the point, by binary search, as the left edges
// ascend. The rectangle test then rules out the gaps: with chips at 0 to 30 and from 36 on, x = 33
// picks chip 0 and still returns -1.
int ThreeWayChipStrip::chipAt(QPoint pos) const {
  auto it = std::upper_bound(lefts_.begin(), lefts_.end(), pos.x());
  if (it == lefts_.begin()) return -1;
  const int i = static_cast<int>(it - lefts_.begin()) - 1;
  return chipRect(i).contains(pos) ? i : -1;
}

void ThreeWayChipStrip::mousePressEvent(QMouseEvent* event) {
  const int i = chipAt(event->position().toPoint());
  // The strip does not select by itself. It reports the index, and the mark moves when setChips()
  // brings the new selection back.
  if (i >= 0 && onPick_) onPick_(i);
}

void ThreeWayChipStrip::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const DesignPalette& c = kit::designOf(this);
  p.setFont(chipFont());
  const QRect dirty = event->rect();
  // Painting starts at the last chip that begins at or before the dirty area and stops at the
  // first one beyond it, so a long strip does not draw its hidden chips.
  auto first = std::upper_bound(lefts_.begin(), lefts_.end(), dirty.left());
  int i = first == lefts_.begin() ? 0 : static_cast<int>(first - lefts_.begin()) - 1;
  for (; i < count() && lefts_[static_cast<size_t>(i)] <= dirty.right(); ++i) {
    // Half a pixel inward puts the 1 px outline in the middle of its pixels, which keeps it sharp
    // under antialiasing.
    const QRectF r = QRectF(chipRect(i)).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool sel = i == selected_;
    p.setPen(QPen(sel ? c.Accent : c.BorderSoft, 1));
    p.setBrush(sel ? c.AccentSoft : c.Chrome);
    p.drawRoundedRect(r, 4, 4);
    int x = static_cast<int>(r.left()) + ChipPad;
    // Only unselected chips get the dot. The space for it is skipped either way, so the number
    // stays in place.
    if (!sel) {
      p.setPen(Qt::NoPen);
      p.setBrush(c.Warning);
      p.drawEllipse(QRectF(x, r.center().y() - ChipDot / 2.0, ChipDot, ChipDot));
    }
    x += ChipDot + 4;
    p.setPen(c.Text);
    p.drawText(QRect(x, static_cast<int>(r.top()), static_cast<int>(r.right()) - x,
                     static_cast<int>(r.height())),
               Qt::AlignVCenter | Qt::AlignLeft, QString::number(i + 1));
  }
}

// Uses the same id as the entry that registerThreeWay() adds to the dialog table. That entry says
// when the dialog is open and how it closes; this one supplies the widget. The factory keeps a
// reference to the part, which must outlive the stack's use of it.
void registerThreeWayModal(DialogStack& stack, ThreeWayPart& part) {
  stack.registerDialog(
      kThreeWayDialog, [&part]() { return new ThreeWayModal(part); }, 1240, 880, true);
  stack.frameDialog(kThreeWayDialog, QMargins(20, 16, 20, 14), 96, 92);
}

}  // namespace larkspire::views
