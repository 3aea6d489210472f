/*
 * Shows a repository's health in a dialog that keeps almost no state of its own. The constructor
 * builds the fixed widgets once, and sync() then copies the state of HealthPart into them,
 * choosing what is visible, enabled and written. Clicks only call methods of the part; their
 * effect appears at a later sync(), which a timer also runs while the dialog is visible. The
 * finding cards are the exception to the fixed widgets: they are rebuilt when the report's
 * revision or the language changes. The dialog refers to the part without owning it, so the part
 * must outlive it.
 */
#include "views/health/widgets/health_modal.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/framework/format.h"
#include "views/health/health_part.h"
#include "views/kit/columns.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/icons.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"

namespace larkspire::views {

using namespace kit;

namespace {

namespace L = locales;

// How often a shown scan's age is looked at again while the dialog shows.
constexpr int kStaleCheckMs = 5000;

// A Role is a pointer to a member of DesignPalette, so it names a colour without fixing its value.
// Unknown severities get the success colour, in step with doctorSeverityLabel, which calls them
// OK.
Role severityRole(std::string_view severity) {
  if (severity == "info") return &DesignPalette::Accent;
  if (severity == "warning") return &DesignPalette::Warning;
  if (severity == "danger") return &DesignPalette::Danger;
  return &DesignPalette::Success;
}

// A small filled circle in a palette colour.
class Dot : public QWidget {
 public:
  Dot(Role role, int size, QWidget* parent) : QWidget(parent), role_(role), size_(size) {
    setFixedSize(size, size);
  }
  void setRole(Role role) {
    // An unchanged role needs no repaint.
    if (role_ == role) return;
    role_ = role;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(designOf(this).*role_);
    // The half-pixel inset keeps the smoothed edge inside the widget: size 8 gives a circle 7
    // wide, from 0.5 to 7.5.
    p.drawEllipse(QRectF(0.5, 0.5, size_ - 1, size_ - 1));
  }

 private:
  Role role_;
  int size_;
};

// A frame filled with a palette colour and rounded corners.
class Tinted : public QFrame {
 public:
  Tinted(Role fill, QWidget* parent) : QFrame(parent), fill_(fill) {}
  void setFill(Role fill) {
    fill_ = fill;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The colour is looked up at each paint, so after a palette change a repaint is enough.
    p.setBrush(designOf(this).*fill_);
    p.drawRoundedRect(QRectF(rect()), ThemeRadius, ThemeRadius);
  }

