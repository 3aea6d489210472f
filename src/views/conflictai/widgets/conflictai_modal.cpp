// The AI proposals' dialog.

#include "views/conflictai/widgets/conflictai_modal.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>
#include <string>
#include <vector>

#include "apperr/codes.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/conflictai/conflictai_part.h"
#include "views/framework/dialogs.h"
#include "views/framework/format.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using kit::Role;
using kit::vbox;

// Fixed heights in pixels keep a long text from pushing the rest of the dialog away; what does not
// fit scrolls inside its own area.
constexpr int PreviewHeight = 84;
constexpr int EditHeight = 60;
constexpr int StreamHeight = 130;
constexpr int RawHeight = 110;

// A frame painted as a rounded rectangle, optionally with a 1 px border.
class Box : public QFrame {
 public:
  // A null border means no outline. The fill has no such case: it is dereferenced at each paint
  // and must be set.
  Box(Role fill, Role border, int radius, QWidget* parent)
      : QFrame(parent), fill_(fill), border_(border), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The palette is looked up at each paint and no colour is kept, so a repaint is enough to show
    // a changed design.
    const DesignPalette& c = kit::designOf(this);
    p.setPen(border_ ? QPen(c.*border_, 1) : QPen(Qt::NoPen));
    p.setBrush(c.*fill_);
    // A 1 px pen is centred on its path, so the rectangle is drawn half a pixel further in. A box
    // 100 wide gets a path from 0.5 to 99.5, and the line covers whole pixels inside the widget
    // instead of being cut at its edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
  }

 private:
  Role fill_;
  Role border_;
  int radius_;
};

// A scroll area of fixed height over content, transparent, scrolling only
// up and down.
QScrollArea* scroller(QWidget* content, int height, QWidget* parent) {
  auto* s = new QScrollArea(parent);
  // The scroll area takes ownership of content here, which is why callers may pass a widget
  // without a parent.
  s->setWidget(content);
  // The content follows the viewport's width, so wrapped labels break at the visible edge. With
  // sideways scrolling off, wider content would be out of reach.
  s->setWidgetResizable(true);
  s->setFrameShape(QFrame::NoFrame);
  s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A height of 0 leaves the area free to take what the layout gives it, as the dialog's body
  // does.
  if (height > 0) s->setFixedHeight(height);
  s->viewport()->setAutoFillBackground(false);
  // This has to come after setWidget(), which turns the content's background filling on.
  content->setAutoFillBackground(false);
  return s;
}

// Agent text: plain, wrapped, selectable, every control made visible.
kit::TextLabel* agentText(QWidget* parent, double px, Role colour) {
  kit::TextLabel* l = kit::monoLabel(parent, colour, px, true);
  // QLabel guesses the format by default and would render markup found in a reply; plain text
  // shows the characters as they came.
  l->setTextFormat(Qt::PlainText);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return l;
}

