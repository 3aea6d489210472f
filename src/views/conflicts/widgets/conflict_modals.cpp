// The block resolver and the whole-file editor. The resolver's cards lie in a
// list that makes a card only for each block in view and reuses it when the
// list scrolls, so a file of a thousand blocks keeps a handful of cards.

#include "views/conflicts/widgets/conflict_modals.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <map>
#include <optional>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/conflictai/requests.h"
#include "views/conflicts/conflicts_part.h"
#include "views/framework/dialogs.h"
#include "views/framework/widgets/conflict_card_parts.h"
#include "views/kit/bind.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/retranslate.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// One side of a card: title and marker label, its first lines with an arrow
// each that appends the line to the draft.
class ConflictSidePicker : public QWidget {
 public:
  // Makes all kConflictSideLines rows at once; set() later only fills, shows or hides them, so a
  // card that moves to another block builds no new widgets here.
  ConflictSidePicker(std::function<void(const std::string&)> append, QWidget* parent)
      : QWidget(parent), append_(std::move(append)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    head_.emplace(this, col);
    for (size_t i = 0; i < kConflictSideLines; ++i) {
      auto* row = new QWidget(this);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(4);
      auto* line = kit::plainLabel(row, &DesignPalette::Text, kit::monoFontPx(10), true);
      line->setTextInteractionFlags(Qt::TextSelectableByMouse);
      line->setObjectName("conflictSideLine");
      auto* arrow = kit::secondaryButton(QStringLiteral("\u2192"), false, false, row);
      arrow->setObjectName("conflictAppendLine");
      // The row number is captured, not the line: a reused card appends what view_ holds at the
      // time of the click. The line goes out as stored, not in the form shownCode gives the label.
      connect(arrow, &QPushButton::clicked, this, [this, i] {
        if (i < view_.lines.size()) append_(view_.lines[i]);
      });
      h->addWidget(line, 1);
      h->addWidget(arrow, 0, Qt::AlignTop);
      col->addWidget(row);
      rows_.push_back({row, line, arrow});
    }
    more_ = kit::plainLabel(this, &DesignPalette::TextFaint, kit::monoFontPx(10), false);
    more_->setText(QStringLiteral("\u2026"));
    col->addWidget(more_);
    blank_ = kit::plainLabel(this, &DesignPalette::TextMuted, kit::monoFontPx(10), false);
    blank_->setText(QStringLiteral("\u2014"));
    col->addWidget(blank_);
    col->addStretch(1);
  }

  // The texts are touched only when the view differs from the last one. The arrows are set on each
  // call, because editable and busy can change while the view stays equal.
  void set(const ConflictSideView& v, bool editable, bool busy) {
    if (!(v == view_)) {
      view_ = v;
      head_->set(v);
      for (size_t i = 0; i < rows_.size(); ++i) {
        // With three lines in the view, rows 0 to 2 are filled and shown and the rest are hidden,
        // keeping their old text until they are needed again.
        const bool shown = i < v.lines.size();
        rows_[i].row->setVisible(shown);
        if (shown) rows_[i].line->setTextIfChanged(kit::shownCode(v.lines[i]));
      }
      more_->setVisible(v.more);
      blank_->setVisible(v.blank);
    }
    for (const Row& r : rows_) {
      r.arrow->setAllowed(editable && !busy);
      r.arrow->setToolTip(qs(L::WorkbenchConflictAppendLine()));
    }
  }

 private:
  // The widgets belong to their Qt parents; a Row only points at them.
  struct Row {
    QWidget* row;
    kit::TextLabel* line;
    kit::KitButton* arrow;
  };
  std::function<void(const std::string&)> append_;
  // The view last set, used both to skip equal updates and as the source of the line an arrow
  // appends.
  ConflictSideView view_;
  // Optional because the head needs the column layout, which exists only once the constructor body
  // runs.
  std::optional<ConflictSideHead> head_;
  std::vector<Row> rows_;
  kit::TextLabel* more_;
  kit::TextLabel* blank_;
};

