// The push-as dialog and the push preflight dialog.

#include "views/push/widgets/push_modals.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/kit/bind.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/push/push_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// A role is a pointer to a palette member, so callers pass on which colour is meant, not a fixed
// colour value. The switch has no default, which lets a compiler that checks enum switches point
// here when PushTone gains a value. Normal leaves the switch and gets the plain text colour.
kit::Role roleOf(PushTone tone) {
  switch (tone) {
    case PushTone::Danger:
      return &DesignPalette::Danger;
    case PushTone::Warning:
      return &DesignPalette::Warning;
    case PushTone::Normal:
      break;
  }
  return &DesignPalette::Text;
}

// Asks for a remote and a branch name to push HEAD to. The typed and chosen values live in
// PushPart, not in the widgets: each handler writes its value there and calls refresh(), and
// sync() sets the widgets from the part. The part and its session are held by reference and must
// outlive the dialog.
class PushAsModal : public QWidget, public Syncable {
 public:
  explicit PushAsModal(PushPart& part) : part_(part), session_(part.session()) {
    setObjectName("pushAsModal");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(8);
    hint_ = kit::plainLabel(this, &DesignPalette::TextSoft, kit::uiFontPx(12), true);
    col->addWidget(hint_);
    remoteLabel_ = kit::fieldLabel(QString(), this);
    col->addWidget(remoteLabel_);
    remote_ = new QComboBox(this);
    remote_->setObjectName("pushAsRemote");
    // QComboBox emits activated only when the user picks an entry, so the selection that sync()
    // makes from code does not come back through this handler.
    connect(remote_, &QComboBox::activated, this, [this](int i) {
      part_.pushAsRemote = kit::boundName(remote_, i);
      session_.refresh();
    });
    col->addWidget(remote_);
    branchLabel_ = kit::fieldLabel(QString(), this);
    col->addWidget(branchLabel_);
    branch_ = new QLineEdit(this);
    branch_->setObjectName("pushAsBranch");
    branch_->setFont(kit::monoFontPx(12.5));
    // textEdited, unlike textChanged, stays silent when setText() is called, so the write in
    // sync() cannot loop back into a refresh. The text is stored as typed, outer spaces included.
    connect(branch_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.pushAsBranch = t.toStdString();
      session_.refresh();
    });
    connect(branch_, &QLineEdit::returnPressed, this, [this] { part_.runPushAs(); });
    col->addWidget(branch_);
    cancel_ = kit::actionButton(QString(), false, false, this);
    cancel_->setObjectName("pushAsCancel");
    connect(cancel_, &QPushButton::clicked, this, [this] { part_.closePushAs(); });
    push_ = kit::actionButton(QString(), true, false, this);
    push_->setObjectName("pushAsPush");
    connect(push_, &QPushButton::clicked, this, [this] { part_.runPushAs(); });
    kit::footerRow(col, {cancel_, push_});
    // The branch field takes the focus when the dialog opens: it comes
    // first in the tab order.
    QWidget::setTabOrder(branch_, remote_);
    // Must stay last: sync() uses every widget created above, and the labels and buttons were
    // created without text.
    sync();
  }

  void sync() override {
    setWindowTitle(qs(L::WorkbenchPushAsTitle()));
    hint_->setTextIfChanged(qs(L::WorkbenchPushAsHint()));
    remoteLabel_->setTextIfChanged(qs(L::WorkbenchPullFromRemote()));
    branchLabel_->setTextIfChanged(qs(L::WorkbenchPushAsBranch()));
    // Ask for the remotes before reading pushAsRemote: pushAsRemotes() also moves a choice that no
    // longer fits to the first remote. With the order reversed, the lookup below would work on the
    // old name.
    kit::bindNames(remote_, part_.pushAsRemotes());
    // A negative index means the part's remote is not among the entries, and the box is then left
    // as it is.
    if (const int at = kit::boundIndex(remote_, part_.pushAsRemote); at >= 0) {
      kit::bindSelect(remote_, at);
    }
    branch_->setPlaceholderText(qs(L::WorkbenchPushAsBranchHint()));
    // While the user is typing, the field is the newer side and is left alone, since setText()
    // would move the cursor to the end. The comparison spares an unfocused field the same needless
    // reset. A branch name changed in the part meanwhile shows at the first sync after the focus
    // has left.
    if (!branch_->hasFocus() && branch_->text().toStdString() != part_.pushAsBranch) {
      branch_->setText(qs(part_.pushAsBranch));
    }
    cancel_->setLabel(qs(L::ActionCancel()));
    cancel_->setAllowed(!part_.pushAsBusy);
    push_->setLabel(qs(L::WorkbenchPushAsAction()));
    push_->setBusy(part_.pushAsBusy);
    // Only the check trims, not the stored text: three spaces count as empty and keep the button
    // disabled, while " topic " enables it.
    push_->setAllowed(!base::TrimSpace(part_.pushAsBranch).empty());
  }

 private:
  PushPart& part_;
  SessionPart& session_;
  kit::TextLabel* hint_;
  kit::TextLabel* remoteLabel_;
  QComboBox* remote_;
  kit::TextLabel* branchLabel_;
  QLineEdit* branch_;
  kit::KitButton* cancel_;
  kit::KitButton* push_;
};

