/*
 * Draws the branch review dialog from the part's state and passes the user's clicks back to the
 * part. The constructor builds the widgets once, mostly without text, and sync() then sets their
 * texts, visibility and enabled state, so one pass must leave them right for any state of the
 * part. Most click handlers call a method of the part and then ask the session to refresh. The
 * modal itself remembers only the labels behind the combo box and what the stream and the finding
 * rows were last drawn from.
 */
#include "views/branchreview/widgets/branch_review_modal.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/branchreview/branchreview_part.h"
#include "views/framework/dialogs.h"
#include "views/framework/format.h"
#include "views/kit/bind.h"
#include "views/kit/brand.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"

namespace larkspire::views {

using namespace kit;

namespace {

namespace L = locales;

// Aligned to the top, so that a label given more height than its lines need keeps its text at the
// upper edge.
TextLabel* wrapped(QWidget* parent, Role colour, double px) {
  TextLabel* l = plainLabel(parent, colour, px, 0, true);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return l;
}

// The text is left empty here. Each sync sets it from the catalogue, so it does not stay in the
// language the dialog was built in.
KitButton* ghost(QWidget* parent, const char* name) {
  auto* b = new KitButton({.kind = "queueAction",
                           .height = 26,
                           .padX = 8,
                           .textPx = 11.5,
                           .weight = 500,
                           .text = &DesignPalette::TextSoft},
                          QString(), parent);
  b->setObjectName(name);
  return b;
}

// Agent text: shown as written, never read as markup; rich text only for
// the line height, with every space and line break kept.
QString agentHtml(const std::string& text) {
  // The text is escaped before it goes into the markup, so a tag the agent writes appears as its
  // characters. There is one arg call on purpose: a second would also replace a "%1" that the
  // agent's text happens to contain.
  return QStringLiteral("<div style=\"line-height: 155%; white-space: pre-wrap;\">%1</div>")
      .arg(shownLines(text).toHtmlEscaped());
}

// Both callers pass no parent and hand the label to fixedScroll. The text can be selected by mouse
// and keyboard, so a passage can be taken without copying the whole review.
TextLabel* agentLabel(QWidget* parent, Role colour, double px) {
  auto* l = new TextLabel(QString(), colour, parent);
  l->setTextFormat(Qt::RichText);
  l->setFont(monoFontPx(px));
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return l;
}

void showAgentText(TextLabel& l, const std::string& text) {
  // Setting a label's text drops the reader's selection and lays it out again, so unchanged text
  // is left alone. QLabel returns the same string it was given, which makes the comparison work
  // for rich text.
  if (const QString html = agentHtml(text); l.text() != html) l.setText(html);
  // Assistive tools get the plain lines, not the markup around them.
  setAccessible(l, shownLines(text));
}

// One finding: its location (a link when it may be opened), its text and,
// when unverified, the chip.
QWidget* findingRow(BranchReviewPart& part, QWidget* parent, size_t index,
                    const model::BranchReviewFinding& f) {
  auto* row = new QWidget(parent);
  auto* r = hbox(row, 8);
  r->setAlignment(Qt::AlignTop);
  const QString where = shownText(branchReviewFindingLocation(f));
  if (branchReviewFindingOpenable(f)) {
    KitButton* link = linkButton(where, false, row);
    link->setObjectName("branchReviewFindingLink");
    link->textLabel()->setFont(monoFontPx(9.5));
    // Holds the index and not a reference, because the part may replace its findings while this
    // row still stands. An index past the end of the new list is ignored. With the row as context,
    // the connection ends when the row is deleted.
    QObject::connect(link, &QPushButton::clicked, row, [&part, index] {
      if (index < part.branchReviewFindings.size()) {
        part.openBranchReviewFinding(part.branchReviewFindings[index]);
      }
    });
    r->addWidget(link, 0, Qt::AlignTop);
  } else {
    TextLabel* at = monoLabel(row, &DesignPalette::TextFaint, 9.5);
    at->setObjectName("branchReviewFindingPlace");
    at->setText(where);
    r->addWidget(at, 0, Qt::AlignTop);
  }
  // Text of nothing but spaces counts as none, so no empty label takes up the row.
  if (const std::string text(base::TrimSpace(f.Text)); !text.empty()) {
    TextLabel* t = wrapped(row, &DesignPalette::TextFaint, 9);
    t->setObjectName("branchReviewFindingText");
    t->setText(shownText(text));
    // The link's label sits lower in its 22 px button: the text lines up with it.
    if (branchReviewFindingOpenable(f)) t->setContentsMargins(0, 4, 0, 0);
    r->addWidget(t, 1);
  } else {
    // Takes the free width in place of the text, which keeps the location at the left and the chip
    // at the right edge.
    r->addStretch(1);
  }
  if (!f.Verified) {
    // The "unverified" tag: warning text on the warning wash.
    auto* chip =
        new TagLabel(&DesignPalette::Warning, &DesignPalette::WarnWash, 8.5, {4, 1, 4, 1}, row);
    chip->setObjectName("branchReviewUnverifiedChip");
    chip->setText(qs(L::WorkbenchBranchReviewUnverified()));
    r->addWidget(chip, 0, Qt::AlignTop);
  }
  return row;
}

// What the finding rows were built from.
std::string findingsKey(const std::vector<model::BranchReviewFinding>& findings) {
  // The chip's word is fixed when a row is built, so it is part of the key: after a change of
  // language the key differs and the rows are built again.
  std::string key = L::WorkbenchBranchReviewUnverified();
  for (const auto& f : findings) {
    key += '\0' + f.Path + '\0' + std::to_string(f.Line) + '-' + std::to_string(f.EndLine) +
           (f.Verified ? "v" : "u") + f.Text;
  }
  return key;
}

// The widget pointers below are set once while building and belong to the Qt widget tree, so
// nothing here deletes them. The rows under findingRows_ are the exception in being replaced as
// findings change.
class BranchReviewModal : public QWidget, public Syncable {
 public:
  // Part and session are held by reference and must outlive the modal. The texts stay empty until
  // the first sync().
  explicit BranchReviewModal(BranchReviewPart& part) : part_(part), session_(part.session()) {
    setObjectName("branchReviewModal");
    auto* col = vbox(this, 8);

    // 1. header
    auto* head = new QWidget(this);
    auto* h = hbox(head, 10);
    title_ = new TextLabel(QString(), &DesignPalette::Text, head);
    title_->setFont(displayTitleFont(19));
    h->addWidget(title_, 1, Qt::AlignVCenter);
    headCancel_ = ghost(head, "branchReviewHeadCancel");
    connect(headCancel_, &QPushButton::clicked, this,
            [this] { act(&BranchReviewPart::cancelBranchReview); });
    h->addWidget(headCancel_);
    close_ = ghostButton(QStringLiteral("×"), head);
    close_->setObjectName("branchReviewClose");
    close_->setFont(uiFontPx(18));
    // Closing is more than hiding: closeBranchReview cancels a running review, whereas Escape and
    // the backdrop go through dismissBranchReview and let it go on.
    connect(close_, &QPushButton::clicked, this,
            [this] { act(&BranchReviewPart::closeBranchReview); });
    h->addWidget(close_);
    col->addWidget(head);

    // 2. base row
    auto* baseRow = new QWidget(this);
    baseRow->setObjectName("branchReviewBaseRow");
    auto* b = hbox(baseRow, 8);
    baseCaption_ = plainLabel(baseRow, &DesignPalette::TextMuted, 10);
    b->addWidget(baseCaption_);
    base_ = new ElidedComboBox(baseRow);
    base_->setObjectName("branchReviewBase");
    base_->setFixedSize(300, 28);
    // The activated signal comes from the user's choice and not from an index set in code.
    // syncBaseRow can therefore select an entry without the part taking it for a new pick.
    connect(base_, &QComboBox::activated, this, [this](int i) {
      // labels_ runs parallel to the entries of the combo box, so the index leads straight to the
      // label. The check covers -1, which stands for no entry.
      if (i >= 0 && static_cast<size_t>(i) < labels_.size()) {
        part_.pickBranchReviewLabel(labels_[static_cast<size_t>(i)]);
        acted();
      }
    });
    b->addWidget(base_);
    noBase_ = wrapped(baseRow, &DesignPalette::Warning, 10);
    noBase_->setObjectName("branchReviewNoBase");
    b->addWidget(noBase_, 1);
    // Exactly one of the notice and this spacer is visible at a time. Both stretch, so the range
    // stays at the right edge either way.
    baseSpacer_ = new QWidget(baseRow);
    b->addWidget(baseSpacer_, 1);
    range_ = monoLabel(baseRow, &DesignPalette::Accent, 10);
    range_->setObjectName("branchReviewRange");
    b->addWidget(range_);
    col->addWidget(baseRow);

    // 3. disclosure
    disclosure_ = wrapped(this, &DesignPalette::TextFaint, 9);
    col->addWidget(disclosure_);

    // 4. body
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("branchReviewBodyScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    // The body takes the width of the viewport, so its labels wrap to it. With the horizontal bar
    // switched off, this is what keeps long text within reach.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setObjectName("branchReviewBody");
    auto* c = vbox(body, 8);
    buildBody(body, c);
    // Takes up the spare height, so a short body stays at the top and its rows are not spread out.
    c->addStretch(1);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);

    // 5. footer
    auto* footer = new QWidget(this);
    auto* f = hbox(footer, 8);
    f->setContentsMargins(0, 10, 0, 0);
    cancel_ = ghost(footer, "branchReviewCancel");
    connect(cancel_, &QPushButton::clicked, this,
            [this] { act(&BranchReviewPart::cancelBranchReview); });
    f->addWidget(cancel_);
    ask_ = primaryActionButton(QString(), false, true, footer);
    ask_->setObjectName("branchReviewAsk");
    connect(ask_, &QPushButton::clicked, this,
            [this] { act(&BranchReviewPart::sendBranchReview); });
    f->addWidget(ask_);
    check_ = ghost(footer, "branchReviewCheck");
    // Written out because act() takes only methods without arguments. The true asks for a toast
    // with the verdict, unlike the silent check of a restored receipt.
    connect(check_, &QPushButton::clicked, this, [this] {
      part_.checkBranchReviewFreshness(true);
      acted();
    });
    f->addWidget(check_);
    copy_ = ghost(footer, "branchReviewCopy");
    connect(copy_, &QPushButton::clicked, this,
            [this] { act(&BranchReviewPart::copyBranchReview); });
    f->addWidget(copy_);
    f->addStretch(1);
    footClose_ = ghost(footer, "branchReviewFooterClose");
    connect(footClose_, &QPushButton::clicked, this,
            [this] { act(&BranchReviewPart::closeBranchReview); });
    f->addWidget(footClose_);
    col->addWidget(footer);
  }

