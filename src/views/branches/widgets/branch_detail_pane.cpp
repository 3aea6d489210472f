// The detail pane of the selected branch: its header, upstream, counters,
// actions and three most recent commits.

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/branches/branches_part.h"
#include "views/branches/widgets/branches_pane.h"
#include "views/framework/format.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/retranslate.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Prepares text from the repository for display on one line. The result is for labels and tooltips
// alone: the buttons pass the branch's raw name to the part.
QString lineShown(std::string_view text) {
  return kit::shownText(branchLineText(text));
}

// Qt labels detect rich text by default. Plain text is forced so that a branch name or commit
// subject such as "<b>x</b>" is shown as written.
kit::TextLabel* label(QWidget* parent, kit::Role colour, QFont font) {
  auto* l = new kit::TextLabel(QString(), colour, parent);
  l->setFont(font);
  l->setTextFormat(Qt::PlainText);
  return l;
}

// Made without text; sync() sets both its words and whether it is visible.
kit::TextLabel* badge(QWidget* parent) {
  auto* b = label(parent, &DesignPalette::TextMuted, kit::uiFontPx(9.5, 600));
  b->setObjectName("softBadge");
  b->setStyleSheet("padding: 1px 6px; border-radius: 3px; background: rgba(127,127,127,0.16);");
  return b;
}

// One cell of the counter strip: a 10 px label over a 17 px value.
kit::TextLabel* counterCell(QHBoxLayout* row, QWidget* parent, kit::CatalogueText caption,
                            kit::Role valueColour) {
  // Only the value label is returned, because the caption looks after itself: its retranslate
  // callback sets it, while sync() fills in the number. The cell's stretch of 1 gives the counters
  // equal shares of the row.
  auto* cell = new QWidget(parent);
  auto* col = new QVBoxLayout(cell);
  col->setContentsMargins(10, 8, 10, 8);
  col->setSpacing(2);
  auto* cap = label(cell, &DesignPalette::TextMuted, kit::uiFontPx(10));
  kit::retranslate(*cap, caption, [cap](const QString& t) { cap->setText(t); });
  col->addWidget(cap);
  auto* value = label(cell, valueColour, kit::uiFontPx(17, 600));
  col->addWidget(value);
  row->addWidget(cell, 1);
  return value;
}

}  // namespace

