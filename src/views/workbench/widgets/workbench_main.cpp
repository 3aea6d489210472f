/*
 * Lays out the repository page and keeps it in step with the part and the session.
 * WorkbenchMain::sync() is the entry: it picks the wide or the narrow layout, moves the one queue
 * card between column and drawer, sizes the column, then syncs the banner, the card, the viewer
 * and the commit bar. ViewerCard maps the state to a page and, for a selected file, to a body, and
 * syncs only what it shows. User actions change the part or the session first and then call
 * acted(), which travels up through the callbacks so that the owner can sync again.
 */
#include "views/workbench/widgets/workbench_main.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "locales/catalog_gen.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/kit/modal_frame.h"
#include "views/kit/retranslate.h"
#include "views/kit/shown_text.h"
#include "views/sync/requests.h"
#include "views/workbench/changes_pane.h"
#include "views/workbench/diff_body.h"
#include "views/workbench/diff_header.h"
#include "views/workbench/widgets/commit_bar.h"
#include "views/workbench/widgets/conflict_body.h"
#include "views/workbench/widgets/diff_body.h"
#include "views/workbench/widgets/diff_header.h"
#include "views/workbench/widgets/image_diff.h"
#include "views/workbench/widgets/markdown_preview.h"
#include "views/workbench/widgets/queue_card.h"
#include "views/workbench/widgets/submodule_pointer.h"

