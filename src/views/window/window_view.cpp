#include "views/window/window_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>
#include <utility>

#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "views/ai/widgets/ai_rail.h"
#include "views/app.h"
#include "views/batch/widgets/batch_modal.h"
#include "views/bisectrun/widgets/bisectrun_modal.h"
#include "views/branches/widgets/branches_pane.h"
#include "views/branchreview/widgets/branch_review_modal.h"
#include "views/bundles/widgets/bundle_modals.h"
#include "views/chrome/widgets/status_bar.h"
#include "views/chrome/widgets/title_bar.h"
#include "views/chrome/widgets/toolbar.h"
#include "views/clone/widgets/clone_modal.h"
#include "views/conflictai/widgets/conflictai_modal.h"
#include "views/conflicts/widgets/conflict_modals.h"
#include "views/files/widgets/files_pane.h"
#include "views/frame.h"
#include "views/framework/toasts.h"
#include "views/framework/widgets/confirm_dialog.h"
#include "views/framework/widgets/error_banner.h"
#include "views/framework/widgets/prompts.h"
#include "views/gitconfig/widgets/gitconfig_modals.h"
#include "views/health/widgets/health_modal.h"
#include "views/history/widgets/blame_modal.h"
#include "views/history/widgets/commit_detail_pane.h"
#include "views/history/widgets/compare_modal.h"
#include "views/history/widgets/history_pane.h"
#include "views/hooks/widgets/hooks_modal.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/queued_call.h"
#include "views/kit/retranslate.h"
#include "views/kit/theme.h"
#include "views/kit/toast_layer.h"
#include "views/lfs/widgets/lfs_modal.h"
#include "views/logs/widgets/about_page.h"
#include "views/logs/widgets/logs_page.h"
#include "views/operations/widgets/operation_banner.h"
#include "views/palette/widgets/command_palette.h"
#include "views/projects/widgets/project_rail.h"
#include "views/pullrequests/widgets/pull_detail_dialog.h"
#include "views/pullrequests/widgets/pullrequests_modal.h"
#include "views/push/widgets/push_modals.h"
#include "views/quickopen/widgets/quick_open_modal.h"
#include "views/recovery/widgets/recovery_modal.h"
#include "views/recovery/widgets/reflog_modal.h"
#include "views/remotes/widgets/remotes_modal.h"
#include "views/repos/repo_screens.h"
#include "views/repos/widgets/onboarding.h"
#include "views/repos/widgets/repo_tabs.h"
#include "views/repos/widgets/welcome.h"
#include "views/rerere/widgets/rerere_modal.h"
#include "views/review/widgets/review_modal.h"
#include "views/rewrites/widgets/rewrites_modal.h"
#include "views/shortcuts.h"
#include "views/split/widgets/split_modal.h"
#include "views/stashes/widgets/stashes_pane.h"
#include "views/submodules/widgets/submodules_modal.h"
#include "views/sync/widgets/sync_modals.h"
#include "views/tags/widgets/tags_modal.h"
#include "views/threeway/widgets/threeway_modal.h"
#include "views/workbench/widgets/change_list.h"
#include "views/workbench/widgets/image_decode.h"
#include "views/workbench/widgets/queue_card.h"
#include "views/workbench/widgets/workbench_main.h"
#include "views/workspace/widgets/workspace_page.h"
#include "views/worktrees/widgets/worktrees_modal.h"