  // Reads the whole state anew and may run any number of times. Busy is read once and passed on,
  // so that the base row, the body and the footer agree within one pass.
  void sync() override {
    const bool busy = part_.branchReviewBusy;
    setWindowTitle(qs(L::WorkbenchBranchReviewTitle()));
    title_->setTextIfChanged(qs(L::WorkbenchBranchReviewTitle()));
    headCancel_->setVisible(busy);
    setLabel(*headCancel_, qs(L::WorkbenchAICancel()));
    setTip(*close_, qs(L::ActionClose()));
    // The button shows just a cross, which says nothing when read aloud, so it needs a name of its
    // own.
    close_->setAccessibleName(qs(L::ActionClose()));
    syncBaseRow(busy);
    disclosure_->setTextIfChanged(qs(L::WorkbenchBranchReviewDisclosure()));
    syncBody(busy);
    syncFooter(busy);
  }

 private:
  void acted() { session_.refresh(); }
  // Runs one of the part's methods and then refreshes, so that the change it made gets drawn.
  void act(void (BranchReviewPart::*op)()) {
    (part_.*op)();
    acted();
  }

  // The order of the addWidget calls is the order on screen, from loading line to receipt. Which
  // of the widgets show is left to syncBody, since several of them exclude one another.
  void buildBody(QWidget* body, QVBoxLayout* c) {
    loading_ = new BusyLabel(QString(), true, 0, 10, &DesignPalette::TextMuted, body);
    loading_->setObjectName("branchReviewLoading");
    loading_->setContentsMargins(0, 12, 0, 12);
    c->addWidget(loading_);
    loadErr_ = wrapped(body, &DesignPalette::Danger, 10.5);
    loadErr_->setObjectName("branchReviewLoadErr");
    c->addWidget(loadErr_);
    // There are two links to the AI settings: this one belongs to a failed load, and errSettings_
    // to a failed review. At most one is visible at a time.
    loadSettings_ = linkButton(QString(), false, body);
    loadSettings_->setObjectName("branchReviewLoadSettings");
    connect(loadSettings_, &QPushButton::clicked, this, [this] {
      session_.openAISettings();
      acted();
    });
    c->addWidget(loadSettings_, 0, Qt::AlignLeft);

    scope_ = wrapped(body, &DesignPalette::TextMuted, 10);
    scope_->setObjectName("branchReviewScope");
    c->addWidget(scope_);
    truncated_ = wrapped(body, &DesignPalette::Warning, 9);
    truncated_->setObjectName("branchReviewTruncated");
    c->addWidget(truncated_);
    errText_ = wrapped(body, &DesignPalette::Danger, 10);
    errText_->setObjectName("branchReviewErr");
    c->addWidget(errText_);
    errSettings_ = linkButton(QString(), false, body);
    errSettings_->setObjectName("branchReviewErrSettings");
    connect(errSettings_, &QPushButton::clicked, this, [this] {
      session_.openAISettings();
      acted();
    });
    c->addWidget(errSettings_, 0, Qt::AlignLeft);

    status_ = new BusyLabel(QString(), true, 0, 10, &DesignPalette::TextMuted, body);
    status_->setObjectName("branchReviewStatus");
    c->addWidget(status_);
    stream_ = agentLabel(nullptr, &DesignPalette::TextMuted, 10);
    stream_->setObjectName("branchReviewStream");
    // The stream and the output scroll within a fixed height of their own, so a long text does not
    // push the findings and the receipt far down the body.
    streamScroll_ = kit::fixedScroll(body, 200, stream_);
    streamScroll_->setObjectName("branchReviewStreamScroll");
    c->addWidget(streamScroll_);
    output_ = agentLabel(nullptr, &DesignPalette::Text, 10.5);
    output_->setObjectName("branchReviewOutput");
    outputScroll_ = kit::fixedScroll(body, 240, output_);
    outputScroll_->setObjectName("branchReviewOutputScroll");
    c->addWidget(outputScroll_);

    findings_ = new QWidget(body);
    findings_->setObjectName("branchReviewFindings");
    auto* fc = vbox(findings_, 6);
    findingsHeading_ = plainLabel(findings_, &DesignPalette::TextFaint, 10);
    findingsHeading_->setFont(uiFontPx(10, 600, 0.4));
    fc->addWidget(findingsHeading_);
    // The rows have their own container, so syncFindings can replace them without touching the
    // heading or the count.
    findingRows_ = new QWidget(findings_);
    rowsLayout_ = vbox(findingRows_, 3);
    fc->addWidget(findingRows_);
    unverifiedCount_ = wrapped(findings_, &DesignPalette::Warning, 9);
    unverifiedCount_->setObjectName("branchReviewUnverifiedCount");
    fc->addWidget(unverifiedCount_);
    c->addWidget(findings_);

    placeholder_ = wrapped(body, &DesignPalette::TextMuted, 11);
    placeholder_->setObjectName("branchReviewPlaceholder");
    c->addWidget(placeholder_);

    receipt_ = new QWidget(body);
    receipt_->setObjectName("branchReviewReceipt");
    auto* rc = vbox(receipt_, 6);
    receiptText_ = monoLabel(receipt_, &DesignPalette::TextFaint, 9, true);
    receiptText_->setObjectName("branchReviewReceiptText");
    rc->addWidget(receiptText_);
    auto* commits = new QWidget(receipt_);
    auto* cr = hbox(commits, 6);
    baseCommit_ = ghost(commits, "branchReviewBaseCommit");
    // Takes the commit from the receipt at the time of the click. The button outlives the receipt
    // it was first shown for, so a commit kept from building would go out of date.
    connect(baseCommit_, &QPushButton::clicked, this, [this] {
      part_.openBranchReviewCommit(part_.branchReviewReceipt.BaseOID);
      acted();
    });
    cr->addWidget(baseCommit_);
    auto* arrow = plainLabel(commits, &DesignPalette::TextFaint, 9);
    arrow->setText(QStringLiteral("→"));
    cr->addWidget(arrow);
    headCommit_ = ghost(commits, "branchReviewHeadCommit");
    connect(headCommit_, &QPushButton::clicked, this, [this] {
      part_.openBranchReviewCommit(part_.branchReviewReceipt.HeadOID);
      acted();
    });
    cr->addWidget(headCommit_);
    cr->addStretch(1);
    rc->addWidget(commits);
    restored_ = wrapped(receipt_, &DesignPalette::TextFaint, 9);
    restored_->setObjectName("branchReviewRestored");
    rc->addWidget(restored_);
    stale_ = wrapped(receipt_, &DesignPalette::Warning, 9);
    stale_->setObjectName("branchReviewStale");
    rc->addWidget(stale_);
    c->addWidget(receipt_);
  }

