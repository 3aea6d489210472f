// The conflict memory dialog: the hint, the two switches, the remaining and
// recorded paths (each recorded one with its "Forget recording" button), the
// diff of the recorded resolutions and "Reuse recorded resolutions".

#include "views/rerere/widgets/rerere_modal.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/kit/columns.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/kit/toggle_switch.h"
#include "views/rerere/rerere_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

using namespace kit;

namespace {

namespace L = locales;

// A switch with its title over its description.
struct SwitchRow {
  QWidget* row;
  TextLabel* title;
  TextLabel* description;
  ToggleSwitch* toggle;
};

// Builds the row without texts; sync() fills them in, so they follow the language. The texts take
// all the spare width, which keeps the toggle at the far edge, centred on the two lines. name
// becomes the toggle's object name.
SwitchRow switchRow(QWidget* parent, const char* name) {
  SwitchRow s;
  s.row = new QWidget(parent);
  auto* h = new QHBoxLayout(s.row);
  h->setContentsMargins(0, 4, 0, 4);
  h->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  s.title = plainLabel(s.row, &DesignPalette::Text, 12, 500);
  s.description = plainLabel(s.row, &DesignPalette::TextMuted, 10.5, 0, true);
  texts->addWidget(s.title);
  texts->addWidget(s.description);
  h->addLayout(texts, 1);
  s.toggle = new ToggleSwitch(s.row);
  s.toggle->setObjectName(name);
  h->addWidget(s.toggle, 0, Qt::AlignVCenter);
  return s;
}

// A header line: its title, growing, and a count.
QHBoxLayout* headerLine(QWidget* parent, TextLabel*& title, TextLabel*& count) {
  auto* h = new QHBoxLayout;
  h->setSpacing(8);
  title = plainLabel(parent, &DesignPalette::TextMuted, 10.5, 600);
  count = plainLabel(parent, &DesignPalette::TextFaint, 10);
  count->setFont(monoFontPx(10));
  h->addWidget(title, 1);
  h->addWidget(count);
  return h;
}

// A path in the fixed-width font. The tooltip repeats it in full for a row too narrow to show it
// all.
TextLabel* pathLabel(QWidget* parent, const std::string& path) {
  auto* label = plainLabel(parent, &DesignPalette::TextSoft, 10.5);
  label->setFont(monoFontPx(10.5));
  label->setText(shownText(path));
  label->setToolTip(shownText(path));
  label->setMinimumWidth(0);
  return label;
}

// The constructor builds the widgets once and wires their clicks to the part; sync() then copies
// the part's state into them and may run any number of times. The widget holds no state of its own
// beyond what it last showed, so a new field of RerereState needs its line in sync(). The child
// widgets belong to their Qt parents; the pointers here only refer to them.
class RerereModal : public QWidget, public Syncable {
 public:
  explicit RerereModal(RererePart& part) : part_(part), session_(part.session()) {
    setObjectName("rerereModal");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    hint_ = plainLabel(this, &DesignPalette::TextMuted, 10.5, 0, true);
    col->addWidget(hint_);
    col->addSpacing(6);
    only_ = plainLabel(this, &DesignPalette::TextFaint, 10, 0, true);
    col->addWidget(only_);

    busy_ = new BusyLabel(QString(), true, 0, 10.5, &DesignPalette::TextMuted, this);
    busy_->setContentsMargins(0, 2, 0, 6);
    col->addWidget(busy_, 0, Qt::AlignHCenter);

    enable_ = switchRow(this, "rerereEnable");
    // clicked comes from the user alone, while setChecked in sync() does not send it, so syncing
    // cannot write the setting again. By the time this runs the click has already flipped the
    // toggle; sync() sets it back to the loaded status, and it moves for good only once a reload
    // reports the new value. A change the part ignored therefore does not stay on screen.
    connect(enable_.toggle, &QAbstractButton::clicked, this, [this](bool on) {
      part_.setRerereEnabled(on);
      sync();
    });
    col->addWidget(enable_.row);
    auto_ = switchRow(this, "rerereAutoUpdate");
    connect(auto_.toggle, &QAbstractButton::clicked, this, [this](bool on) {
      part_.setRerereAutoUpdate(on);
      sync();
    });
    col->addWidget(auto_.row);

    col->addSpacing(8);
    col->addLayout(headerLine(this, remainingTitle_, remainingCount_));
    col->addSpacing(4);
    // scrollColumn also hands back the column the rows go into, through its second argument;
    // sync() fills that column.
    remainingArea_ = kit::scrollColumn(this, remainingColumn_, 2);
    remainingArea_->setObjectName("rerereRemaining");
    col->addWidget(remainingArea_);
    remainingNone_ = plainLabel(this, &DesignPalette::TextFaint, 10.5, 0, true);
    col->addWidget(remainingNone_);

    col->addSpacing(10);
    col->addLayout(headerLine(this, recordedTitle_, recordedCount_));
    col->addSpacing(4);
    recordedArea_ = kit::scrollColumn(this, recordedColumn_, 4);
    recordedArea_->setObjectName("rerereRecorded");
    col->addWidget(recordedArea_);
    recordedNone_ = plainLabel(this, &DesignPalette::TextFaint, 10.5, 0, true);
    col->addWidget(recordedNone_);

    diffSection_ = new QWidget(this);
    auto* diffCol = new QVBoxLayout(diffSection_);
    diffCol->setContentsMargins(0, 10, 0, 0);
    diffCol->setSpacing(4);
    diffTitle_ = plainLabel(diffSection_, &DesignPalette::TextMuted, 10.5, 600);
    diffCol->addWidget(diffTitle_);
    auto* box = new QFrame(diffSection_);
    box->setObjectName("rerereDiffBox");
    box->setAutoFillBackground(true);
    auto* boxCol = new QVBoxLayout(box);
    boxCol->setContentsMargins(10, 8, 10, 8);
    auto* diffArea = new QScrollArea(box);
    diffArea->setFrameShape(QFrame::NoFrame);
    diffArea->setWidgetResizable(true);
    // A fixed height makes a long diff scroll inside its box instead of stretching the dialog.
    diffArea->setFixedHeight(150);
    diffArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    diff_ = plainLabel(diffArea, &DesignPalette::TextMuted, 9.5, 0, true);
    diff_->setObjectName("rerereDiff");
    diff_->setFont(monoFontPx(9.5));
    diff_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    diff_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    diffArea->setWidget(diff_);
    boxCol->addWidget(diffArea);
    diffCol->addWidget(box);
    // Kept because sync() gives the box its background again each time.
    diffBox_ = box;
    col->addWidget(diffSection_);

    // The room forgotten resolutions leave, while the dialog keeps its size,
    // lies above the footer: the texts keep their height.
    col->addStretch(1);
    col->addSpacing(12);
    close_ = ghostButton(QString(), this);
    close_->setObjectName("rerereClose");
    connect(close_, &QPushButton::clicked, this, [this] { part_.closeRerere(); });
    apply_ = primaryActionButton(QString(), false, false, this);
    apply_->setObjectName("rerereApply");
    connect(apply_, &QPushButton::clicked, this, [this] {
      part_.applyRerere();
      sync();
    });
    footerRow(col, {close_, apply_}, 8);
    // The labels and buttons were made with empty texts, so the first sync has to come after the
    // last widget is created: it touches all of them.
    sync();
  }