namespace larkspire::views {
namespace {

using TextFn = std::string (*)();

// Puts widget (made under stack) in the place of the one at index.
void replaceAt(QStackedWidget& stack, int index, QWidget* widget) {
  QWidget* keeper = stack.widget(index);
  stack.insertWidget(index, widget);
  stack.removeWidget(keeper);
  delete keeper;
}

// Every dialog of the window, each registered by the screen that owns it.
void registerDialogs(DialogStack& dialogs, App& app) {
  registerConfirmDialog(dialogs);
  registerPrompts(dialogs);
  registerOnboarding(dialogs, app);
  registerCommitDetailDialogs(dialogs, app);
  registerBlameModal(dialogs, app);
  registerCompareModal(dialogs, app);
  registerRecoveryModal(dialogs, app);
  registerReflogModal(dialogs, app);
  registerBatchModal(dialogs, app);
  registerBranchDialogs(dialogs, app);
  registerStashModals(dialogs, app);
  registerPushModals(dialogs, app);
  registerSyncModals(dialogs, app);
  registerRewordModal(dialogs, app);
  registerConflictModals(dialogs, app);
  registerRerereModal(dialogs, app);
  registerTagsModals(dialogs, app);
  registerRewritesModal(dialogs, app);
  registerSplitCommitModal(dialogs, app);
  registerThreeWayModal(dialogs, app);
  registerCloneModals(dialogs, app);
  registerRemotesModals(dialogs, app);
  registerBundleModals(dialogs, app);
  registerWorktreeModals(dialogs, app);
  registerSubmodulesModal(dialogs, app);
  registerHooksModals(dialogs, app);
  registerLFSModal(dialogs, app);
  registerGitConfigModals(dialogs, app);
  registerMaintenanceModal(dialogs, app);
  registerBisectRunModal(dialogs, app);
  registerPullRequestsModals(dialogs, app);
  registerPullRequestDetail(dialogs, app);
  registerFilesDialogs(dialogs, app);
  registerCommandPalette(dialogs, app);
  registerWorkspaceModals(dialogs, app);
  registerQuickOpenModal(dialogs, app);
  registerAIModal(dialogs, app);
  registerBranchReviewModal(dialogs, app);
  registerConflictAIModal(dialogs, app);
  registerReviewModal(dialogs, app);
}

}  // namespace

struct WindowView::Parts {
  TitleBar* titleRow = nullptr;
  Toolbar* toolbar = nullptr;
  ErrorBanner* errorBanner = nullptr;
  QStackedWidget* pages = nullptr;
  StatusBar* statusBar = nullptr;
  DialogStack* dialogs = nullptr;
  ToastLayer* toasts = nullptr;
  RepoTabs* repoTabs = nullptr;
  ProjectRail* projectRail = nullptr;
  // The workbench page: a spinner until the recent list loaded, then the
  // welcome screen, or the repository's screens while one is shown.
  QStackedWidget* workbench = nullptr;
  WorkbenchWelcome* welcome = nullptr;
  WorkbenchMain* workbenchMain = nullptr;
  // The AI rail beside the workbench in a wide window, else over it.
  QWidget* aiRailSlot = nullptr;
  AIRail* aiRail = nullptr;
  AIRailOverlay* aiOverlay = nullptr;
  LogsPage* logs = nullptr;
  WorkspacePage* workspace = nullptr;
  AboutPage* about = nullptr;

  // The root: the window's column, holding a row of the projects rail's slot
  // and the shell's column (title row, toolbar, banner, pages, status bar).
  QVBoxLayout* root = nullptr;
  QWidget* rail = nullptr;
  QVBoxLayout* shell = nullptr;
  std::optional<ShellLayout> layout;
  int railWidth = -1;

  std::vector<QShortcut*> shortcuts;
  bool shortcutsOn = true;
  // The repository's screens took the place of the body that held focus:
  // focus goes to the change list once no dialog holds it.
  bool repoFocusDue = false;
  // The tab's button holds focus for its list until the list shows.
  QPointer<QWidget> workHeld;

  // Catalogue texts, set again when the shown language changes.
  std::vector<std::pair<QLabel*, TextFn>> texts;
  std::optional<std::string> locale;
  std::optional<bool> dark;
  std::vector<DialogID> dialogOrder;
  std::unique_ptr<kit::QueuedCall> syncCall;

  QLabel* label(QWidget* parent, const char* object, TextFn text) {
    auto* l = new kit::MeasuredLabel(parent);
    l->setObjectName(object);
    texts.emplace_back(l, text);
    return l;
  }