// One block's card; shows the block at index_.
class ConflictBlockCard : public ConflictCardFrame {
 public:
  // Connects the controls once for the card's whole life. The handlers look up index_ when they
  // run, so they follow the card to whichever block showBlock() gave it last. The part is held by
  // reference and must outlive the card.
  explicit ConflictBlockCard(ConflictsPart& part, QWidget* parent)
      : ConflictCardFrame(parent), part_(part), session_(part.session()) {
    setObjectName("conflictBlockCard");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(12);
    header_ = kit::plainLabel(this, &DesignPalette::TextMuted, kit::uiFontPx(10, 600), false);
    col->addWidget(header_);
    auto* sides = new QHBoxLayout();
    sides->setSpacing(10);
    // Both pickers share this callback; it reads index_ at the click, so a line goes to the draft
    // of the block now on the card.
    auto append = [this](const std::string& line) { part_.appendConflictLine(index_, line); };
    ours_ = new ConflictSidePicker(append, this);
    theirs_ = new ConflictSidePicker(append, this);
    sides->addWidget(ours_, 1, Qt::AlignTop);
    sides->addWidget(theirs_, 1, Qt::AlignTop);
    col->addLayout(sides);
    baseTitle_ = kit::plainLabel(this, &DesignPalette::TextFaint, kit::uiFontPx(9, 600), false);
    col->addWidget(baseTitle_);
    base_ = kit::plainLabel(this, &DesignPalette::TextMuted, kit::monoFontPx(10), true);
    col->addWidget(base_);
    // The order matters: showBlock() labels these buttons by position and treats the fourth as the
    // base choice.
    const std::pair<const char*, const char*> choices[4] = {{"ours", "conflictUseOurs"},
                                                            {"theirs", "conflictUseTheirs"},
                                                            {"both", "conflictUseBoth"},
                                                            {"base", "conflictUseBase"}};
    for (const auto& [choice, name] : choices) {
      auto* b = kit::secondaryButton(QString(), false, false, this);
      b->setObjectName(name);
      // The choice is copied into a string the handler owns, so it does not depend on the local
      // array.
      connect(b, &QPushButton::clicked, this, [this, c = std::string(choice)] {
        if (const model::ConflictBlock* block = blockOf()) part_.chooseConflictBlock(*block, c);
      });
      choices_.push_back(b);
    }
    kit::edgeRow(col, {choices_[0], choices_[1], choices_[2], choices_[3]}, {}, 8);
    draft_ = new QPlainTextEdit(this);
    draft_->setObjectName("conflictDraft");
    draft_->setFont(kit::monoFontPx(11));
    draft_->setFixedHeight(72);
    // Each change of the text is stored in the part at once, and the refresh then lets the apply
    // button follow the draft. The text lives in the part, so the card can be handed to another
    // block without losing it.
    connect(draft_, &QPlainTextEdit::textChanged, this, [this] {
      part_.setConflictDraft(index_, draft_->toPlainText().toStdString());
      session_.refresh();
    });
    col->addWidget(draft_);
    apply_ = kit::secondaryButton(QString(), false, false, this);
    apply_->setObjectName("conflictApplyResult");
    connect(apply_, &QPushButton::clicked, this, [this] {
      if (const model::ConflictBlock* block = blockOf()) part_.applyConflictDraft(index_, *block);
    });
    kit::footerRow(col, {apply_});
  }

  int index() const { return index_; }

  // Shows block index; a card moved to another block starts afresh.
  void showBlock(int index) {
    // The index must lie within conflictBlocks, as nothing checks it here. place() meets this by
    // taking its ids from the same list just before.
    const model::ConflictBlock& block = part_.conflictBlocks[static_cast<size_t>(index)];
    index_ = index;
    const ConflictCardView v = conflictCardView(block, static_cast<size_t>(index));
    const bool busy = part_.conflictBusy;
    // Comparing whole views spares the labels on refreshes that change only the draft or the busy
    // state; what depends on those is set below regardless.
    if (!(v == view_)) {
      view_ = v;
      header_->setTextIfChanged(qs(v.header));
      baseTitle_->setVisible(v.baseShown);
      base_->setVisible(v.baseShown);
      baseTitle_->setTextIfChanged(kit::shownText(v.baseTitle));
      base_->setTextIfChanged(kit::shownCode(v.basePreview));
    }
    ours_->set(v.ours, v.handEditable, busy);
    theirs_->set(v.theirs, v.handEditable, busy);
    const kit::CatalogueText labels[4] = {&L::WorkbenchUseOurs, &L::WorkbenchUseTheirs,
                                          &L::WorkbenchUseBoth, &L::WorkbenchThreeWayUseBase};
    for (size_t i = 0; i < choices_.size(); ++i) {
      choices_[i]->setLabel(qs(labels[i]()));
      choices_[i]->setAllowed(!busy);
    }
    // "Use base" only for a block with a base section.
    choices_[3]->setAllowed(!busy && block.HasBase);
    // The draft list may be shorter than the block list, and a block without an entry counts as
    // having an empty draft.
    const std::string draft = static_cast<size_t>(index) < part_.conflictDrafts.size()
                                  ? part_.conflictDrafts[static_cast<size_t>(index)]
                                  : std::string();
    // While the user types, the field has the focus and already equals the stored draft, so it is
    // left alone and the cursor stays where it is. A focused field is set again only if the draft
    // changed elsewhere, as when an arrow appends a line; the cursor then goes to the end, behind
    // the new line.
    if (!draft_->hasFocus() || draft_->toPlainText().toStdString() != draft) {
      kit::bindText(draft_, qs(draft), kit::CursorAt::End);
    }
    draft_->setPlaceholderText(qs(L::WorkbenchConflictResultPlaceholder()));
    // A block whose bytes are not plain text cannot be edited here, but the whole-side buttons
    // above stay usable for it.
    draft_->setReadOnly(!v.handEditable);
    apply_->setLabel(qs(L::WorkbenchConflictApplyResult()));
    // A draft of nothing but white space cannot be applied, so "\n " leaves the button off just as
    // an empty draft does.
    apply_->setAllowed(!busy && v.handEditable && !base::TrimSpace(draft).empty());
  }