  void syncBaseRow(bool busy) {
    baseCaption_->setTextIfChanged(qs(L::WorkbenchBranchReviewBase()));
    // Without options there is nothing to pick, and the notice takes the place of the combo box
    // and its spacer.
    const bool options = !part_.branchReviewBases.Options.empty();
    base_->setVisible(options);
    baseSpacer_->setVisible(options);
    noBase_->setVisible(!options);
    if (!options) noBase_->setTextIfChanged(qs(L::WorkbenchBranchReviewNoBase()));
    if (options) {
      // Rebuilt in the order of the options on each pass, since the click handler relies on entry
      // i of the combo box being labels_[i].
      labels_.clear();
      for (const auto& o : part_.branchReviewBases.Options) {
        labels_.push_back(part_.branchReviewBaseLabelFor(o.Ref));
      }
      kit::bindNames(base_, labels_);
      const auto at = std::ranges::find(labels_, part_.branchReviewShownLabel());
      // A shown label that is not among the options selects nothing. One in third place gives
      // index 2.
      kit::bindSelect(base_, at == labels_.end() ? -1 : static_cast<int>(at - labels_.begin()));
      base_->setAccessibleName(qs(L::WorkbenchBranchReviewBase()));
      // Locked during a review and while loading, so that the base cannot change under a result
      // still on its way.
      base_->setEnabled(!busy && !part_.branchReviewLoading);
    }
    // The scope's base is empty when no scope has been read, for instance after a failed read.
    // There is then no range to show.
    const bool range = options && !part_.branchReviewScope.Base.empty();
    range_->setVisible(range);
    if (range) {
      range_->setTextIfChanged(shownText(L::WorkbenchBranchReviewRange(
          part_.branchReviewScope.Base, part_.branchReviewScope.Head)));
    }
  }