 private:
  Role fill_;
};

// Child widgets belong to their Qt parents, so the raw pointers below are never deleted by hand.
// All display state is read from the part in sync().
class MaintenanceModal : public QWidget, public Syncable {
 public:
  // Most labels and buttons start without text because sync() writes the captions, which lets a
  // change of language reach them without rebuilding the dialog. Visibility is left to sync() as
  // well.
  explicit MaintenanceModal(HealthPart& part) : part_(part) {
    setObjectName("maintenanceModal");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    // header row
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    spinner_ = new Spinner(&DesignPalette::TextMuted, 12, this);
    staleIcon_ = new IconView(Icon::Warning, 14, &DesignPalette::Warning, this);
    scannedDot_ = new Dot(&DesignPalette::Success, 8, this);
    state_ = plainLabel(this, &DesignPalette::TextMuted, 11.5);
    state_->setObjectName("doctorState");
    cancel_ = ghostButton(QString(), this);
    cancel_->setObjectName("doctorCancel");
    // Passing this as the context object makes Qt drop the connection when the dialog is
    // destroyed, so the lambda cannot run on a dead dialog. The other connections here do the
    // same.
    connect(cancel_, &QPushButton::clicked, this, [this] { part_.cancelDoctorScan(); });
    refresh_ = toolButton(Icon::Refresh, QString(), QString(), false, this);
    refresh_->setObjectName("doctorRefresh");
    connect(refresh_, &QPushButton::clicked, this, [this] { part_.refreshDoctor(); });
    copy_ = ghostButton(QString(), this);
    copy_->setObjectName("doctorCopy");
    connect(copy_, &QPushButton::clicked, this, [this] { part_.copyDoctorReport(); });
    header->addWidget(spinner_);
    header->addWidget(staleIcon_);
    header->addWidget(scannedDot_, 0, Qt::AlignVCenter);
    header->addWidget(state_);
    header->addWidget(cancel_);
    header->addStretch(1);
    header->addWidget(refresh_);
    header->addWidget(copy_);
    col->addLayout(header);

    hint_ = plainLabel(this, &DesignPalette::TextFaint, 10.5, 0, true);
    col->addWidget(hint_);

    // statistics card
    statsCard_ = new Tinted(&DesignPalette::Chrome, this);
    auto* stats = new QVBoxLayout(statsCard_);
    stats->setContentsMargins(12, 8, 12, 8);
    stats->setSpacing(2);
    loose_ = monoLabel(statsCard_, &DesignPalette::TextSoft, 11);
    packs_ = monoLabel(statsCard_, &DesignPalette::TextSoft, 11);
    garbage_ = monoLabel(statsCard_, &DesignPalette::Warning, 11);
    stats->addWidget(loose_);
    stats->addWidget(packs_);
    stats->addWidget(garbage_);
    col->addWidget(statsCard_);

    // error card
    errorCard_ = new Tinted(&DesignPalette::DangerWash, this);
    errorCard_->setObjectName("doctorErrorCard");
    auto* err = new QHBoxLayout(errorCard_);
    err->setContentsMargins(12, 10, 12, 10);
    err->setSpacing(10);
    // This icon never changes, so no member keeps it; the card owns it.
    err->addWidget(new IconView(Icon::Warning, 16, &DesignPalette::Danger, errorCard_), 0,
                   Qt::AlignTop);
    auto* errText = new QVBoxLayout;
    errText->setSpacing(2);
    errorTitle_ = plainLabel(errorCard_, &DesignPalette::Danger, 12, 600);
    errorText_ = plainLabel(errorCard_, &DesignPalette::TextMuted, 11, 0, true);
    errorText_->setObjectName("doctorErrorText");
    errText->addWidget(errorTitle_);
    errText->addWidget(errorText_);
    err->addLayout(errText, 1);
    retry_ = ghostButton(QString(), errorCard_);
    retry_->setObjectName("doctorRetry");
    // Retry asks for the same scan as the refresh button in the header.
    connect(retry_, &QPushButton::clicked, this, [this] { part_.refreshDoctor(); });
    err->addWidget(retry_, 0, Qt::AlignTop);
    col->addWidget(errorCard_);

    // doctor body
    loading_ = new BusyLabel(QString(), true, 0, 11.5, &DesignPalette::TextMuted, this);
    loading_->setObjectName("doctorLoading");
    col->addWidget(loading_);
    limited_ = plainLabel(this, &DesignPalette::Warning, 11, 0, true);
    limited_->setObjectName("doctorLimited");
    col->addWidget(limited_);
    // scrollColumn also sets groups_, the column inside the scroll area that rebuildGroups()
    // fills.
    groupsArea_ = scrollColumn(this, groups_, 12, 4);
    groupsArea_->setFixedHeight(260);
    groupsArea_->setObjectName("doctorGroups");
    col->addWidget(groupsArea_);

    clean_ = new Tinted(&DesignPalette::AddWash, this);
    clean_->setObjectName("doctorClean");
    auto* cleanRow = new QHBoxLayout(clean_);
    cleanRow->setContentsMargins(14, 12, 14, 12);
    cleanRow->setSpacing(12);
    cleanRow->addWidget(new IconView(Icon::Check, 18, &DesignPalette::Success, clean_), 0,
                        Qt::AlignTop);
    auto* cleanText = new QVBoxLayout;
    cleanText->setSpacing(2);
    cleanTitle_ = plainLabel(clean_, &DesignPalette::Text, 12.5, 600);
    cleanMessage_ = plainLabel(clean_, &DesignPalette::TextMuted, 11, 0, true);
    cleanText->addWidget(cleanTitle_);
    cleanText->addWidget(cleanMessage_);
    cleanRow->addLayout(cleanText, 1);
    col->addWidget(clean_);

    // fsck
    fsckFailed_ = plainLabel(this, &DesignPalette::Warning, 11, 0, true);
    fsckFailed_->setObjectName("fsckFailed");
    col->addWidget(fsckFailed_);
    fsckCaption_ = plainLabel(this, &DesignPalette::TextFaint, 10.5, 600);
    col->addWidget(fsckCaption_);
    fsckArea_ = fixedScroll(this, 120);
    fsckOutput_ = monoLabel(fsckArea_, &DesignPalette::TextMuted, 10.5, true);
    fsckOutput_->setObjectName("fsckOutput");
    fsckOutput_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Lets the user select part of the output with the mouse and copy it.
    fsckOutput_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fsckArea_->setWidget(fsckOutput_);
    col->addWidget(fsckArea_);
    fsckEmpty_ = plainLabel(this, &DesignPalette::TextFaint, 11);
    fsckEmpty_->setObjectName("fsckEmpty");
    col->addWidget(fsckEmpty_);

    // footer
    col->addSpacing(4);
    gc_ = secondaryButton(QString(), true, false, this);
    gc_->setObjectName("maintenanceGC");
    connect(gc_, &QPushButton::clicked, this, [this] { part_.requestRepoGC(); });
    fsck_ = ghostButton(QString(), this);
    fsck_->setObjectName("maintenanceFSCK");
    connect(fsck_, &QPushButton::clicked, this, [this] { part_.runRepoFSCK(); });
    close_ = ghostButton(QString(), this);
    close_->setObjectName("maintenanceClose");
    connect(close_, &QPushButton::clicked, this, [this] { part_.closeMaintenance(); });
    edgeRow(col, {gc_, fsck_}, {close_}, 8);

    // A scan grows stale with time alone: look again while the dialog shows.
    staleTimer_ = new QTimer(this);
    staleTimer_->setInterval(kStaleCheckMs);
    connect(staleTimer_, &QTimer::timeout, this, [this] {
      // A hidden dialog skips the work; the timer itself keeps running.
      if (isVisible()) sync();
    });
    staleTimer_->start();
    // This must come last, since sync() uses every widget pointer set above.
    sync();
  }