 private:
  // Looks the block up at the moment of a click, since the list may have become shorter after the
  // card was last filled. Gives null for an index out of range. The pointer leads into the part's
  // vector and holds only until that vector changes.
  const model::ConflictBlock* blockOf() const {
    if (index_ < 0 || static_cast<size_t>(index_) >= part_.conflictBlocks.size()) return nullptr;
    return &part_.conflictBlocks[static_cast<size_t>(index_)];
  }

  ConflictsPart& part_;
  SessionPart& session_;
  // Stays at -1 until the first showBlock(); blockOf() then gives null and the choice buttons do
  // nothing.
  int index_ = -1;
  ConflictCardView view_;
  kit::TextLabel* header_;
  ConflictSidePicker* ours_;
  ConflictSidePicker* theirs_;
  kit::TextLabel* baseTitle_;
  kit::TextLabel* base_;
  // In the order ours, theirs, base last after both; showBlock() relies on these positions.
  std::vector<kit::KitButton*> choices_;
  QPlainTextEdit* draft_;
  kit::KitButton* apply_;
};

// The cards of the blocks in view, placed on a canvas as tall as all cards.
// A card's height is measured when it is shown and kept by block id; blocks
// not yet shown count with an estimate.
class CardList : public QScrollArea {
 public:
  // Pixels between two cards; there is none after the last.
  static constexpr int kGap = 10;
  // The height counted for a block until it has been measured at the present width.
  static constexpr int kEstimate = 300;
  // The list's lowest minimum height, unless the height it asks for is smaller still.
  static constexpr int kLeast = 160;

  // The canvas has no parent at first; setWidget() takes ownership of it. It is not resizable by
  // the scroll area because place() sets its size from the card heights. Every move of the scroll
  // bar lays the cards out again, which is how new blocks get a card while scrolling.
  explicit CardList(ConflictsPart& part, QWidget* parent) : QScrollArea(parent), part_(part) {
    setObjectName("conflictCardList");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas_ = new QWidget();
    setWidget(canvas_);
    setWidgetResizable(false);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
  }

  // The cards made so far (the pool).
  int cardCount() const { return static_cast<int>(pool_.size()); }

