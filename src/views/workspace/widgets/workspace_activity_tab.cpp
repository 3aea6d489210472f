/*
 * Shows the activity tab: a filter bar, a status line and a stack with the commit list, a busy
 * sign or an empty state. The constructor builds the widgets once with blank texts, and sync fills
 * them from WorkspacePart, so it has to run before the tab shows anything useful and again after
 * each change. User actions go to the part first and then call acted_. The commit rows are the
 * costly piece, so syncList rebuilds them only when activityKey gives a new key.
 */
#include "views/workspace/widgets/workspace_activity_tab.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/columns.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"
#include "views/workspace/workspace_part.h"

namespace larkspire::views::workspace_ui {

using namespace kit;
namespace L = locales;

namespace {

// The widest a repository or ref chip of a row grows.
constexpr int kActivityChipWidth = 150;

QWidget* activityRow(WorkspacePart& part, const model::WorkspaceActivityCommit& c, QWidget* parent,
                     QAbstractButton*& button, const std::function<void()>& acted) {
  SessionPart& s = part.session();
  QHBoxLayout* row = nullptr;
  HoverRow* b = borderedRow(parent, row);
  listRowTooltip(b, qs(L::WorkspaceActivityOpenCommit(c.RepoName, c.Short)));
  // The commit is captured by value, because the row can be clicked after a later read has
  // replaced the list it came from. With b as the context, the connection ends together with the
  // row.
  QObject::connect(b, &QPushButton::clicked, b, [&part, c, acted] {
    part.openWorkspaceActivityCommit(c);
    acted();
  });
  // A commit without an avatar seed uses its repository's name, so the rows of one repository get
  // the same seed.
  row->addWidget(avatar(s, c.AvatarSeed.empty() ? c.RepoName : c.AvatarSeed,
                        shownRepoIs(s, c.RepoPath), 24, b),
                 0, Qt::AlignVCenter);
  auto* mid = new QVBoxLayout;
  mid->setSpacing(3);
  auto* first = new QHBoxLayout;
  first->setSpacing(6);
  // Every text of the row gives way, so a long name, subject, author or ref
  // never pushes the row past the page or over its neighbours.
  first->addWidget(chip(b, c.RepoName, &DesignPalette::TextMuted, kActivityChipWidth));
  auto* subject = elided(b, &DesignPalette::Text, 12, 500);
  subject->setFullText(shownText(c.Subject));
  // The stretch gives the subject the width that the chip leaves free.
  first->addWidget(subject, 1);
  mid->addLayout(first);
  auto* second = new QHBoxLayout;
  second->setSpacing(6);
  auto* author = new ElidedLabel(&DesignPalette::TextMuted, Qt::ElideRight, b);
  author->setTextFormat(Qt::PlainText);
  author->setFont(uiFontPx(11));
  author->setFullText(shownText(c.Author));
  second->addWidget(author);
  auto* hash = monoLabel(b, &DesignPalette::TextFaint, 10.5);
  hash->setText(shownText(c.Short));
  second->addWidget(hash);
  for (const std::string& ref : workspaceActivityRefChips(c.Refs)) {
    second->addWidget(chip(b, ref, &DesignPalette::TextMuted, kActivityChipWidth));
  }
  second->addStretch(1);
  mid->addLayout(second);
  row->addLayout(mid, 1);
  auto* when = plainLabel(b, &DesignPalette::TextFaint, 11);
  when->setText(qs(formatRelativeTime(c.Time)));
  row->addWidget(when, 0, Qt::AlignVCenter);
  // Returned a second time as a button, so that syncList can keep it in buttons_ next to the
  // widget it lays out.
  button = b;
  return b;
}

// What the list shows: a change rebuilds it.
std::string activityKey(const WorkspacePart& part) {
  const SessionPart& s = part.session();
  // The root is part of the key because each avatar is built with shownRepoIs, so opening another
  // repository has to rebuild the rows.
  std::string key = s.gitRepo ? s.gitRepo->Root : std::string();
  // The load time makes a new read rebuild the list even if it brought the same commits, which
  // also writes the relative times anew. The title is a catalog text, so a change of language
  // changes the key.
  key += '\n' + std::to_string(part.workspaceActivityAt.UnixMilli()) + L::WorkspaceTitle();
  // The zero character parts path and hash, so that two different pairs do not run together into
  // the same text.
  for (const auto& c : part.workspaceActivity.Commits) key += '\n' + c.RepoPath + '\0' + c.Hash;
  return key;
}

}  // namespace

// After the initialisers acted has been moved from, so the body and its handlers must use acted_.
ActivityTab::ActivityTab(WorkspacePart& part, std::function<void()> acted, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()), acted_(std::move(acted)) {
  auto* ac = new QVBoxLayout(this);
  ac->setContentsMargins(0, 0, 0, 0);
  ac->setSpacing(8);
  auto* bar = new QHBoxLayout;
  bar->setSpacing(6);
  filter_ = new QueueSearchField(QString(), this);
  filter_->setFixedWidth(300);
  filter_->onChange([this](const QString& t) {
    part_.setWorkspaceActivityQuery(t.toStdString());
    acted_();
  });
  bar->addWidget(filter_);
  clear_ = secondaryButton(QString(), false, false, this);
  connect(clear_, &QPushButton::clicked, this, [this] {
    part_.clearWorkspaceActivityQuery();
    // The part's query is emptied before the field. If clearing the field reports a change,
    // setWorkspaceActivityQuery then finds the same empty text and starts no second read.
    filter_->edit()->clear();
    acted_();
  });
  bar->addWidget(clear_);
  bar->addStretch(1);
  refresh_ = toolButton(Icon::Refresh, QString(), QString(), false, this);
  connect(refresh_, &QPushButton::clicked, this, [this] {
    part_.refreshWorkspaceActivity();
    acted_();
  });
  bar->addWidget(refresh_);
  ac->addLayout(bar);

  QHBoxLayout* line = nullptr;
  ac->addWidget(statusLine(this, line));
  busy_ = new BusyLabel(QString(), true, 0, 11, &DesignPalette::TextMuted, this);
  line->addWidget(busy_);
  updated_ = statusItem(this, std::nullopt, &DesignPalette::TextMuted);
  count_ = statusItem(this, std::nullopt, &DesignPalette::TextMuted);
  truncated_ = statusItem(this, std::nullopt, &DesignPalette::TextMuted);
  stale_ = statusItem(this, std::nullopt, &DesignPalette::Warning);
  err_ = statusItem(this, Icon::Warning, &DesignPalette::Danger);
  failed_ = statusItem(this, Icon::Warning, &DesignPalette::Warning);
  // The order of this list is the order of the items on the status line, after the busy label.
  for (StatusItem* s : {&updated_, &count_, &truncated_, &stale_, &err_, &failed_}) {
    line->addWidget(s->box);
  }
  line->addStretch(1);

  stack_ = new QStackedWidget(this);
  noRepos_ = noReposState(session_, stack_, acted_);
  stack_->addWidget(noRepos_);
  // The scroll area and its column belong together: syncList puts rows into rows_ and makes them
  // children of the widget inside list_.
  list_ = kit::scrollColumn(stack_, rows_, 4, 4);
  stack_->addWidget(list_);
  loadingBox_ = centredBusy(stack_, loading_);
  stack_->addWidget(loadingBox_);
  empty_ = emptyState(QString(), QString(), stack_);
  stack_->addWidget(empty_);
  ac->addWidget(stack_, 1);
}

void ActivityTab::sync(bool noRepos) {
  // toolbar
  filter_->setPlaceholder(qs(L::WorkspaceActivitySearch()));
  setAccessible(*filter_->edit(), qs(L::WorkspaceActivitySearch()));
  // The field follows the part's query, so a query changed elsewhere shows here too.
  filter_->setText(qs(part_.workspaceActivityQuery));
  // Trimmed as loadWorkspaceActivity does, so a query of spaces alone counts as no filter and
  // hides the clear button.
  const bool filtered = !base::TrimSpace(part_.workspaceActivityQuery).empty();
  setShown(clear_, filtered);
  setLabel(*clear_, qs(L::WorkspaceActivityClear()));
  setTip(*clear_, qs(L::WorkspaceActivityClear()));
  setLabel(*refresh_, qs(L::WorkspaceActivityRefresh()));
  setTip(*refresh_, qs(L::WorkspaceActivityRefresh()));
  const bool loading = part_.workspaceActivityLoading();
  refresh_->setAllowed(!loading);
  // status line
  const auto& res = part_.workspaceActivity;
  // Commits of an earlier read stay while a new one runs. The busy label then says refreshing
  // instead of loading, and the list remains in view.
  const bool held = !res.Commits.empty();
  setShown(busy_, loading);
  busy_->setText(qs(held ? L::WorkspaceActivityRefreshing() : L::WorkspaceActivityLoading()));
  // Hidden until a first read has succeeded, since the time is zero before that.
  showItem(updated_, !loading && !part_.workspaceActivityAt.IsZero(),
           L::WorkspaceActivityUpdated(formatRelativeTime(part_.workspaceActivityAt)));
  showItem(count_, held, L::WorkspaceActivityCount(std::to_string(res.Commits.size())));
  // Must be the same number as kActivityCap, which the read is limited to.
  showItem(truncated_, res.Truncated, L::WorkspaceActivityTruncated("300"));
  showItem(stale_, !loading && part_.workspaceActivityIsStale(), L::WorkspaceActivityStale());
  showItem(err_, !part_.workspaceActivityErr.empty(), part_.workspaceActivityErr);
  showItem(failed_, !res.Errors.empty(),
           L::WorkspaceActivityReposFailed(static_cast<int64_t>(res.Errors.size())),
           workspaceActivityFailedTip(res.Errors));
  // body
  if (noRepos) {
    syncNoRepos(noRepos_);
    setIndex(stack_, noRepos_);
  } else if (held) {
    setIndex(stack_, list_);
    syncList();
  } else if (loading) {
    loading_->setText(qs(L::WorkspaceActivityLoading()));
    setIndex(stack_, loadingBox_);
  } else {
    // The error comes before the filter case, because after a failed read an empty result does not
    // mean that nothing matched.
    if (!part_.workspaceActivityErr.empty()) {
      empty_->setTitle(qs(L::WorkspaceActivityEmptyTitle()));
      empty_->setMessage(qs(part_.workspaceActivityErr));
    } else if (filtered) {
      empty_->setTitle(qs(L::WorkspaceActivityNoMatchesTitle()));
      empty_->setMessage(qs(L::WorkspaceActivityNoMatchesBody()));
    } else {
      empty_->setTitle(qs(L::WorkspaceActivityEmptyTitle()));
      empty_->setMessage(qs(L::WorkspaceActivityEmptyBody()));
    }
    setIndex(stack_, empty_);
  }
}

void ActivityTab::syncList() {
  std::string key = activityKey(part_);
  // An equal key leaves the widgets alone, so a sync that changes nothing does not build every row
  // again.
  if (key == shownKey_) return;
  shownKey_ = std::move(key);
  kit::clearColumn(rows_);
  // Emptied together with the column, because the pointers belong to the rows just cleared.
  buttons_.clear();
  QWidget* inner = list_->widget();
  // Counts day heads and commit rows alike: a first day with 2 commits takes places 0 to 2, and
  // the next head goes to 3. Inserting by place keeps them ahead of anything the column already
  // holds at its end.
  int at = 0;
  for (const workspaceActivityDay& day :
       workspaceActivityDays(part_.workspaceActivity.Commits, part_.workspaceNow())) {
    auto* head = new QWidget(inner);
    auto* hh = new QHBoxLayout(head);
    hh->setContentsMargins(2, 8, 2, 2);
    hh->setSpacing(8);
    auto* label = plainLabel(head, &DesignPalette::TextMuted, 11, 600);
    label->setText(qs(day.Label));
    hh->addWidget(label);
    auto* n = monoLabel(head, &DesignPalette::TextFaint, 10.5);
    n->setText(QString::number(day.Commits.size()));
    hh->addWidget(n);
    hh->addStretch(1);
    rows_->insertWidget(at++, head);
    for (const auto& c : day.Commits) {
      QAbstractButton* b = nullptr;
      rows_->insertWidget(at++, activityRow(part_, c, inner, b, acted_));
      buttons_.push_back(b);
    }
  }
}

}  // namespace larkspire::views::workspace_ui