  // Writes the whole state of the part into the widgets, whatever has changed. It runs from the
  // constructor, from the timer and through Syncable, so it must give the same picture when
  // repeated with the same state. Setters such as setTextIfChanged and the check in
  // rebuildGroups() keep the repeats cheap.
  void sync() override {
    setWindowTitle(qs(L::WorkbenchMaintenance()));
    const bool scanBusy = part_.doctorBusy;
    const bool actionsAllowed = part_.maintenanceActionsAllowed();

    // header
    const DoctorHeader h = part_.doctorHeader();
    spinner_->setVisible(h == DoctorHeader::Scanning);
    staleIcon_->setVisible(h == DoctorHeader::Stale);
    scannedDot_->setVisible(h == DoctorHeader::Scanned);
    cancel_->setVisible(h == DoctorHeader::Scanning);
    cancel_->setText(kit::actionText(L::WorkbenchDoctorCancel()));
    // With DoctorHeader::None the label is hidden, so the switch below can leave its old text and
    // colour alone.
    state_->setVisible(h != DoctorHeader::None);
    switch (h) {
      case DoctorHeader::Scanning:
        state_->setRole(&DesignPalette::TextMuted);
        state_->setTextIfChanged(qs(L::WorkbenchDoctorLoading()));
        break;
      case DoctorHeader::Stale:
        state_->setRole(&DesignPalette::Warning);
        state_->setTextIfChanged(qs(L::WorkbenchDoctorStale()));
        break;
      case DoctorHeader::Scanned:
        state_->setRole(&DesignPalette::TextMuted);
        // The age is relative to the part's clock, so this text changes with time even when
        // nothing else does.
        state_->setTextIfChanged(
            qs(L::WorkbenchDoctorScanned(formatRelativeTime(part_.doctorAt, part_.healthClock()))));
        break;
      case DoctorHeader::None:
        break;
    }
    refresh_->setToolTip(qs(L::WorkbenchRefresh()));
    refresh_->setAccessibleName(qs(L::WorkbenchRefresh()));
    // No second scan can be asked for from here while one runs; Retry below follows the same rule.
    refresh_->setAllowed(!scanBusy);
    copy_->setText(kit::actionText(L::WorkbenchDoctorCopy()));
    // There is a report to copy only after a scan has loaded.
    copy_->setEnabled(part_.doctorLoaded);

    hint_->setTextIfChanged(qs(L::WorkbenchDoctorHint()));

    // statistics
    const model::RepoStats& s = part_.maintenanceStats;
    loose_->setTextIfChanged(
        shownText(L::WorkbenchMaintenanceSize(std::to_string(s.Count), s.Size)));
    packs_->setTextIfChanged(shownText(L::WorkbenchMaintenancePacks(
        std::to_string(s.InPack), std::to_string(s.Packs), s.SizePack)));
    // The garbage line takes room only when there is garbage to tell of; a count of 0 hides it.
    garbage_->setVisible(s.Garbage > 0);
    garbage_->setTextIfChanged(qs(L::WorkbenchMaintenanceGarbage(std::to_string(s.Garbage))));

    // error card
    errorCard_->setVisible(!part_.doctorErr.empty());
    errorTitle_->setTextIfChanged(qs(L::WorkbenchDoctorErrorTitle()));
    errorText_->setTextIfChanged(shownText(part_.doctorErr));
    retry_->setText(kit::actionText(L::WorkbenchDoctorRetry()));
    retry_->setEnabled(!scanBusy);

    // body
    const DoctorBody body = part_.doctorBody();
    loading_->setText(qs(L::WorkbenchDoctorLoading()));
    loading_->setBusy(body == DoctorBody::Loading);
    // Idle shows the same text as Loading but without the busy state, so the body is not blank
    // before a scan starts.
    loading_->setVisible(body == DoctorBody::Loading || body == DoctorBody::Idle);
    const model::DoctorReport& r = part_.doctorReport;
    // The warning about a limited scan belongs to the list of findings, so it stays hidden with
    // the clean card even if the report is limited.
    limited_->setVisible(body == DoctorBody::Findings && r.Limited);
    limited_->setTextIfChanged(qs(L::WorkbenchDoctorLimited(std::to_string(r.Scanned))));
    groupsArea_->setVisible(body == DoctorBody::Findings);
    clean_->setVisible(body == DoctorBody::Clean);
    cleanTitle_->setTextIfChanged(qs(L::WorkbenchDoctorCleanTitle()));
    cleanMessage_->setTextIfChanged(qs(L::WorkbenchDoctorCleanMessage()));
    // With any other body the old cards stay, hidden with their area, and actions_ still points at
    // live buttons.
    if (body == DoctorBody::Findings) rebuildGroups();
    // This has to follow rebuildGroups(): fresh buttons start enabled, and an unchanged report
    // returns early there without touching the existing ones.
    for (QPushButton* b : actions_) b->setEnabled(actionsAllowed);

    // fsck
    fsckFailed_->setVisible(part_.maintenanceFailed);
    fsckFailed_->setTextIfChanged(qs(L::WorkbenchMaintenanceFSCKFailed()));
    const bool output = !part_.maintenanceOutput.empty();
    fsckCaption_->setVisible(output);
    fsckCaption_->setTextIfChanged(qs(L::WorkbenchMaintenanceFSCKOutput()));
    fsckArea_->setVisible(output);
    fsckOutput_->setTextIfChanged(shownLines(part_.maintenanceOutput));
    // The note about empty output needs a run that has taken place, no output, and actions allowed
    // again, so it does not show while actions are barred.
    fsckEmpty_->setVisible(!output && part_.maintenanceRan && actionsAllowed);
    fsckEmpty_->setTextIfChanged(qs(L::WorkbenchMaintenanceFSCKEmpty()));

    gc_->setLabel(qs(L::WorkbenchMaintenanceRunGC()));
    gc_->setAllowed(actionsAllowed);
    fsck_->setText(kit::actionText(L::WorkbenchMaintenanceFSCK()));
    fsck_->setEnabled(actionsAllowed);
    close_->setText(kit::actionText(L::WorkbenchClose()));
  }