kit::TextLabel* warning(QWidget* parent, double px = 9) {
  auto* l = kit::plainLabel(parent, &DesignPalette::Warning, px, 0, true);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// One preview column: its label and the text's first lines, each behind
// its prefix, on a wash.
class PreviewColumn : public QWidget {
 public:
  // The prefix is kept as a pointer and not copied, so it must outlive the column; the cards pass
  // string literals.
  PreviewColumn(const char* prefix, Role wash, QWidget* parent) : QWidget(parent), prefix_(prefix) {
    auto* col = vbox(this, 4);
    label_ = kit::plainLabel(this, &DesignPalette::TextFaint, 9, 600);
    col->addWidget(label_);
    auto* box = new Box(wash, nullptr, 4, this);
    auto* inner = vbox(box, 0, 6);
    lines_ = agentText(box, 9, &DesignPalette::Text);
    inner->addWidget(lines_);
    more_ = kit::monoLabel(box, &DesignPalette::TextFaint, 9);
    more_->setText(QStringLiteral("…"));
    inner->addWidget(more_);
    inner->addStretch(1);
    col->addWidget(scroller(box, PreviewHeight, this));
  }

  void setPreview(const std::string& label, const std::string& text) {
    // The label is set before the early return below, so it follows its caller even when the text
    // has not changed.
    label_->setTextIfChanged(qs(label));
    // shown_ starts empty, so comparing alone would take a first empty text for one already drawn.
    // set_ lets that first call through, and the column then shows the dash for a blank text.
    if (set_ && text == shown_) return;
    set_ = true;
    shown_ = text;
    const ConflictAIPreview preview = conflictAIPreviewLines(text, kConflictAIPreviewLines);
    QString out;
    for (size_t i = 0; i < preview.lines.size(); ++i) {
      if (i > 0) out += QLatin1Char('\n');
      // The prefix goes before each line, not just the first: "a\nb" behind "-" becomes "- a" and
      // "- b".
      out += QLatin1String(prefix_) + QLatin1Char(' ') + kit::shownCode(preview.lines[i]);
    }
    lines_->setText(out);
    more_->setVisible(preview.more);
  }

 private:
  const char* prefix_;
  kit::TextLabel* label_;
  kit::TextLabel* lines_;
  kit::TextLabel* more_;
  bool set_ = false;
  std::string shown_;
};

// One proposal: its block, the agent's note, the preview, the edit buffer
// and Apply.
class SuggestionCard : public Box {
 public:
  // The index is fixed for the card's life. It stays right because the dialog makes new cards
  // whenever the revision of the proposals moves. The texts stay empty until the first sync().
  SuggestionCard(ConflictAIPart& part, size_t index, QWidget* parent)
      : Box(&DesignPalette::Surface, &DesignPalette::BorderSoft, 5, parent),
        part_(part),
        index_(index) {
    setObjectName("conflictAICard");
    auto* col = vbox(this, 5, 8);
    auto* head = new QHBoxLayout();
    head->setSpacing(8);
    title_ = kit::plainLabel(this, &DesignPalette::TextMuted, 9, 600);
    head->addWidget(title_, 0, Qt::AlignTop);
    note_ = agentText(this, 9, &DesignPalette::TextFaint);
    // agentText() gives a monospaced label; the note is prose, so it takes the interface font
    // instead.
    note_->setFont(kit::uiFontPx(9));
    note_->setObjectName("conflictAINote");
    head->addWidget(note_, 1);
    col->addLayout(head);
    hint_ = kit::plainLabel(this, &DesignPalette::TextFaint, 9);
    col->addWidget(hint_);
    auto* preview = new QHBoxLayout();
    preview->setSpacing(10);
    current_ = new PreviewColumn("-", &DesignPalette::DelWash, this);
    suggested_ = new PreviewColumn("+", &DesignPalette::AddWash, this);
    preview->addWidget(current_, 1, Qt::AlignTop);
    preview->addWidget(suggested_, 1, Qt::AlignTop);
    col->addLayout(preview);
    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName("conflictAIEdit");
    edit_->setFixedHeight(EditHeight);
    edit_->setFont(kit::monoFontPx(10));
    // Tab moves on to the next control, so the keyboard can leave the editor; it does not type a
    // tab.
    edit_->setTabChangesFocus(true);
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] {
      // setPlainText() in sync() emits this signal too. Without the guard, filling the editor
      // would write back into the very buffer it is being filled from.
      if (syncing_) return;
      part_.setConflictAIEdit(index_, edit_->toPlainText().toStdString());
    });
    col->addWidget(edit_);
    auto* foot = new QHBoxLayout();
    foot->addStretch(1);
    apply_ = kit::ghostButton(QString(), this);
    apply_->setObjectName("conflictAIApply");
    connect(apply_, &QPushButton::clicked, this,
            [this] { part_.applyConflictAISuggestion(static_cast<int>(index_)); });
    foot->addWidget(apply_);
    col->addLayout(foot);
  }

  void sync() {
    // The index must lie within the suggestions, so the dialog rebuilds the cards before it syncs
    // them.
    const model::ConflictSuggestion& s = part_.conflictAISuggestions[index_];
    size_t position = 0;
    const model::ConflictBlock* block = part_.conflictAIBlock(s.BlockID, &position);
    // When the file no longer has the block there is no position to name: the title falls back to
    // the Apply label, and the current side below gets an empty text, shown as a dash.
    title_->setTextIfChanged(qs(block ? L::WorkbenchConflictBlock(std::to_string(position),
                                                                  std::to_string(block->StartLine))
                                      : L::WorkbenchConflictAIApply()));
    const std::string note(base::TrimSpace(s.Note));
    note_->setTextIfChanged(kit::shownText(note));
    note_->setVisible(!note.empty());
    hint_->setTextIfChanged(qs(L::WorkbenchConflictAIEditHint()));
    // This is the edited text, not the agent's first wording, so the "+" column follows what is
    // typed.
    const std::string& edit = part_.conflictAIEdit(index_);
    current_->setPreview(L::WorkbenchConflictAIRemoved(), block ? block->Ours : std::string());
    suggested_->setPreview(L::WorkbenchConflictAIAdded(), edit);
    // While the editor has focus its own text leads, and typing has already carried it to the
    // part. setPlainText() would move the cursor to the start and drop the undo history, so it is
    // also skipped when the texts agree.
    if (!edit_->hasFocus() && edit_->toPlainText().toStdString() != edit) {
      syncing_ = true;
      edit_->setPlainText(qs(edit));
      syncing_ = false;
    }
    apply_->setText(kit::actionText(L::WorkbenchConflictAIApply()));
    apply_->setEnabled(part_.conflictAICanApply(index_));
  }

 private:
  ConflictAIPart& part_;
  size_t index_;
  bool syncing_ = false;
  kit::TextLabel* title_;
  kit::TextLabel* note_;
  kit::TextLabel* hint_;
  PreviewColumn* current_;
  PreviewColumn* suggested_;
  QPlainTextEdit* edit_;
  QPushButton* apply_;
};