  // A page of a centred heading and a hint.
  QWidget* placeholder(QWidget* parent, TextFn heading, TextFn hint) {
    auto* page = new QWidget(parent);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(48, 32, 48, 48);
    col->setSpacing(10);
    col->addStretch(2);
    for (auto [object, text] : {std::pair{"pageHeading", heading}, std::pair{"pageHint", hint}}) {
      QLabel* l = label(page, object, text);
      l->setAlignment(Qt::AlignHCenter);
      l->setWordWrap(true);
      l->setTextInteractionFlags(Qt::TextSelectableByMouse);
      col->addWidget(l);
    }
    col->addStretch(3);
    return page;
  }

  // Focus once a dialog or popover closed: where it was when that lies in a
  // page or a dialog still open, else where the user works: the change list
  // when it shows, else the page shown. Never a field of the chrome (the
  // rail's search, the repository selector), where Space would type or open
  // a menu instead of staging.
  void returnFocus(QWidget* was) {
    if (was && was->isVisible() && (pages->isAncestorOf(was) || dialogs->isAncestorOf(was))) {
      was->setFocus(Qt::OtherFocusReason);
      return;
    }
    QWidget* work = pages->currentWidget();
    if (workbenchMain && workbenchMain->isVisible())
      work = workbenchMain->queueCard()->workWidget();
    if (work) work->setFocus(Qt::OtherFocusReason);
  }

  // Focus asked for by a turn to a repository or a tab (due), or held for it:
  // the shown tab's main list. While it is not shown (the repository still
  // opening, its history on the way, a clean tree's empty state) the tab's
  // button holds focus for it, and the list takes it when it comes, unless
  // the user has moved on meanwhile. A new turn is served whatever was held.
  void serveWorkFocus(App& app) {
    QWidget* now = QApplication::focusWidget();
    const bool due = app.workFocusDue;
    app.workFocusDue = false;
    if (!due && now != workHeld) {
      workHeld = nullptr;
      return;
    }
    bool isList = false;
    QWidget* work = workbenchMain->queueCard()->workWidget(&isList);
    // Given focus for any other reason than a click, an item view makes its
    // first row current, which would choose that row over the commit a jump
    // to History asked for; the arrows start from the first row anyway.
    if (work != now) work->setFocus(isList ? Qt::MouseFocusReason : Qt::OtherFocusReason);
    workHeld = isList ? nullptr : work;
  }

