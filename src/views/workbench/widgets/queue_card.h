#pragma once

// The workbench's queue card: the strip of five tabs with their counts, the
// shown tab's header rows (search fields and chips), its list and the footer
// line. The Changes tab's list is built here; the other tabs' lists are
// their features', placed by the window (setTabPage).

#include <QFrame>
#include <functional>

#include "views/kit/acted_notice.h"
#include "views/session/workbench_tab.h"

class QStackedWidget;

namespace larkspire::views {

struct SessionPart;
struct WorkbenchPart;
class ChangeList;
class ChangesHeader;
class QueueFooter;
class QueueTabButton;
namespace kit {
class EmptyState;
class QueueSearchField;
}  // namespace kit

class QueueCard : public QFrame, public kit::ActedNotice {
 public:
  QueueCard(WorkbenchPart& part, QWidget* parent = nullptr);
  void sync();
  // Shows page as the list of tab (not the Changes tab), synced while shown
  // when it is a Syncable. The card takes it over; a page made under
  // pageParent() is placed without moving it (a widget moved after it was
  // polished is polished again).
  void setTabPage(WorkbenchTab tab, QWidget* page);
  QWidget* pageParent() const;

  ChangeList* changeList() const { return list_; }
  // Where the keyboard works in the shown tab: its main list (the change
  // list, History's, the branches', the stashes', the file tree) while it
  // shows, else the tab's own button; isList tells which.
  QWidget* workWidget(bool* isList = nullptr) const;
  QueueTabButton* tab(int i) const { return tabs_[i]; }
  QueueFooter* footer() const { return footer_; }
  // The search rows of the History, Branches and Stashes tabs.
  kit::QueueSearchField* historySearch() const { return historySearch_; }
  kit::QueueSearchField* branchSearch() const { return branchSearch_; }
  kit::QueueSearchField* stashSearch() const { return stashSearch_; }
  // Which page of the Changes tab's body is shown: 0 rows, 1 loading, 2
  // bare, 3 no match, 4 clean.
  int changesBodyIndex() const;

 private:
  WorkbenchPart& part_;
  SessionPart& session_;
  QueueTabButton* tabs_[5];
  ChangesHeader* changesHeader_;
  QWidget* historyHeader_;
  kit::QueueSearchField* historySearch_;
  QWidget* branchReview_;
  kit::QueueSearchField* branchSearch_;
  kit::QueueSearchField* stashSearch_;
  QStackedWidget* content_;
  QStackedWidget* changesBody_;
  ChangeList* list_;
  QueueFooter* footer_;
};

}  // namespace larkspire::views
