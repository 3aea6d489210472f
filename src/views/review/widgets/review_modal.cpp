// The change review modal. The agent's reply is shown as plain text in a
// read-only editor: it is appended piece by piece while it streams (only
// the new tail is inserted) and never read as markup.

#include "views/review/widgets/review_modal.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/review/review_part.h"
#include "views/review/widgets/review_list.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using kit::KitButton;
using kit::TextLabel;
using kit::vbox;

// In a dialog 820 px wide this and the 12 px gap leave the output pane at most 388.
constexpr int kListWidth = 420;
constexpr int kBodyHeight = 380;
constexpr double kTextPx = 10.5;  // the review text

TextLabel* note(QWidget* parent, kit::Role colour, double px, const char* name) {
  TextLabel* l = kit::plainLabel(parent, colour, px, 0, true);
  l->setObjectName(name);
  return l;
}

// Made without text; syncFooter sets the labels on each run.
KitButton* ghost(QWidget* parent, const char* name) {
  KitButton* b = kit::secondaryButton(QString(), false, false, parent);
  b->setObjectName(name);
  return b;
}

// The review text: selectable, wrapping, in the code face with a line
// height of 1.55.
class ReviewText : public QTextEdit {
 public:
  explicit ReviewText(QWidget* parent) : QTextEdit(parent) {
    setObjectName("reviewOutput");
    setReadOnly(true);
    setAcceptRichText(false);
    // Without this, each streamed piece would also be kept as an undo step.
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    // A plain scrolling text, not a field: no box; each insertion carries
    // the code face itself, over the style sheet's field size.
    setStyleSheet(
        QStringLiteral("QTextEdit { background: transparent; border: none; padding: 0; }"));
    format_.setFont(kit::monoFontPx(kTextPx));
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Has to follow setReadOnly, which sets these flags itself and leaves out selecting by
    // keyboard.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    document()->setDocumentMargin(0);
  }

  // Shows text, appending only its new tail while revision stays and the
  // text only grew.
  void showText(const std::string& text, uint64_t revision) {
    // Both tests are needed: the same revision with other text, or a new revision whose text
    // happens to start alike, is shown afresh. With "ab" shown, "abcd" at the same revision
    // inserts only "cd". An unchanged text returns early, which leaves the scroll position and the
    // selection alone.
    if (revision == revision_ && std::string_view(text).starts_with(shown_)) {
      if (text.size() == shown_.size()) return;
      // A growing stream follows its end while the reader stays there.
      QScrollBar* bar = verticalScrollBar();
      // Read before the insertion, which raises the maximum. With a maximum of 200, a reader at
      // 197 is carried along and one at 195 stays put.
      const bool atEnd = bar->value() >= bar->maximum() - 4;
      appendTail(std::string_view(text).substr(shown_.size()));
      if (atEnd) bar->setValue(bar->maximum());
    } else {
      // The block format is set on the one empty block left after clearing; the paragraphs
      // inserted later take it over from there. The height comes to 10.5 * 1.55 = 16.275 px.
      clear();
      QTextCursor c(document());
      QTextBlockFormat f;
      // Qt's proportional height scales the font's line spacing, not its
      // size: the design's 1.55 is fixed here in pixels.
      f.setLineHeight(kTextPx * 1.55, QTextBlockFormat::FixedHeight);
      c.setBlockFormat(f);
      // Must come before appendTail, which adds to these bytes; otherwise the next prefix test
      // would run against old and new text joined.
      shown_.clear();
      appendTail(text);
      moveCursor(QTextCursor::Start);  // a new text is read from its top
    }
    revision_ = revision;
  }

 private:
  // Writes through a cursor of its own, since inserting at the widget's cursor would replace what
  // the reader has selected. The raw bytes are kept beside the document because it holds the
  // result of shownCode, which the prefix test can't rely on.
  void appendTail(std::string_view tail) {
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    c.insertText(kit::shownCode(tail), format_);
    shown_.append(tail);
  }

  QTextCharFormat format_;
  // Starts at a value that no low revision equals, so the first text takes the full path and gets
  // its block format.
  uint64_t revision_ = UINT64_MAX;
  std::string shown_;  // the bytes shown, to tell a grown stream from a new text
};