// Builds every fixed widget once and leaves the branch's data to sync(). The stack's pages are
// chosen by number there, so the order in which they are added must hold: 0 is the spinner, 1 the
// empty state and 2 the branch's details, added at the end.
BranchDetailPane::BranchDetailPane(BranchesPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()) {
  setObjectName("branchDetailPane");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  body_ = new QStackedWidget(this);
  outer->addWidget(body_);
  body_->addWidget(new kit::PaneSpinner(body_));
  none_ = kit::emptyState(QString(), QString(), body_);
  body_->addWidget(none_);

  auto* shown = new QWidget(body_);
  auto* col = new QVBoxLayout(shown);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // the header bar
  auto* header = new QFrame(shown);
  header->setObjectName("viewerHeader");
  auto* headRow = new QHBoxLayout(header);
  headRow->setContentsMargins(14, 8, 14, 8);
  headRow->setSpacing(8);
  headWord_ = label(header, &DesignPalette::TextFaint, kit::monoFontPx(10.5));
  headWord_->setObjectName("branchDetailWord");
  headRow->addWidget(headWord_);
  headName_ = label(header, &DesignPalette::Text, kit::monoFontPx(11.5));
  // With an ignored width hint, a long name cannot force the pane wider. The same name appears in
  // full in the title below, which wraps.
  headName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  headRow->addWidget(headName_, 1);
  currentBadge_ = badge(header);
  headRow->addWidget(currentBadge_);
  col->addWidget(header);
  col->addWidget(kit::divider(Qt::Horizontal, shown));

  auto* scroll = new QScrollArea(shown);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget(scroll);
  auto* b = new QVBoxLayout(page);
  b->setContentsMargins(18, 16, 18, 16);
  b->setSpacing(12);
  title_ = label(page, &DesignPalette::Text, kit::uiFontPx(21, 600));
  title_->setWordWrap(true);
  b->addWidget(title_);

  auto* meta = new QHBoxLayout();
  meta->setSpacing(6);
  upstream_ = label(page, &DesignPalette::TextSoft, kit::monoFontPx(11));
  meta->addWidget(upstream_);
  noUpstream_ = badge(page);
  meta->addWidget(noUpstream_);
  auto* dot = label(page, &DesignPalette::TextFaint, kit::uiFontPx(11));
  dot->setText("·");
  meta->addWidget(dot);
  when_ = label(page, &DesignPalette::TextMuted, kit::uiFontPx(11));
  meta->addWidget(when_);
  remoteBadge_ = badge(page);
  meta->addWidget(remoteBadge_);
  meta->addStretch(1);
  b->addLayout(meta);

  auto* strip = new QFrame(page);
  strip->setObjectName("branchCounters");
  strip->setStyleSheet(
      "#branchCounters { border: 1px solid rgba(127,127,127,0.35); border-radius: 6px; }");
  auto* stripRow = new QHBoxLayout(strip);
  stripRow->setContentsMargins(0, 0, 0, 0);
  stripRow->setSpacing(0);
  ahead_ = counterCell(stripRow, strip, &L::WorkbenchAhead, &DesignPalette::Accent);
  behind_ = counterCell(stripRow, strip, &L::WorkbenchBehind, &DesignPalette::Text);
  total_ = counterCell(stripRow, strip, &L::WorkbenchCommitTotal, &DesignPalette::Text);
  b->addWidget(strip);

  actions_ = new QWidget(page);
  auto* actionRow = new QHBoxLayout(actions_);
  actionRow->setContentsMargins(0, 0, 0, 0);
  actionRow->setSpacing(6);
  headHash_ = label(actions_, &DesignPalette::TextMuted, kit::monoFontPx(10.5));
  actionRow->addWidget(headHash_);
  // For buttons whose words are fixed: the callback sets the label from the catalogue, so sync()
  // does not have to.
  auto button = [this](kit::CatalogueText text, bool accent) {
    kit::KitButton* k = kit::secondaryButton(QString(), accent, false, actions_);
    kit::retranslate(*k, text, [k](const QString& t) { k->setLabel(t); });
    return k;
  };
  switch_ = button(&L::WorkbenchSwitchBranch, true);
  merge_ = button(&L::WorkbenchMergeIntoCurrent, false);
  rebase_ = button(&L::WorkbenchRebaseOnto, false);
  // Made without the helper above because its label depends on the branch's state and is set in
  // sync().
  delete_ = kit::secondaryButton(QString(), false, false, actions_);
  for (kit::KitButton* k : {switch_, merge_, rebase_, delete_}) actionRow->addWidget(k);
  actionRow->addStretch(1);
  // The selection is looked up at the time of the click, since the widgets outlive any one branch.
  // With nothing selected no operation starts, but acted() still runs.
  connect(switch_, &QPushButton::clicked, this, [this] {
    if (const model::Branch* br = part_.selectedBranch()) part_.switchBranch(br->Name);
    acted();
  });
  connect(merge_, &QPushButton::clicked, this, [this] {
    if (const model::Branch* br = part_.selectedBranch()) part_.mergeBranch(br->Name);
    acted();
  });
  connect(rebase_, &QPushButton::clicked, this, [this] {
    if (const model::Branch* br = part_.selectedBranch()) part_.rebaseOnto(br->Name);
    acted();
  });
  // Passes no name, unlike the other three: the part finds the shown branch itself.
  connect(delete_, &QPushButton::clicked, this, [this] {
    part_.requestDeleteShownBranch();
    acted();
  });
  b->addWidget(actions_);

  auto* caption = label(page, &DesignPalette::TextMuted, kit::uiFontPx(10.5, 600, 0.6));
  kit::retranslate(*caption, &L::WorkbenchRecentCommits,
                   [caption](const QString& t) { caption->setText(t); });
  b->addWidget(caption);
  loading_ = new kit::BusyLabel(QString(), true, 0, 10.5, &DesignPalette::TextMuted, page);
  b->addWidget(loading_);
  // Holds one row per recent commit. sync() fills and empties it, and the stretch added below
  // keeps the rows at the top.
  commits_ = new QWidget(page);
  commitRows_ = new QVBoxLayout(commits_);
  commitRows_->setContentsMargins(0, 0, 0, 0);
  commitRows_->setSpacing(4);
  b->addWidget(commits_);
  noCommits_ = label(page, &DesignPalette::TextMuted, kit::uiFontPx(11));
  b->addWidget(noCommits_);
  b->addStretch(1);
  scroll->setWidget(page);
  col->addWidget(scroll, 1);
  body_->addWidget(shown);
}

