/*
 * Builds the strip, header rows, pages and footer for all five tabs once, then shows, hides and
 * refreshes them. Clicks and typing go out as calls on the window's state or as requests to a
 * feature, followed by acted(). sync() reads the state back: it fills the strip, shows the current
 * tab's header, turns content_ to that tab's page and refreshes the page and the footer. Tab
 * numbers double as indices into tabs_ and content_, so setTabPage() has to keep the pages in
 * WorkbenchTab order.
 */
#include "views/workbench/widgets/queue_card.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "locales/catalog_gen.h"
#include "views/branches/requests.h"
#include "views/branchreview/requests.h"
#include "views/history/requests.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/kit/retranslate.h"
#include "views/kit/tab_order.h"
#include "views/rewrites/requests.h"
#include "views/stashes/requests.h"
#include "views/workbench/changes_pane.h"
#include "views/workbench/widgets/change_list.h"
#include "views/workbench/widgets/queue_parts.h"
#include "views/worktrees/requests.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Indexed by WorkbenchTab value, like tabs_ and the pages of content_; another order here would
// put icons on the wrong tabs.
constexpr Icon kTabIcons[kWorkbenchTabCount] = {Icon::TabFiles, Icon::TabChanges, Icon::TabHistory,
                                                Icon::TabBranches, Icon::TabStash};

// A search row bound to a text field of the window's state: edits write it and run after.
kit::QueueSearchField* searchRow(kit::CatalogueText placeholder, QWidget* parent,
                                 std::function<void(const std::string&)> edited) {
  auto* field = new kit::QueueSearchField(QString(), parent);
  kit::retranslate(*field, placeholder,
                   [field](const QString& text) { field->setPlaceholder(text); });
  field->onChange(
      [edited = std::move(edited)](const QString& text) { edited(text.toStdString()); });
  return field;
}

}  // namespace