// Builds each fixed widget once, mostly without text, and leaves wording and visibility to sync,
// which reads them from the part. Button handlers that change the review call the part first and
// then sync, so the modal holds no review state of its own beyond what is needed to avoid
// redrawing.
class ReviewModal : public QWidget, public Syncable {
 public:
  explicit ReviewModal(ReviewPart& part) : part_(part), session_(part.session()) {
    setObjectName("reviewModal");
    auto* col = vbox(this, 6);
    rules_ = note(this, &DesignPalette::TextMuted, 10.5, "reviewRulesNote");
    col->addWidget(rules_);
    boundary_ = note(this, &DesignPalette::TextFaint, 10, "reviewReadBoundary");
    col->addWidget(boundary_);
    stagedOnly_ = note(this, &DesignPalette::Warning, 10, "reviewStagedOnly");
    col->addWidget(stagedOnly_);

    loading_ = new kit::BusyLabel(QString(), true, 0, 11, &DesignPalette::TextMuted, this);
    loading_->setObjectName("reviewLoading");
    loading_->setContentsMargins(0, 16, 0, 16);
    col->addWidget(loading_);
    loadErr_ = note(this, &DesignPalette::Danger, 11, "reviewLoadError");
    loadErr_->setContentsMargins(0, 16, 0, 16);
    col->addWidget(loadErr_);
    empty_ = note(this, &DesignPalette::TextMuted, 11.5, "reviewEmpty");
    empty_->setContentsMargins(0, 16, 0, 16);
    col->addWidget(empty_);

    body_ = new QWidget(this);
    // A fixed height keeps the dialog from growing as the reply streams in; the list and the text
    // scroll inside it.
    body_->setFixedHeight(kBodyHeight);
    auto* row = new QHBoxLayout(body_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    list_ = new ReviewFileList(part_, body_);
    list_->setFixedWidth(kListWidth);
    // A flipped box changes only the selected count and whether asking is allowed, so the footer
    // is enough and the output pane is left alone.
    list_->setOnActed([this] { syncFooter(); });
    row->addWidget(list_);
    row->addWidget(buildOutputPane(body_), 1);
    col->addWidget(body_);

    col->addWidget(buildFooter());
  }

  // Shows exactly one of loading_, loadErr_, empty_ and body_, in that order of precedence: while
  // loading, an error still held by the part stays hidden, and the empty note needs a load that
  // has ended without one. Can be called at any time, as it sets every state anew.
  void sync() override {
    setWindowTitle(qs(L::WorkbenchReviewChanges()));
    rules_->setTextIfChanged(qs(L::WorkbenchReviewRulesNote()));
    boundary_->setTextIfChanged(qs(L::WorkbenchReviewReadBoundary()));
    const bool loading = part_.reviewLoading;
    const bool failed = !part_.reviewLoadErr.empty();
    stagedOnly_->setVisible(part_.reviewMap.StagedOnly && !loading && !failed);
    stagedOnly_->setTextIfChanged(qs(L::WorkbenchReviewStagedOnly()));
    loading_->setVisible(loading);
    loading_->setText(qs(L::WorkbenchReviewLoading()));
    loadErr_->setVisible(!loading && failed);
    loadErr_->setTextIfChanged(kit::shownText(part_.reviewLoadErr));
    const bool changes = !loading && !failed && !part_.reviewMap.Changes.empty();
    body_->setVisible(changes);
    empty_->setVisible(!loading && !failed && !changes);
    empty_->setTextIfChanged(qs(L::WorkbenchReviewEmpty()));
    // Runs even when the body is hidden, so the model's row count doesn't lag behind the part. The
    // output pane can wait until it is visible.
    list_->sync();
    if (changes) syncOutputPane();
    syncFooter();
  }

  ReviewFileList* list() const { return list_; }

 private:
  QWidget* buildOutputPane(QWidget* parent) {
    auto* pane = new QWidget(parent);
    pane->setObjectName("reviewOutputPane");
    auto* col = vbox(pane, 6);
    status_ = new kit::BusyLabel(QString(), true, 0, 10.5, &DesignPalette::TextMuted, pane);
    status_->setObjectName("reviewStatus");
    col->addWidget(status_);
    placeholder_ = note(pane, &DesignPalette::TextMuted, 11, "reviewPlaceholder");
    placeholder_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The placeholder and the text both stretch, and syncOutputPane shows one at a time, so they
    // trade the same space.
    col->addWidget(placeholder_, 1);
    text_ = new ReviewText(pane);
    col->addWidget(text_, 1);
    scope_ = note(pane, &DesignPalette::TextFaint, 9, "reviewScope");
    col->addWidget(scope_);
    truncated_ = note(pane, &DesignPalette::Warning, 9, "reviewTruncated");
    col->addWidget(truncated_);
    receipt_ = kit::monoLabel(pane, &DesignPalette::TextFaint, 9, true);
    receipt_->setObjectName("reviewReceipt");
    col->addWidget(receipt_);
    stale_ = note(pane, &DesignPalette::Warning, 9, "reviewStale");
    col->addWidget(stale_);
    evidenceHead_ = note(pane, &DesignPalette::TextFaint, 9, "reviewEvidenceHeading");
    col->addWidget(evidenceHead_);
    evidence_ = new QScrollArea(pane);
    evidence_->setObjectName("reviewEvidence");
    evidence_->setFrameShape(QFrame::NoFrame);
    evidence_->setWidgetResizable(true);
    evidence_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    evidence_->setFixedHeight(64);
    evidenceBox_ = new QWidget(evidence_);
    auto* links = vbox(evidenceBox_, 1);
    // The stretch stays last and holds the links at the top; syncEvidence inserts them in front of
    // it.
    links->addStretch(1);
    evidence_->setWidget(evidenceBox_);
    col->addWidget(evidence_);
    pane->setMinimumWidth(0);
    return pane;
  }

  // Cancel and Ask stand side by side but are never visible together: syncFooter picks one by
  // reviewBusy.
  QWidget* buildFooter() {
    auto* footer = new QWidget(this);
    footer->setObjectName("reviewFooter");
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 10, 0, 0);
    row->setSpacing(8);
    selectAll_ = ghost(footer, "reviewSelectAll");
    connect(selectAll_, &QPushButton::clicked, this, [this] {
      part_.setAllReviewChecked(true);
      sync();
    });
    row->addWidget(selectAll_);
    clear_ = ghost(footer, "reviewClear");
    connect(clear_, &QPushButton::clicked, this, [this] {
      part_.setAllReviewChecked(false);
      sync();
    });
    row->addWidget(clear_);
    selected_ = kit::plainLabel(footer, &DesignPalette::TextMuted, 9);
    selected_->setObjectName("reviewSelected");
    row->addWidget(selected_);
    row->addStretch(1);
    cancel_ = ghost(footer, "reviewCancel");
    connect(cancel_, &QPushButton::clicked, this, [this] {
      part_.reviewCancelTurn();
      sync();
    });
    row->addWidget(cancel_);
    ask_ = kit::primaryActionButton(QString(), false, false, footer);
    ask_->setObjectName("reviewAsk");
    connect(ask_, &QPushButton::clicked, this, [this] {
      part_.reviewAsk();
      sync();
    });
    row->addWidget(ask_);
    check_ = ghost(footer, "reviewCheck");
    connect(check_, &QPushButton::clicked, this, [this] {
      part_.reviewCheckFreshness();
      sync();
    });
    row->addWidget(check_);
    copy_ = ghost(footer, "reviewCopy");
    connect(copy_, &QPushButton::clicked, this, [this] { part_.copyReviewOutput(); });
    row->addWidget(copy_);
    close_ = ghost(footer, "reviewClose");
    connect(close_, &QPushButton::clicked, this, [this] { part_.closeReview(); });
    row->addWidget(close_);
    return footer;
  }

