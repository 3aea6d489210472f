/*
 * Shows the automated bisect as four stacked pages over state that lives in the part. The
 * constructor builds all the pages and then syncs; from there each sync asks the part which panel
 * is current, brings that page forward and refreshes it alone. Edits are written straight into the
 * part and synced at once, while button clicks call the part's methods. Localized texts are set
 * while syncing, not while building, so they can follow a language change. The running and result
 * pages each have an output box fed from the same output lines.
 */
#include "views/bisectrun/widgets/bisectrun_modal.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/bisectrun/bisectrun_part.h"
#include "views/framework/dialogs.h"
#include "views/kit/bind.h"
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

// Makes an empty one-line input owned by the parent; the caller sets the placeholder and connects
// the edits.
QLineEdit* field(QWidget* parent, const char* name) {
  auto* f = new QLineEdit(parent);
  f->setObjectName(name);
  f->setFont(monoFontPx(11.5));
  f->setFixedHeight(30);
  return f;
}

// Trims before cutting, so leading spaces do not use up the seven characters. A shorter hash comes
// back whole and an empty one stays empty.
std::string short7(std::string_view hash) {
  return std::string(base::TrimSpace(hash).substr(0, 7));
}

// A frame filled with the chrome colour, small corners.
class Shaded : public QFrame {
 public:
  explicit Shaded(QWidget* parent) : QFrame(parent) {}

 protected:
  // The base class is not called, so no frame is drawn. The colour is looked up at every paint, so
  // a changed palette shows at the next repaint.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(designOf(this).Chrome);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
  }
};

// The output label over a read-only, selectable box that follows the end.
struct OutputPanel {
  // The widgets belong to their Qt parent, but this struct is not a QObject, so whoever creates it
  // with new must delete it. Deleting it leaves the widgets alone.
  QWidget* root;
  TextLabel* title;
  QPlainTextEdit* box;
  TextLabel* empty;
  // The revision last put in the box. Starting at the largest value makes the first sync differ
  // from any smaller counter, so a new panel fills its box.
  uint64_t revision = UINT64_MAX;

  OutputPanel(QWidget* parent, const char* name) {
    root = new QWidget(parent);
    auto* col = new QVBoxLayout(root);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    title = plainLabel(root, &DesignPalette::TextMuted, 9.5, 600);
    col->addWidget(title);
    box = new QPlainTextEdit(root);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFont(monoFontPx(9.5));
    box->setFixedHeight(180);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setFrameShape(QFrame::NoFrame);
    col->addWidget(box);
    empty = plainLabel(root, &DesignPalette::TextFaint, 10);
    col->addWidget(empty);
  }

  void sync(const BisectRunPart& part) {
    title->setTextIfChanged(qs(L::WorkbenchBisectRunOutput()));
    empty->setTextIfChanged(qs(L::WorkbenchBisectRunEmptyOutput()));
    const bool lines = !part.bisectRunOutput.lines.empty();
    // The box and the empty notice take turns, so one of them is visible at a time.
    box->setVisible(lines);
    empty->setVisible(!lines);
    // Replacing the text drops the user's selection and scroll position, so it happens only when
    // the output has changed. The labels and visibility above are refreshed either way.
    if (revision == part.bisectRunOutputRevision) return;
    revision = part.bisectRunOutputRevision;
    box->setPlainText(shownLines(part.bisectRunOutput.joined()));
    // The maximum depends on the text, so it is read after the new text is in; setting the text
    // alone would not leave the view at the end.
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
  }
};

class BisectRunModal : public QWidget, public Syncable {
 public:
  // Both references must outlive the dialog. The page and label pointers have no initial value, so
  // all four build calls have to come before sync, which touches every page when it sizes them.
  explicit BisectRunModal(BisectRunPart& part) : part_(part), session_(part.session()) {
    setObjectName("bisectRunModal");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    col->addWidget(stack_);
    buildForm();
    buildConfirm();
    buildRunning();
    buildResult();
    sync();
  }
  ~BisectRunModal() override {
    // Qt deletes child widgets but knows nothing of these two structs. Their widgets are still
    // freed afterwards by the base class.
    delete runningOutput_;
    delete resultOutput_;
  }