  // Reads everything again from the part. Texts are set here and not in the constructor so that a
  // change of language shows at the next sync.
  void sync() override {
    const model::RerereStatus& st = part_.rerereStatus;
    const bool busy = part_.rerereBusy;
    setWindowTitle(qs(L::WorkbenchRerereTitle()));
    hint_->setTextIfChanged(qs(L::WorkbenchRerereHint()));
    only_->setTextIfChanged(qs(L::WorkbenchRerereOnlyConflicts()));
    busy_->setText(qs(L::StatusBusy()));
    busy_->setVisible(busy);

    enable_.title->setTextIfChanged(qs(L::WorkbenchRerereEnable()));
    enable_.description->setTextIfChanged(qs(L::WorkbenchRerereEnableHint()));
    enable_.toggle->setAccessibleName(qs(L::WorkbenchRerereEnable()));
    if (enable_.toggle->isChecked() != st.Enabled) enable_.toggle->setChecked(st.Enabled);
    auto_.title->setTextIfChanged(qs(L::WorkbenchRerereAutoUpdate()));
    auto_.description->setTextIfChanged(qs(L::WorkbenchRerereAutoUpdateHint()));
    auto_.toggle->setAccessibleName(qs(L::WorkbenchRerereAutoUpdate()));
    if (auto_.toggle->isChecked() != st.AutoUpdate) auto_.toggle->setChecked(st.AutoUpdate);
    // With memory off the part ignores a change of auto-update, so its row is hidden rather than
    // left without effect.
    auto_.row->setVisible(st.Enabled);

    remainingTitle_->setTextIfChanged(qs(L::WorkbenchRerereRemaining()));
    remainingCount_->setTextIfChanged(QString::number(st.Remaining.size()));
    // Rows are rebuilt only when the paths differ from those last shown; a sync for the busy flag
    // alone keeps the labels in place.
    if (st.Remaining != shownRemaining_) {
      shownRemaining_ = st.Remaining;
      kit::clearColumn(remainingColumn_);
      int at = 0;
      for (const std::string& p : st.Remaining) {
        // Inserting at 0, 1, 2 and so on keeps the order of the status and puts the rows ahead of
        // whatever else the column holds.
        remainingColumn_->insertWidget(at++, pathLabel(remainingArea_->widget(), p));
      }
    }
    remainingArea_->setVisible(!st.Remaining.empty());
    // 18 pixels for each path: 3 paths take 54, and from 9 on the area stays at 160 and scrolls.
    remainingArea_->setFixedHeight(rerereListHeight(int(st.Remaining.size()), 18));
    // An empty list has two meanings: with a conflict under way every path is resolved already,
    // without one there was nothing to resolve.
    remainingNone_->setTextIfChanged(
        qs(st.HasConflict ? L::WorkbenchRerereResolvedHint() : L::WorkbenchRerereNoRemaining()));
    remainingNone_->setVisible(st.Remaining.empty());

    recordedTitle_->setTextIfChanged(qs(L::WorkbenchRerereRecorded()));
    recordedCount_->setTextIfChanged(QString::number(st.Recorded.size()));
    // The buttons carry a translated label, so a new label rebuilds the rows even when the paths
    // are the same. language_ starts empty, which also brings the first sync in here.
    if (st.Recorded != shownRecorded_ || language_ != kit::actionText(L::WorkbenchRerereForget())) {
      shownRecorded_ = st.Recorded;
      language_ = kit::actionText(L::WorkbenchRerereForget());
      kit::clearColumn(recordedColumn_);
      // Goes together with clearing the column: the old buttons leave with their rows, and the
      // loop further down would otherwise reach for them.
      forgets_.clear();
      int at = 0;
      for (const std::string& p : st.Recorded) {
        auto* row = new QWidget(recordedArea_->widget());
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        h->addWidget(pathLabel(row, p), 1);
        auto* forget = ghostButton(language_, row);
        forget->setObjectName("rerereForget");
        // The path is captured by value, since p refers into the status, which a reload replaces
        // while the button is still there. This only asks; the confirmation does the forgetting.
        connect(forget, &QPushButton::clicked, this, [this, p] { part_.requestForgetRerere(p); });
        h->addWidget(forget);
        forgets_.push_back(forget);
        recordedColumn_->insertWidget(at++, row);
      }
    }
    // Outside the rebuild on purpose: the busy flag changes while the rows stay the same.
    for (QPushButton* f : forgets_) f->setEnabled(!busy);
    recordedArea_->setVisible(!st.Recorded.empty());
    // 24 pixels a row, as each holds a button: 3 rows take 72, and 7 reach the limit of 160.
    recordedArea_->setFixedHeight(rerereListHeight(int(st.Recorded.size()), 24));
    recordedNone_->setTextIfChanged(qs(L::WorkbenchRerereNoRecorded()));
    recordedNone_->setVisible(st.Recorded.empty());

    // A view into the part's string, good only while rerereDiff is not changed, so it is not kept
    // past this call. A diff of nothing but white space hides the whole section.
    const std::string_view diff = base::TrimSpace(part_.rerereDiff);
    diffSection_->setVisible(!diff.empty());
    diffTitle_->setTextIfChanged(qs(L::WorkbenchRerereDiff()));
    diff_->setTextIfChanged(shownLines(diff));
    // The box fills itself with its Window colour. Reading the design's colour at each sync lets
    // the box follow a change of theme.
    QPalette pal = diffBox_->palette();
    pal.setColor(QPalette::Window, designOf(this).Chrome);
    diffBox_->setPalette(pal);

    close_->setText(kit::actionText(L::ActionClose()));
    apply_->setLabel(qs(L::WorkbenchRerereApply()));
    // Work under way is shown by the busy label above the switches, not on this button;
    // rerereCanApply() is false while a task runs, which turns the button off.
    apply_->setBusy(false);
    apply_->setAllowed(part_.rerereCanApply());
    // The part ignores a switch while a task runs, so neither can be clicked until it ends.
    enable_.toggle->setEnabled(!busy);
    auto_.toggle->setEnabled(!busy);
  }