  // Makes the repository's screens the first time one is shown, in their
  // place in the workbench's stack: a start without a repository shows none
  // of them, and every widget made before it is needed is one more for Qt to
  // polish.
  void makeRepoRow(WindowView& view) {
    if (workbenchMain) return;
    auto acted = [&view] { view.requestSync(); };
    auto* repoRow = new QWidget(workbench);
    repoRow->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* repoLayout = new QHBoxLayout(repoRow);
    repoLayout->setContentsMargins(0, 0, 0, 0);
    repoLayout->setSpacing(0);
    workbenchMain = new WorkbenchMain(view.app(), &view, repoRow);
    repoLayout->addWidget(workbenchMain, 1);
    aiRailSlot = new QWidget(repoRow);
    auto* slotLayout = new QVBoxLayout(aiRailSlot);
    slotLayout->setContentsMargins(0, 10, 10, 10);
    aiRail = new AIRail(view.app(), aiRailSlot);
    aiRail->setOnActed(acted);
    slotLayout->addWidget(aiRail);
    aiRailSlot->hide();
    repoLayout->addWidget(aiRailSlot);
    workbenchMain->setOnActed(acted);
    // The tabs' panes are made where they are placed.
    QWidget* panes = workbenchMain->viewer()->paneParent();
    QWidget* lists = workbenchMain->queueCard()->pageParent();
    auto* commitDetail = new CommitDetailPane(view.app(), panes);
    commitDetail->setOnActed(acted);
    workbenchMain->viewer()->setTabPane(WorkbenchTab::History, commitDetail);
    auto* history = new HistoryPane(view.app(), lists);
    history->setOnActed(acted);
    workbenchMain->queueCard()->setTabPage(WorkbenchTab::History, history);
    auto* branchDetail = new BranchDetailPane(view.app(), panes);
    branchDetail->setOnActed(acted);
    workbenchMain->viewer()->setTabPane(WorkbenchTab::Branches, branchDetail);
    auto* branches = new BranchesPane(view.app(), lists);
    branches->setOnActed(acted);
    workbenchMain->queueCard()->setTabPage(WorkbenchTab::Branches, branches);
    auto* stashDetail = new StashDetailPane(view.app(), panes);
    stashDetail->setOnActed(acted);
    workbenchMain->viewer()->setTabPane(WorkbenchTab::Stashes, stashDetail);
    auto* stashes = new StashesPane(view.app(), lists);
    stashes->setOnActed(acted);
    workbenchMain->queueCard()->setTabPage(WorkbenchTab::Stashes, stashes);
    auto* filesPreview = new FilesPreviewPane(view.app(), panes);
    filesPreview->setOnActed(acted);
    filesPreview->setImageOf(qtImageOf);
    workbenchMain->viewer()->setTabPane(WorkbenchTab::Files, filesPreview);
    auto* files = new FilesPane(view.app(), lists);
    files->setOnActed(acted);
    workbenchMain->queueCard()->setTabPage(WorkbenchTab::Files, files);
    auto* operations = new OperationBanners(view.app(), workbenchMain);
    operations->setOnActed(acted);
    workbenchMain->setTopBanner(operations);
    workbenchMain->setOverlayCeiling(toasts);
    replaceAt(*workbench, static_cast<int>(WorkbenchBody::Repository), repoRow);
  }

  // Makes the page of at the first time it is shown, in its place in the
  // stack: a start shows none of these pages, and every widget made before
  // it is needed is one more for Qt to polish.
  void makePage(Page at, WindowView& view) {
    QWidget* made = nullptr;
    auto acted = [&view] { view.requestSync(); };
    if (at == Page::Workspace && !workspace) {
      made = workspace = new WorkspacePage(view.app(), pages);
      workspace->setOnActed(acted);
    } else if (at == Page::Logs && !logs) {
      made = logs = new LogsPage(view.app(), pages);
      logs->setOnActed(acted);
    } else if (at == Page::About && !about) {
      made = about = new AboutPage(view.app(), pages);
      about->setOnActed(acted);
    }
    if (made) replaceAt(*pages, static_cast<int>(at), made);
  }