  // The body is in one of three states: loading, failed to load, or main. The scope, the review,
  // the findings, the placeholder and the receipt need the main state, so nothing of an earlier
  // result stands beside a load error.
  void syncBody(bool busy) {
    const bool loading = part_.branchReviewLoading;
    const bool loadErr = !loading && !part_.branchReviewLoadErr.empty();
    const bool main = !loading && !loadErr;
    loading_->setVisible(loading);
    if (loading) loading_->setText(qs(L::WorkbenchBranchReviewLoading()));
    loadErr_->setVisible(loadErr);
    if (loadErr) loadErr_->setTextIfChanged(shownText(part_.branchReviewLoadErr));
    // Depends on the error's code: a failed sign-in ("ai_auth") offers the settings, an empty
    // review ("review_empty") does not. Both links use this one answer, because the load and the
    // review share the code.
    const bool settings = branchReviewOffersSettings(part_.branchReviewErrCode);
    loadSettings_->setVisible(loadErr && settings);
    setLabel(*loadSettings_, qs(L::WorkbenchAIOpenSettings()));

    const model::BranchReviewScope& s = part_.branchReviewScope;
    const bool scope = main && !s.Base.empty();
    scope_->setVisible(scope);
    truncated_->setVisible(scope && branchReviewScopeCut(s));
    if (scope) {
      scope_->setTextIfChanged(qs(L::WorkbenchBranchReviewScope(
          std::to_string(s.Commits), std::to_string(s.Files), formatBytes(s.Bytes))));
      truncated_->setTextIfChanged(qs(L::WorkbenchBranchReviewTruncated()));
    }
    const bool err = main && !part_.branchReviewErrCode.empty();
    // An error with a code but no text shows no empty label, while its settings link may still
    // appear.
    errText_->setVisible(err && !part_.branchReviewErrText.empty());
    if (err) errText_->setTextIfChanged(shownText(part_.branchReviewErrText));
    errSettings_->setVisible(err && settings);
    setLabel(*errSettings_, qs(L::WorkbenchAIOpenSettings()));

    const bool running = main && busy;
    // An earlier result is hidden while a new review runs, but the part still holds it.
    const bool output = main && !busy && !part_.branchReviewOutput.empty();
    status_->setVisible(running);
    if (running) {
      std::string status(base::TrimSpace(part_.branchReviewStatus));
      // Until the agent reports a step the status is blank, and a general busy text fills in.
      status_->setText(shownText(status.empty() ? L::WorkbenchBranchReviewBusy() : status));
    }
    // A stream of nothing but spaces and line breaks is not worth an empty box.
    const bool stream = running && !base::TrimSpace(part_.branchReviewStream).empty();
    streamScroll_->setVisible(stream);
    // The revision tells that the text has grown without comparing it. Passes that bring no new
    // text thus skip escaping and setting the whole stream again.
    if (stream && streamRevision_ != part_.branchReviewStreamRevision) {
      streamRevision_ = part_.branchReviewStreamRevision;
      showAgentText(*stream_, part_.branchReviewStream);
      QScrollBar* bar = streamScroll_->verticalScrollBar();
      // Follows the stream to its end, but only when new text has come. Other passes leave the
      // place a reader has scrolled to.
      bar->setValue(bar->maximum());
    }
    outputScroll_->setVisible(output);
    if (output) showAgentText(*output_, part_.branchReviewOutput);
    syncFindings(output);
    // Fills the main state whenever neither a running review nor a result is there. That includes
    // a failed review without text and a receipt restored without its output.
    placeholder_->setVisible(main && !running && !output);
    placeholder_->setTextIfChanged(qs(L::WorkbenchBranchReviewPlaceholder()));
    syncReceipt(main);
  }