 private:
  // Held by reference: the part must outlive the dialog.
  RererePart& part_;
  SessionPart& session_;
  TextLabel* hint_;
  TextLabel* only_;
  BusyLabel* busy_;
  SwitchRow enable_;
  SwitchRow auto_;
  TextLabel* remainingTitle_;
  TextLabel* remainingCount_;
  QScrollArea* remainingArea_;
  QVBoxLayout* remainingColumn_;
  TextLabel* remainingNone_;
  TextLabel* recordedTitle_;
  TextLabel* recordedCount_;
  QScrollArea* recordedArea_;
  QVBoxLayout* recordedColumn_;
  TextLabel* recordedNone_;
  QWidget* diffSection_;
  TextLabel* diffTitle_;
  QFrame* diffBox_;
  TextLabel* diff_;
  QPushButton* close_;
  KitButton* apply_;
  // The paths the present rows were built from, compared with the status to decide on a rebuild.
  std::vector<std::string> shownRemaining_;
  std::vector<std::string> shownRecorded_;
  // The text of the forget buttons as last built, not a language code; it serves to notice a
  // change of language.
  QString language_;
  // The buttons of the present rows, refilled with each rebuild.
  std::vector<QPushButton*> forgets_;
};

}  // namespace

// The stack calls the lambda when it needs the dialog. A new modal starts with no rows shown and
// takes all its content from the part, which is captured by reference and must outlive the stack's
// use of it.
void registerRerereModal(DialogStack& stack, RererePart& part) {
  stack.registerDialog(
      kRerereDialog, [&part]() { return new RerereModal(part); }, 680);
}

}  // namespace larkspire::views
