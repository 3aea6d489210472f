// The pull request list: the header line, the error box with its action,
// the rows (number, title over author and branches, state and draft badges,
// checks summary, Details, Checks and Open), Load more with the cap note,
// the checks panel and the button row. And the create dialog: the error
// line, title, source and target, description, draft box with its note,
// Cancel and Create pull request. Every text from a forge is plain text.

#include "views/pullrequests/widgets/pullrequests_modal.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/framework/format.h"
#include "views/kit/bind.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/icons.h"
#include "views/kit/kit.h"
#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/kit/theme.h"
#include "views/pullrequests/pullrequests_part.h"
#include "views/pullrequests/widgets/forge_parts.h"
#include "views/session/session_part.h"

namespace larkspire::views {

namespace L = locales;

namespace {

// Makes a label whose width does not depend on its text. With the Ignored policy a layout takes
// neither a preferred nor a minimum width from the text, so a long branch name cannot widen the
// dialog; the label gets whatever space is left over. Callers that need a steady column replace
// the policy and set a fixed width afterwards, and those showing a host or a branch replace the
// font with the mono one.
ElidedLabel* elided(kit::Role colour, double px, QWidget* parent,
                    Qt::TextElideMode mode = Qt::ElideRight) {
  auto* l = new ElidedLabel(colour, mode, parent);
  l->setFont(kit::uiFontPx(px));
  // Plain text keeps markup in a title or name as literal characters. Qt's default is to guess the
  // format, which would render tags a forge sends.
  l->setTextFormat(Qt::PlainText);
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return l;
}

// A rounded box on a wash of the palette (the error box).
// One pull request: a rounded row, SurfaceWarm when highlighted; a click
// on the row opens its detail.
class PullRequestRow : public QFrame {
 public:
  // Builds the widgets without any text; fill() supplies that, and syncRows() calls it right after
  // a new row is inserted. The button handlers read pr_, index_ and url_ at the moment of the
  // click, so a row can be refilled for another pull request without connecting anything again.
  PullRequestRow(PullRequestsPart& part, QWidget* parent)
      : QFrame(parent), part_(part), session_(part.session()) {
    setObjectName("pullRequestRow");
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    number_ = new kit::TextLabel(QString(), &DesignPalette::TextFaint, this);
    number_->setFont(kit::monoFontPx(10.5));
    number_->setTextFormat(Qt::PlainText);
    // The same width in each row, so titles start at the same x whether the number is #7 or #1234.
    number_->setFixedWidth(44);
    row->addWidget(number_);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    title_ = elided(&DesignPalette::Text, 11.5, this);
    title_->setObjectName("pullRequestTitle");
    col->addWidget(title_);
    meta_ = elided(&DesignPalette::TextMuted, 10.5, this);
    col->addWidget(meta_);
    // The stretch of 1 hands this column the width the badges, the checks summary and the buttons
    // leave over; title and meta then elide inside it.
    row->addLayout(col, 1);
    state_ = new QLabel(this);
    state_->setProperty("kind", "badge");
    state_->setTextFormat(Qt::PlainText);
    state_->setFont(kit::uiFontPx(10));
    row->addWidget(state_, 0, Qt::AlignVCenter);  // a badge, not a column
    draft_ = new QLabel(this);
    draft_->setProperty("kind", "badge");
    draft_->setTextFormat(Qt::PlainText);
    draft_->setFont(kit::uiFontPx(10));
    row->addWidget(draft_, 0, Qt::AlignVCenter);  // a badge, not a column
    checks_ = elided(&DesignPalette::TextMuted, 10.5, this, Qt::ElideRight);
    checks_->setObjectName("pullRequestChecksSummary");
    // A fixed column: an ignored width would let the layout hand it less
    // than its 160 pixels and the buttons would be drawn over it.
    checks_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    checks_->setFixedWidth(160);
    checks_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(checks_);
    details_ = kit::secondaryButton(QString(), false, false, this);
    details_->setObjectName("pullRequestDetails");
    connect(details_, &QPushButton::clicked, this, [this] { part_.openPullRequestDetail(pr_); });
    row->addWidget(details_);
    checksButton_ = kit::secondaryButton(QString(), false, false, this);
    checksButton_->setObjectName("pullRequestChecks");
    connect(checksButton_, &QPushButton::clicked, this,
            [this] { part_.showPullRequestChecks(index_); });
    row->addWidget(checksButton_);
    open_ = kit::secondaryButton(QString(), false, false, this);
    open_->setObjectName("pullRequestOpen");
    connect(open_, &QPushButton::clicked, this, [this] { part_.openForgeURL(url_); });
    row->addWidget(open_);
  }