  void sync() override {
    setWindowTitle(qs(L::WorkbenchBisectRunTitle()));
    QWidget* shown = form_;
    switch (part_.bisectRunPanel()) {
      case BisectPanel::Form:
        break;
      case BisectPanel::Confirm:
        shown = confirm_;
        break;
      case BisectPanel::Running:
        shown = running_;
        break;
      case BisectPanel::Result:
        shown = result_;
        break;
    }
    // The dialog takes the height of the panel it shows, not the tallest.
    if (shownPage_ != shown) {
      // Done only when the page changes, so a sync on each keystroke does not resize the stack
      // again.
      shownPage_ = shown;
      for (QWidget* page : {form_, confirm_, running_, result_}) {
        // A stacked layout sizes itself for its largest page, but counts an ignored page as zero.
        // Going from the result back to the form therefore drops the height of the result's output
        // box.
        const auto policy = page == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        page->setSizePolicy(policy, policy);
      }
      stack_->setCurrentWidget(shown);
      // Comes after the policies and the page switch, since the size hint it uses depends on them.
      stack_->adjustSize();
    }
    // Refreshes the visible page alone. The others may hold old text, which is replaced by the
    // same sync that brings them forward.
    switch (part_.bisectRunPanel()) {
      case BisectPanel::Form:
        stack_->setCurrentWidget(form_);
        syncForm();
        break;
      case BisectPanel::Confirm:
        stack_->setCurrentWidget(confirm_);
        syncConfirm();
        break;
      case BisectPanel::Running:
        stack_->setCurrentWidget(running_);
        syncRunning();
        break;
      case BisectPanel::Result:
        stack_->setCurrentWidget(result_);
        syncResult();
        break;
    }
  }

