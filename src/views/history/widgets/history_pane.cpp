/*
 * Builds the commit history column once, then copies the state of HistoryPart into it on each
 * sync(). A click handler changes the part or the session first and calls acted() after, so
 * whoever is told finds the new state already in place. The handlers leave the widgets alone;
 * notices, chip, body page and footer follow at the next sync(). Fixed labels are bound through
 * kit::retranslate, while texts that depend on state are set in the sync methods. Further pages
 * are asked for from two places, a scroll of the list and the end of sync().
 */
#include "views/history/widgets/history_pane.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/history/history_list.h"
#include "views/history/history_part.h"
#include "views/history/widgets/history_list_view.h"
#include "views/kit/bind.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/flow_layout.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/retranslate.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Constructing the layout with w installs it on w, so a widget can be given to this once. Zero
// margins keep the row flush with the column's edges.
QHBoxLayout* historyPaneRow(QWidget* w, int spacing = 6) {
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  return row;
}

// The button starts blank and takes its text through the retranslate callback, which passes it
// through kit::actionText.
QPushButton* historyPaneGhost(kit::CatalogueText label, QWidget* parent) {
  QPushButton* b = kit::ghostButton(QString(), parent);
  kit::retranslate(*b, label,
                   [b](const QString& text) { b->setText(kit::actionText(text.toStdString())); });
  return b;
}

// isVisibleTo() asks whether w would show if its parent did, so the test holds while the whole
// pane is hidden. isVisible() would then be false for each row, and the comparison would be wrong.
void historyPaneShow(QWidget* w, bool on) {
  if (w->isVisibleTo(w->parentWidget()) != on) w->setVisible(on);
}

}  // namespace