  // Points the row at one pull request: first the values the click handlers use, then the texts.
  // The index must be the position in the part's item list, because syncState() compares it with
  // forgeSelected and the Checks button passes it on to the part. Button labels are set here too,
  // so that a refill after a language switch renews them.
  void fill(int index, const model::PullRequest& pr) {
    index_ = index;
    pr_ = pr.Number;
    url_ = pr.URL;
    number_->setTextIfChanged(qs("#" + std::to_string(pr.Number)));
    title_->setFullText(kit::shownText(pr.Title));
    std::string meta = L::WorkbenchPullRequestsMeta(pr.Author, pr.Source, pr.Target);
    // A zero time means no update time is known, so the meta text ends after the author and
    // branches instead of showing an age counted from nothing.
    if (!pr.UpdatedAt.IsZero()) meta += " · " + formatRelativeTime(pr.UpdatedAt);
    meta_->setFullText(kit::shownText(meta));
    meta_->setToolTip(kit::shownText(meta));
    // The labels may cut their text, so the tooltips of title and meta carry the full wording.
    title_->setToolTip(kit::shownText(pr.Title));
    const std::string state = pullRequestStateLabel(pr.State);
    state_->setText(qs(state));
    // A state without a label would leave an empty badge in the row, so the badge is hidden
    // instead.
    state_->setVisible(!state.empty());
    draft_->setText(qs(L::WorkbenchPullRequestsDraft()));
    draft_->setVisible(pr.Draft);
    checks_->setFullText(qs(checksSummary(pr)));
    // The colour follows the overall checks state, while the words come from checksSummary().
    checks_->setRole(forgeToneRole(checksStateTone(pr.ChecksState)));
    details_->setLabel(qs(L::WorkbenchPullRequestDetailAction()));
    details_->setToolTip(qs(L::WorkbenchPullRequestDetailAction()));
    checksButton_->setLabel(qs(L::WorkbenchPullRequestsChecks()));
    open_->setLabel(qs(L::WorkbenchPullRequestsOpen()));
    // A URL of blanks counts as none: "  " trims to an empty string and Open is not allowed.
    open_->setAllowed(!base::TrimSpace(pr.URL).empty());
  }

  // Updates what can change while the list stays the same: the highlight and the Checks button.
  // syncRows() calls it after a possible fill(), since both comparisons use index_ and pr_, which
  // fill() may just have changed.
  void syncState() {
    const bool selected = part_.forgeSelected == index_;
    // A repaint is requested on a change of highlight alone, so moving the selection from row 2 to
    // row 3 repaints these two and leaves the others as they are.
    if (selected != selected_) {
      selected_ = selected;
      update();
    }
    // Blocks the button just for the pull request whose checks are loading. With forgeChecksFor at
    // 7 and the load running, the button of #7 is blocked and that of #8 stays usable.
    checksButton_->setAllowed(!(part_.forgeChecksBusy && part_.forgeChecksFor == pr_));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // An unselected row draws nothing itself, and the background behind it shows through.
    if (!selected_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::designOf(this).SurfaceWarm);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
  }
  // The row acts on release, and only when the pointer is still inside it. Qt sends the release to
  // the widget that took the press even if the pointer has left, so without the rect() test
  // pressing a row and dragging away would still open its detail.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->pos())) {
      part_.openPullRequestDetail(pr_);
    }
    QFrame::mouseReleaseEvent(e);
  }

 private:
  PullRequestsPart& part_;
  SessionPart& session_;
  // Position in the list as of the last fill(). It goes stale when the order changes, which is why
  // syncRows() refills the rows in that case.
  int index_ = 0;
  // The pull request's number, which stays the same when the list is reordered; the detail is
  // opened by this and not by position.
  int64_t pr_ = 0;
  std::string url_;
  // The highlight as last painted, kept so that syncState() can tell whether it changed.
  bool selected_ = false;
  // The widgets below are children of the row, and Qt deletes them together with it.
  kit::TextLabel* number_;
  ElidedLabel* title_;
  ElidedLabel* meta_;
  QLabel* state_;
  QLabel* draft_;
  ElidedLabel* checks_;
  kit::KitButton* details_;
  kit::KitButton* checksButton_;
  kit::KitButton* open_;
};