  void syncFindings(bool output) {
    const bool shown = output && !part_.branchReviewFindings.empty();
    findings_->setVisible(shown);
    // The rows and their key are left as they are while hidden. If the same findings are shown
    // again, the rows are used as they stand.
    if (!shown) return;
    findingsHeading_->setTextIfChanged(qs(L::WorkbenchBranchReviewFindings()));
    // Rebuilds only when something a row shows has changed. Otherwise each refresh would destroy
    // the links, along with the one that has the focus or is being pressed.
    if (std::string key = findingsKey(part_.branchReviewFindings); key != findingsKey_) {
      findingsKey_ = std::move(key);
      // takeAt gives the layout item to the caller, so it is deleted here. The widget goes by
      // deleteLater, because a pass may run from the click of a link in that very row.
      while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
      }
      for (size_t i = 0; i < part_.branchReviewFindings.size(); ++i) {
        rowsLayout_->addWidget(findingRow(part_, findingRows_, i, part_.branchReviewFindings[i]));
      }
    }
    unverifiedCount_->setVisible(part_.branchReviewUnverified >= 1);
    unverifiedCount_->setTextIfChanged(
        qs(L::WorkbenchBranchReviewUnverifiedCount(std::to_string(part_.branchReviewUnverified))));
  }

  void syncReceipt(bool main) {
    const model::BranchReviewReceipt& r = part_.branchReviewReceipt;
    // An empty digest is the sign that there is no receipt.
    const bool shown = main && !r.Digest.empty();
    receipt_->setVisible(shown);
    if (!shown) return;
    receiptText_->setTextIfChanged(shownText(branchReviewReceiptText(r)));
    // Shows the first seven characters of the trimmed commit ID; a shorter one is shown whole. If
    // nothing is left after trimming, the button is hidden and offers no commit to open.
    const auto commit = [](KitButton& b, const std::string& oid) {
      const std::string shortID(base::TrimSpace(oid).substr(0, 7));
      setLabel(b, shownText(shortID));
      setTip(b, qs(L::WorkbenchBlameOpenCommit()));
      b.setVisible(!shortID.empty());
    };
    commit(*baseCommit_, r.BaseOID);
    commit(*headCommit_, r.HeadOID);
    // A receipt without review text was restored from storage, and the note tells the reader why
    // the result itself is not there.
    restored_->setVisible(base::TrimSpace(part_.branchReviewOutput).empty());
    restored_->setTextIfChanged(qs(L::WorkbenchBranchReviewReceiptRestored()));
    stale_->setVisible(part_.branchReviewStale);
    stale_->setTextIfChanged(qs(L::WorkbenchBranchReviewStale()));
  }