// Creates all widgets up front, children owned by their Qt parents. It does not read the part's
// filter or notice state, so a sync() is needed before the pane shows what the part holds.
HistoryPane::HistoryPane(HistoryPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()) {
  setObjectName("historyPane");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);

  // The filter bar: the branch select takes a line of its own where it would
  // not fit whole beside the checkbox.
  auto* bar = new QWidget(this);
  auto* barRow = new kit::FlowLayout(bar, 8, 4);
  barRow->setContentsMargins(0, 0, 0, 0);
  all_ = new kit::CheckBox(QString(), bar);
  kit::retranslate(*all_, &L::WorkbenchHistoryAllBranches,
                   [this](const QString& text) { all_->setText(text); });
  // clicked, unlike toggled, is not emitted by setChecked(), so setting the box from code does not
  // come back here as a user's choice.
  connect(all_, &QCheckBox::clicked, this, [this](bool on) {
    part_.setHistoryAll(on);
    acted();
  });
  barRow->addWidget(all_);
  branchBox_ = new QWidget(bar);
  auto* branchRow = historyPaneRow(branchBox_, 4);
  branch_ = new kit::ElidedComboBox(branchBox_);
  kit::retranslate(*branch_, &L::WorkbenchHistoryBranchFilter, [this](const QString& text) {
    branch_->setToolTip(text);
    branch_->setAccessibleName(text);
  });
  branch_->setObjectName("historyBranch");
  branch_->setMinimumWidth(90);
  branch_->setMaximumWidth(220);
  // The width follows the entries, held between the 90 and 220 px set above.
  branch_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // activated comes from a user's choice and not from a change of index in code, so syncing the
  // select cannot choose a branch.
  connect(branch_, &QComboBox::activated, this, [this](int i) {
    part_.chooseHistoryBranch(kit::boundName(branch_, i));
    acted();
  });
  branchRow->addWidget(branch_);
  barRow->addWidget(branchBox_);
  fileChip_ = new QWidget(bar);
  auto* chipRow = historyPaneRow(fileChip_, 2);
  // Eliding in the middle keeps both ends of a long text in view; the tooltip set in
  // syncFilterBar() carries the whole.
  fileLabel_ = new ElidedLabel(&DesignPalette::TextMuted, Qt::ElideMiddle, fileChip_);
  fileLabel_->setFont(kit::monoFontPx(10.5));
  fileLabel_->setMaximumWidth(180);
  chipRow->addWidget(fileLabel_);
  auto* clearFile = kit::ghostButton(QStringLiteral("\u00D7"), fileChip_);
  clearFile->setObjectName("historyClearFile");
  kit::retranslate(*clearFile, &L::WorkbenchClearFileHistory,
                   [clearFile](const QString& text) { clearFile->setToolTip(text); });
  connect(clearFile, &QPushButton::clicked, this, [this] {
    part_.clearFileHistory();
    acted();
  });
  chipRow->addWidget(clearFile);
  barRow->addWidget(fileChip_);
  // As tall as the select, so that the two share a middle line.
  all_->setMinimumHeight(branch_->sizeHint().height());
  col->addWidget(bar);

  // The stale notice.
  staleRow_ = new QWidget(this);
  auto* staleLine = historyPaneRow(staleRow_);
  staleLine->addWidget(new kit::IconView(Icon::Warning, 12, &DesignPalette::Danger, staleRow_));
  auto* staleText = new kit::TextLabel(QString(), &DesignPalette::Danger, staleRow_);
  staleText->setFont(kit::uiFontPx(10.5));
  kit::retranslate(*staleText, &L::WorkbenchHistoryStaleShort,
                   [staleText](const QString& text) { staleText->setText(text); });
  staleLine->addWidget(staleText, 1);
  auto* refresh = historyPaneGhost(&L::WorkbenchRefresh, staleRow_);
  connect(refresh, &QPushButton::clicked, this, [this] {
    part_.rereadHistory();
    acted();
  });
  staleLine->addWidget(refresh);
  col->addWidget(staleRow_);

  // The compare mark.
  compareRow_ = new QWidget(this);
  auto* compareLine = historyPaneRow(compareRow_);
  compareLabel_ = new kit::TextLabel(QString(), &DesignPalette::Accent, compareRow_);
  compareLabel_->setObjectName("historyCompareMark");
  compareLabel_->setFont(kit::monoFontPx(10.5));
  compareLabel_->setProperty("kind", "markChip");
  compareLine->addWidget(compareLabel_);
  // The stretch takes the spare width, so the mark keeps its own size and the button sits at the
  // right edge.
  compareLine->addStretch(1);
  auto* clearMark = historyPaneGhost(&L::WorkbenchClearCompareMark, compareRow_);
  connect(clearMark, &QPushButton::clicked, this, [this] {
    part_.clearCompareMark();
    acted();
  });
  compareLine->addWidget(clearMark);
  col->addWidget(compareRow_);

  // The list or its empty states.
  body_ = new QStackedWidget(this);
  list_ = new HistoryList(part_, body_);
  list_->setOnActed([this] { acted(); });
  // valueChanged fires at each scroll step, so the flag is compared before and after, and acted()
  // is called only when this step changed the loading state.
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    const bool wasLoading = part_.gitHistoryLoadingMore;
    part_.maybeLoadMoreHistory(list_->atEnd());
    if (part_.gitHistoryLoadingMore != wasLoading) acted();
  });
  // The order of the addWidget() calls on body_ is a contract: sync() casts HistoryEmpty to the
  // page index, so list, spinner, no match and no commits must stay 0, 1, 2 and 3.
  body_->addWidget(list_);
  body_->addWidget(new kit::PaneSpinner(body_));
  noMatch_ = kit::emptyState(QString(), QString(), body_);
  body_->addWidget(noMatch_);
  noCommits_ = kit::emptyStateActions(QString(), QString(), body_);
  auto* first = kit::secondaryButton(QString(), false, false, noCommits_);
  kit::retranslate(*first, &L::WorkbenchCreateFirstCommit,
                   [first](const QString& text) { first->setLabel(text); });
  connect(first, &QPushButton::clicked, this, [this] {
    session_.showWorkbenchTab(WorkbenchTab::Changes);
    acted();
  });
  noCommits_->actions()->addWidget(first);
  body_->addWidget(noCommits_);
  col->addWidget(body_, 1);

  // The footer of a further page.
  footer_ = new QWidget(this);
  auto* footerCol = new QVBoxLayout(footer_);
  footerCol->setContentsMargins(4, 0, 4, 0);
  loadingMore_ = new kit::BusyLabel(QString(), true, 0, 10.5, &DesignPalette::TextMuted, footer_);
  footerCol->addWidget(loadingMore_);
  failedRow_ = new QWidget(footer_);
  auto* failedLine = historyPaneRow(failedRow_);
  auto* failedText = new kit::TextLabel(QString(), &DesignPalette::Danger, failedRow_);
  failedText->setFont(kit::uiFontPx(10.5));
  kit::retranslate(*failedText, &L::WorkbenchHistoryLoadMoreFailed,
                   [failedText](const QString& text) { failedText->setText(text); });
  failedLine->addWidget(failedText, 1);
  auto* loadMore = historyPaneGhost(&L::WorkbenchLoadMore, failedRow_);
  loadMore->setObjectName("historyLoadMore");
  // An explicit request: unlike the scroll path, it does not depend on the list's end being in
  // view.
  connect(loadMore, &QPushButton::clicked, this, [this] {
    part_.loadMoreHistory();
    acted();
  });
  failedLine->addWidget(loadMore);
  footerCol->addWidget(failedRow_);
  col->addWidget(footer_);
}