// One check run of the checks panel.
class CheckRunRow : public QWidget {
 public:
  // Like the pull request row, this is built without text and can be refilled: the Open handler
  // reads url_ when it is clicked, so it follows the run shown last.
  CheckRunRow(PullRequestsPart& part, QWidget* parent)
      : QWidget(parent), part_(part), session_(part.session()) {
    setObjectName("checkRunRow");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    name_ = elided(&DesignPalette::TextSoft, 10.5, this);
    row->addWidget(name_, 1);
    result_ = elided(&DesignPalette::TextMuted, 10.5, this);
    result_->setObjectName("checkRunResult");
    // Replaces the Ignored policy from elided(), so the column keeps its 120 pixels and the
    // results line up under each other.
    result_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    result_->setFixedWidth(120);
    row->addWidget(result_);
    open_ = kit::secondaryButton(QString(), false, false, this);
    connect(open_, &QPushButton::clicked, this, [this] { part_.openForgeURL(url_); });
    row->addWidget(open_);
  }

  void fill(const model::PullRequestCheck& run) {
    url_ = run.URL;
    name_->setFullText(kit::shownText(run.Name));
    name_->setToolTip(kit::shownText(run.Name));
    // A run that has no conclusion yet shows its status. With status "queued" and an empty
    // conclusion the row reads "queued"; once the conclusion is "success", it reads "success".
    result_->setFullText(kit::shownText(run.Conclusion.empty() ? run.Status : run.Conclusion));
    result_->setRole(forgeToneRole(checkRunTone(run)));
    open_->setLabel(qs(L::WorkbenchPullRequestsOpen()));
    open_->setAllowed(!base::TrimSpace(run.URL).empty());
  }

 private:
  PullRequestsPart& part_;
  SessionPart& session_;
  std::string url_;
  ElidedLabel* name_;
  ElidedLabel* result_;
  kit::KitButton* open_;
};

// Tells syncRows() whether the rows still match the list. The fields are compared one by one, so a
// field newly shown by PullRequestRow::fill() must be added here as well, or a change in it alone
// would leave the old text on screen. Order counts too: the same two items swapped are a
// difference, which keeps each row's index_ right.
bool sameItems(const std::vector<model::PullRequest>& a, const std::vector<model::PullRequest>& b) {
  // Has to come first, because the loop reads b[i] for each index of a.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto &x = a[i], &y = b[i];
    if (x.Number != y.Number || x.Title != y.Title || x.Author != y.Author || x.State != y.State ||
        x.Draft != y.Draft || x.Source != y.Source || x.Target != y.Target || x.URL != y.URL ||
        x.ChecksState != y.ChecksState || x.ChecksPassed != y.ChecksPassed ||
        x.ChecksTotal != y.ChecksTotal || x.UpdatedAt != y.UpdatedAt) {
      return false;
    }
  }
  return true;
}

// The list dialog. Its constructor builds the widgets once and without text, and sync() copies the
// part's state into them. The handlers do nothing but call the part, so what a click changes
// becomes visible through a later sync(). The dialog keeps just a copy of the last filled items
// and a language marker, both used to avoid needless refills.
class PullRequestsModal : public QWidget, public Syncable {
 public:
  explicit PullRequestsModal(PullRequestsPart& part) : part_(part), session_(part.session()) {
    setObjectName("pullRequestsModal");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new kit::IconView(Icon::Cloud, 14, &DesignPalette::TextMuted, this));
    headerText_ = kit::plainLabel(this, &DesignPalette::TextSoft, 11.5);
    headerText_->setObjectName("pullRequestsHeader");
    header->addWidget(headerText_);
    // Elided in the middle, so the start and the end of a long host name both stay readable.
    host_ = elided(&DesignPalette::TextFaint, 10.5, this, Qt::ElideMiddle);
    host_->setFont(kit::monoFontPx(10.5));
    header->addWidget(host_, 1);
    refreshIcon_ = kit::iconAction(Icon::Refresh, QString(), false, this);
    refreshIcon_->setObjectName("pullRequestsRefreshIcon");
    connect(refreshIcon_, &QPushButton::clicked, this, [this] { part_.reloadPullRequests(); });
    header->addWidget(refreshIcon_);
    col->addLayout(header);