class ConflictAIModal : public QWidget, public Syncable {
 public:
  explicit ConflictAIModal(ConflictAIPart& part) : part_(part), session_(part.session()) {
    setObjectName("conflictAIModal");
    auto* col = vbox(this, 8);

    // 1. header
    auto* head = new QHBoxLayout();
    head->setSpacing(10);
    title_ = kit::plainLabel(this, &DesignPalette::Text, 19);
    head->addWidget(title_);
    path_ = kit::monoLabel(this, &DesignPalette::TextMuted, 10);
    path_->setObjectName("conflictAIPath");
    head->addWidget(path_, 1);
    cancel_ = kit::ghostButton(QString(), this);
    cancel_->setObjectName("conflictAICancel");
    // Cancelling leaves the dialog open, so the partial answer or the error can still be read; the
    // × beside it closes the dialog as well.
    connect(cancel_, &QPushButton::clicked, this, [this] { part_.cancelConflictAISuggest(); });
    head->addWidget(cancel_);
    close_ = kit::ghostButton(QStringLiteral("×"), this);
    close_->setObjectName("conflictAIClose");
    connect(close_, &QPushButton::clicked, this, [this] { part_.closeConflictAIModal(); });
    head->addWidget(close_);
    col->addLayout(head);

    // 2. the body
    auto* body = new QWidget();
    auto* b = vbox(body, 8);
    auto* scopeRow = new QHBoxLayout();
    scopeRow->setSpacing(8);
    scope_ = kit::plainLabel(body, &DesignPalette::TextMuted, 10);
    scope_->setObjectName("conflictAIScope");
    scopeRow->addWidget(scope_, 1);
    bytes_ = kit::plainLabel(body, &DesignPalette::TextFaint, 9);
    scopeRow->addWidget(bytes_);
    b->addLayout(scopeRow);
    disclosure_ = kit::plainLabel(body, &DesignPalette::TextFaint, 9, 0, true);
    b->addWidget(disclosure_);
    budget_ = warning(body, 10);
    b->addWidget(budget_);
    auto* errRow = new QHBoxLayout();
    errRow->setSpacing(8);
    error_ = kit::plainLabel(body, &DesignPalette::Danger, 10, 0, true);
    error_->setObjectName("conflictAIError");
    errRow->addWidget(error_, 1);
    settings_ = kit::linkButton(QString(), false, body);
    settings_->setObjectName("conflictAISettings");
    connect(settings_, &QPushButton::clicked, this, [this] { session_.openAISettings(); });
    errRow->addWidget(settings_, 0, Qt::AlignTop);
    b->addLayout(errRow);
    progress_ = new kit::BusyLabel(QString(), true, 0, 10, &DesignPalette::TextMuted, body);
    progress_->setObjectName("conflictAIProgress");
    b->addWidget(progress_);
    stream_ = agentText(nullptr, 9.5, &DesignPalette::TextMuted);
    stream_->setObjectName("conflictAIStream");
    streamArea_ = scroller(stream_, StreamHeight, body);
    b->addWidget(streamArea_);

    auto* notSentRow = new QHBoxLayout();
    notSentRow->setSpacing(8);
    notSent_ = kit::plainLabel(body, &DesignPalette::TextMuted, 10, 0, true);
    notSent_->setObjectName("conflictAINotSent");
    notSentRow->addWidget(notSent_, 1);
    askAgain_ = kit::ghostButton(QString(), body);
    askAgain_->setObjectName("conflictAIAskAgain");
    connect(askAgain_, &QPushButton::clicked, this, [this] { part_.suggestConflictWithAI(); });
    notSentRow->addWidget(askAgain_, 0, Qt::AlignTop);
    b->addLayout(notSentRow);

    empty_ = kit::plainLabel(body, &DesignPalette::TextMuted, 10, 0, true);
    empty_->setObjectName("conflictAIEmpty");
    b->addWidget(empty_);
    rawNote_ = warning(body, 10);
    rawNote_->setObjectName("conflictAIRawNote");
    b->addWidget(rawNote_);
    auto* rawBox = new Box(&DesignPalette::Background, &DesignPalette::Border, 5, nullptr);
    auto* rb = vbox(rawBox, 0, 8);
    raw_ = agentText(rawBox, 9.5, &DesignPalette::Text);
    raw_->setObjectName("conflictAIRaw");
    rb->addWidget(raw_);
    rb->addStretch(1);
    rawArea_ = scroller(rawBox, RawHeight, body);
    b->addWidget(rawArea_);
    unparsed_ = warning(body);
    unterminated_ = warning(body);
    unknown_ = warning(body);
    unknown_->setObjectName("conflictAIUnknown");
    duplicates_ = warning(body);
    // Each warning has its own label because several can hold for one reply, such as an unknown id
    // and a duplicate together.
    for (QWidget* w : {unparsed_, unterminated_, unknown_, duplicates_}) b->addWidget(w);
    cardsBox_ = new QWidget(body);
    cardsCol_ = vbox(cardsBox_, 8);
    b->addWidget(cardsBox_);
    receipt_ = kit::monoLabel(body, &DesignPalette::TextFaint, 9);
    receipt_->setObjectName("conflictAIReceipt");
    b->addWidget(receipt_);
    stale_ = warning(body);
    stale_->setObjectName("conflictAIStale");
    b->addWidget(stale_);
    b->addStretch(1);
    // The header stays outside the scrolled area, so Cancel and × remain in reach however long the
    // answer is.
    col->addWidget(scroller(body, 0, this), 1);
    // The first sync comes last because it touches the widgets created above; before that their
    // pointers are not set.
    sync();
  }