// One finding: a dot in the finding's colour, its label and its place.
QWidget* issueRow(const PushIssueView& issue, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName("pushIssueRow");
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 2, 0, 2);
  h->setSpacing(8);
  auto* dot = new kit::TextLabel(QStringLiteral("\u25CF"), roleOf(issue.tone), row);
  dot->setFont(kit::uiFontPx(7));
  dot->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  // The fixed width makes the labels of all rows start at the same x position, whatever the dot's
  // colour.
  dot->setFixedWidth(8);
  dot->setContentsMargins(0, 4, 0, 0);  // level with the label's first line
  h->addWidget(dot, 0, Qt::AlignTop);
  auto* col = new QVBoxLayout();
  col->setSpacing(1);
  auto* label = kit::plainLabel(row, &DesignPalette::Text, kit::uiFontPx(12.5, 500), true);
  label->setObjectName("pushIssueLabel");
  label->setText(kit::shownText(issue.label));
  col->addWidget(label);
  // A finding without a path has an empty place. Skipping the label altogether avoids a blank
  // second line and its spacing.
  if (!issue.where.empty()) {
    auto* where = kit::plainLabel(row, &DesignPalette::TextMuted, kit::monoFontPx(11), true);
    where->setObjectName("pushIssueWhere");
    where->setText(kit::shownText(issue.where));
    col->addWidget(where);
  }
  h->addLayout(col, 1);
  return row;
}

// One tag: its name and state on a line, then its findings as the same rows the plain list uses.
// The findings arrive already sorted and cut in the view, and the "more" text accounts for the
// rest, so nothing is counted here.
QWidget* tagRow(const PushTagView& tag, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName("pushTagRow");
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 2, 0, 2);
  col->setSpacing(2);
  auto* line = new QHBoxLayout();
  auto* name = kit::plainLabel(box, &DesignPalette::Text, kit::monoFontPx(12), false);
  name->setText(kit::shownText(tag.name));
  // The stretch gives the name all spare width, which keeps the state at the right edge.
  line->addWidget(name, 1);
  auto* state = kit::plainLabel(box, roleOf(tag.tone), kit::uiFontPx(11.5), false);
  state->setObjectName("pushTagState");
  state->setText(qs(tag.state));
  line->addWidget(state);
  col->addLayout(line);
  for (const PushIssueView& i : tag.issues) col->addWidget(issueRow(i, box));
  if (!tag.more.empty()) {
    auto* more = kit::plainLabel(box, &DesignPalette::TextMuted, kit::uiFontPx(11), false);
    more->setText(qs(tag.more));
    col->addWidget(more);
  }
  return box;
}