    errorBox_ = new FilledBox(&DesignPalette::DangerWash, 6, this);
    errorBox_->setObjectName("pullRequestsError");
    auto* err = new QHBoxLayout(errorBox_);
    err->setContentsMargins(10, 8, 10, 8);
    err->setSpacing(8);
    err->addWidget(new kit::IconView(Icon::Warning, 14, &DesignPalette::Danger, errorBox_), 0,
                   Qt::AlignTop);
    errorText_ = paragraphLabel(&DesignPalette::Danger, 10.5, errorBox_);
    errorText_->setObjectName("pullRequestsErrorText");
    err->addWidget(errorText_, 1);
    errorAction_ = kit::secondaryButton(QString(), false, false, errorBox_);
    errorAction_->setObjectName("pullRequestsErrorAction");
    connect(errorAction_, &QPushButton::clicked, this, [this] {
      // The action is asked for at the click and not stored, so it belongs to the error present at
      // that moment. An empty function means there is nothing to run.
      if (auto run = part_.forgeErrActionFunc()) run();
    });
    err->addWidget(errorAction_, 0, Qt::AlignTop);
    col->addWidget(errorBox_);

    loading_ = new kit::BusyLabel(QString(), true, 0, 10.5, &DesignPalette::TextMuted, this);
    col->addWidget(loading_);
    // List and footer share one page, so sync() can hide both with a single call when there are no
    // items.
    auto* listPage = new QWidget(this);
    listPage_ = listPage;
    auto* listCol = new QVBoxLayout(listPage);
    listCol->setContentsMargins(0, 0, 0, 0);
    listCol->setSpacing(6);
    rowsBox_ = new QWidget;
    rows_ = new QVBoxLayout(rowsBox_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(2);
    // This stretch must stay the last item of the layout. It takes the spare height, so a few rows
    // sit at the top instead of spreading out, and syncRows() inserts new rows just before it.
    rows_->addStretch(1);
    list_ = kit::fixedScroll(listPage, 300, rowsBox_);
    list_->setObjectName("pullRequestList");
    listCol->addWidget(list_);
    footer_ = new QWidget(listPage);
    auto* foot = new QHBoxLayout(footer_);
    foot->setContentsMargins(0, 0, 0, 0);
    foot->setSpacing(8);
    more_ = kit::secondaryButton(QString(), false, false, footer_);
    more_->setObjectName("pullRequestsLoadMore");
    connect(more_, &QPushButton::clicked, this, [this] { part_.loadMorePullRequests(); });
    foot->addWidget(more_);
    moreSpin_ = new kit::Spinner(&DesignPalette::TextMuted, 12, footer_);
    foot->addWidget(moreSpin_);
    // Pushes the cap note to the right edge, away from Load more and its spinner.
    foot->addStretch(1);
    cap_ = kit::plainLabel(footer_, &DesignPalette::TextFaint, 10.5);
    cap_->setObjectName("pullRequestsCap");
    foot->addWidget(cap_);
    listCol->addWidget(footer_);
    col->addWidget(listPage);
    empty_ = kit::plainLabel(this, &DesignPalette::TextMuted, 11.5, 0, true);
    empty_->setObjectName("pullRequestsEmpty");
    empty_->setContentsMargins(0, 12, 0, 12);  // room between the header and the buttons
    col->addWidget(empty_);

    checksPanel_ = new QWidget(this);
    checksPanel_->setObjectName("pullRequestChecksPanel");
    auto* checksCol = new QVBoxLayout(checksPanel_);
    checksCol->setContentsMargins(0, 4, 0, 0);
    checksCol->setSpacing(4);
    auto* checksHead = new QHBoxLayout;
    checksFor_ = kit::plainLabel(checksPanel_, &DesignPalette::TextMuted, 10.5);
    checksFor_->setFont(kit::uiFontPx(10.5, 600));
    checksFor_->setObjectName("pullRequestChecksFor");
    checksHead->addWidget(checksFor_, 1);
    checksSpin_ = new kit::Spinner(&DesignPalette::TextMuted, 12, checksPanel_);
    checksHead->addWidget(checksSpin_);
    checksSummary_ = kit::plainLabel(checksPanel_, &DesignPalette::TextMuted, 10.5);
    checksSummary_->setObjectName("pullRequestChecksPanelSummary");
    checksHead->addWidget(checksSummary_);
    checksCol->addLayout(checksHead);
    runsBox_ = new QWidget;
    runs_ = new QVBoxLayout(runsBox_);
    runs_->setContentsMargins(0, 0, 0, 0);
    runs_->setSpacing(0);
    // The same trailing stretch as in the list; syncChecks() relies on it for its insert position.
    runs_->addStretch(1);
    runsList_ = kit::fixedScroll(checksPanel_, 110, runsBox_);
    checksCol->addWidget(runsList_);
    col->addWidget(checksPanel_);

    refresh_ = kit::secondaryButton(QString(), false, false, this);
    refresh_->setObjectName("pullRequestsRefresh");
    connect(refresh_, &QPushButton::clicked, this, [this] { part_.reloadPullRequests(); });
    create_ = kit::secondaryButton(QString(), true, false, this);
    create_->setObjectName("pullRequestsCreate");
    connect(create_, &QPushButton::clicked, this, [this] { part_.openCreatePullRequest(); });
    close_ = kit::secondaryButton(QString(), false, false, this);
    close_->setObjectName("pullRequestsClose");
    connect(close_, &QPushButton::clicked, this, [this] { part_.closePullRequests(); });
    kit::edgeRow(col, {refresh_}, {create_, close_}, 8);
  }