QueueCard::QueueCard(WorkbenchPart& part, QWidget* parent)
    : QFrame(parent), part_(part), session_(part.session()) {
  setObjectName("queueCard");
  setProperty("kind", "queueCard");
  setAttribute(Qt::WA_StyledBackground);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(12, 12, 12, 10);
  col->setSpacing(10);

  // The tab strip.
  auto* strip = new QFrame(this);
  strip->setProperty("kind", "queueTabs");
  strip->setAttribute(Qt::WA_StyledBackground);
  auto* stripRow = new QHBoxLayout(strip);
  stripRow->setContentsMargins(4, 4, 4, 4);
  stripRow->setSpacing(3);
  for (int i = 0; i < kWorkbenchTabCount; ++i) {
    tabs_[i] = new QueueTabButton(kTabIcons[i], strip);
    // The tab buttons take focus from the Tab key and not from the mouse, so the handler reads
    // focus as a sign of the keyboard.
    connect(tabs_[i], &QAbstractButton::clicked, this, [this, i] {
      // A click turns to the tab's list; a tab chosen from the keyboard
      // keeps focus on the strip.
      if (!tabs_[i]->hasFocus()) session_.workFocusDue = true;
      part_.setWorkbenchTab(static_cast<WorkbenchTab>(i));
      acted();
    });
    stripRow->addWidget(tabs_[i], 1);
  }
  col->addWidget(strip);

  // The header rows of each tab.
  changesHeader_ = new ChangesHeader(part_, this);
  changesHeader_->setOnActed([this] { acted(); });
  col->addWidget(changesHeader_);

  historyHeader_ = new QWidget(this);
  auto* historyRow = new QHBoxLayout(historyHeader_);
  historyRow->setContentsMargins(0, 0, 0, 0);
  historyRow->setSpacing(4);
  historySearch_ = searchRow(&L::WorkbenchHistorySearchPlaceholder, historyHeader_,
                             [this](const std::string& text) {
                               // Nothing is filtered here: the text goes out as a request, and the
                               // field is filled again from historySummary in sync().
                               session_.requests.ask(history::Filter{text});
                               acted();
                             });
  historyRow->addWidget(historySearch_, 1);
  auto* rewrites = new ChromeChip(Icon::Pencil, historyHeader_);
  kit::retranslate(*rewrites, &L::WorkbenchRewrites,
                   [rewrites](const QString& text) { rewrites->setLabel(text); });
  connect(rewrites, &QAbstractButton::clicked, this, [this] {
    session_.requests.ask(rewrites::Open{});
    acted();
  });
  historyRow->addWidget(rewrites);
  auto* review = new ChromeChip(Icon::Eye, historyHeader_);
  kit::retranslate(*review, &L::WorkbenchBranchReview,
                   [review](const QString& text) { review->setLabel(text); });
  connect(review, &QAbstractButton::clicked, this, [this] {
    session_.requests.ask(branchreview::Open{});
    acted();
  });
  historyRow->addWidget(review);
  // Kept as a member, unlike the rewrites chip, because sync() hides it when there is no AI
  // service or no open repository.
  branchReview_ = review;
  col->addWidget(historyHeader_);

  branchSearch_ =
      searchRow(&L::WorkbenchBranchSearchPlaceholder, this, [this](const std::string& text) {
        session_.requests.ask(branches::Search{text});
        acted();
      });
  col->addWidget(branchSearch_);
  stashSearch_ =
      searchRow(&L::WorkbenchStashSearchPlaceholder, this, [this](const std::string& text) {
        session_.requests.ask(stashes::Filter{text});
        acted();
      });
  col->addWidget(stashSearch_);

  // The tab's content: the other tabs' lists are set by their features.
  content_ = new QStackedWidget(this);
  for (int i = 0; i < kWorkbenchTabCount; ++i) {
    if (static_cast<WorkbenchTab>(i) != WorkbenchTab::Changes) {
      // An empty page holds the place of each tab whose list comes later through setTabPage(), so
      // that an index in content_ equals the tab's number from the start.
      content_->addWidget(new QWidget(content_));
      continue;
    }
    // sync() casts the result of changesBody() to an index in this stack, so the order of the
    // addWidget() calls is fixed: 0 list, 1 spinner, 2 bare, 3 no match, 4 blank, 5 not a
    // repository.
    changesBody_ = new QStackedWidget(content_);
    list_ = new ChangeList(part_, changesBody_);
    list_->setOnActed([this] { acted(); });
    changesBody_->addWidget(list_);
    changesBody_->addWidget(new kit::PaneSpinner(changesBody_));
    auto* bare = kit::emptyStateActions(QString(), QString(), changesBody_);
    kit::retranslate(*bare, [bare] {
      bare->setTitle(qs(L::WorkbenchBareNoChanges()));
      bare->setMessage(qs(L::WorkbenchBareHint()));
    });
    auto* history = kit::secondaryButton(QString(), false, false, bare);
    kit::retranslate(*history, &L::WorkbenchHistory,
                     [history](const QString& text) { history->setLabel(text); });
    connect(history, &QPushButton::clicked, this, [this] {
      session_.showWorkbenchTab(WorkbenchTab::History);
      acted();
    });
    bare->actions()->addWidget(history);
    auto* worktrees = kit::secondaryButton(QString(), false, false, bare);
    kit::retranslate(*worktrees, &L::WorkbenchWorktrees,
                     [worktrees](const QString& text) { worktrees->setLabel(text); });
    connect(worktrees, &QPushButton::clicked, this, [this] {
      session_.requests.ask(worktrees::Open{});
      acted();
    });
    bare->actions()->addWidget(worktrees);
    changesBody_->addWidget(bare);
    kit::EmptyState* noMatch = kit::emptyState(QString(), QString(), changesBody_);
    kit::retranslate(*noMatch, &L::WorkbenchSearchEmpty,
                     [noMatch](const QString& text) { noMatch->setTitle(text); });
    changesBody_->addWidget(noMatch);
    changesBody_->addWidget(new QWidget(changesBody_));
    changesBody_->addWidget(kit::emptyState(qs(L::ErrorsGitNotRepo()), QString(), changesBody_));
    content_->addWidget(changesBody_);
  }
  col->addWidget(content_, 1);

  footer_ = new QueueFooter(part_, this);
  footer_->setOnActed([this] { acted(); });
  col->addWidget(footer_);
}