  // The title row spans the whole window only while the rail is collapsed;
  // otherwise it heads the shell's column (right of an expanded rail).
  void arrange(ShellLayout to) {
    if (layout == to) return;
    layout = to;
    QVBoxLayout* home = to == ShellLayout::RailCollapsed ? root : shell;
    if (home->indexOf(titleRow) != 0) {
      (home == root ? shell : root)->removeWidget(titleRow);
      home->insertWidget(0, titleRow);
      // Reparenting puts it on top of its new siblings: back under the
      // toasts and the dialogs, and shown again.
      titleRow->lower();
      titleRow->show();
    }
    rail->setVisible(to != ShellLayout::Plain);
  }
};

WindowView::WindowView(App& app, QWidget* parent) : QWidget(parent), app_(app), parts_(new Parts) {
  parts_->syncCall = std::make_unique<kit::QueuedCall>(this, [this] { sync(); });
  Parts& p = *parts_;
  setObjectName("windowView");
  setAttribute(Qt::WA_StyledBackground);
  // The view state keeps decoded pictures behind ImageSource; ours are QImages.
  if (!app_.imageDecoder) app_.imageDecoder = qtImageDecoder();
  if (!app_.pngEncoder) app_.pngEncoder = pngFromPicture;
  // Themed before any child exists: the application's style sheet set once
  // the window is built would make Qt polish every widget a second time.
  applyTheme(*this, app_.settings().Theme, app_.settings().Density);

  p.root = new QVBoxLayout(this);
  p.root->setContentsMargins(0, 0, 0, 0);
  p.root->setSpacing(0);
  auto* body = new QWidget(this);
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  p.root->addWidget(body, 1);

  // The projects rail's slot, shown with a projects service only; the
  // projects screen fills it.
  p.rail = new QFrame(body);
  p.rail->setObjectName("projectsRail");
  p.rail->setAttribute(Qt::WA_StyledBackground);
  p.rail->hide();
  row->addWidget(p.rail);
  // The repository rail fills it, with the repository tab strip under its
  // header (6 px in from its sides).
  auto* railCol = new QVBoxLayout(p.rail);
  railCol->setContentsMargins(6, 8, 6, 0);
  railCol->setSpacing(0);
  p.projectRail = new ProjectRail(app_, p.rail);
  p.projectRail->setOnActed([this] { requestSync(); });
  p.repoTabs = new RepoTabs(app_, p.projectRail);
  p.repoTabs->setOnActed([this] { requestSync(); });
  p.projectRail->setTabStrip(p.repoTabs);
  railCol->addWidget(p.projectRail);

  // The shell's column grows and may shrink to nothing beside the rail. Its
  // widgets are made under it: one moved to another parent after it was
  // polished (shown, or measured) is polished again.
  auto* shell = new QWidget(body);
  shell->setObjectName("windowShell");
  shell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(shell, 1);
  auto* col = p.shell = new QVBoxLayout(shell);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  // The title row (native decorations stay; this row carries no drag area).
  p.titleRow = new TitleBar(app_, shell);
  p.titleRow->setOnTick([this] { requestSync(); });
  col->addWidget(p.titleRow);

  p.toolbar = new Toolbar(app_, this, shell);
  p.toolbar->setOnActed([this] { requestSync(); });
  col->addWidget(p.toolbar);

  p.errorBanner = new ErrorBanner(app_, shell);
  p.errorBanner->setOnActed([this] { requestSync(); });
  col->addWidget(p.errorBanner);

  // One page per Page, in the enum's order.
  p.pages = new QStackedWidget(shell);
  p.workbench = new QStackedWidget(p.pages);
  p.workbench->setObjectName("workbenchPage");
  p.workbench->addWidget(new kit::PaneSpinner(p.workbench));
  p.welcome = new WorkbenchWelcome(app_, p.workbench);
  p.welcome->setOnActed([this] { requestSync(); });
  p.workbench->addWidget(p.welcome);
  // The repository's screens are made when a repository is first shown
  // (see makeRepoRow): until then an empty widget keeps their place.
  p.workbench->addWidget(new QWidget(p.workbench));
  p.pages->addWidget(p.workbench);
  // The workspace, logs and about pages are made when first shown (see
  // makePage): until then an empty widget keeps each one's place.
  for (Page later : {Page::Workspace, Page::Logs, Page::About}) {
    p.pages->insertWidget(static_cast<int>(later), new QWidget(p.pages));
  }
  p.pages->addWidget(p.placeholder(p.pages, &locales::ErrorsNotFound, &locales::ErrorsNotFound));
  col->addWidget(p.pages, 1);

  p.statusBar = new StatusBar(app_, shell);
  p.statusBar->setOnActed([this] { requestSync(); });
  col->addWidget(p.statusBar);

  // Toasts lie above the page and below the dialogs.
  p.toasts = new ToastLayer(this);
  p.toasts->setOnActed([this] { requestSync(); });
  p.toolbar->setPopoverCeiling(p.toasts);  // the popovers lie below toasts and dialogs
  p.aiOverlay = new AIRailOverlay(app_, this);
  p.aiOverlay->setOnActed([this] { requestSync(); });

  p.dialogs = new DialogStack(app_, this);
  p.dialogs->setOnClosed([this] { requestSync(); });
  p.dialogs->setFocusReturn([&p](QWidget* was) { p.returnFocus(was); });
  p.toolbar->setPopoverFocusReturn([&p](QWidget* was) { p.returnFocus(was); });
  registerDialogs(*p.dialogs, app_);

  // Window-wide keys; a focused control or overlay that takes the same keys
  // gets them first (Qt offers them as a shortcut override), and while a
  // dialog is shown these are off (see sync).
  for (const auto& s : windowShortcuts()) {
    auto* sc = new QShortcut(QKeySequence(qs(s.keys)), this);
    sc->setContext(Qt::WindowShortcut);
    auto run = s.run;
    connect(sc, &QShortcut::activated, this, [this, run] {
      run(app_);
      requestSync();
    });
    p.shortcuts.push_back(sc);
  }
  p.arrange(ShellLayout::Plain);
}

WindowView::~WindowView() {
  // The children go after the parts: a popover or dialog hidden on the way
  // out moves no focus.
  parts_->dialogs->setFocusReturn(nullptr);
  parts_->toolbar->setPopoverFocusReturn(nullptr);
  delete parts_;
}

DialogStack& WindowView::dialogs() {
  return *parts_->dialogs;
}
QStackedWidget& WindowView::pages() {
  return *parts_->pages;
}
ToastLayer& WindowView::toasts() {
  return *parts_->toasts;
}
AIRail* WindowView::aiRail() {
  return parts_->aiRail;
}
AIRailOverlay* WindowView::aiRailOverlay() {
  return parts_->aiOverlay;
}
QString WindowView::toastText() const {
  auto rows = parts_->toasts->rows();
  return rows.empty() ? QString() : rows.back()->accessibleName();
}

void WindowView::sync() {
  Parts& p = *parts_;
  // A widget of the screens that had focus and goes with this frame (the
  // change list giving way to its empty state once the last change is
  // discarded, the commit bar's "Restore files" once it ran) leaves focus
  // wherever Qt passed it on: it goes to the work (see serveWorkFocus).
  QPointer<QWidget> focused = QApplication::focusWidget();
  if (focused && !p.pages->isAncestorOf(focused)) focused = nullptr;
  const bool screenFocused = focused;
  FrameOut out = beginFrame(app_, FrameIn{static_cast<float>(width())}, p.dialogOrder);
  p.dialogOrder = out.dialogs;
  if (out.redrawAfter) {
    QTimer::singleShot(static_cast<int>(out.redrawAfter->count()), this, [this] { requestSync(); });
  }

  const bool dark = applyTheme(*this, out.theme, app_.settings().Density);
  if (p.dark != dark) {
    p.dark = dark;
    p.toasts->setDark(dark);
    p.dialogs->setDark(dark);
  }

  std::string locale = locales::CurrentLocale();
  if (p.locale != locale) {
    p.locale = locale;
    for (auto& [label, text] : p.texts) label->setText(qs(text()));
    kit::announceLanguageChange(*this);
  }

  p.arrange(out.layout);
  if (const int rail = static_cast<int>(out.railWidth); p.railWidth != rail) {
    p.railWidth = rail;
    p.rail->setFixedWidth(rail);
  }

  p.titleRow->sync();
  p.toolbar->sync();
  // An action of the banner that takes the banner away (Pull on a rejected
  // push) leaves focus nowhere the user works: it goes to the work.
  const bool bannerFocus = p.errorBanner->isAncestorOf(QApplication::focusWidget());
  p.errorBanner->sync();
  if (bannerFocus && !p.errorBanner->isVisible()) app_.workFocusDue = true;

  p.repoTabs->sync();
  if (out.layout != ShellLayout::Plain) p.projectRail->sync();

  p.makePage(out.page, *this);
  const int index = static_cast<int>(out.page);
  if (p.pages->currentIndex() != index) p.pages->setCurrentIndex(index);
  if (out.page == Page::Workbench) {
    if (workbenchBody(app_) == WorkbenchBody::Repository) p.makeRepoRow(*this);
    const int body = static_cast<int>(workbenchBody(app_));
    if (p.workbench->currentIndex() != body) {
      // Focus on the body that goes (the welcome screen's button), nowhere or
      // in the chrome has no place once the repository shows; Qt would pass it
      // on to whatever comes next.
      QWidget* f = QApplication::focusWidget();
      QWidget* gone = p.workbench->currentWidget();
      const bool lost = !f || (gone && gone->isAncestorOf(f)) || !p.pages->isAncestorOf(f);
      p.workbench->setCurrentIndex(body);
      p.repoFocusDue = lost && workbenchBody(app_) == WorkbenchBody::Repository;
    }
    if (workbenchBody(app_) == WorkbenchBody::Welcome) p.welcome->sync();
  }
  const bool repoShown =
      out.page == Page::Workbench && workbenchBody(app_) == WorkbenchBody::Repository;
  if (repoShown) {
    p.workbenchMain->sync(workbenchRoomIn(app_, static_cast<float>(width())));
  } else if (p.workbenchMain) {
    p.workbenchMain->hideDrawer();
  }
  const AIRailPlace railPlace =
      aiRailPlace(app_, static_cast<float>(width()) - repoRailWidth(app_));
  const bool inlineRail = repoShown && railPlace == AIRailPlace::Inline;
  if (p.aiRailSlot && p.aiRailSlot->isVisibleTo(p.workbench) != inlineRail) {
    p.aiRailSlot->setVisible(inlineRail);
  }
  if (inlineRail) p.aiRail->sync();
  const bool overlayRail = repoShown && railPlace == AIRailPlace::Overlay;
  p.aiOverlay->sync(overlayRail, p.pages->mapTo(this, QPoint(0, 0)).x());
  if (overlayRail) p.aiOverlay->stackUnder(p.toasts);
  if (out.page == Page::Workspace) p.workspace->sync();
  if (out.page == Page::Logs) p.logs->sync();
  if (out.page == Page::About) p.about->sync();

  p.toasts->setRailWidth(static_cast<int>(out.railWidth));
  p.toasts->setAnimated(!out.finishAnimations);
  if (out.toast) p.toasts->add(ToastOf(std::move(*out.toast)));
  for (const std::string& id : out.withdrawnToasts) p.toasts->withdraw(id);
  p.dialogs->setAnimated(!out.finishAnimations);

  p.statusBar->sync();
  p.dialogs->sync(out.dialogs);
  // The repository's screens took focus that had no place (see above): it
  // goes to the change list, not on to the repository selector, where Space
  // opens its menu.
  if (p.repoFocusDue && p.dialogs->shown().empty()) {
    p.repoFocusDue = false;
    if (repoShown) p.returnFocus(nullptr);
  }
  if (screenFocused && (!focused || !focused->isVisible())) app_.workFocusDue = true;
  if ((app_.workFocusDue || p.workHeld) && p.dialogs->shown().empty()) {
    if (repoShown) {
      p.serveWorkFocus(app_);
    } else if (!app_.gitOpening) {
      app_.workFocusDue = false;  // no repository shows: nothing to work in
      p.workHeld = nullptr;
    }
  }

  // While a dialog is shown only its own keys and Escape act: a disabled
  // shortcut leaves its keys to the focused field of the dialog.
  if (const bool on = p.dialogs->shown().empty(); p.shortcutsOn != on) {
    p.shortcutsOn = on;
    for (QShortcut* sc : p.shortcuts) sc->setEnabled(on);
  }
}

void WindowView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (event->size().width() != event->oldSize().width()) requestSync();
}

void WindowView::requestSync() {
  parts_->syncCall->request();
}

}  // namespace larkspire::views