 private:
  // ---- form ------------------------------------------------------------------------
  void buildForm() {
    form_ = new QWidget(stack_);
    auto* col = new QVBoxLayout(form_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    // Labels are created empty here and in the other build methods; the matching sync method gives
    // them their text.
    hint_ = plainLabel(form_, &DesignPalette::TextMuted, 10.5, 0, true);
    col->addWidget(hint_);
    col->addSpacing(4);
    goodLabel_ = plainLabel(form_, &DesignPalette::TextMuted, 10.5, 500);
    col->addWidget(goodLabel_);
    good_ = field(form_, "bisectRunGood");
    good_->setPlaceholderText("HEAD~10");
    // This signal comes from user edits, not from text set by code, so the sync below cannot call
    // back into this handler. Syncing at once lets the review button follow each keystroke.
    connect(good_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.bisectRunGood = t.toStdString();
      sync();
    });
    col->addWidget(good_);
    recentLoading_ = plainLabel(form_, &DesignPalette::TextFaint, 9.5);
    col->addWidget(recentLoading_);
    // Holds one row for each recent commit. It stays in place between the good and bad fields
    // while rebuildRecent replaces its rows.
    recent_ = new QVBoxLayout;
    recent_->setSpacing(2);
    col->addLayout(recent_);
    badLabel_ = plainLabel(form_, &DesignPalette::TextMuted, 10.5, 500);
    col->addWidget(badLabel_);
    bad_ = field(form_, "bisectRunBad");
    bad_->setPlaceholderText("HEAD");
    connect(bad_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.bisectRunBad = t.toStdString();
      sync();
    });
    col->addWidget(bad_);
    commandLabel_ = plainLabel(form_, &DesignPalette::TextMuted, 10.5, 500);
    col->addWidget(commandLabel_);
    command_ = field(form_, "bisectRunCommand");
    command_->setPlaceholderText("make test");
    connect(command_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.bisectRunCommand = t.toStdString();
      sync();
    });
    col->addWidget(command_);
    col->addSpacing(4);
    warning_ = plainLabel(form_, &DesignPalette::Warning, 10, 0, true);
    col->addWidget(warning_);
    formError_ = plainLabel(form_, &DesignPalette::Danger, 10.5, 0, true);
    formError_->setObjectName("bisectRunFormError");
    col->addWidget(formError_);
    blocked_ = plainLabel(form_, &DesignPalette::Warning, 10, 0, true);
    col->addWidget(blocked_);
    col->addSpacing(6);
    formCancel_ = ghostButton(QString(), form_);
    connect(formCancel_, &QPushButton::clicked, this, [this] { part_.closeBisectRun(); });
    review_ = primaryActionButton(QString(), false, false, form_);
    review_->setObjectName("bisectRunReview");
    // Starts nothing yet: a valid request moves to the confirmation, and a refused one stays here
    // with an error.
    connect(review_, &QPushButton::clicked, this, [this] { part_.requestBisectRun(); });
    footerRow(col, {formCancel_, review_}, 8);
    stack_->addWidget(form_);
  }

  void syncForm() {
    // This flag is on the session, not on the part. The inputs are locked while it is set, so the
    // range and command of a run cannot be edited here under it.
    const bool running = session_.bisectRunRunning;
    hint_->setTextIfChanged(qs(L::WorkbenchBisectRunHint()));
    goodLabel_->setTextIfChanged(qs(L::WorkbenchBisectRunGoodLabel()));
    badLabel_->setTextIfChanged(qs(L::WorkbenchBisectRunBadLabel()));
    commandLabel_->setTextIfChanged(qs(L::WorkbenchBisectRunCommandLabel()));
    kit::bindText(good_, part_.bisectRunGood);
    kit::bindText(bad_, part_.bisectRunBad);
    kit::bindText(command_, part_.bisectRunCommand);
    for (QLineEdit* f : {good_, bad_, command_}) f->setEnabled(!running);
    recentLoading_->setVisible(part_.bisectRunRecentBusy);
    recentLoading_->setTextIfChanged(qs(L::WorkbenchBisectRunRecentLoading()));
    rebuildRecent();
    warning_->setTextIfChanged(qs(L::WorkbenchBisectRunWarning()));
    // A hidden label takes no room in the layout, so the form is shorter when there is no error.
    formError_->setVisible(!part_.bisectRunError.empty());
    formError_->setTextIfChanged(shownText(part_.bisectRunError));
    const bool blocked = part_.bisectRunBlocked();
    blocked_->setVisible(blocked);
    // The message names the operation in progress, so it is built only when there is one to name.
    if (blocked) {
      blocked_->setTextIfChanged(
          qs(L::WorkbenchBisectRunOperationBlocked(operationLabel(session_))));
    }
    formCancel_->setText(kit::actionText(L::ActionCancel()));
    review_->setLabel(qs(L::WorkbenchBisectRunReview()));
    // The part decides whether the input is good enough, so the rules on revisions, command and
    // blocking operations are not repeated here.
    review_->setAllowed(part_.bisectRunCanReview());
  }

  // Runs on every form sync but rebuilds the rows only when the hashes, their order or the button
  // text changed. Subjects need no comparison, because a commit's hash already covers its message.
  // The translated button text stands for the language.
  void rebuildRecent() {
    std::vector<std::string> hashes;
    for (const model::CommitInfo& c : part_.bisectRunRecent) hashes.push_back(c.Hash);
    const QString use = kit::actionText(L::WorkbenchBisectRunUseRecent());
    if (hashes == recentShown_ && use == recentLanguage_) return;
    recentShown_ = hashes;
    recentLanguage_ = use;
    // Taking an item out of the layout hands it over, so it is deleted here. The row widget is
    // separate and is deleted later, from the event loop, because this may run while a click on
    // one of its buttons is still being handled.
    while (QLayoutItem* item = recent_->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    for (const model::CommitInfo& c : part_.bisectRunRecent) {
      auto* row = new QWidget(form_);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(8);
      TextLabel* hash = monoLabel(row, &DesignPalette::TextMuted, 10);
      hash->setText(qs(short7(c.Hash)));
      TextLabel* subject = plainLabel(row, &DesignPalette::TextSoft, 10);
      subject->setText(shownText(c.Subject));
      subject->setMinimumWidth(0);
      QPushButton* pick = ghostButton(use, row);
      pick->setObjectName("bisectRunUse");
      // Copies the full hash: the row shows seven characters, but the part needs the exact commit,
      // and the loop's reference would not outlive a new list of commits.
      connect(pick, &QPushButton::clicked, this,
              [this, full = c.Hash] { part_.useBisectRunRecent(full); });
      h->addWidget(hash);
      // The stretch gives the subject all the spare width, which keeps the hash at the left and
      // the button at the right.
      h->addWidget(subject, 1);
      h->addWidget(pick);
      recent_->addWidget(row);
    }
  }

  // ---- confirmation ------------------------------------------------------------------
  void buildConfirm() {
    confirm_ = new QWidget(stack_);
    auto* col = new QVBoxLayout(confirm_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    confirmTitle_ = plainLabel(confirm_, &DesignPalette::Text, 12, 600);
    col->addWidget(confirmTitle_);
    confirmMessage_ = plainLabel(confirm_, &DesignPalette::TextSoft, 11, 0, true);
    col->addWidget(confirmMessage_);
    confirmCommandLabel_ = plainLabel(confirm_, &DesignPalette::TextMuted, 9.5, 500);
    col->addWidget(confirmCommandLabel_);
    auto* box = new Shaded(confirm_);
    auto* boxCol = new QVBoxLayout(box);
    boxCol->setContentsMargins(8, 6, 8, 6);
    confirmCommand_ = monoLabel(box, &DesignPalette::Text, 11, true);
    // Lets the user select and copy the exact command before agreeing to run it.
    confirmCommand_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boxCol->addWidget(confirmCommand_);
    col->addWidget(box);
    confirmNote_ = plainLabel(confirm_, &DesignPalette::Warning, 10, 0, true);
    col->addWidget(confirmNote_);
    col->addStretch(1);
    back_ = ghostButton(QString(), confirm_);
    back_->setObjectName("bisectRunBack");
    // Returns to the form with its fields as they were, since their values stay in the part.
    connect(back_, &QPushButton::clicked, this, [this] { part_.backBisectRun(); });
    start_ = primaryActionButton(QString(), false, true, confirm_);
    start_->setObjectName("bisectRunStart");
    // The one button in this dialog that starts a run, so the command and range have been shown
    // first.
    connect(start_, &QPushButton::clicked, this, [this] { part_.startBisectRun(); });
    footerRow(col, {back_, start_}, 8);
    stack_->addWidget(confirm_);
  }

  void syncConfirm() {
    confirmTitle_->setTextIfChanged(qs(L::WorkbenchBisectRunConfirmTitle()));
    // The command is trimmed for display only: " true " reads as "true" here, while the part keeps
    // the spaces and the form shows them again after going back.
    confirmMessage_->setTextIfChanged(shownText(L::WorkbenchBisectRunConfirmMessage(
        base::TrimSpace(part_.bisectRunCommand), part_.bisectRunRangeLabel())));
    confirmCommandLabel_->setTextIfChanged(qs(L::WorkbenchBisectRunCommandLabel()));
    confirmCommand_->setTextIfChanged(shownText(base::TrimSpace(part_.bisectRunCommand)));
    confirmNote_->setTextIfChanged(qs(L::WorkbenchBisectRunConfirmNote()));
    back_->setText(kit::actionText(L::WorkbenchBisectRunBack()));
    start_->setLabel(qs(L::WorkbenchBisectRunStart()));
  }

  // ---- running -------------------------------------------------------------------------
  void buildRunning() {
    running_ = new QWidget(stack_);
    auto* col = new QVBoxLayout(running_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new Spinner(&DesignPalette::TextMuted, 12, running_));
    runningTitle_ = plainLabel(running_, &DesignPalette::Text, 11.5, 500);
    head->addWidget(runningTitle_);
    head->addStretch(1);
    runningRange_ = monoLabel(running_, &DesignPalette::TextMuted, 10);
    head->addWidget(runningRange_);
    col->addLayout(head);
    runningCommand_ = monoLabel(running_, &DesignPalette::TextSoft, 10.5, true);
    col->addWidget(runningCommand_);
    // Created with new and kept by pointer; its widgets belong to the page, and the destructor
    // frees the struct.
    runningOutput_ = new OutputPanel(running_, "bisectRunOutput");
    col->addWidget(runningOutput_->root);
    runningError_ = plainLabel(running_, &DesignPalette::Warning, 10.5, 0, true);
    runningError_->setObjectName("bisectRunRunningError");
    col->addWidget(runningError_);
    col->addStretch(1);
    cancelRun_ = ghostButton(QString(), running_);
    cancelRun_->setObjectName("bisectRunCancel");
    // Asks the part to stop the run. The page stays until the part reports another panel.
    connect(cancelRun_, &QPushButton::clicked, this, [this] { part_.cancelBisectRun(); });
    footerRow(col, {cancelRun_}, 8);
    stack_->addWidget(running_);
  }

  void syncRunning() {
    runningTitle_->setTextIfChanged(qs(L::WorkbenchBisectRunRunning()));
    runningRange_->setTextIfChanged(shownText(part_.bisectRunShortRange()));
    runningCommand_->setTextIfChanged(shownText(base::TrimSpace(part_.bisectRunCommand)));
    // Cheap to call on every sync, because the panel compares revisions before it touches the
    // text.
    runningOutput_->sync(part_);
    // This field carries notices as well as failures: after a cancel it holds the message that the
    // run is being cancelled, which is why the label uses the warning colour.
    runningError_->setVisible(!part_.bisectRunError.empty());
    runningError_->setTextIfChanged(shownText(part_.bisectRunError));
    cancelRun_->setText(kit::actionText(L::WorkbenchBisectRunCancel()));
    // Follows the stream itself, not the session's running flag that locks the form, so the button
    // is off once there is no stream to stop.
    cancelRun_->setEnabled(part_.bisectRunStream.running());
  }

  // ---- result ----------------------------------------------------------------------------
  void buildResult() {
    // Holds the widgets for every outcome at once; syncResult shows those that fit the status and
    // hides the rest.
    result_ = new QWidget(stack_);
    auto* col = new QVBoxLayout(result_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    // Groups the title, hash and subject, so one visibility call covers all three.
    found_ = new QWidget(result_);
    auto* foundCol = new QVBoxLayout(found_);
    foundCol->setContentsMargins(0, 0, 0, 0);
    foundCol->setSpacing(4);
    foundTitle_ = plainLabel(found_, &DesignPalette::Success, 10.5, 600);
    foundCol->addWidget(foundTitle_);
    auto* foundRow = new QHBoxLayout;
    foundRow->setSpacing(10);
    foundHash_ = monoLabel(found_, &DesignPalette::Text, 13);
    foundHash_->setObjectName("bisectRunFoundHash");
    foundSubject_ = plainLabel(found_, &DesignPalette::TextSoft, 11.5);
    foundSubject_->setMinimumWidth(0);
    foundRow->addWidget(foundHash_);
    foundRow->addWidget(foundSubject_, 1);
    foundCol->addLayout(foundRow);
    col->addWidget(found_);
    skipped_ = plainLabel(result_, &DesignPalette::Warning, 11, 0, true);
    col->addWidget(skipped_);
    candidatesTitle_ = plainLabel(result_, &DesignPalette::TextMuted, 9.5, 600);
    col->addWidget(candidatesTitle_);
    candidates_ = monoLabel(result_, &DesignPalette::TextSoft, 10, true);
    col->addWidget(candidates_);
    failed_ = plainLabel(result_, &DesignPalette::Danger, 11, 0, true);
    failed_->setObjectName("bisectRunFailed");
    col->addWidget(failed_);
    intact_ = plainLabel(result_, &DesignPalette::TextMuted, 10, 0, true);
    col->addWidget(intact_);
    stats_ = plainLabel(result_, &DesignPalette::TextMuted, 10);
    stats_->setObjectName("bisectRunStats");
    col->addWidget(stats_);
    resultError_ = plainLabel(result_, &DesignPalette::Warning, 10.5, 0, true);
    resultError_->setObjectName("bisectRunResultError");
    col->addWidget(resultError_);
    resultOutput_ = new OutputPanel(result_, "bisectRunResultOutput");
    col->addWidget(resultOutput_->root);
    col->addStretch(1);
    closeResult_ = ghostButton(QString(), result_);
    connect(closeResult_, &QPushButton::clicked, this, [this] { part_.closeBisectRun(); });
    abort_ = ghostButton(QString(), result_);
    abort_->setObjectName("bisectRunAbort");
    connect(abort_, &QPushButton::clicked, this, [this] { part_.requestAbortBisectRun(); });
    open_ = primaryActionButton(QString(), false, true, result_);
    open_->setObjectName("bisectRunOpenCommit");
    connect(open_, &QPushButton::clicked, this, [this] { part_.openBisectRunCommit(); });
    // Close stands apart at one edge, away from the two buttons that act on the bisect or its
    // commit.
    edgeRow(col, {closeResult_}, {abort_, open_}, 8);
    stack_->addWidget(result_);
  }

  void syncResult() {
    // The status picks one of three groups: found, skipped or failed. A cancelled run has an empty
    // status and matches none, leaving the counts, the message and the output.
    const model::BisectRunResult& r = part_.bisectRunResult;
    const std::string& st = r.Status;
    found_->setVisible(st == model::bisect_run_status::Found);
    foundTitle_->setTextIfChanged(qs(L::WorkbenchBisectRunFirstBad()));
    foundHash_->setTextIfChanged(qs(short7(r.FirstBad)));
    foundSubject_->setTextIfChanged(shownText(r.Subject));
    const bool skipped = st == model::bisect_run_status::Skipped;
    skipped_->setVisible(skipped);
    skipped_->setTextIfChanged(qs(L::WorkbenchBisectRunOnlySkipped()));
    // Needs both conditions, or the title would stand over an empty list.
    candidatesTitle_->setVisible(skipped && !r.Candidates.empty());
    candidates_->setVisible(skipped && !r.Candidates.empty());
    candidatesTitle_->setTextIfChanged(qs(L::WorkbenchBisectRunCandidates()));
    std::string lines;
    for (const std::string& c : r.Candidates) {
      // Puts the break between entries only, so two candidates give two lines and no blank one at
      // the end.
      if (!lines.empty()) lines += '\n';
      lines += short7(c);
    }
    candidates_->setTextIfChanged(shownLines(lines));
    const bool failed = st == model::bisect_run_status::Failed;
    failed_->setVisible(failed);
    intact_->setVisible(failed);
    // The exit code comes from the user's command: one that ends with "exit 200" is reported with
    // 200. The text is set even while the label is hidden.
    failed_->setTextIfChanged(qs(L::WorkbenchBisectRunFailed(std::to_string(r.CommandExitCode))));
    intact_->setTextIfChanged(qs(L::WorkbenchBisectRunStateIntact()));
    stats_->setTextIfChanged(
        qs(L::WorkbenchBisectRunStats(std::to_string(r.Steps), std::to_string(r.Skipped))));
    resultError_->setVisible(!part_.bisectRunError.empty());
    resultError_->setTextIfChanged(shownText(part_.bisectRunError));
    // This panel keeps its own revision, so it fills on its first sync even if the running page
    // has already shown the same output.
    resultOutput_->sync(part_);
    closeResult_->setText(kit::actionText(L::WorkbenchClose()));
    abort_->setText(kit::actionText(L::WorkbenchBisectRunAbort()));
    // Asks the part instead of the status, because a cancelled run has no status yet its bisect
    // can still be aborted.
    abort_->setVisible(part_.bisectRunCanAbort());
    open_->setLabel(qs(L::WorkbenchBisectRunOpenCommit()));
    // Depends on there being a hash to open, not on the status.
    open_->setVisible(!base::TrimSpace(r.FirstBad).empty());
  }

  BisectRunPart& part_;
  SessionPart& session_;
  QStackedWidget* stack_;
  // Null until the first sync, which therefore always sets the page sizes.
  QWidget* shownPage_ = nullptr;
  // form
  QWidget* form_;
  TextLabel* hint_;
  TextLabel* goodLabel_;
  QLineEdit* good_;
  TextLabel* recentLoading_;
  QVBoxLayout* recent_;
  TextLabel* badLabel_;
  QLineEdit* bad_;
  TextLabel* commandLabel_;
  QLineEdit* command_;
  TextLabel* warning_;
  TextLabel* formError_;
  TextLabel* blocked_;
  QPushButton* formCancel_;
  KitButton* review_;
  // The hashes and button text of the rows now shown, compared by rebuildRecent. Anything else a
  // row comes to show must be compared as well, or its changes will not appear.
  std::vector<std::string> recentShown_;
  QString recentLanguage_;
  // confirmation
  QWidget* confirm_;
  TextLabel* confirmTitle_;
  TextLabel* confirmMessage_;
  TextLabel* confirmCommandLabel_;
  TextLabel* confirmCommand_;
  TextLabel* confirmNote_;
  QPushButton* back_;
  KitButton* start_;
  // running
  QWidget* running_;
  TextLabel* runningTitle_;
  TextLabel* runningRange_;
  TextLabel* runningCommand_;
  OutputPanel* runningOutput_;
  TextLabel* runningError_;
  QPushButton* cancelRun_;
  // result
  QWidget* result_;
  QWidget* found_;
  TextLabel* foundTitle_;
  TextLabel* foundHash_;
  TextLabel* foundSubject_;
  TextLabel* skipped_;
  TextLabel* candidatesTitle_;
  TextLabel* candidates_;
  TextLabel* failed_;
  TextLabel* intact_;
  TextLabel* stats_;
  TextLabel* resultError_;
  OutputPanel* resultOutput_;
  QPushButton* closeResult_;
  QPushButton* abort_;
  KitButton* open_;
};

}  // namespace

void registerBisectRunModal(DialogStack& stack, BisectRunPart& part) {
  // The factory builds a new dialog at each call, and its first sync picks up whatever panel the
  // part is on, so a dialog opened again continues from there. The part is captured by reference
  // and must outlive the registration.
  stack.registerDialog(
      kBisectRunDialog, [&part]() { return new BisectRunModal(part); }, 660);
}

}  // namespace larkspire::views
