/*
 * Drives the repository list from WorkspacePart: the filter, sort chips and Refresh call the part
 * and then acted_, and sync() draws the resulting state. The part does the filtering and sorting;
 * this code takes its visible rows and gives the same vector to the bulk bar and to syncRows().
 * Row widgets are kept between syncs while their key stands, but their ticks are set again each
 * time the list is synced. Texts come from sync(), which therefore has to run before the tab
 * shows.
 */
#include "views/workspace/widgets/workspace_overview_tab.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/kit/bind.h"
#include "views/kit/columns.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/session/session_part.h"
#include "views/workspace/widgets/workspace_bulk_bar.h"
#include "views/workspace/widgets/workspace_repo_row.h"
#include "views/workspace/workspace_part.h"

namespace larkspire::views::workspace_ui {

using namespace kit;
namespace L = locales;

namespace {

// The sort chips' modes, in their order: Recent, Changes, Name.
constexpr workspaceSortMode kOverviewSortModes[3] = {0, 2, 1};

KitButton* overviewSortChip(QWidget* parent) {
  return new KitButton({.kind = "secondary", .height = 26, .padX = 10, .textPx = 11.5}, QString(),
                       parent);
}

// Switches a chip's look only on a real change, sparing a restyle on each sync. A chip whose
// property was never set reads as false, so it counts as off.
void setSortChipOn(KitButton* b, bool on) {
  if (b->property("accent").toBool() == on) return;
  b->setProperty("accent", on);
  b->setTextRole(on ? &DesignPalette::Accent : &DesignPalette::TextSoft);
  // Qt does not reapply style sheet rules when a dynamic property changes; without the unpolish
  // and polish the chip would keep its former look.
  b->style()->unpolish(b);
  b->style()->polish(b);
}

// What the rows show: a change rebuilds them.
std::string overviewRowsKey(const WorkspacePart& part,
                            const std::vector<model::WorkspaceRepo>& rows) {
  // The read time is in the key, so a read with a new time rebuilds the rows even if no field
  // differs. Row order counts too: a new sort gives a new key. Ticks are left out, as syncRows()
  // sets them without a rebuild.
  const SessionPart& s = part.session();
  std::string key = s.gitRepo ? s.gitRepo->Root : std::string();
  key += '\n';
  key += std::to_string(part.workspaceAt.UnixMilli());
  for (const auto& r : rows) {
    // Separators keep the fields distinct. A row with 3 dirty, 1 staged, 0 untracked, 0 stashes, 2
    // ahead and 0 behind ends in "3,1,0,0,2,0", with a "d" added when detached.
    key += '\n' + r.Path + '\0' + r.Branch + '\0' + r.Error + '\0' + r.LastHash + '\0' +
           r.Operation + '\0' + std::to_string(r.Dirty) + ',' + std::to_string(r.Staged) + ',' +
           std::to_string(r.Untracked) + ',' + std::to_string(r.StashCount) + ',' +
           std::to_string(r.Ahead) + ',' + std::to_string(r.Behind) + (r.Detached ? "d" : "");
  }
  return key + "\n" + L::WorkspaceTitle();
}

}  // namespace

OverviewTab::OverviewTab(WorkspacePart& part, std::function<void()> acted, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()), acted_(std::move(acted)) {
  auto* oc = new QVBoxLayout(this);
  oc->setContentsMargins(0, 0, 0, 0);
  oc->setSpacing(8);
  auto* bar = new QHBoxLayout;
  bar->setSpacing(6);
  filter_ = new QueueSearchField(QString(), this);
  filter_->setFixedWidth(210);
  filter_->onChange([this](const QString& t) {
    part_.setWorkspaceQuery(t.toStdString());
    acted_();
  });
  bar->addWidget(filter_);
  for (int i = 0; i < 3; ++i) {
    sorts_[i] = overviewSortChip(this);
    // Chip index and mode differ: the third chip, Name, stands for mode 1. sync() looks the mode
    // up in the same table, so the chip that set a mode is the one that lights up.
    const workspaceSortMode mode = kOverviewSortModes[i];
    connect(sorts_[i], &QPushButton::clicked, this, [this, mode] {
      part_.setWorkspaceSort(mode);
      acted_();
    });
    bar->addWidget(sorts_[i]);
  }
  bar->addStretch(1);
  refresh_ = toolButton(Icon::Refresh, QString(), QString(), false, this);
  connect(refresh_, &QPushButton::clicked, this, [this] {
    part_.refreshWorkspaceOverview();
    acted_();
  });
  bar->addWidget(refresh_);
  oc->addLayout(bar);

  QHBoxLayout* line = nullptr;
  oc->addWidget(statusLine(this, line));
  busy_ = new BusyLabel(QString(), true, 0, 11, &DesignPalette::TextMuted, this);
  line->addWidget(busy_);
  updated_ = statusItem(this, std::nullopt, &DesignPalette::TextMuted);
  line->addWidget(updated_.box);
  stale_ = statusItem(this, std::nullopt, &DesignPalette::Warning);
  line->addWidget(stale_.box);
  err_ = statusItem(this, Icon::Warning, &DesignPalette::Danger);
  line->addWidget(err_.box, 1);
  line->addStretch(1);

  stack_ = new QStackedWidget(this);
  noRepos_ = noReposState(session_, stack_, acted_);
  stack_->addWidget(noRepos_);

  listBox_ = new QWidget(stack_);
  auto* lc = new QVBoxLayout(listBox_);
  lc->setContentsMargins(0, 0, 0, 0);
  lc->setSpacing(8);
  // acted_ is passed, not the parameter, which the initializer list has already moved from.
  bulkBar_ = new BulkBar(part_, acted_, listBox_);
  lc->addWidget(bulkBar_);
  lc->addWidget(kit::scrollColumn(listBox_, rows_, 6, 4), 1);
  stack_->addWidget(listBox_);

  loadingBox_ = centredBusy(stack_, loading_);
  stack_->addWidget(loadingBox_);
  noMatches_ = emptyState(QString(), QString(), stack_);
  stack_->addWidget(noMatches_);
  oc->addWidget(stack_, 1);
}

CheckBox* OverviewTab::selectAll() const {
  return bulkBar_->selectAll();
}
QAbstractButton* OverviewTab::refreshButton() const {
  return refresh_;
}
QAbstractButton* OverviewTab::fetchButton() const {
  return bulkBar_->fetchButton();
}
QWidget* OverviewTab::busy() const {
  return busy_;
}

// Updates the controls and status line first, then chooses one page of the stack. The early
// returns skip the bulk bar and rows when the list is not shown, so those keep the state of their
// last sync.
void OverviewTab::sync(bool noRepos) {
  filter_->setPlaceholder(qs(L::WorkspaceSearch()));
  setAccessible(*filter_->edit(), qs(L::WorkspaceSearch()));
  filter_->setText(qs(part_.workspaceQuery));
  const std::string sortLabels[3] = {L::WorkspaceSortRecent(), L::WorkspaceSortDirty(),
                                     L::WorkspaceSortName()};
  for (int i = 0; i < 3; ++i) {
    setLabel(*sorts_[i], qs(sortLabels[i]));
    setTip(*sorts_[i], qs(sortLabels[i]));
    setSortChipOn(sorts_[i], part_.workspaceSort == kOverviewSortModes[i]);
  }
  setLabel(*refresh_, qs(L::WorkspaceRefresh()));
  setTip(*refresh_, qs(L::WorkspaceRefresh()));
  refresh_->setAllowed(!part_.workspaceLoading());

  setShown(busy_, part_.workspaceLoading());
  // This asks about the whole set of rows, not the filtered one: a filter that hides everything
  // still reads as refreshing, not as a first load.
  busy_->setText(
      qs(part_.workspaceRows.empty() ? L::WorkspaceLoading() : L::WorkspaceRefreshing()));
  // A zero time means there is no read to date, so no age is shown.
  showItem(updated_, !part_.workspaceLoading() && !part_.workspaceAt.IsZero(),
           L::WorkspaceUpdated(formatRelativeTime(part_.workspaceAt)));
  showItem(stale_, !part_.workspaceLoading() && part_.workspaceIsStale(), L::WorkspaceStale());
  showItem(err_, !part_.workspaceErr.empty(), part_.workspaceErr);

  if (noRepos) {
    syncNoRepos(noRepos_);
    setIndex(stack_, noRepos_);
    return;
  }
  const std::vector<model::WorkspaceRepo> visible = part_.workspaceVisibleRows();
  if (visible.empty()) {
    if (part_.workspaceLoading()) {
      loading_->setText(qs(L::WorkspaceLoading()));
      setIndex(stack_, loadingBox_);
    } else {
      noMatches_->setTitle(qs(L::WorkspaceTitle()));
      noMatches_->setMessage(qs(L::WorkspaceNoMatches()));
      setIndex(stack_, noMatches_);
    }
    return;
  }
  setIndex(stack_, listBox_);
  bulkBar_->sync(visible);
  syncRows(visible);
}

// Works in two steps: the rows are rebuilt if their key changed, then the ticks are set in either
// case.
void OverviewTab::syncRows(const std::vector<model::WorkspaceRepo>& visible) {
  std::string key = overviewRowsKey(part_, visible);
  if (key != shownRowsKey_) {
    shownRowsKey_ = std::move(key);
    kit::clearColumn(rows_);
    rowButtons_.clear();
    ticks_.clear();
    // New rows are made as children of the widget that the scrolled layout belongs to.
    QWidget* inner = rows_->parentWidget();
    int at = 0;
    for (const auto& r : visible) {
      CheckBox* tick = nullptr;
      QAbstractButton* b = nullptr;
      // repoRow() returns the row's widget and hands back its check box and button through tick
      // and b.
      rows_->insertWidget(at++, repoRow(part_, r, inner, tick, b, acted_));
      rowButtons_.push_back(b);
      // Ticks are keyed by path, so paths must be unique among the rows: of two alike, only the
      // later check box would be kept up to date.
      ticks_[r.Path] = tick;
    }
  }
  // Select all, for one, changes no field in the key: the rows stay and this loop alone updates
  // their boxes.
  for (auto& [path, tick] : ticks_) kit::bindSwitch(tick, part_.bulkSelected(path));
}

}  // namespace larkspire::views::workspace_ui