  // Rewrites the dialog from the part's current state and can be run any number of times. Labels
  // and tooltips are set here and not in the constructor, so a language switch reaches an open
  // dialog with the next call.
  void sync() override {
    const model::ForgePullRequests& info = part_.forgeInfo;
    setWindowTitle(qs(L::WorkbenchPullRequestsTitle()));
    const std::string header = forgeHeaderText(info);
    headerText_->setTextIfChanged(kit::shownText(header));
    // Before a first listing only the host is known: no gap before it.
    headerText_->setVisible(!header.empty());
    host_->setFullText(kit::shownText(info.Host));
    refreshIcon_->setHint(QString());
    refreshIcon_->setToolTip(qs(L::WorkbenchPullRequestsRefresh()));
    refreshIcon_->setAccessibleName(qs(L::WorkbenchPullRequestsRefresh()));
    refreshIcon_->setAllowed(!part_.forgeBusy);

    // The error does not depend on the list: when items are present as well, the box appears above
    // them and the rows stay usable.
    errorBox_->setVisible(!part_.forgeLoadErr.empty());
    setParagraph(*errorText_, part_.forgeLoadErr, 150);
    const std::string action = part_.forgeErrAction();
    errorAction_->setLabel(qs(action));
    // Some errors offer no action; an empty label then hides the button instead of leaving a blank
    // one.
    errorAction_->setVisible(!action.empty());

    syncRows(info);
    const bool any = !info.Items.empty();
    loading_->setText(qs(L::WorkbenchPullRequestsLoading()));
    empty_->setTextIfChanged(qs(L::WorkbenchPullRequestsEmpty()));
    // Without items one of three things shows. While a load runs it is the loading line; after a
    // failure it is the error box by itself; otherwise it is the note that the list is empty. Once
    // there are items they stay visible during a reload, so refreshing does not blank the dialog.
    loading_->setVisible(part_.forgeBusy && !any);
    listPage_->setVisible(any);
    empty_->setVisible(!any && !part_.forgeBusy && part_.forgeLoadErr.empty());
    footer_->setVisible(info.HasMore || info.Capped);
    more_->setLabel(qs(L::WorkbenchPullRequestsLoadMore()));
    more_->setVisible(info.HasMore);
    // Blocked during a reload as well as during its own load, so a further page is not requested
    // from here while the list itself is being fetched again.
    more_->setAllowed(!part_.forgeMoreBusy && !part_.forgeBusy);
    moreSpin_->setVisible(part_.forgeMoreBusy);
    cap_->setTextIfChanged(qs(L::WorkbenchPullRequestsCap(std::to_string(info.Cap))));

    syncChecks();

    refresh_->setLabel(qs(L::WorkbenchPullRequestsRefresh()));
    refresh_->setAllowed(!part_.forgeBusy);
    create_->setLabel(qs(L::WorkbenchCreatePullRequest()));
    create_->setAllowed(part_.canCreatePullRequest());
    close_->setLabel(qs(L::WorkbenchClose()));
  }

