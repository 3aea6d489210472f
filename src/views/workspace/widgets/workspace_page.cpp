/*
 * Frames the workspace's three views under one header and tab strip, and passes state between them
 * and WorkspacePart. A user's action in the strip or in a tab changes the part and ends in
 * acted(), which calls the page's callback if one is set. sync() then prepares the part, updates
 * the header and strip, and syncs the tab that the part names as current. The strip, the part's
 * tab number and the switch in sync() share one numbering, 0 to 2, and must change together.
 */
#include "views/workspace/widgets/workspace_page.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <string>

#include "locales/catalog_gen.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/workspace/widgets/workspace_activity_tab.h"
#include "views/workspace/widgets/workspace_code_tab.h"
#include "views/workspace/widgets/workspace_overview_tab.h"
#include "views/workspace/widgets/workspace_ui.h"
#include "views/workspace/workspace_part.h"

namespace larkspire::views {

using namespace kit;

// Pointers only: the widgets belong to their Qt parents, and deleting this struct destroys none of
// them. new Parts leaves the pointers unset, so the constructor must fill in each one before
// sync() or an accessor runs.
struct WorkspacePage::Parts {
  PageHeader* header;
  KitButton* tabs[3];  // Overview, Activity, Code
  QStackedWidget* bodies;
  workspace_ui::OverviewTab* overview;
  workspace_ui::ActivityTab* activity;
  workspace_ui::CodeTab* code;
};

WorkspacePage::WorkspacePage(WorkspacePart& part, QWidget* parent)
    : QWidget(parent), part_(part), parts_(new Parts) {
  setObjectName("workspacePage");
  Parts& p = *parts_;
  // The explicit this-> is needed because the local lambda hides the method of the same name. The
  // tabs get copies of the lambda, which look up the page's callback when called, not when built.
  auto acted = [this] { this->acted(); };
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 20, 20, 20);
  col->setSpacing(12);

  // the header row: title and the tab strip
  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  p.header = new PageHeader(QString(), QString(), this);
  head->addWidget(p.header, 1);
  auto* strip = new QFrame(this);
  strip->setProperty("kind", "settingsTabs");
  strip->setAttribute(Qt::WA_StyledBackground);
  auto* stripRow = new QHBoxLayout(strip);
  stripRow->setContentsMargins(3, 3, 3, 3);
  stripRow->setSpacing(3);
  const Icon tabIcons[3] = {Icon::Layers, Icon::Pulse, Icon::Search};
  for (int i = 0; i < 3; ++i) {
    auto* b = new KitButton({.kind = "settingsTab",
                             .height = 26,
                             .padX = 6,
                             .gap = 6,
                             .textPx = 11.5,
                             .weight = 500,
                             .text = &DesignPalette::TextMuted},
                            QString(), strip);
    b->setIcon(tabIcons[i], 13);
    // Equal widths keep the strip steady whatever the labels' length or language: 3 × 96, plus two
    // gaps and two margins of 3, gives 300 px before any border from the style.
    b->setFixedWidth(96);
    b->setProperty("selected", false);
    connect(b, &QPushButton::clicked, this, [this, i] {
      // A click on the current tab skips the change but still reports the action.
      if (part_.workspaceTab != i) part_.onWorkspaceTabChange(i);
      this->acted();
    });
    p.tabs[i] = b;
    stripRow->addWidget(b);
  }
  head->addWidget(strip, 0, Qt::AlignVCenter);
  col->addLayout(head);

  p.bodies = new QStackedWidget(this);
  p.overview = new workspace_ui::OverviewTab(part_, acted, p.bodies);
  p.bodies->addWidget(p.overview);
  p.activity = new workspace_ui::ActivityTab(part_, acted, p.bodies);
  p.bodies->addWidget(p.activity);
  p.code = new workspace_ui::CodeTab(part_, acted, p.bodies);
  p.bodies->addWidget(p.code);
  col->addWidget(p.bodies, 1);
}

WorkspacePage::~WorkspacePage() {
  delete parts_;
}

void WorkspacePage::acted() {
  if (acted_) acted_();
}

// The index is not checked: it must be 0, 1 or 2.
QAbstractButton* WorkspacePage::tab(int i) const {
  return parts_->tabs[i];
}
// Returned by value, though the tab gives a reference: the copy does not follow a later rebuild,
// so fetch it anew after a sync.
std::vector<QAbstractButton*> WorkspacePage::repoRows() const {
  return parts_->overview->repoRows();
}
std::vector<QAbstractButton*> WorkspacePage::activityRows() const {
  return parts_->activity->rows();
}
std::vector<QAbstractButton*> WorkspacePage::codeRows() const {
  return parts_->code->rows();
}
CheckBox* WorkspacePage::selectAll() const {
  return parts_->overview->selectAll();
}
QLineEdit* WorkspacePage::codeQuery() const {
  return parts_->code->query();
}
KitButton* WorkspacePage::codeSearchButton() const {
  return parts_->code->searchButton();
}
QAbstractButton* WorkspacePage::refreshButton() const {
  return parts_->overview->refreshButton();
}
QAbstractButton* WorkspacePage::fetchButton() const {
  return parts_->overview->fetchButton();
}
QWidget* WorkspacePage::overviewBusy() const {
  return parts_->overview->busy();
}

void WorkspacePage::sync() {
  Parts& p = *parts_;
  // Runs before anything below reads the part, so whatever it changes shows in this same pass.
  part_.prepareWorkspacePage();

  p.header->setTitle(qs(locales::WorkspaceTitle()));
  p.header->setSubtitle(qs(locales::WorkspaceSubtitle()));
  const std::string tabLabels[3] = {locales::WorkspaceTabOverview(),
                                    locales::WorkspaceTabActivity(), locales::WorkspaceTabCode()};
  for (int i = 0; i < 3; ++i) {
    setLabel(*p.tabs[i], qs(tabLabels[i]));
    workspace_ui::setToggle(p.tabs[i], part_.workspaceTab == i);
  }
  // Judged by the catalog's paths, not by the rows read or filtered, so a filter without matches
  // does not count as an empty workspace.
  const bool noRepos = part_.workspaceCatalogPaths().empty();
  // Only the shown tab is synced: the others are brought up to date when
  // they show.
  switch (part_.workspaceTab) {
    case 1:
      workspace_ui::setIndex(p.bodies, p.activity);
      p.activity->sync(noRepos);
      break;
    case 2:
      workspace_ui::setIndex(p.bodies, p.code);
      p.code->sync(noRepos);
      break;
    // Takes 0 and any other number, so some body is always chosen.
    default:
      workspace_ui::setIndex(p.bodies, p.overview);
      p.overview->sync(noRepos);
      break;
  }
}

}  // namespace larkspire::views