namespace larkspire::views {
namespace {

namespace L = locales;

constexpr float kDefaultQueueWidth = 300;
// Width change of one step, in the same unit as the queue width; stepped() multiplies it by the
// direction.
constexpr float kKeyStep = 16;
constexpr int kDrawerTop = 86;  // below the title row and the toolbar
// An upper bound: placeDrawer() uses the overlay's own width when that is smaller.
constexpr int kDrawerWidth = 300;

}  // namespace

// ---- splitter ------------------------------------------------------------------

QueueSplitter::QueueSplitter(WorkbenchPart& part, QWidget* parent)
    : kit::SplitHandle(Qt::Horizontal, parent), part_(part), session_(part.session()) {
  setObjectName("workbench-queue-split");
  setAccessibleRoleFor(objectName(), QAccessible::Splitter);
  setFixedWidth(8);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  kit::retranslate(*this, [this] {
    setAccessibleName(qs(L::WorkbenchQueueSplitter()));
    setToolTip(qs(L::WorkbenchQueueSplitterHint()));
  });
}

// Each delta is added to the width the previous call left. If the room allows 310 and the drag
// asks for 320, shown_ becomes 310, so a following delta of -5 gives 305 right away instead of
// first using up the 10 beyond the limit.
void QueueSplitter::dragged(double delta, double) {
  // From the width shown now, so a drag past a clamp answers at once on its way back.
  part_.setQueueWidth(false, shown_ + static_cast<float>(delta), room_);
  shown_ = part_.displayedQueueWidth(room_);
  acted();
}

// The drag itself passes false to setQueueWidth(); only its end passes true, and only when the
// pointer moved and the width differs from the one in the settings.
void QueueSplitter::dragEnded(bool moved) {
  // The clamped width the drag ended at is what is saved.
  if (moved && session_.settings().Git.QueueWidth != part_.workbenchWidth) {
    part_.setQueueWidth(true, part_.workbenchWidth, room_);
  }
  acted();
}

void QueueSplitter::resetSize() {
  part_.setQueueWidth(true, kDefaultQueueWidth, room_);
  acted();
}

// With 300 shown, a direction of -1 asks for 284. shown_ is not updated here: it gets the
// resulting width from setWidths() in the next WorkbenchMain::sync(), so a second step before that
// sync would start from 300 again.
void QueueSplitter::stepped(int direction) {
  part_.setQueueWidth(true, shown_ + direction * kKeyStep, room_);
  acted();
}

// ---- viewer ----------------------------------------------------------------------

ViewerCard::ViewerCard(WorkbenchPart& part, QWidget* parent)
    : QFrame(parent), part_(part), session_(part.session()) {
  setObjectName("viewerCard");
  setProperty("kind", "card");
  setAttribute(Qt::WA_StyledBackground);
  kit::retranslate(*this, &L::WorkbenchViewer,
                   [this](const QString& text) { setAccessibleName(text); });
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(1, 1, 1, 1);
  pages_ = new QStackedWidget(this);
  col->addWidget(pages_);
  // In the order of PageOf.
  pages_->addWidget(new kit::PaneSpinner(pages_));
  kit::EmptyState* selectFile = kit::emptyState(QString(), QString(), pages_);
  kit::retranslate(*selectFile, &L::WorkbenchSelectFile,
                   [selectFile](const QString& text) { selectFile->setTitle(text); });
  pages_->addWidget(selectFile);
  clean_ = kit::emptyStateActions(QString(), QString(), pages_);
  kit::retranslate(*clean_, &L::WorkbenchEmptyTree,
                   [this](const QString& text) { clean_->setTitle(text); });
  auto* history = kit::secondaryButton(QString(), false, false, clean_);
  kit::retranslate(*history, &L::WorkbenchHistory,
                   [history](const QString& text) { history->setLabel(text); });
  // Switching the tab is enough to leave this page: the next sync() finds another tab shown and
  // turns to its pane.
  connect(history, &QPushButton::clicked, this, [this] {
    session_.showWorkbenchTab(WorkbenchTab::History);
    acted();
  });
  clean_->actions()->addWidget(history);
  auto* fetch = kit::secondaryButton(QString(), false, false, clean_);
  fetch->setObjectName("cleanFetchButton");
  kit::retranslate(*fetch, &L::WorkbenchFetch,
                   [fetch](const QString& text) { fetch->setLabel(text); });
  connect(fetch, &QPushButton::clicked, this, [this] {
    session_.requests.ask(sync::Fetch{});
    acted();
  });
  clean_->actions()->addWidget(fetch);
  pages_->addWidget(clean_);

  // A selected file: the header over the body of its case.
  file_ = new QWidget(pages_);
  auto* fileCol = new QVBoxLayout(file_);
  fileCol->setContentsMargins(0, 0, 0, 0);
  fileCol->setSpacing(0);
  header_ = new DiffHeader(part_, file_);
  fileCol->addWidget(header_);
  // The header keeps its own height and this stack, with stretch 1, takes the rest.
  bodies_ = new QStackedWidget(file_);
  fileCol->addWidget(bodies_, 1);
  // In the order of DiffBodyCase.
  markdown_ = new MarkdownPreviewPane(part_, bodies_);
  bodies_->addWidget(markdown_);
  bodies_->addWidget(new kit::PaneSpinner(bodies_));
  conflict_ = new ConflictBody(part_, bodies_);
  bodies_->addWidget(conflict_);
  image_ = new ImageDiffPane(part_, bodies_);
  bodies_->addWidget(image_);
  submodule_ = new SubmodulePointerBody(part_, bodies_);
  bodies_->addWidget(submodule_);
  body_ = new DiffBody(part_, bodies_);
  bodies_->addWidget(body_);
  noDiff_ = kit::emptyState(QString(), QString(), bodies_);
  kit::retranslate(*noDiff_, &L::WorkbenchNoDiff,
                   [this](const QString& text) { noDiff_->setTitle(text); });
  bodies_->addWidget(noDiff_);
  pages_->addWidget(file_);
  others_ = new QStackedWidget(pages_);
  // Index 0 stays blank on purpose: sync() falls back to it for a tab that was given no pane.
  others_->addWidget(new QWidget(others_));
  pages_->addWidget(others_);
  pages_->addWidget(kit::emptyState(qs(L::ErrorsGitNotRepo()), QString(), pages_));
}

// The children get a lambda that calls the card's acted(), which reads acted_ when it runs. The
// card's own buttons use the same path, so the owner hears of both through one callback.
void ViewerCard::setOnActed(std::function<void()> acted) {
  acted_ = std::move(acted);
  auto forward = [this] { this->acted(); };
  header_->setOnActed(forward);
  body_->setOnActed(forward);
  image_->setOnActed(forward);
  conflict_->setOnActed(forward);
  markdown_->setOnActed(forward);
}

// The first pane given for a tab stays. A later one, or one for the Changes tab, is ignored and
// keeps its parent, so the caller still owns it.
void ViewerCard::setTabPane(WorkbenchTab tab, QWidget* pane) {
  if (tab == WorkbenchTab::Changes || tabPanes_.count(tab)) return;
  others_->addWidget(pane);
  tabPanes_[tab] = pane;
}

QWidget* ViewerCard::paneParent() const {
  return others_;
}

int ViewerCard::pageIndex() const {
  return pages_->currentIndex();
}

int ViewerCard::bodyIndex() const {
  return bodies_->currentIndex();
}

namespace {

// The values are used as indexes into pages_, from Loading at 0 to NotRepo at 5. A page added or
// moved here must be added or moved at the same place in the constructor.
enum class ViewerPage { Loading, SelectFile, Clean, File, OtherTab, NotRepo };

// Conflict and File share a page because both show the header over a body; diffBodyCase() then
// tells the bodies apart. The switch has no default, so compilers can warn about an unhandled
// enumerator, and the last return covers a value outside the enumeration.
ViewerPage pageOf(ViewerBody body) {
  switch (body) {
    case ViewerBody::Loading:
      return ViewerPage::Loading;
    case ViewerBody::SelectFile:
      return ViewerPage::SelectFile;
    case ViewerBody::Clean:
      return ViewerPage::Clean;
    case ViewerBody::Conflict:
    case ViewerBody::File:
      return ViewerPage::File;
    case ViewerBody::OtherTab:
      return ViewerPage::OtherTab;
    case ViewerBody::NotRepo:
      return ViewerPage::NotRepo;
  }
  return ViewerPage::OtherTab;
}

}  // namespace

// Works from the outside in: the page first, then the pane or the body on it. Hidden pages and
// bodies are not synced and may hold old content until they are chosen, so the switch and the sync
// of the new one belong to the same call.
void ViewerCard::sync() {
  const ViewerPage page = pageOf(viewerBody(part_));
  if (pages_->currentIndex() != static_cast<int>(page))
    pages_->setCurrentIndex(static_cast<int>(page));
  if (page == ViewerPage::OtherTab) {
    const auto pane = tabPanes_.find(session_.workbenchTab());
    QWidget* shown = pane == tabPanes_.end() ? others_->widget(0) : pane->second;
    if (others_->currentWidget() != shown) others_->setCurrentWidget(shown);
    // A pane need not be Syncable; the cast then gives null and the pane is merely shown.
    if (auto* s = dynamic_cast<Syncable*>(shown)) s->sync();
    return;
  }
  if (page == ViewerPage::Clean) {
    // Set at each sync because the hint depends on the part's state, unlike the title, which
    // follows only the language.
    clean_->setMessage(qs(cleanTreeHint(part_)));
  }
  if (page != ViewerPage::File) return;
  header_->sync();
  const DiffBodyCase body = diffBodyCase(part_);
  if (bodies_->currentIndex() != static_cast<int>(body))
    bodies_->setCurrentIndex(static_cast<int>(body));
  const QString path = qs(session_.gitSelectedPath());
  switch (body) {
    case DiffBodyCase::Preview:
      markdown_->sync();
      break;
    case DiffBodyCase::Conflict:
      conflict_->sync();
      break;
    case DiffBodyCase::Binary:
      image_->sync();
      break;
    case DiffBodyCase::Submodule:
      submodule_->sync();
      break;
    case DiffBodyCase::Rows:
      body_->sync();
      break;
    case DiffBodyCase::NoDiff:
      noDiff_->setMessage(path);
      break;
    case DiffBodyCase::Loading:
      break;
  }
}

// ---- the workbench ----------------------------------------------------------------

WorkbenchMain::WorkbenchMain(WorkbenchPart& part, QWidget* overlayParent, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()), overlay_(overlayParent) {
  setObjectName("workbenchMain");
  // The window's own minimum rules; the page squeezes rather than forcing
  // the window to grow.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  auto* col = new QVBoxLayout(this);
  col->setSizeConstraint(QLayout::SetNoConstraint);
  col->setContentsMargins(10, 10, 10, 10);
  col->setSpacing(10);
  auto* row = new QHBoxLayout();
  row->setSpacing(0);
  col->addLayout(row, 1);

  // A holder of its own, so that the card can leave for the drawer and come back while the row
  // keeps its order.
  column_ = new QWidget(this);
  column_->setObjectName("queueColumn");
  auto* columnLayout = new QVBoxLayout(column_);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  card_ = new QueueCard(part_, column_);
  card_->setOnActed([this] { acted(); });
  columnLayout->addWidget(card_);
  row->addWidget(column_);

  splitter_ = new QueueSplitter(part_, this);
  splitter_->setOnActed([this] { acted(); });
  row->addWidget(splitter_);

  viewer_ = new ViewerCard(part_, this);
  viewer_->setOnActed([this] { acted(); });
  viewer_->setMinimumWidth(280);
  row->addWidget(viewer_, 1);

  // Under the whole working row, across the full width.
  commitBar_ = new CommitBar(part_, this);
  commitBar_->setOnActed([this] { acted(); });
  col->addWidget(commitBar_);

  // The narrow layout's drawer and its backdrop, over the whole window.
  backdrop_ = new QWidget(overlay_);
  backdrop_->setObjectName("queueDrawerBackdrop");
  backdrop_->setProperty("kind", "drawerBackdrop");
  backdrop_->setAttribute(Qt::WA_StyledBackground);
  backdrop_->installEventFilter(this);
  backdrop_->hide();
  drawer_ = new QFrame(overlay_);
  drawer_->setObjectName("queueDrawer");
  drawer_->setProperty("kind", "queueDrawer");
  drawer_->setAttribute(Qt::WA_StyledBackground);
  auto* drawerCol = new QVBoxLayout(drawer_);
  drawerCol->setContentsMargins(10, 10, 10, 10);
  drawer_->hide();
  // Installed last, since the filter reads drawer_ when the overlay is resized.
  overlay_->installEventFilter(this);
}

void WorkbenchMain::setTopBanner(QWidget* banner) {
  topBanner_ = banner;
  // A banner already made under this page is not reparented, which spares it a second polish.
  if (banner->parentWidget() != this) banner->setParent(this);
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, banner);
}