 private:
  // Brings the rows in line with the items in two steps: a refill when items or language changed,
  // then the cheap syncState() for each row. After the refill, rowWidgets_[i] shows shown_[i].
  // Widgets are reused: going from 30 items to 28 deletes two rows, and going from 30 to 60
  // creates thirty.
  void syncRows(const model::ForgePullRequests& info) {
    // The translated text of the Open button serves as the language marker. If it differs from the
    // one stored at the last fill, the rows are refilled even though the items are equal.
    if (!sameItems(info.Items, shown_) || language_ != qs(L::WorkbenchPullRequestsOpen())) {
      // A copy, because the part changes its own list in place; the next sync() needs the earlier
      // values to compare against.
      shown_ = info.Items;
      language_ = qs(L::WorkbenchPullRequestsOpen());
      while (rowWidgets_.size() > shown_.size()) {
        // Deleting a child widget also takes it out of its layout, so rows_ needs no separate
        // removal.
        delete rowWidgets_.back();
        rowWidgets_.pop_back();
      }
      while (rowWidgets_.size() < shown_.size()) {
        auto* r = new PullRequestRow(part_, rowsBox_);
        // count() includes the trailing stretch, so count() - 1 is the place just before it. With
        // the stretch alone the count is 1 and the first row goes to 0; the second finds a count
        // of 2 and goes to 1.
        rows_->insertWidget(rows_->count() - 1, r);
        rowWidgets_.push_back(r);
      }
      // Refills the kept rows too, since one that showed #7 may now stand for #9 after a new item
      // arrived on top.
      for (size_t i = 0; i < shown_.size(); ++i) {
        rowWidgets_[i]->fill(static_cast<int>(i), shown_[i]);
      }
    }
    // Outside the condition on purpose: the selection and a running checks load change while the
    // items stay equal.
    for (PullRequestRow* r : rowWidgets_) r->syncState();
  }

  // Shows the checks of one pull request below the list. forgeChecksFor holds its number, and 0
  // means that no checks were asked for.
  void syncChecks() {
    const bool shown = part_.forgeChecksFor > 0;
    checksPanel_->setVisible(shown);
    // Run rows from an earlier view may stay behind in the hidden panel. That does no harm, as
    // they are trimmed and refilled before the panel is shown with content again.
    if (!shown) return;
    const bool busy = part_.forgeChecksBusy;
    checksFor_->setTextIfChanged(
        qs(L::WorkbenchPullRequestsChecksFor(std::to_string(part_.forgeChecksFor))));
    // Spinner and summary take turns, so no totals are shown while the checks are still loading.
    checksSpin_->setVisible(busy);
    checksSummary_->setVisible(!busy);
    checksSummary_->setTextIfChanged(qs(
        checksSummary(part_.forgeChecks.State, part_.forgeChecks.Passed, part_.forgeChecks.Total)));
    const auto& runs = part_.forgeChecks.Runs;
    while (runWidgets_.size() > runs.size()) {
      delete runWidgets_.back();
      runWidgets_.pop_back();
    }
    while (runWidgets_.size() < runs.size()) {
      auto* r = new CheckRunRow(part_, runsBox_);
      runs_->insertWidget(runs_->count() - 1, r);
      runWidgets_.push_back(r);
    }
    // Unlike the pull request rows, these are refilled on each sync() while the panel is shown, so
    // neither a stored copy nor a language marker is needed.
    for (size_t i = 0; i < runs.size(); ++i) runWidgets_[i]->fill(runs[i]);
    // Hidden during a load, because the heading already names the new pull request while the runs
    // held by the part may still belong to the one before.
    runsList_->setVisible(!busy && !runs.empty());
  }

  // Held by reference, so the part has to outlive the dialog.
  PullRequestsPart& part_;
  SessionPart& session_;
  kit::TextLabel* headerText_;
  ElidedLabel* host_;
  kit::KitButton* refreshIcon_;
  FilledBox* errorBox_;
  kit::TextLabel* errorText_;
  kit::KitButton* errorAction_;
  kit::BusyLabel* loading_;
  QWidget* listPage_;
  QWidget* rowsBox_;
  QVBoxLayout* rows_;
  QScrollArea* list_;
  // Rows in list order. rowsBox_ owns the widgets and this vector merely points at them, so
  // deleting a row must go together with pop_back().
  std::vector<PullRequestRow*> rowWidgets_;
  // The items as last written into the rows, compared by sameItems() on the next sync().
  std::vector<model::PullRequest> shown_;
  // The Open label at the last fill. It starts empty, so the first sync() with a real label takes
  // the refill path.
  QString language_;
  QWidget* footer_;
  kit::KitButton* more_;
  kit::Spinner* moreSpin_;
  kit::TextLabel* cap_;
  kit::TextLabel* empty_;
  QWidget* checksPanel_;
  kit::TextLabel* checksFor_;
  kit::Spinner* checksSpin_;
  kit::TextLabel* checksSummary_;
  QWidget* runsBox_;
  QVBoxLayout* runs_;
  QScrollArea* runsList_;
  // Rows of the checks panel in the order of the runs, owned by runsBox_ in the same way as the
  // list rows.
  std::vector<CheckRunRow*> runWidgets_;
  kit::KitButton* refresh_;
  kit::KitButton* create_;
  kit::KitButton* close_;
};