  // The height the list asks for; in a short window it gives up room (down to
  // a card's head and first lines) so the rows below it are never drawn over it.
  void setDesignHeight(int height) {
    if (height == design_) return;
    design_ = height;
    // For a height of 360 the layout may press the list down to 160 but not stretch it beyond 360.
    setMinimumHeight(std::min(height, kLeast));
    setMaximumHeight(height);
    updateGeometry();
  }
  QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), design_}; }
  // Repeats the limit of setDesignHeight() as a hint, so that a layout asking for the least size
  // does not get the full height.
  QSize minimumSizeHint() const override {
    return {QScrollArea::minimumSizeHint().width(), std::min(design_, kLeast)};
  }

  void sync() { place(); }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QScrollArea::resizeEvent(e);
    // A new width wraps the lines differently, so the measured heights no longer hold. A change of
    // height alone keeps them and only alters which blocks are in view.
    if (e->size().width() != e->oldSize().width()) heights_.clear();
    place();
  }

 private:
  // The index counts into ids_, so takeIds() has to run first after the blocks change.
  int heightOf(size_t i) const {
    auto it = heights_.find(ids_[i]);
    return it == heights_.end() ? kEstimate : it->second;
  }

  // The blocks may have changed since the last sync (a resize can come
  // first): the ids are taken afresh from the part each time.
  void takeIds() {
    const auto& blocks = part_.conflictBlocks;
    bool same = blocks.size() == ids_.size();
    // The order counts as well as the ids: place() uses positions in ids_ as indexes into the
    // part's blocks, so two swapped blocks must be taken anew.
    for (size_t i = 0; same && i < blocks.size(); ++i) same = blocks[i].ID == ids_[i];
    if (same) return;
    ids_.clear();
    ids_.reserve(blocks.size());
    for (const model::ConflictBlock& b : blocks) ids_.push_back(b.ID);
    // Back to the top once the list is empty, so blocks that come later are not met halfway down.
    if (ids_.empty()) verticalScrollBar()->setValue(0);
  }

  // Lays out the visible part of the list: works out each block's top, picks the blocks in view,
  // gives each a card and measures it. A measured height that differs from the one assumed shifts
  // everything below, so the whole step is repeated, at most three times.
  void place() {
    takeIds();
    const int width = viewport()->width();
    const size_t n = ids_.size();
    for (int pass = 0; pass < 3; ++pass) {
      std::vector<int> tops(n + 1, 0);
      // Entry i + 1 is where the next card would start. Two unmeasured blocks give 0, 310 and 620;
      // if the first then measures 200, the next pass has 0, 210 and 520.
      for (size_t i = 0; i < n; ++i) tops[i + 1] = tops[i] + heightOf(i) + kGap;
      const int total = n == 0 ? 0 : tops[n] - kGap;
      // Sized before the scroll bar is read, because a shorter canvas can pull the scroll position
      // back.
      canvas_->setFixedSize(width, total);
      const int y0 = verticalScrollBar()->value();
      const int y1 = y0 + viewport()->height();
      std::vector<size_t> wanted;
      for (size_t i = 0; i < n; ++i) {
        // The gap below a card counts as part of it: a card of 300 at the top is dropped only once
        // the view has scrolled by 310.
        if (tops[i + 1] <= y0) continue;
        // The tops only grow, so no later block can be in view either.
        if (tops[i] >= y1) break;
        wanted.push_back(i);
      }
      // Cards whose block left the view go back to the pool.
      std::vector<ConflictBlockCard*> free;
      std::map<int, ConflictBlockCard*> kept;
      for (ConflictBlockCard* c : pool_) {
        const int at = c->index();
        // A hidden card is not kept even if its index matches, as it was not updated while out of
        // view. It goes to the free ones and is filled again when taken.
        const bool stays =
            !c->isHidden() && std::ranges::find(wanted, static_cast<size_t>(at)) != wanted.end();
        // Should two visible cards show the same index, the first keeps it and the other becomes
        // free.
        if (stays && !kept.contains(at)) {
          kept[at] = c;
        } else {
          free.push_back(c);
        }
      }
      bool moved = false;
      // A block already on a card keeps that card, so the focus and cursor in its draft survive
      // scrolling. Other blocks take a free card, and a new one is made only when none is left.
      for (size_t i : wanted) {
        ConflictBlockCard* c = nullptr;
        if (auto it = kept.find(static_cast<int>(i)); it != kept.end()) {
          c = it->second;
        } else if (!free.empty()) {
          c = free.back();
          free.pop_back();
        } else {
          c = new ConflictBlockCard(part_, canvas_);
          pool_.push_back(c);
        }
        // Filled and given its width before measuring, because the height depends on the texts and
        // on how they wrap. Kept cards are filled too, as their block or the busy state may have
        // changed.
        c->showBlock(static_cast<int>(i));
        c->setFixedWidth(width);
        // The wrapped height may be less than the layout's minimum, so the larger of the two is
        // taken and no control is squeezed.
        const int h = std::max(c->layout()->totalHeightForWidth(width),
                               c->layout()->totalMinimumSize().height());
        c->setGeometry(0, tops[i], width, h);
        c->setVisible(true);
        // A card that measures exactly the estimate needs no entry, since heightOf() gives the
        // same number without one.
        if (heightOf(i) != h) {
          heights_[ids_[i]] = h;
          moved = true;
        }
      }
      // Hidden rather than deleted: these cards stay in the pool for the next scroll.
      for (ConflictBlockCard* c : free) c->setVisible(false);
      // All heights matched those the tops were built from, so the positions are final and another
      // pass would change nothing.
      if (!moved) break;
    }
  }

  ConflictsPart& part_;
  int design_ = 0;
  QWidget* canvas_;
  // The ids in the order of the part's blocks; position i here is block i there.
  std::vector<std::string> ids_;
  std::map<std::string, int> heights_;
  // Each card made, visible or not. The canvas is their Qt parent and owns them.
  std::vector<ConflictBlockCard*> pool_;
};