// Brings the widgets in line with the current state of the part and the session. It is written to
// be run repeatedly: most texts are set only if they changed, and the commit rows are rebuilt only
// when the commits differ.
void BranchDetailPane::sync() {
  const model::Branch* br = part_.selectedBranch();
  if (!br) {
    // With no branch selected, the spinner shows while a repository is opening and the empty state
    // otherwise. The rest of the method needs a branch, so it is skipped.
    const int page = session_.gitOpening ? 0 : 1;
    if (page == 1) none_->setTitle(qs(L::WorkbenchNoBranches()));
    if (body_->currentIndex() != page) body_->setCurrentIndex(page);
    return;
  }
  if (body_->currentIndex() != 2) body_->setCurrentIndex(2);
  // The pane reads what it shows while it shows, and once per tip.
  part_.ensureBranchDetail();
  const QString name = lineShown(br->Name);
  headWord_->setTextIfChanged(qs(L::WorkbenchDetailBranchWord()));
  headName_->setTextIfChanged(name);
  currentBadge_->setVisible(br->Current);
  currentBadge_->setTextIfChanged(qs(L::WorkbenchCurrent()));
  title_->setTextIfChanged(name);
  // An upstream made up of blanks counts as none. Exactly one of the upstream label and the "no
  // upstream" badge is visible.
  const bool upstream = !base::TrimSpace(br->Upstream).empty();
  upstream_->setVisible(upstream);
  upstream_->setTextIfChanged(lineShown(br->Upstream));
  noUpstream_->setVisible(!upstream);
  noUpstream_->setTextIfChanged(qs(L::WorkbenchNoUpstreamShort()));
  when_->setTextIfChanged(qs(formatRelativeTime(br->Time)));
  remoteBadge_->setVisible(br->Remote);
  remoteBadge_->setTextIfChanged(qs(L::WorkbenchRemoteBranches()));
  ahead_->setTextIfChanged(QString::number(br->Ahead));
  behind_->setTextIfChanged(QString::number(br->Behind));
  total_->setTextIfChanged(QString::number(session_.gitBranchTotal));

  headHash_->setVisible(br->Current);
  // Shows the first 8 characters of the hash. A shorter or empty hash is no problem, because
  // substr stops at the end of the string.
  headHash_->setTextIfChanged("HEAD · " + qs(br->Hash.substr(0, 8)));
  // The current branch shows its hash in place of the buttons: it cannot be switched to, merged
  // into itself or rebased onto itself, and Git does not delete the branch that is checked out.
  for (kit::KitButton* k : {switch_, merge_, rebase_, delete_}) k->setVisible(!br->Current);
  // Git refuses to delete a local branch that is checked out in a worktree. In that case the label
  // names the holder and the button is not allowed. A remote-tracking branch is not checked out
  // itself, so its holder stays empty.
  const std::string holder = br->Remote ? std::string() : part_.worktreeHoldingBranch(br->Name);
  delete_->setLabel(
      qs(holder.empty() ? L::WorkbenchDeleteBranch() : L::WorkbenchDeleteBranchBusy(holder)));
  // A remote-tracking branch is deleted on its remote; one whose name does
  // not split offers no delete.
  delete_->setAllowed(holder.empty() && (!br->Remote || session_.splitUpstream(br->Name)));

  // One of three things shows: the busy label while loading, then the rows if there are commits,
  // or the "no history" line if there are none.
  loading_->setVisible(part_.gitBranchLoading);
  loading_->setText(QString());
  const bool any = !part_.gitBranchLoading && !part_.gitBranchCommits.empty();
  commits_->setVisible(any);
  noCommits_->setVisible(!part_.gitBranchLoading && part_.gitBranchCommits.empty());
  noCommits_->setTextIfChanged(qs(L::WorkbenchNoHistory()));
  // The hashes in order, one to a line, identify the rows on screen. Equal keys mean the same
  // commits in the same order, so the widgets can be kept.
  std::string key;
  for (const model::CommitInfo& c : part_.gitBranchCommits) key += c.Hash + "\n";
  if (key == shownCommitsKey_) {
    // The rows stay; their ages move on and follow the language.
    for (size_t i = 0; i < commitAges_.size(); ++i) {
      // The index fits both lists, because an equal key means as many commits as there were when
      // the labels were stored.
      commitAges_[i]->setTextIfChanged(qs(formatRelativeTime(part_.gitBranchCommits[i].Time)));
    }
    return;
  }
  shownCommitsKey_ = key;
  // These labels are children of the rows deleted next, so the pointers are dropped along with
  // them.
  commitAges_.clear();
  // takeAt hands the item over to the caller without deleting its widget, so both are deleted
  // here. Deleting the row widget also deletes the labels inside it. The loop ends when the layout
  // is empty and takeAt returns null.
  while (QLayoutItem* item = commitRows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const model::CommitInfo& c : part_.gitBranchCommits) {
    auto* row = new QWidget(commits_);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(8);
    auto* hash = label(row, &DesignPalette::Accent, kit::monoFontPx(10.5));
    hash->setText(kit::shownText(c.Short));
    h->addWidget(hash);
    auto* subject = label(row, &DesignPalette::Text, kit::uiFontPx(11.5));
    subject->setText(lineShown(c.Subject));
    // Lets a long subject be cut short without widening the pane; the row's tooltip carries the
    // whole line.
    subject->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(subject, 1);
    auto* when = label(row, &DesignPalette::TextFaint, kit::uiFontPx(10));
    when->setText(qs(formatRelativeTime(c.Time)));
    h->addWidget(when);
    // Stored in the order of gitBranchCommits, which the age update above depends on.
    commitAges_.push_back(when);
    row->setToolTip(lineShown(c.Subject));
    commitRows_->addWidget(row);
  }
}

}  // namespace larkspire::views