// Takes the first item view on the shown page that is visible, enabled and reachable by Tab. On
// the Changes tab that page is the current one of changesBody_, so while the spinner or a notice
// is up, the tab's button is returned instead. isList may be null.
QWidget* QueueCard::workWidget(bool* isList) const {
  QWidget* page = content_->currentWidget();
  if (page == changesBody_) page = changesBody_->currentWidget();
  if (page) {
    QList<QAbstractItemView*> lists = page->findChildren<QAbstractItemView*>();
    // findChildren() leaves out the page itself, which may be the list; it goes in front to be
    // tried first.
    if (auto* self = qobject_cast<QAbstractItemView*>(page)) lists.prepend(self);
    for (QAbstractItemView* list : lists) {
      if (list->isVisible() && list->isEnabled() && list->focusPolicy() & Qt::TabFocus) {
        if (isList) *isList = true;
        return list;
      }
    }
  }
  if (isList) *isList = false;
  return tabs_[std::clamp(static_cast<int>(session_.workbenchTab()), 0, kWorkbenchTabCount - 1)];
}

// Ignores an unknown tab and the Changes tab, whose page is built in the constructor and reached
// through changesBody_; page then stays with the caller. Otherwise the old page is deleted, so no
// pointer to it may be kept.
void QueueCard::setTabPage(WorkbenchTab shown, QWidget* page) {
  if (!isWorkbenchTab(shown) || shown == WorkbenchTab::Changes) return;
  const int tab = static_cast<int>(shown);
  QWidget* old = content_->widget(tab);
  // Read before the swap, because inserting and removing pages moves the current index.
  const bool current = content_->currentIndex() == tab;
  // For tab 2 the new page goes in at 2 and pushes the old one to 3; removing the old one brings
  // the later pages back to their numbers. takeTabPlace() is given both, so it has to run before
  // the old page is deleted.
  content_->insertWidget(tab, page);
  kit::takeTabPlace(old, page);
  content_->removeWidget(old);
  delete old;
  if (current) content_->setCurrentIndex(tab);
}

QWidget* QueueCard::pageParent() const {
  return content_;
}

int QueueCard::changesBodyIndex() const {
  return changesBody_->currentIndex();
}

void QueueCard::sync() {
  const std::vector<queueTabView> tabs = queueTabs(part_);
  for (const queueTabView& t : tabs) tabs_[t.tab]->set(t);

  const WorkbenchTab tab = session_.workbenchTab();
  const bool changes =
      tab == WorkbenchTab::Changes || !isWorkbenchTab(tab);  // any other value shows the changes
  changesHeader_->setVisible(changes);
  historyHeader_->setVisible(tab == WorkbenchTab::History);
  branchSearch_->setVisible(tab == WorkbenchTab::Branches);
  stashSearch_->setVisible(tab == WorkbenchTab::Stashes);
  branchReview_->setVisible(session_.services().AI && repoOpen(session_));
  // historySummary may be unset; the test keeps it from being called then, and the field shows
  // empty text.
  historySearch_->setText(
      qs(session_.historySummary ? session_.historySummary().search : std::string()));
  branchSearch_->setText(qs(session_.gitBranchSearch));
  stashSearch_->setText(qs(session_.gitStashSearch));

  // An unknown tab value is shown as Changes, so it must not be used as an index itself.
  const int page = static_cast<int>(changes ? WorkbenchTab::Changes : tab);
  if (content_->currentIndex() != page) content_->setCurrentIndex(page);
  if (changes) {
    changesHeader_->sync();
    const int body = static_cast<int>(changesBody(part_));
    if (changesBody_->currentIndex() != body) changesBody_->setCurrentIndex(body);
    // Synced even when changesBody_ shows another page, so the list is not left behind while it is
    // covered.
    list_->sync();
  } else if (auto* shown = dynamic_cast<Syncable*>(content_->currentWidget())) {
    // Pages that are not Syncable, such as the constructor's empty ones, give a null cast and are
    // left alone. Hidden tabs are skipped and catch up once shown.
    shown->sync();
  }
  footer_->sync();
}

}  // namespace larkspire::views