// No markers, but Git still marks the file unmerged: a whole-file choice.
class ConflictUnmergedCard : public ConflictCardFrame {
 public:
  explicit ConflictUnmergedCard(ConflictsPart& part, QWidget* parent)
      : ConflictCardFrame(parent), part_(part) {
    setObjectName("conflictUnmergedCard");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(10);
    text_ = kit::plainLabel(this, &DesignPalette::TextMuted, kit::uiFontPx(11.5), true);
    col->addWidget(text_);
    for (int i = 0; i < 2; ++i) {
      auto* b = kit::secondaryButton(QString(), false, false, this);
      b->setObjectName(QStringLiteral("conflictUnmergedChoice%1").arg(i));
      // The choice is read from view_ at the click, because what a button stands for depends on
      // which sides still have the file.
      connect(b, &QPushButton::clicked, this, [this, i] {
        if (static_cast<size_t>(i) < view_.buttons.size()) {
          part_.resolveConflictFromModal(view_.buttons[static_cast<size_t>(i)].choice);
        }
      });
      buttons_.push_back(b);
    }
    kit::edgeRow(col, {buttons_[0], buttons_[1]}, {}, 6);
  }

  // Shows as many buttons as the view has: when both sides deleted the file there is one, and the
  // second is hidden. The view is stored first, as the click handlers read it.
  void sync() {
    view_ = conflictUnmergedView(part_.conflictInfo);
    text_->setTextIfChanged(qs(view_.text));
    for (size_t i = 0; i < buttons_.size(); ++i) {
      const bool shown = i < view_.buttons.size();
      buttons_[i]->setVisible(shown);
      if (shown) buttons_[i]->setLabel(qs(view_.buttons[i].label));
      buttons_[i]->setAllowed(!part_.conflictBusy);
    }
  }

 private:
  ConflictsPart& part_;
  ConflictUnmergedView view_;
  kit::TextLabel* text_;
  std::vector<kit::KitButton*> buttons_;
};

// The block resolver's window. It holds no conflict state of its own beyond a cached check:
// buttons call the part or send a request, and sync() draws the part's fields anew. Either the
// card list or the unmerged card shows, or neither, depending on the blocks left.
class ConflictModal : public QWidget, public Syncable {
 public:
  explicit ConflictModal(ConflictsPart& part) : part_(part), session_(part.session()) {
    setObjectName("conflictResolverModal");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(12);
    path_ = kit::plainLabel(this, &DesignPalette::TextMuted, kit::monoFontPx(10.5), false);
    path_->setObjectName("conflictPath");
    col->addWidget(path_);
    state_ = kit::plainLabel(this, &DesignPalette::Warning, kit::uiFontPx(10), false);
    state_->setObjectName("conflictState");
    col->addWidget(state_);
    hint_ = kit::plainLabel(this, &DesignPalette::TextFaint, kit::uiFontPx(10), true);
    col->addWidget(hint_);
    raw_ = kit::plainLabel(this, &DesignPalette::Warning, kit::uiFontPx(10), true);
    raw_->setObjectName("conflictRawNote");
    col->addWidget(raw_);
    busy_ = new kit::BusyLabel(QString(), true, 0, 11, &DesignPalette::TextMuted, this);
    col->addWidget(busy_);
    list_ = new CardList(part_, this);
    col->addWidget(list_);
    unmerged_ = new ConflictUnmergedCard(part_, this);
    col->addWidget(unmerged_);
    const std::pair<const char*, const char*> all[3] = {
        {"ours", "conflictAllOurs"}, {"theirs", "conflictAllTheirs"}, {"both", "conflictAllBoth"}};
    for (const auto& [choice, name] : all) {
      auto* b = kit::secondaryButton(QString(), false, false, this);
      b->setObjectName(name);
      // Passes the choice for the whole file; the part applies it to the blocks, so the cards need
      // not be in view or even exist.
      connect(b, &QPushButton::clicked, this,
              [this, c = std::string(choice)] { part_.chooseAllConflictBlocks(c); });
      // Hidden with one block left, they keep the row's height: the actions
      // beside them stay put.
      keepPlaceWhenHidden(*b);
      all_.push_back(b);
    }
    ai_ = kit::iconAction(Icon::Sparkle, QString(), false, this);
    ai_->setObjectName("conflictSuggestAI");
    // The suggestion is asked for through the session's requests, so this window does not depend
    // on the part that answers.
    connect(ai_, &QPushButton::clicked, this,
            [this] { session_.requests.ask(conflictai::Suggest{}); });
    edit_ = kit::iconAction(Icon::Pencil, QString(), false, this);
    edit_->setObjectName("conflictEditFile");
    connect(edit_, &QPushButton::clicked, this, [this] { part_.openConflictEditor(); });
    // The room resolved cards leave, while the dialog keeps its size, lies
    // above the actions: the texts keep their height.
    col->addStretch(1);
    kit::edgeRow(col, {all_[0], all_[1], all_[2]}, {ai_, edit_}, 8);
    // Comes last because sync() touches every widget made above.
    sync();
  }