  // Nothing is worked out from what the widgets showed before, apart from the stream length and
  // the cards' revision. Each call reads the part and the session again and sets both visibility
  // and text, so it can be repeated at any time.
  void sync() override {
    ConflictAIPart& a = part_;
    setWindowTitle(qs(L::WorkbenchConflictAISuggest()));
    title_->setTextIfChanged(qs(L::WorkbenchConflictAISuggest()));
    path_->setTextIfChanged(kit::shownText(a.conflictAIPath));
    cancel_->setText(kit::actionText(L::WorkbenchAICancel()));
    cancel_->setVisible(session_.conflictAIBusy);
    close_->setToolTip(qs(L::ActionClose()));
    close_->setAccessibleName(qs(L::ActionClose()));

    scope_->setTextIfChanged(kit::shownText(a.conflictAIScopeLine()));
    bytes_->setVisible(a.conflictAIScope.Bytes > 0);
    bytes_->setTextIfChanged(qs(L::WorkbenchConflictAIBytes(formatBytes(a.conflictAIScope.Bytes))));
    disclosure_->setTextIfChanged(
        kit::shownText(L::WorkbenchConflictAIDisclosure(a.conflictAIPath)));
    budget_->setVisible(a.conflictAIScope.Truncated);
    budget_->setTextIfChanged(qs(L::WorkbenchConflictAIBudget()));
    const bool failed = !a.conflictAIErrCode.empty();
    std::string errors = failed ? a.conflictAIErrText : std::string();
    // The failed check of the file is separate from the request's error, and both may stand at
    // once. They are joined by a line break, which is left out when there is just one.
    if (!a.conflictAIDigestErr.empty()) {
      errors += (errors.empty() ? "" : "\n") + a.conflictAIDigestErr;
    }
    error_->setVisible(!errors.empty());
    error_->setTextIfChanged(kit::shownText(errors));
    // The link appears for the two codes that settings can cure. A failed file check alone does
    // not bring it up, as failed looks at the request's code.
    settings_->setVisible(failed && (a.conflictAIErrCode == apperr::codes::AIUnconfigured ||
                                     a.conflictAIErrCode == apperr::codes::AIAuth));
    settings_->setLabel(qs(L::WorkbenchAIOpenSettings()));

    const bool busy = session_.conflictAIBusy;
    const bool applying = session_.conflictAIApplying;
    progress_->setVisible(busy || applying);
    // Applying is tested first, so its message wins if both flags are set.
    if (applying) {
      progress_->setText(qs(L::WorkbenchConflictAIApplying()));
    } else if (busy) {
      const std::string status(base::TrimSpace(a.conflictAIStatus));
      progress_->setText(status.empty() ? qs(L::WorkbenchConflictAIStreaming())
                                        : kit::shownText(status));
    }
    const bool streaming = !applying && busy && !base::TrimSpace(a.conflictAIStream).empty();
    streamArea_->setVisible(streaming);
    // The length stands in for the text: while a stream just grows, an equal size means nothing
    // new, and the label is not laid out again.
    if (streaming && streamShown_ != a.conflictAIStream.size()) {
      streamShown_ = a.conflictAIStream.size();
      stream_->setText(kit::shownLines(a.conflictAIStream));
    }
    // Back to zero once idle, so that the next request's text is drawn even if its length equals
    // the last one's.
    if (!busy) streamShown_ = 0;
    // While a request or a write is under way the whole answer part is hidden, cards included, so
    // no second Apply can be clicked.
    syncResponse(!busy && !applying);
  }