  // Each later part of the pane depends on an earlier one: the scope line needs text or a running
  // turn, the truncation note needs the scope line, and the stale note and the evidence need a
  // receipt.
  void syncOutputPane() {
    const bool busy = part_.reviewBusy;
    status_->setVisible(busy);
    if (busy) {
      std::string status(base::TrimSpace(part_.reviewStatus));
      // A status of nothing but spaces falls back to the general wording, so the line isn't blank
      // while busy.
      if (status.empty()) status = L::WorkbenchReviewBusy();
      status_->setText(kit::shownText(status));
    }
    // The two sources get different revisions below: at stream revision 3 the stream passes 7 and
    // the final text 6, so neither is taken for a longer version of the other.
    const std::string& shown = busy ? part_.reviewStream : part_.reviewOutput;
    // A running turn shows the text view even before its first piece arrives; the placeholder is
    // for an idle pane only.
    const bool idleEmpty = shown.empty() && !busy;
    placeholder_->setVisible(idleEmpty);
    placeholder_->setTextIfChanged(qs(L::WorkbenchReviewPlaceholder()));
    text_->setVisible(!idleEmpty);
    // The final text replaces the stream: a new revision when busy flips.
    text_->showText(shown, part_.reviewStreamRevision * 2 + (busy ? 1 : 0));

    const bool scoped = !idleEmpty && part_.reviewScope.Files > 0;
    scope_->setVisible(scoped);
    if (scoped) scope_->setTextIfChanged(qs(part_.reviewScopeLine()));
    truncated_->setVisible(scoped && part_.reviewScope.Truncated);
    truncated_->setTextIfChanged(qs(L::WorkbenchReviewTruncated()));

    const model::ReviewReceipt& receipt = part_.reviewReceipt;
    // An empty digest stands for no receipt.
    const bool hasReceipt = !idleEmpty && !receipt.Digest.empty();
    receipt_->setVisible(hasReceipt);
    if (hasReceipt) receipt_->setTextIfChanged(kit::shownText(part_.reviewReceiptLine()));
    stale_->setVisible(hasReceipt && part_.reviewStale);
    stale_->setTextIfChanged(qs(L::WorkbenchReviewStale()));
    const bool files = hasReceipt && !receipt.Files.empty();
    evidenceHead_->setVisible(files);
    evidenceHead_->setTextIfChanged(qs(L::WorkbenchReviewEvidence()));
    evidence_->setVisible(files);
    if (files) syncEvidence(receipt);
  }