// The create dialog. What the user enters lives in the part's forgeCreate fields and not in the
// widgets: the handlers write each edit there, and sync() writes the stored values back. Code that
// needs to preset or clear the form therefore changes the part and lets a sync() show it.
class CreatePullRequestModal : public QWidget, public Syncable {
 public:
  explicit CreatePullRequestModal(PullRequestsPart& part) : part_(part), session_(part.session()) {
    setObjectName("createPullRequestModal");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(8);
    error_ = kit::plainLabel(this, &DesignPalette::Danger, 10.5, 0, true);
    error_->setObjectName("createPullRequestError");
    col->addWidget(error_);

    titleLabel_ = kit::plainLabel(this, &DesignPalette::TextMuted, 10.5);
    col->addWidget(titleLabel_);
    title_ = new QLineEdit(this);
    title_->setObjectName("createPullRequestTitle");
    title_->setFixedHeight(30);
    // textEdited fires for typing but not for text set by code, so kit::bindText() in sync() does
    // not come back here and start another refresh. The refresh is needed because the title
    // decides whether Create is allowed.
    connect(title_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.forgeCreateTitle = t.toStdString();
      session_.refresh();
    });
    col->addWidget(title_);

    auto* branches = new QHBoxLayout;
    branches->setSpacing(12);
    auto* sourceCol = new QVBoxLayout;
    sourceCol->setSpacing(4);
    sourceLabel_ = kit::plainLabel(this, &DesignPalette::TextMuted, 10.5);
    sourceCol->addWidget(sourceLabel_);
    // A label and not a field: the source branch is shown here but cannot be edited.
    source_ = elided(&DesignPalette::TextSoft, 11.5, this, Qt::ElideMiddle);
    source_->setObjectName("createPullRequestSource");
    source_->setFont(kit::monoFontPx(11.5));
    source_->setFixedHeight(28);
    sourceCol->addWidget(source_);
    branches->addLayout(sourceCol, 1);
    auto* targetCol = new QVBoxLayout;
    targetCol->setSpacing(4);
    targetLabel_ = kit::plainLabel(this, &DesignPalette::TextMuted, 10.5);
    targetCol->addWidget(targetLabel_);
    target_ = new QLineEdit(this);
    target_->setObjectName("createPullRequestTarget");
    target_->setFont(kit::monoFontPx(11.5));
    target_->setFixedHeight(28);
    connect(target_, &QLineEdit::textEdited, this, [this](const QString& t) {
      part_.forgeCreateTarget = t.toStdString();
      session_.refresh();
    });
    targetCol->addWidget(target_);
    branches->addLayout(targetCol, 1);
    col->addLayout(branches);

    bodyLabel_ = kit::plainLabel(this, &DesignPalette::TextMuted, 10.5);
    col->addWidget(bodyLabel_);
    body_ = new QPlainTextEdit(this);
    body_->setObjectName("createPullRequestBody");
    body_->setFixedHeight(90);
    // QPlainTextEdit has no signal for user edits alone; textChanged also fires when sync() sets
    // the text. The handler therefore just stores the text. A session_.refresh() here could be
    // triggered from within sync() itself.
    connect(body_, &QPlainTextEdit::textChanged, this,
            [this] { part_.forgeCreateBody = body_->toPlainText().toStdString(); });
    col->addWidget(body_);

    auto* draftRow = new QHBoxLayout;
    draftRow->setSpacing(10);
    draft_ = new kit::CheckBox(QString(), this);
    draft_->setObjectName("createPullRequestDraft");
    // clicked comes from the user and not from setChecked(), so showing the stored value does not
    // write it back.
    connect(draft_, &QCheckBox::clicked, this, [this](bool on) {
      part_.forgeCreateDraft = on;
      session_.refresh();
    });
    draftRow->addWidget(draft_, 0, Qt::AlignTop);
    draftNote_ = paragraphLabel(&DesignPalette::TextMuted, 10.5, this);
    draftNote_->setObjectName("createPullRequestDraftNote");
    draftRow->addWidget(draftNote_, 1);
    col->addLayout(draftRow);