 private:
  void syncResponse(bool shown) {
    ConflictAIPart& a = part_;
    const bool have = !a.conflictAISuggestions.empty();
    const bool notSent = shown && a.conflictAINothingSent();
    notSent_->setVisible(notSent);
    notSent_->setTextIfChanged(qs(L::WorkbenchConflictAINotSent()));
    askAgain_->setVisible(notSent);
    askAgain_->setText(kit::actionText(L::WorkbenchConflictAISuggest()));
    empty_->setVisible(shown && a.conflictAIEmpty);
    empty_->setTextIfChanged(qs(L::WorkbenchConflictAIEmpty()));
    // After an apply the reply is no longer one of which nothing was applied.
    const bool raw =
        !a.conflictAIApplied && ((!a.conflictAIRaw.empty() && !have) || a.conflictAIUnterminated ||
                                 !a.conflictAIUnknown.empty());
    // The raw reply stands in where cards cannot tell the whole story: there is text but no
    // proposal, the reply broke off, or it named unknown blocks. A blank reply without those signs
    // gets the empty notice instead.
    rawNote_->setVisible(shown && raw);
    rawNote_->setTextIfChanged(qs(L::WorkbenchConflictAIRaw()));
    rawArea_->setVisible(shown && raw);
    if (shown && raw) raw_->setTextIfChanged(kit::shownLines(a.conflictAIRaw));
    // With no proposal at all this count is left out, since the raw reply is shown then. With one
    // block of three unusable, the message gets 1 and 3.
    unparsed_->setVisible(shown && have && !a.conflictAIUnparsed.empty());
    unparsed_->setTextIfChanged(
        qs(L::WorkbenchConflictAIUnparsed(std::to_string(a.conflictAIUnparsed.size()),
                                          std::to_string(a.conflictAIScope.BlockIDs.size()))));
    unterminated_->setVisible(shown && a.conflictAIUnterminated);
    unterminated_->setTextIfChanged(qs(L::WorkbenchConflictAIUnterminated()));
    unknown_->setVisible(shown && !a.conflictAIUnknown.empty());
    unknown_->setTextIfChanged(qs(L::WorkbenchConflictAIUnknown()));
    duplicates_->setVisible(shown && !a.conflictAIDuplicates.empty());
    duplicates_->setTextIfChanged(qs(L::WorkbenchConflictAIDuplicate()));

    // The cards are made afresh only when the proposals were replaced or one
    // was applied; otherwise each follows its own entry.
    if (cardsRevision_ != a.conflictAICardsRevision) {
      cardsRevision_ = a.conflictAICardsRevision;
      for (SuggestionCard* c : cards_) {
        // Deletion waits for the event loop, so the old card is hidden at once; otherwise it would
        // stand beside the new ones until then.
        c->hide();
        c->deleteLater();  // a card may be inside its own Apply click
      }
      // The old pointers go before anything can sync them: after an apply the list is shorter, and
      // an old index could lie past its end.
      cards_.clear();
      for (size_t i = 0; i < a.conflictAISuggestions.size(); ++i) {
        auto* c = new SuggestionCard(a, i, cardsBox_);
        cardsCol_->addWidget(c);
        cards_.push_back(c);
      }
    }
    cardsBox_->setVisible(shown && have);
    if (shown) {
      for (SuggestionCard* c : cards_) c->sync();
    }
    // An empty digest means that no receipt came with the answer, as after a refused request.
    const bool receipt = shown && !a.conflictAIReceipt.Digest.empty();
    receipt_->setVisible(receipt);
    receipt_->setTextIfChanged(kit::shownText(a.conflictAIReceiptLine()));
    // Stale says something only of proposals still to apply.
    stale_->setVisible(receipt && a.conflictAIStale && have);
    stale_->setTextIfChanged(qs(L::WorkbenchConflictAIStale()));
  }