  // Cancel and ask share one place: cancel is visible while a review runs, ask otherwise.
  void syncFooter(bool busy) {
    cancel_->setVisible(busy);
    setLabel(*cancel_, qs(L::WorkbenchAICancel()));
    ask_->setVisible(!busy);
    setLabel(*ask_, qs(L::WorkbenchBranchReviewAsk()));
    // Sending needs a base, a finished and successful load, and an AI service. The button is then
    // blocked in the same state in which sendBranchReview would find no base.
    ask_->setAllowed(!part_.branchReviewBase.empty() && !part_.branchReviewLoading &&
                     part_.branchReviewLoadErr.empty() && session_.services().AI != nullptr);
    // There is something to check only when a receipt exists. During a review the button goes,
    // since the outcome will bring a new receipt.
    check_->setVisible(!part_.branchReviewReceipt.Digest.empty() && !busy);
    setLabel(*check_, qs(L::WorkbenchReviewCheck()));
    // Blocks a second check while the first is still being answered, and shows it as busy
    // meanwhile.
    check_->setAllowed(!part_.branchReviewChecking());
    check_->setBusy(part_.branchReviewChecking());
    // Goes by the stored text and not by what is visible, so the earlier result can still be
    // copied while a new review runs.
    copy_->setVisible(!part_.branchReviewOutput.empty());
    setLabel(*copy_, qs(L::WorkbenchBranchReviewCopy()));
    setLabel(*footClose_, qs(L::WorkbenchClose()));
  }