// Shows what the scan before a push found and lets the user push anyway where that is allowed. All
// widgets are created once, and sync() fills, shows or hides them from a PushPreflightView. What
// may be confirmed is decided in PushPart; this class only displays it and passes on input. Only
// the finding and tag rows are created anew, in rebuildFindings().
class PushPreflightModal : public QWidget, public Syncable {
 public:
  explicit PushPreflightModal(PushPart& part) : part_(part), session_(part.session()) {
    setObjectName("pushPreflightModal");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(8);
    target_ = kit::plainLabel(this, &DesignPalette::Text, kit::monoFontPx(12), false);
    target_->setObjectName("pushPreflightTarget");
    col->addWidget(target_);
    summary_ = kit::plainLabel(this, &DesignPalette::TextSoft, kit::uiFontPx(12.5), true);
    summary_->setObjectName("pushPreflightSummary");
    col->addWidget(summary_);
    offline_ = kit::plainLabel(this, &DesignPalette::TextSoft, kit::uiFontPx(11.5), true);
    offline_->setProperty("kind", "chip");
    offline_->setProperty("tone", "muted");
    offline_->setContentsMargins(6, 4, 6, 4);
    col->addWidget(offline_);
    unknownBase_ = kit::plainLabel(this, &DesignPalette::TextMuted, kit::uiFontPx(11.5), true);
    col->addWidget(unknownBase_);
    counts_ = kit::plainLabel(this, &DesignPalette::Text, kit::uiFontPx(12.5, 600), false);
    counts_->setObjectName("pushPreflightCounts");
    col->addWidget(counts_);
    scroll_ = new QScrollArea(this);
    // The row widget follows the width of the scroll area, so long labels wrap. Beyond the maximum
    // height below, the list scrolls instead of pushing the phrase field and buttons down.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setMaximumHeight(300);
    col->addWidget(scroll_);
    more_ = kit::plainLabel(this, &DesignPalette::TextMuted, kit::uiFontPx(11.5), false);
    more_->setObjectName("pushPreflightMore");
    col->addWidget(more_);
    truncated_ = kit::plainLabel(this, &DesignPalette::Warning, kit::uiFontPx(11.5), true);
    col->addWidget(truncated_);
    skipped_ = kit::plainLabel(this, &DesignPalette::Warning, kit::uiFontPx(11.5), true);
    col->addWidget(skipped_);
    force_ = kit::plainLabel(this, &DesignPalette::Warning, kit::uiFontPx(11.5), true);
    force_->setObjectName("pushPreflightForceNote");
    col->addWidget(force_);
    overrideHint_ = kit::plainLabel(this, &DesignPalette::TextSoft, kit::uiFontPx(11.5), true);
    col->addWidget(overrideHint_);
    phrase_ = new QLineEdit(this);
    phrase_->setObjectName("pushPreflightPhrase");
    phrase_->setFont(kit::monoFontPx(12.5));
    phrase_->setFixedWidth(180);
    // The refresh on each edit matters: whether the confirm button is enabled depends on the
    // phrase stored in the part.
    connect(phrase_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.pushPreflightPhrase = t.toStdString();
      session_.refresh();
    });
    // Enter does not pass through the confirm button, so its disabled state gives no protection
    // here and the phrase is checked again.
    connect(phrase_, &QLineEdit::returnPressed, this, [this] {
      if (part_.pushPreflightPhraseOK()) part_.confirmPushPreflight();
    });
    col->addWidget(phrase_);
    privateKey_ = kit::plainLabel(this, &DesignPalette::Danger, kit::uiFontPx(12), true);
    privateKey_->setObjectName("pushPreflightPrivateKeyNote");
    col->addWidget(privateKey_);
    cancel_ = kit::actionButton(QString(), false, false, this);
    cancel_->setObjectName("pushPreflightCancel");
    connect(cancel_, &QPushButton::clicked, this, [this] { part_.cancelPushPreflight(); });
    confirm_ = kit::actionButton(QString(), true, false, this);
    confirm_->setObjectName("pushPreflightConfirm");
    connect(confirm_, &QPushButton::clicked, this, [this] { part_.confirmPushPreflight(); });
    kit::footerRow(col, {cancel_, confirm_});
    sync();
  }

  void sync() override {
    setWindowTitle(qs(L::WorkbenchPushPreflightTitle()));
    // Taken once per sync, so that the counts, rows, notes and buttons below all describe the same
    // state. In the view an empty string means that the line has nothing to say.
    const PushPreflightView v = part_.pushPreflightView();
    kit::showText(target_, qs(v.target));
    kit::showText(summary_, qs(v.summary));
    offline_->setTextIfChanged(qs(L::WorkbenchPushPreflightOffline()));
    kit::showText(unknownBase_, qs(v.unknownBase ? L::WorkbenchPushPreflightUnknownBase() : ""));
    kit::showText(counts_, qs(v.counts));
    // The same label serves blocking issues and warnings, so its colour has to be set along with
    // its text.
    counts_->setRole(roleOf(v.countsTone));
    rebuildFindings(v);
    kit::showText(more_, qs(v.more));
    kit::showText(truncated_, qs(v.truncated ? L::WorkbenchPushPreflightTruncated() : ""));
    kit::showText(skipped_, qs(v.skipped));
    kit::showText(force_, qs(v.forceNote ? L::WorkbenchPushPreflightForceNote() : ""));
    kit::showText(overrideHint_, qs(v.phraseShown ? L::WorkbenchPushPreflightOverrideHint() : ""));
    phrase_->setVisible(v.phraseShown);
    phrase_->setPlaceholderText(qs(L::WorkbenchPushPreflightPhraseHint()));
    phrase_->setAccessibleName(qs(L::WorkbenchPushPreflightPhraseHint()));
    kit::bindText(phrase_, part_.pushPreflightPhrase);
    kit::showText(privateKey_,
                  qs(v.privateKeyNote ? L::WorkbenchPushPreflightPrivateKeyNote() : ""));
    cancel_->setLabel(qs(L::ActionCancel()));
    // Two separate states: the button is hidden when the view offers no "Push anyway" at all, and
    // visible but disabled while a condition such as the phrase is still unmet.
    confirm_->setVisible(v.confirmShown);
    confirm_->setLabel(qs(L::WorkbenchPushPreflightAction()));
    confirm_->setBusy(v.busy);
    confirm_->setAllowed(v.confirmEnabled);
  }

 private:
  // The finding and tag rows, built again when what they show changed.
  void rebuildFindings(const PushPreflightView& v) {
    // The key spells out everything the rows display. One Danger finding "Secret" at "a.txt:3"
    // gives "issues", a newline, then 2, "Secret" and "a.txt:3" separated by tabs. Anything new
    // that a row displays must be added to the key too, or the row stays stale when only that
    // value changes.
    std::string key = v.tags ? "tags\n" : "issues\n";
    auto addIssue = [&key](const PushIssueView& i) {
      key += std::to_string(static_cast<int>(i.tone)) + "\t" + i.label + "\t" + i.where + "\n";
    };
    for (const PushIssueView& i : v.issues) addIssue(i);
    for (const PushTagView& t : v.tagRows) {
      // The "#" line opens a tag, so the findings after it belong to that tag and moving one to
      // another tag changes the key.
      key += "#" + t.name + "\t" + t.state + "\t" + t.more + "\n";
      for (const PushIssueView& i : t.issues) addIssue(i);
    }
    // Every phrase keystroke asks for a refresh, so an unchanged list keeps its widgets and with
    // them the scroll position. The first call always builds: built_ starts empty, while the key
    // holds at least its heading.
    if (key == built_) return;
    built_ = key;
    auto* inner = new QWidget();
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 4, 0);
    col->setSpacing(4);
    for (const PushIssueView& i : v.issues) col->addWidget(issueRow(i, inner));
    for (const PushTagView& t : v.tagRows) col->addWidget(tagRow(t, inner));
    // Takes up the spare height, so that a few rows stay together at the top.
    col->addStretch(1);
    // setWidget() takes ownership of inner and deletes the previous row widget, so no old rows
    // remain. It comes after the layout is filled because QScrollArea expects the layout to be in
    // place by then.
    scroll_->setWidget(inner);
    // Without rows the area would leave an empty gap. Setting this only on a rebuild is enough, as
    // the key changes whenever either list becomes empty or filled.
    scroll_->setVisible(!v.issues.empty() || !v.tagRows.empty());
  }

  PushPart& part_;
  SessionPart& session_;
  kit::TextLabel* target_;
  kit::TextLabel* summary_;
  kit::TextLabel* offline_;
  kit::TextLabel* unknownBase_;
  kit::TextLabel* counts_;
  QScrollArea* scroll_;
  kit::TextLabel* more_;
  kit::TextLabel* truncated_;
  kit::TextLabel* skipped_;
  kit::TextLabel* force_;
  kit::TextLabel* overrideHint_;
  QLineEdit* phrase_;
  kit::TextLabel* privateKey_;
  kit::KitButton* cancel_;
  kit::KitButton* confirm_;
  // The key of the rows now in scroll_, empty until the first build.
  std::string built_;
};

}  // namespace

// Registers factories, not dialogs: each call of one creates a new modal, which fills itself from
// the part in its constructor. The lambdas capture part by reference, so it must live as long as
// the stack can call them.
void registerPushModals(DialogStack& stack, PushPart& part) {
  stack.registerDialog(
      kPushAsDialog, [&part]() { return new PushAsModal(part); }, 460);
  stack.registerDialog(
      kPushPreflightDialog, [&part]() { return new PushPreflightModal(part); }, 580);
}

}  // namespace larkspire::views