  ConflictAIPart& part_;
  SessionPart& session_;
  // The highest value differs from the part's starting revision of 0, so a newly made dialog
  // builds cards for proposals that were there before it.
  uint64_t cardsRevision_ = ~uint64_t(0);
  size_t streamShown_ = 0;
  kit::TextLabel* title_;
  kit::TextLabel* path_;
  QPushButton* cancel_;
  QPushButton* close_;
  kit::TextLabel* scope_;
  kit::TextLabel* bytes_;
  kit::TextLabel* disclosure_;
  kit::TextLabel* budget_;
  kit::TextLabel* error_;
  kit::KitButton* settings_;
  kit::BusyLabel* progress_;
  kit::TextLabel* stream_;
  QScrollArea* streamArea_;
  kit::TextLabel* notSent_;
  QPushButton* askAgain_;
  kit::TextLabel* empty_;
  kit::TextLabel* rawNote_;
  kit::TextLabel* raw_;
  QScrollArea* rawArea_;
  kit::TextLabel* unparsed_;
  kit::TextLabel* unterminated_;
  kit::TextLabel* unknown_;
  kit::TextLabel* duplicates_;
  QWidget* cardsBox_;
  QVBoxLayout* cardsCol_;
  // One card for each proposal, in the same order. cardsBox_ owns them as their Qt parent; this
  // list just points to them.
  std::vector<SuggestionCard*> cards_;
  kit::TextLabel* receipt_;
  kit::TextLabel* stale_;
};

}  // namespace

// The id is the one registerConflictAI() enters in the session's dialog table, which ties this
// widget to the rule for when it is shown and to its dismissal. The factory keeps a reference to
// the part, so the part must outlive the stack's use of it.
void registerConflictAIModal(DialogStack& stack, ConflictAIPart& part) {
  stack.registerDialog(
      kConflictAIDialog, [&part]() { return new ConflictAIModal(part); }, 820, 700, true);
  stack.frameDialog(kConflictAIDialog, QMargins(20, 16, 20, 14), 94, 90);
}

}  // namespace larkspire::views