    cancel_ = kit::secondaryButton(QString(), false, false, this);
    cancel_->setObjectName("createPullRequestCancel");
    connect(cancel_, &QPushButton::clicked, this, [this] { part_.closeCreatePullRequest(); });
    create_ = kit::primaryActionButton(QString(), false, false, this);
    create_->setObjectName("createPullRequestAction");
    connect(create_, &QPushButton::clicked, this, [this] { part_.requestCreatePullRequest(); });
    kit::footerRow(col, {cancel_, create_});
  }

  // Copies the form's state from the part into the widgets. As in the list dialog, the texts are
  // set here so that a language switch takes effect.
  void sync() override {
    const bool busy = part_.forgeCreateBusy;
    setWindowTitle(qs(L::WorkbenchCreatePullRequestTitle()));
    error_->setVisible(!part_.forgeCreateErr.empty());
    error_->setTextIfChanged(kit::shownText(part_.forgeCreateErr));
    titleLabel_->setTextIfChanged(qs(L::WorkbenchCreatePullRequestTitleLabel()));
    title_->setPlaceholderText(qs(L::WorkbenchCreatePullRequestTitlePlaceholder()));
    kit::bindText(title_, part_.forgeCreateTitle);
    // The fields are locked while the request runs, so the form cannot drift away from what is
    // being created.
    title_->setEnabled(!busy);
    sourceLabel_->setTextIfChanged(qs(L::WorkbenchCreatePullRequestSource()));
    source_->setFullText(kit::shownText(part_.forgeCreateSource));
    targetLabel_->setTextIfChanged(qs(L::WorkbenchCreatePullRequestTarget()));
    kit::bindText(target_, part_.forgeCreateTarget);
    target_->setEnabled(!busy);
    bodyLabel_->setTextIfChanged(qs(L::WorkbenchCreatePullRequestBody()));
    body_->setPlaceholderText(qs(L::WorkbenchCreatePullRequestBodyPlaceholder()));
    kit::bindText(body_, part_.forgeCreateBody);
    body_->setEnabled(!busy);
    const bool drafts = part_.forgeInfo.DraftSupported;
    if (draft_->text() != qs(L::WorkbenchCreatePullRequestDraft())) {
      draft_->setText(qs(L::WorkbenchCreatePullRequestDraft()));
    }
    // Without draft support the box is shown unchecked even if forgeCreateDraft is true; the
    // stored value itself is not touched here. The note beside the box then gives the reason in a
    // fainter colour.
    kit::bindSwitch(draft_, part_.forgeCreateDraft && drafts);
    draft_->setEnabled(drafts && !busy);
    setParagraph(*draftNote_,
                 drafts ? L::WorkbenchCreatePullRequestDraftHint()
                        : L::WorkbenchCreatePullRequestDraftUnsupported(),
                 drafts ? 100 : 145);
    draftNote_->setRole(drafts ? &DesignPalette::TextMuted : &DesignPalette::TextFaint);
    cancel_->setLabel(qs(L::ActionCancel()));
    cancel_->setAllowed(!busy);
    create_->setLabel(qs(L::WorkbenchCreatePullRequest()));
    create_->setBusy(busy);
    // Spaces alone are no title: "   " trims to nothing and Create is not allowed.
    create_->setAllowed(!base::TrimSpace(part_.forgeCreateTitle).empty());
  }

 private:
  PullRequestsPart& part_;
  SessionPart& session_;
  kit::TextLabel* error_;
  kit::TextLabel* titleLabel_;
  QLineEdit* title_;
  kit::TextLabel* sourceLabel_;
  ElidedLabel* source_;
  kit::TextLabel* targetLabel_;
  QLineEdit* target_;
  kit::TextLabel* bodyLabel_;
  QPlainTextEdit* body_;
  kit::CheckBox* draft_;
  kit::TextLabel* draftNote_;
  kit::KitButton* cancel_;
  kit::KitButton* create_;
};

}  // namespace

// Registers a factory for each of the two dialogs; no widget is built here. The lambdas hold the
// part by reference, so it must live for as long as the stack may call them.
void registerPullRequestsModals(DialogStack& stack, PullRequestsPart& part) {
  stack.registerDialog(
      kPullRequestsDialog, [&part]() { return new PullRequestsModal(part); }, 760);
  stack.registerDialog(
      kCreatePullRequestDialog, [&part]() { return new CreatePullRequestModal(part); }, 560);
}

}  // namespace larkspire::views