 private:
  // The groups are rebuilt when another report or language is shown.
  void rebuildGroups() {
    // One translated caption stands for the language: when its text differs from that of the last
    // build, the texts on the cards are out of date.
    const QString language = qs(L::WorkbenchDoctorActionGC());
    // Returning early keeps the existing cards, and the scroll position with them, through the
    // regular timer syncs. built_ forces the first build even when the report's revision equals
    // the initial 0.
    if (builtRevision_ == part_.doctorReportRevision && builtLanguage_ == language && built_) {
      return;
    }
    builtRevision_ = part_.doctorReportRevision;
    builtLanguage_ = language;
    built_ = true;
    // The column's last item is kept, and the new groups go in before it. With three groups and
    // that item the count is 4, so three items are taken.
    while (groups_->count() > 1) {
      QLayoutItem* item = groups_->takeAt(0);
      // A rebuild can be reached while one of these buttons is still handling its click.
      // deleteLater() keeps the widget alive until control is back in the event loop. The layout
      // item does not own the widget, so it is deleted separately.
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    // The old buttons are about to go; left in the list, they would be touched after deletion by
    // the loop in sync().
    actions_.clear();
    QWidget* host = groupsArea_->widget();
    const model::DoctorReport& r = part_.doctorReport;
    int at = 0;
    for (const DoctorGroup& g : doctorGroups(r)) {
      auto* group = new QWidget(host);
      group->setObjectName("doctorGroup");
      auto* gcol = new QVBoxLayout(group);
      gcol->setContentsMargins(0, 0, 0, 0);
      gcol->setSpacing(6);
      auto* head = new QHBoxLayout;
      head->setSpacing(8);
      head->addWidget(new Dot(severityRole(g.worst), 8, group), 0, Qt::AlignVCenter);
      TextLabel* title = plainLabel(group, &DesignPalette::Text, 12, 600);
      title->setText(qs(doctorCheckLabel(g.check)));
      head->addWidget(title);
      TextLabel* sev = plainLabel(group, severityRole(g.worst), 11, 500);
      sev->setObjectName("doctorGroupSeverity");
      sev->setText(qs(doctorSeverityLabel(g.worst)));
      head->addWidget(sev);
      TextLabel* count = monoLabel(group, &DesignPalette::TextFaint, 10.5);
      count->setText(QString::number(g.findings.size()));
      head->addWidget(count);
      head->addStretch(1);
      gcol->addLayout(head);
      // The indices refer to r, the very report the groups were made from.
      for (size_t i : g.findings) gcol->addWidget(findingCard(group, r.Findings[i]));
      // Counting up from 0 keeps the order of doctorGroups and leaves the kept item at the end.
      groups_->insertWidget(at++, group);
    }
  }

  // Builds one card: the sentence with an optional action button, then one line per item, then the
  // reason if the check failed. The button is also entered in actions_, so that sync() can switch
  // it on and off; a card made elsewhere would miss that.
  QWidget* findingCard(QWidget* parent, const model::DoctorFinding& f) {
    auto* card = new Tinted(&DesignPalette::Chrome, parent);
    card->setObjectName("doctorFinding");
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 8, 12, 8);
    col->setSpacing(3);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    TextLabel* sentence = plainLabel(card, &DesignPalette::TextSoft, 11.5, 0, true);
    sentence->setText(shownText(doctorFindingText(f)));
    row->addWidget(sentence, 1);
    if (!f.Action.empty()) {
      QPushButton* action = ghostButton(kit::actionText(doctorActionLabel(f.Action)), card);
      action->setObjectName("doctorAction");
      // The action and its reference are captured by copy, because f lives in the part's report,
      // which another scan may replace while the card is still shown.
      connect(action, &QPushButton::clicked, this,
              [this, a = f.Action, ref = f.ActionRef] { part_.doctorAction(a, ref); });
      actions_.push_back(action);
      row->addWidget(action, 0, Qt::AlignTop);
    }
    col->addLayout(row);
    for (const model::DoctorItem& item : f.Items) {
      TextLabel* line = monoLabel(card, &DesignPalette::TextMuted, 10.5);
      line->setText(shownText(doctorItemText(item)));
      col->addWidget(line);
    }
    // The sentence names only the failed check; the reason may run over several lines, so it goes
    // through shownLines into a wrapping label.
    if (f.Code == "check.failed" && !f.Detail.empty()) {
      TextLabel* detail = monoLabel(card, &DesignPalette::TextFaint, 10.5, true);
      detail->setText(shownLines(f.Detail));
      col->addWidget(detail);
    }
    return card;
  }