  BranchReviewPart& part_;
  SessionPart& session_;
  TextLabel* title_;
  KitButton* headCancel_;
  QPushButton* close_;
  TextLabel* baseCaption_;
  ElidedComboBox* base_;
  // The labels of the combo box, in its order.
  std::vector<std::string> labels_;
  TextLabel* noBase_;
  QWidget* baseSpacer_;
  TextLabel* range_;
  TextLabel* disclosure_;
  BusyLabel* loading_;
  TextLabel* loadErr_;
  KitButton* loadSettings_;
  TextLabel* scope_;
  TextLabel* truncated_;
  TextLabel* errText_;
  KitButton* errSettings_;
  BusyLabel* status_;
  TextLabel* stream_;
  QScrollArea* streamScroll_;
  // The stream revision last drawn. It starts at the largest value, which a count starting low
  // will not match, so the first text is drawn.
  uint64_t streamRevision_ = UINT64_MAX;
  TextLabel* output_;
  QScrollArea* outputScroll_;
  QWidget* findings_;
  TextLabel* findingsHeading_;
  QWidget* findingRows_;
  QVBoxLayout* rowsLayout_;
  // The key the present rows were built from, compared in syncFindings.
  std::string findingsKey_;
  TextLabel* unverifiedCount_;
  TextLabel* placeholder_;
  QWidget* receipt_;
  TextLabel* receiptText_;
  KitButton* baseCommit_;
  KitButton* headCommit_;
  TextLabel* restored_;
  TextLabel* stale_;
  KitButton* cancel_;
  KitButton* ask_;
  KitButton* check_;
  KitButton* copy_;
  KitButton* footClose_;
};

}  // namespace

void registerBranchReviewModal(DialogStack& stack, BranchReviewPart& part) {
  // The modal is made by the stack through this function and takes the part by reference, so the
  // part must live as long as the stack may call it. The name is the one registerBranchReview
  // enters in the dialog table, where it is decided when the dialog is open and what a dismissal
  // does.
  stack.registerDialog(
      kBranchReviewDialog, [&part]() { return new BranchReviewModal(part); }, 860, 720, true);
  stack.frameDialog(kBranchReviewDialog, QMargins(20, 16, 20, 14), 94, 90);
}

}  // namespace larkspire::views