  // Brings the window in line with the part. It may run at any time and as often as needed, as it
  // only reads the part and sets widgets.
  void sync() override {
    setWindowTitle(qs(L::WorkbenchConflictBlocks()));
    path_->setTextIfChanged(kit::shownText(part_.conflictPath));
    const size_t n = part_.conflictBlocks.size();
    // Checked before the count, so a resolved file shows the success line whatever the block list
    // holds. With neither a resolved file nor blocks there is nothing to say and the line is
    // hidden.
    if (part_.conflictResolved) {
      state_->setRole(&DesignPalette::Success);
      kit::showText(state_, kit::shownText(L::WorkbenchConflictResolved()));
    } else if (n > 0) {
      state_->setRole(&DesignPalette::Warning);
      kit::showText(state_, kit::shownText(L::WorkbenchConflictRemaining(std::to_string(n))));
    } else {
      state_->setVisible(false);
    }
    hint_->setTextIfChanged(qs(L::WorkbenchConflictBlocksHint()));
    // Block ids name their bytes: the check runs again only when they change.
    std::vector<std::string> ids;
    ids.reserve(n);
    for (const model::ConflictBlock& b : part_.conflictBlocks) ids.push_back(b.ID);
    if (ids != checkedIds_) {
      checkedIds_ = std::move(ids);
      editable_ = part_.conflictHandEditable();
    }
    // The note explains why the drafts are locked, so it appears only while there are blocks to
    // edit.
    kit::showText(raw_, kit::shownText(n > 0 && !editable_ ? L::WorkbenchConflictRawBytes() : ""));
    busy_->setVisible(part_.conflictBusy);
    busy_->setText(qs(L::WorkbenchReviewBusy()));
    list_->setVisible(n > 0);
    // The height is set before the list is synced, so that its layout starts from the new limits.
    if (n > 0) list_->setDesignHeight(conflictListHeight(n));
    // Runs for an empty list too: the cards then return to the pool and the scroll position goes
    // back to the top.
    list_->sync();
    // Held back while a task runs, and offered only if no blocks are left but Git still counts the
    // file as unmerged.
    const bool unmerged = n == 0 && !part_.conflictBusy && part_.conflictInfo.Unmerged;
    unmerged_->setVisible(unmerged);
    if (unmerged) unmerged_->sync();
    const kit::CatalogueText allLabels[3] = {
        &L::WorkbenchConflictAllOurs, &L::WorkbenchConflictAllTheirs, &L::WorkbenchConflictAllBoth};
    for (size_t i = 0; i < all_.size(); ++i) {
      // With a single block these would do the same as the buttons on its card.
      all_[i]->setVisible(n > 1);
      all_[i]->setLabel(qs(allLabels[i]()));
      all_[i]->setAllowed(!part_.conflictBusy);
    }
    ai_->setLabel(qs(L::WorkbenchConflictAISuggest()));
    ai_->setAllowed(conflictAISuggestAllowed(session_, part_.conflictBusy, n));
    edit_->setLabel(qs(L::WorkbenchConflictEditFile()));
    edit_->setAllowed(!part_.conflictBusy && !part_.conflictPath.empty());
  }

 private:
  ConflictsPart& part_;
  SessionPart& session_;
  kit::TextLabel* path_;
  kit::TextLabel* state_;
  kit::TextLabel* hint_;
  kit::TextLabel* raw_;
  kit::BusyLabel* busy_;
  CardList* list_;
  ConflictUnmergedCard* unmerged_;
  std::vector<kit::KitButton*> all_;
  kit::KitButton* ai_;
  kit::KitButton* edit_;
  // The ids the last check ran on; an equal list means editable_ still holds.
  std::vector<std::string> checkedIds_;
  // Starts true to match the empty id list above, for which the check is not run.
  bool editable_ = true;
};

// One stage's read-only preview in the whole-file editor: its title over its
// text, a CRLF side without its CRs, anything else not text made visible.
class ConflictSidePreview : public QWidget {
 public:
  explicit ConflictSidePreview(QWidget* parent) : QWidget(parent) {
    auto* c = new QVBoxLayout(this);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(4);
    title_ = kit::plainLabel(this, &DesignPalette::TextFaint, kit::uiFontPx(9, 600), false);
    c->addWidget(title_);
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setFont(kit::monoFontPx(9));
    text_->setFixedHeight(160);
    c->addWidget(text_);
  }