// Reads the page on display, which changes in sync(), so it can lag behind the part until then.
int HistoryPane::bodyIndex() const {
  return body_->currentIndex();
}

void HistoryPane::sync() {
  syncFilterBar();
  syncNotices();
  const HistoryEmpty empty = historyEmpty(part_);
  // Relies on the enum's values matching the order in which the pages were added.
  const int page = static_cast<int>(empty);
  if (body_->currentIndex() != page) body_->setCurrentIndex(page);
  if (empty == HistoryEmpty::NoMatches) {
    noMatch_->setTitle(qs(L::WorkbenchHistorySearchEmpty()));
    noMatch_->setMessage(kit::shownText(part_.gitHistorySearch));
  } else if (empty == HistoryEmpty::NoCommits) {
    noCommits_->setTitle(qs(L::WorkbenchNoHistory()));
    noCommits_->setMessage(qs(historyNoCommitsHint(session_)));
  }
  // The list must take its new rows before atEnd() is asked below. That check also serves a list
  // too short to scroll, which sends no scroll signal: 50 rows of 46 px fill 2,300 px, so in a
  // 2,400 px viewport the end is in view at once.
  list_->sync();
  // Runs before the end check because a footer shown or hidden changes the height left to the
  // list.
  syncFooter();
  // After the list is laid out: is its end in view?
  if (empty == HistoryEmpty::None) part_.maybeLoadMoreHistory(list_->atEnd());
  // The check above may have started a load, which the first footer pass could not know of.
  syncFooter();
}

void HistoryPane::syncFilterBar() {
  kit::bindSwitch(all_, part_.gitHistoryAll);
  const bool branchShown = part_.historyBranchSelectShown();
  historyPaneShow(branchBox_, branchShown);
  if (branchShown) {
    // Names go in before the selection, since boundIndex() looks the label up in the select
    // itself. A hidden select is skipped and keeps its old entries.
    kit::bindNames(branch_, part_.historyBranchLabels());
    kit::bindSelect(branch_, kit::boundIndex(branch_, part_.historyBranchLabelShown()));
  }
  const bool file = !part_.gitHistoryPath.empty();
  historyPaneShow(fileChip_, file);
  if (file) {
    const QString text =
        kit::shownText(historyFileChipText(part_.gitHistoryPath, part_.gitHistoryRef));
    // Compares the full text, not the elided one on screen, so an unchanged chip is left alone at
    // any width.
    if (fileLabel_->fullText() != text) {
      fileLabel_->setFullText(text);
      fileLabel_->setToolTip(text);
    }
  }
}

void HistoryPane::syncNotices() {
  historyPaneShow(staleRow_, part_.gitHistoryStale);
  // An empty base means that no commit is marked.
  const bool marked = !part_.gitCompareBase.empty();
  historyPaneShow(compareRow_, marked);
  if (marked) {
    compareLabel_->setTextIfChanged(kit::shownText(L::WorkbenchCompareMarked(
        historyCompareMarkHash(part_.gitCompareBase, part_.gitCompareBaseShort))));
  }
}

void HistoryPane::syncFooter() {
  const bool loading = part_.gitHistoryLoadingMore;
  // Loading wins over an earlier failure, and a failure counts only while more pages exist. With
  // loading and failed both set, the busy label shows alone; with failed set but nothing more to
  // load, the whole footer hides.
  const bool failed = !loading && part_.gitHistoryLoadMoreFailed && part_.gitHistoryHasMore;
  historyPaneShow(footer_, loading || failed);
  historyPaneShow(loadingMore_, loading);
  if (loading) loadingMore_->setText(qs(L::WorkbenchHistoryLoadingMore()));
  historyPaneShow(failedRow_, failed);
}

}  // namespace larkspire::views