// narrow_ starts false, matching the card's first place in the column, so the card moves only when
// the layout really changes.
void WorkbenchMain::sync(const workbenchRoom& room) {
  const bool narrow = session_.compactLayout();
  if (narrow != narrow_) {
    narrow_ = narrow;
    // One card: it moves between the column and the drawer, keeping its list.
    QLayout* to = narrow ? drawer_->layout() : column_->layout();
    to->addWidget(card_);
    // Qt hides a widget when its parent changes, so the card has to be shown again.
    card_->show();
  }
  column_->setVisible(!narrow);
  splitter_->setVisible(!narrow);
  if (!narrow) {
    const float shown = part_.displayedQueueWidth(room);
    if (column_->width() != static_cast<int>(shown) ||
        column_->minimumWidth() != static_cast<int>(shown)) {
      // The column takes whole pixels while the splitter below keeps the fraction: a width of
      // 284.5 fixes the column at 284, and the next drag still starts from 284.5.
      column_->setFixedWidth(static_cast<int>(shown));
    }
    splitter_->setWidths(room, shown);
  }
  const bool drawer = narrow && part_.queueOpen && isVisible();
  if (drawer != drawer_->isVisible()) {
    backdrop_->setVisible(drawer);
    drawer_->setVisible(drawer);
    if (drawer) {
      // The event filter ignores resizes while the drawer is hidden, so its geometry is brought up
      // to date on opening.
      placeDrawer();
      if (ceiling_) {
        // stackUnder() works between siblings, so the ceiling must be a child of the overlay too.
        drawer_->stackUnder(ceiling_);
      } else {
        drawer_->raise();
      }
      // Comes after the drawer has its place, because the backdrop is stacked relative to it.
      backdrop_->stackUnder(drawer_);
    }
  }
  if (auto* s = dynamic_cast<Syncable*>(topBanner_)) s->sync();
  card_->sync();
  viewer_->sync();
  // A folder that is not a repository has nothing to commit.
  const bool commits = !plainFolderShown(session_);
  // isVisibleTo() tells whether the bar itself is hidden even while the page is not on screen,
  // where isVisible() would be false in either case.
  if (commitBar_->isVisibleTo(this) != commits) commitBar_->setVisible(commits);
  if (commits) commitBar_->sync();
}

// Leaves queueOpen alone, so a drawer that was open returns with the next sync() of a visible,
// narrow page.
void WorkbenchMain::hideDrawer() {
  backdrop_->hide();
  drawer_->hide();
}

// An overlay of 800 by 600 gives a drawer of 300 by 514 and a backdrop of 800 by 514. One 240 wide
// narrows the drawer to 240, and one lower than 86 gives height 0 rather than a negative one.
void WorkbenchMain::placeDrawer() {
  const int h = std::max(0, overlay_->height() - kDrawerTop);
  backdrop_->setGeometry(0, kDrawerTop, overlay_->width(), h);
  drawer_->setGeometry(0, kDrawerTop, std::min(kDrawerWidth, overlay_->width()), h);
}

bool WorkbenchMain::eventFilter(QObject* watched, QEvent* e) {
  if (watched == overlay_ && e->type() == QEvent::Resize && drawer_->isVisible()) placeDrawer();
  if (watched == backdrop_ && e->type() == QEvent::MouseButtonPress) {
    // Only the flag changes here; the drawer is hidden by the sync() that follows the notice.
    // Returning true ends the press at the backdrop, while the overlay's resize above is passed
    // on.
    part_.queueOpen = false;
    acted();
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace larkspire::views