  // Shows one side under its title. An unchanged side is left alone, so a refresh does not throw
  // the reader back to the top of a long text.
  void set(const QString& title, const std::string& side) {
    title_->setTextIfChanged(title);
    // The flag is needed for the first call: shown_ starts empty, so an empty side would pass as
    // already shown and its dash would not appear.
    if (shownOnce_ && side == shown_) return;
    shownOnce_ = true;
    shown_ = side;
    // CRs are dropped only if all line ends are CRLF. A side with mixed ends keeps them, so the
    // difference stays visible.
    kit::bindText(text_,
                  side.empty()
                      ? QStringLiteral("\u2014")
                      : kit::shownCode(conflictTextCRLF(side) ? conflictWithoutCR(side) : side));
    // New text is read from its beginning, wherever the cursor was left in the old one.
    text_->moveCursor(QTextCursor::Start);
  }

 private:
  kit::TextLabel* title_;
  QPlainTextEdit* text_;
  std::string shown_;
  bool shownOnce_ = false;
};

// The whole-file editor's window. The part owns the text: typing is passed on to it, and a
// revision number tells the window when the text was replaced from elsewhere and must be set
// again. Saving and cancelling are left to the part as well.
class ConflictEditorModal : public QWidget, public Syncable {
 public:
  explicit ConflictEditorModal(ConflictsPart& part) : part_(part) {
    setObjectName("conflictEditorModal");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(8);
    auto* top = new QHBoxLayout();
    path_ = kit::plainLabel(this, &DesignPalette::TextMuted, kit::monoFontPx(10.5), false);
    top->addWidget(path_, 1);
    spinner_ = new kit::Spinner(&DesignPalette::TextMuted, 12, this);
    top->addWidget(spinner_);
    col->addLayout(top);
    hint_ = kit::plainLabel(this, &DesignPalette::TextFaint, kit::uiFontPx(10), true);
    col->addWidget(hint_);
    binary_ = kit::plainLabel(this, &DesignPalette::Warning, kit::uiFontPx(10), true);
    binary_->setObjectName("conflictSidesBinary");
    col->addWidget(binary_);
    // One widget around the three previews, so they can be hidden together and leave no gaps.
    previews_ = new QWidget(this);
    auto* row = new QHBoxLayout(previews_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (int i = 0; i < 3; ++i) {
      auto* preview = new ConflictSidePreview(previews_);
      preview->setObjectName(QStringLiteral("conflictSidePreview%1").arg(i));
      row->addWidget(preview, 1);
      sidePreviews_.push_back(preview);
    }
    col->addWidget(previews_);
    truncated_ = kit::plainLabel(this, &DesignPalette::TextFaint, kit::uiFontPx(9), true);
    truncated_->setObjectName("conflictSidesTruncated");
    col->addWidget(truncated_);
    raw_ = kit::plainLabel(this, &DesignPalette::Warning, kit::uiFontPx(10), true);
    raw_->setObjectName("conflictEditorRawNote");
    col->addWidget(raw_);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName("conflictEditorText");
    text_->setFont(kit::monoFontPx(11));
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Hands the full text to the part on each change, so saving needs nothing from this widget.
    connect(text_, &QPlainTextEdit::textChanged, this,
            [this] { part_.setConflictEditorEdited(text_->toPlainText().toStdString()); });
    col->addWidget(text_, 1);
    resolved_ = kit::plainLabel(this, &DesignPalette::Success, kit::uiFontPx(10), false);
    ours_ = kit::secondaryButton(QString(), false, false, this);
    ours_->setObjectName("conflictEditorOurs");
    // True stands for ours, false for theirs.
    connect(ours_, &QPushButton::clicked, this, [this] { part_.useConflictEditorSide(true); });
    theirs_ = kit::secondaryButton(QString(), false, false, this);
    theirs_->setObjectName("conflictEditorTheirs");
    connect(theirs_, &QPushButton::clicked, this, [this] { part_.useConflictEditorSide(false); });
    cancel_ = kit::secondaryButton(QString(), false, false, this);
    cancel_->setObjectName("conflictEditorCancel");
    connect(cancel_, &QPushButton::clicked, this, [this] { part_.cancelConflictEditor(); });
    save_ = kit::secondaryButton(QString(), true, false, this);
    save_->setObjectName("conflictEditorSave");
    connect(save_, &QPushButton::clicked, this, [this] { part_.saveConflictEditor(); });
    kit::edgeRow(col, {resolved_, ours_, theirs_}, {cancel_, save_}, 8)
        ->setContentsMargins(0, 10, 0, 0);
    sync();
  }

  void sync() override {
    setWindowTitle(qs(L::WorkbenchConflictEditFile()));
    path_->setTextIfChanged(kit::shownText(part_.conflictPath));
    spinner_->setVisible(part_.conflictEditorBusy);
    hint_->setTextIfChanged(qs(L::WorkbenchConflictEditorHint()));
    const model::ConflictSides& s = part_.conflictSides;
    kit::showText(binary_, kit::shownText(s.Binary ? L::WorkbenchConflictSidesBinary() : ""));
    // A binary file or three empty sides leave nothing to preview. One side with text is enough to
    // show all three, and the empty ones then show a dash.
    const bool previews = !s.Binary && (!s.Base.empty() || !s.Ours.empty() || !s.Theirs.empty());
    previews_->setVisible(previews);
    const kit::CatalogueText titles[3] = {&L::WorkbenchConflictBaseSide,
                                          &L::WorkbenchConflictOursSide,
                                          &L::WorkbenchConflictTheirsSide};
    // Base, ours, theirs: the same order as the titles and the preview widgets, which are matched
    // by position.
    const std::string* texts[3] = {&s.Base, &s.Ours, &s.Theirs};
    for (size_t i = 0; i < 3; ++i) {
      if (previews) sidePreviews_[i]->set(qs(titles[i]()), *texts[i]);
    }
    kit::showText(
        truncated_,
        kit::shownText(previews && s.Truncated ? L::WorkbenchConflictSidesTruncated() : ""));
    const bool editable = part_.conflictEditorHandEditable();
    kit::showText(raw_, kit::shownText(editable ? "" : L::WorkbenchConflictRawBytes()));
    // The editor takes over the room of the previews when they are hidden.
    text_->setMinimumHeight(previews ? 340 : 520);
    // The text is set only when the revision moved, so a refresh for another reason does not
    // disturb typing. The new number is noted first, so that a sync set off by the change of text
    // would not set it a second time.
    if (shownRevision_ != part_.conflictEditorTextRevision) {
      shownRevision_ = part_.conflictEditorTextRevision;
      // Bytes that are not text are drawn with visible replacements and
      // never read back.
      kit::bindText(text_, editable ? qs(part_.conflictEditorShown())
                                    : kit::shownCode(part_.conflictEditorShown()));
    }
    text_->setReadOnly(!editable);
    kit::showText(resolved_,
                  kit::shownText(part_.conflictResolved ? L::WorkbenchConflictResolved() : ""));
    const bool busy = part_.conflictEditorBusy;
    // A side cut at the preview's size cannot replace the file.
    const QString cut = s.Truncated ? qs(L::WorkbenchConflictSidesTruncated()) : QString();
    // An empty side gets no button, so the file cannot be emptied by a click here.
    ours_->setVisible(previews && !s.Ours.empty());
    ours_->setLabel(qs(L::WorkbenchUseOurs()));
    // Both buttons ask the same rule of the part, so one side is not offered while the other is
    // refused for a cut preview.
    ours_->setAllowed(!busy && part_.conflictEditorSideUsable());
    ours_->setToolTip(cut);
    theirs_->setVisible(previews && !s.Theirs.empty());
    theirs_->setLabel(qs(L::WorkbenchUseTheirs()));
    theirs_->setAllowed(!busy && part_.conflictEditorSideUsable());
    theirs_->setToolTip(cut);
    cancel_->setLabel(qs(L::ActionCancel()));
    cancel_->setAllowed(!busy);
    save_->setLabel(qs(L::WorkbenchConflictEditorSave()));
    save_->setAllowed(!busy);
  }

 private:
  ConflictsPart& part_;
  // The highest possible value, so the first sync sets the text even if the part's revision is
  // still 0.
  uint64_t shownRevision_ = ~uint64_t{0};
  kit::TextLabel* path_;
  kit::Spinner* spinner_;
  kit::TextLabel* hint_;
  kit::TextLabel* binary_;
  QWidget* previews_;
  std::vector<ConflictSidePreview*> sidePreviews_;
  kit::TextLabel* truncated_;
  kit::TextLabel* raw_;
  QPlainTextEdit* text_;
  kit::TextLabel* resolved_;
  kit::KitButton* ours_;
  kit::KitButton* theirs_;
  kit::KitButton* cancel_;
  kit::KitButton* save_;
};

}  // namespace

// Registers a factory for each of the two windows. Both capture the part by reference, so it must
// live as long as the stack can still open them. A window built this way is filled at once, since
// its constructor ends with a sync.
void registerConflictModals(DialogStack& stack, ConflictsPart& part) {
  stack.registerDialog(
      kConflictBlocksDialog, [&part]() { return new ConflictModal(part); }, 860);
  stack.registerDialog(
      kConflictEditorDialog, [&part]() { return new ConflictEditorModal(part); }, 900);
}

}  // namespace larkspire::views