  HealthPart& part_;
  Spinner* spinner_;
  IconView* staleIcon_;
  Dot* scannedDot_;
  TextLabel* state_;
  QPushButton* cancel_;
  KitButton* refresh_;
  QPushButton* copy_;
  TextLabel* hint_;
  Tinted* statsCard_;
  TextLabel* loose_;
  TextLabel* packs_;
  TextLabel* garbage_;
  Tinted* errorCard_;
  TextLabel* errorTitle_;
  TextLabel* errorText_;
  QPushButton* retry_;
  BusyLabel* loading_;
  TextLabel* limited_;
  QScrollArea* groupsArea_;
  QVBoxLayout* groups_;
  Tinted* clean_;
  TextLabel* cleanTitle_;
  TextLabel* cleanMessage_;
  TextLabel* fsckFailed_;
  TextLabel* fsckCaption_;
  QScrollArea* fsckArea_;
  TextLabel* fsckOutput_;
  TextLabel* fsckEmpty_;
  KitButton* gc_;
  QPushButton* fsck_;
  QPushButton* close_;
  QTimer* staleTimer_;
  // The action buttons of the current cards, not owned here. rebuildGroups() clears the list and
  // findingCard() fills it.
  std::vector<QPushButton*> actions_;
  // The revision and caption the current cards were built from; rebuildGroups() compares them with
  // the present ones.
  uint64_t builtRevision_ = 0;
  QString builtLanguage_;
  bool built_ = false;
};

}  // namespace

// The factory keeps a reference to the part, so the part must live as long as the stack can still
// open this dialog.
void registerMaintenanceModal(DialogStack& stack, HealthPart& part) {
  stack.registerDialog(
      kMaintenanceDialog, [&part]() { return new MaintenanceModal(part); }, 780);
}

}  // namespace larkspire::views