  // One link per receipt file, rebuilt only for another receipt.
  void syncEvidence(const model::ReviewReceipt& receipt) {
    // Sync runs often, and keeping the links saves their focus and scroll position. The count is
    // compared too, so an equal digest with another number of files still rebuilds.
    if (receipt.Digest == evidenceFor_ && links_.size() == receipt.Files.size()) return;
    evidenceFor_ = receipt.Digest;
    // Deletion waits for the event loop, so a link whose click led here isn't destroyed inside its
    // own signal. Until then the old links remain in the layout: with 2 old and 3 new, the new
    // ones take places 0 to 2 and push the old ones to 3 and 4.
    for (KitButton* b : links_) b->deleteLater();
    links_.clear();
    // Relies on buildOutputPane having given the box a vertical layout.
    auto* col = static_cast<QVBoxLayout*>(evidenceBox_->layout());
    int at = 0;
    for (const model::ReviewReceiptFile& f : receipt.Files) {
      KitButton* link = kit::linkButton(kit::shownText(f.Path), false, evidenceBox_);
      link->setObjectName("reviewEvidenceLink");
      // The path and the staged flag are copied into the handler, since the receipt may be
      // replaced while the link still exists.
      connect(link, &QPushButton::clicked, this,
              [this, path = f.Path, staged = f.Staged] { part_.openReviewEvidence(path, staged); });
      col->insertWidget(at++, link, 0, Qt::AlignLeft);
      links_.push_back(link);
    }
  }

  // Also called alone after a box is flipped, so it must not depend on the rest of sync having
  // run.
  void syncFooter() {
    const bool busy = part_.reviewBusy;
    const size_t selected = part_.reviewSelectedCount();
    setLabel(*selectAll_, qs(L::WorkbenchReviewSelectAll()));
    setLabel(*clear_, qs(L::WorkbenchReviewClear()));
    selected_->setTextIfChanged(qs(L::WorkbenchReviewSelected(std::to_string(selected))));
    cancel_->setVisible(busy);
    setLabel(*cancel_, qs(L::WorkbenchAICancel()));
    ask_->setVisible(!busy);
    setLabel(*ask_, qs(L::WorkbenchReviewAsk()));
    // Asking needs at least one checked change and an AI service; without either the button stays
    // visible but isn't allowed.
    ask_->setAllowed(selected > 0 && session_.services().AI != nullptr);
    // Looks at the final text, not the stream, so Check and Copy don't appear for a reply that is
    // only streaming.
    const bool output = !part_.reviewOutput.empty();
    check_->setVisible(output);
    setLabel(*check_, qs(L::WorkbenchReviewCheck()));
    // A second check can't start during one, nor during a turn.
    check_->setAllowed(!part_.reviewChecking() && !busy);
    check_->setBusy(part_.reviewChecking());
    copy_->setVisible(output);
    setLabel(*copy_, qs(L::WorkbenchReviewCopy()));
    setLabel(*close_, qs(L::WorkbenchClose()));
  }

  // Held by reference: the part must outlive the modal.
  ReviewPart& part_;
  SessionPart& session_;
  TextLabel* rules_;
  TextLabel* boundary_;
  TextLabel* stagedOnly_;
  kit::BusyLabel* loading_;
  TextLabel* loadErr_;
  TextLabel* empty_;
  QWidget* body_;
  ReviewFileList* list_;
  kit::BusyLabel* status_;
  TextLabel* placeholder_;
  ReviewText* text_;
  TextLabel* scope_;
  TextLabel* truncated_;
  TextLabel* receipt_;
  TextLabel* stale_;
  TextLabel* evidenceHead_;
  QScrollArea* evidence_;
  QWidget* evidenceBox_;
  std::vector<KitButton*> links_;
  // Digest of the receipt that links_ was built for.
  std::string evidenceFor_;
  KitButton* selectAll_;
  KitButton* clear_;
  TextLabel* selected_;
  KitButton* cancel_;
  KitButton* ask_;
  KitButton* check_;
  KitButton* copy_;
  KitButton* close_;
};

}  // namespace

// The factory keeps a reference to the part and runs when the stack calls it, so the part must
// live as long as that can happen. Each call builds a new modal, with nothing carried over but
// what the part holds.
void registerReviewModal(DialogStack& stack, ReviewPart& part) {
  stack.registerDialog(
      kReviewDialog, [&part]() { return new ReviewModal(part); }, 820);
}

}  // namespace larkspire::views
