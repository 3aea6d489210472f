/*
 * Builds the column with the search field, the tool row, the clipboard strip and a stack of pages
 * for the tree and the search results. The constructor creates the widgets once, mostly without
 * texts; sync() fills in texts, colours and visibility from the part and the session. What the
 * user does changes the part or the session first and then calls acted(). sync() also starts work:
 * it reloads the tree for another repository and gives a waiting search its chance to run. The
 * part picks pages by number, so the order in which they are added matters.
 */
#include "views/files/widgets/files_pane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/files/files_part.h"
#include "views/files/widgets/files_match_view.h"
#include "views/files/widgets/files_parts.h"
#include "views/files/widgets/files_tree_view.h"
#include "views/kit/icons.h"
#include "views/kit/kit.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"
#include "views/kit/theme.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using kit::shownText;

}  // namespace

FilesPane::FilesPane(FilesPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()) {
  setObjectName("filesPane");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);

  search_ = new kit::QueueSearchField(QString(), this);
  search_->setObjectName("filesSearch");
  // Typing stores the query and tells the part when it changed; the search isn't started here, as
  // sync() asks the part whether it is due.
  search_->onChange([this](const QString& text) {
    session_.filesQuery = text.toStdString();
    part_.onFilesQueryChanged(std::chrono::steady_clock::now());
    acted();
  });
  // Submitting the field searches directly, without waiting for the debounce.
  search_->onSubmit([this] {
    part_.runFilesSearch();
    acted();
  });
  modeChip_ = new QPushButton(this);
  modeChip_->setObjectName("filesSearchMode");
  modeChip_->setFixedHeight(22);
  modeChip_->setCursor(Qt::PointingHandCursor);
  modeChip_->setFlat(true);
  connect(modeChip_, &QPushButton::clicked, this, [this] {
    part_.toggleFilesSearchMode(std::chrono::steady_clock::now());
    acted();
  });
  search_->addTrailing(modeChip_);
  col->addWidget(search_);

  // Started by sync() with the time the part still wants to wait. Firing doesn't search by itself:
  // it calls acted(), and the next sync() asks the part again.
  debounce_ = new QTimer(this);
  debounce_->setSingleShot(true);
  connect(debounce_, &QTimer::timeout, this, [this] { acted(); });

  tools_ = new QWidget(this);
  auto* tools = new QHBoxLayout(tools_);
  tools->setContentsMargins(0, 0, 0, 0);
  tools->setSpacing(4);
  newFile_ = kit::toolButton(Icon::File, QString(), QString(), false, tools_);
  newFile_->setObjectName("filesNewFile");
  connect(newFile_, &QPushButton::clicked, this, [this] {
    part_.openFilesPathDialog("new-file");
    acted();
  });
  newFolder_ = kit::toolButton(Icon::Folder, QString(), QString(), false, tools_);
  newFolder_->setObjectName("filesNewFolder");
  connect(newFolder_, &QPushButton::clicked, this, [this] {
    part_.openFilesPathDialog("new-folder");
    acted();
  });
  refresh_ = kit::toolButton(Icon::Refresh, QString(), QString(), false, tools_);
  connect(refresh_, &QPushButton::clicked, this, [this] {
    part_.reloadFilesRoot();
    acted();
  });
  more_ = kit::toolButton(Icon::More, QString(), QString(), false, tools_);
  more_->setObjectName("filesMore");
  connect(more_, &QPushButton::clicked, this, [this] {
    // The menu opens at the button's lower left corner. Its items get the same acted() call as the
    // buttons.
    showFilesMenu(this, more_->mapToGlobal(QPoint(0, more_->height())), part_.filesMoreMenu(),
                  [this] { acted(); });
  });
  tools->addWidget(newFile_);
  tools->addWidget(newFolder_);
  tools->addStretch(1);
  tools->addWidget(refresh_);
  tools->addWidget(more_);
  col->addWidget(tools_);

  strip_ = new QWidget(this);
  auto* strip = new QHBoxLayout(strip_);
  strip->setContentsMargins(4, 0, 0, 0);
  stripText_ = filesLabel(strip_, kit::uiFontPx(11.5));
  stripClear_ = kit::linkButton(QString(), false, strip_);
  connect(stripClear_, &QPushButton::clicked, this, [this] {
    part_.clearFilesClipboard();
    acted();
  });
  strip->addWidget(stripText_, 1);
  strip->addWidget(stripClear_);
  col->addWidget(strip_);

  // The pages are, by index, 0 the tree, 1 the spinner, 2 the empty state, 3 the bare state and 4
  // the results. sync() passes filesTreeBody() straight to setCurrentIndex(), so a page inserted
  // before these would change what the part's numbers show.
  body_ = new QStackedWidget(this);
  auto* treePage = new QWidget(body_);
  auto* treeCol = new QVBoxLayout(treePage);
  treeCol->setContentsMargins(0, 0, 0, 0);
  treeCol->setSpacing(4);
  tree_ = new FilesTreeView(
      part_, [this] { acted(); }, treePage);
  treeCol->addWidget(tree_, 1);
  // Sits below the tree on the same page, so the notice about a cut listing appears and goes
  // together with the tree.
  truncated_ = filesLabel(treePage, kit::uiFontPx(11.5));
  truncated_->setWordWrap(true);
  treeCol->addWidget(truncated_);
  body_->addWidget(treePage);
  body_->addWidget(new kit::PaneSpinner(body_));
  empty_ = kit::emptyStateActions(QString(), QString(), body_);
  emptyNew_ = kit::secondaryButton(QString(), true, false, empty_);
  connect(emptyNew_, &QPushButton::clicked, this, [this] {
    part_.openFilesPathDialog("new-file");
    acted();
  });
  empty_->actions()->addWidget(emptyNew_);
  // Ctrl+V on the empty tree pastes into the root.
  empty_->setFocusPolicy(Qt::ClickFocus);
  auto* paste = new QShortcut(QKeySequence::Paste, empty_);
  // Acts only while the page or one of its children has the focus, which a click gives it, so
  // Ctrl+V in the search field still pastes text there.
  paste->setContext(Qt::WidgetWithChildrenShortcut);
  connect(paste, &QShortcut::activated, this, [this] {
    part_.pasteFilesClipboard();
    acted();
  });
  body_->addWidget(empty_);
  bare_ = kit::emptyState(QString(), QString(), body_);
  body_->addWidget(bare_);

  // Indexed by filesSearchBody(): 0 is searching, 1 failed, 2 the list and 3 no matches. Here too
  // the order of the addWidget() calls has to match the part's numbers.
  results_ = new QStackedWidget(body_);
  searching_ = filesLabel(results_, kit::uiFontPx(12));
  searching_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  results_->addWidget(searching_);
  auto* failedPage = new QWidget(results_);
  auto* failedCol = new QVBoxLayout(failedPage);
  failed_ = filesLabel(failedPage, kit::uiFontPx(12));
  failed_->setWordWrap(true);
  retry_ = kit::secondaryButton(QString(), false, false, failedPage);
  // Runs the same query again, since the session still holds it.
  connect(retry_, &QPushButton::clicked, this, [this] {
    part_.runFilesSearch();
    acted();
  });
  failedCol->addWidget(failed_);
  failedCol->addWidget(retry_, 0, Qt::AlignLeft);
  failedCol->addStretch(1);
  results_->addWidget(failedPage);
  auto* listPage = new QWidget(results_);
  auto* listCol = new QVBoxLayout(listPage);
  listCol->setContentsMargins(0, 0, 0, 0);
  listCol->setSpacing(4);
  matchesHeader_ = filesLabel(listPage, kit::uiFontPx(11.5, 500));
  matchesTruncated_ = filesLabel(listPage, kit::uiFontPx(11.5));
  matchesTruncated_->setWordWrap(true);
  matches_ = new FilesMatchView(
      part_, [this] { acted(); }, listPage);
  listCol->addWidget(matchesHeader_);
  listCol->addWidget(matchesTruncated_);
  listCol->addWidget(matches_, 1);
  results_->addWidget(listPage);
  noMatches_ = kit::emptyState(QString(), QString(), results_);
  results_->addWidget(noMatches_);
  body_->addWidget(results_);
  col->addWidget(body_, 1);
}

QListView* FilesPane::tree() const {
  return tree_;
}

int FilesPane::bodyIndex() const {
  return body_->currentIndex();
}

// Brings the whole column in line with the part and the session. The work on the part's state
// comes first, so the texts and pages below show its outcome. Two early returns follow, for a bare
// repository and for a shown search, and each leaves the widgets it doesn't show as they were.
void FilesPane::sync() {
  const DesignPalette& d = currentPalette(*this);
  const bool bare = session_.gitRepo && session_.gitRepo->Bare;
  part_.ensureFilesState();
  // Reloads only when the tree belongs to another repository than the one shown. While a
  // repository is still opening this waits for a later sync(), and a bare one has no files to
  // list.
  if (!bare && session_.gitRepo && !session_.gitOpening &&
      part_.filesRepoID != session_.gitRepo->ID)
    part_.reloadFilesRoot();
  part_.ensureFilesBadges();

  search_->setVisible(!bare);
  search_->setPlaceholder(qs(part_.filesSearchContent ? L::WorkbenchFilesContentPlaceholder()
                                                      : L::WorkbenchFilesSearchPlaceholder()));
  // The session owns the query, so a change made outside the field shows up here.
  search_->setText(qs(session_.filesQuery));
  modeChip_->setText(kit::actionText(L::WorkbenchFilesSearchContents()));
  modeChip_->setToolTip(qs(L::WorkbenchFilesSearchContents()));
  // A style sheet set again restyles the chip, even when it is the same.
  const QString chipStyle =
      QString("QPushButton{border:none;border-radius:4px;padding:0 8px;background:%1;color:%2;}")
          .arg(part_.filesSearchContent ? d.ChromeAlt.name() : QString("transparent"),
               (part_.filesSearchContent ? d.Text : d.TextMuted).name());
  if (modeChip_->styleSheet() != chipStyle) modeChip_->setStyleSheet(chipStyle);
  // A returned wait means the search isn't due yet. One millisecond is added so the timer doesn't
  // fire just too early: a wait of 180 starts it with 181. Starting it again replaces the pending
  // run, so at most one is outstanding.
  if (auto wait = part_.maybeRunFilesSearch(std::chrono::steady_clock::now())) {
    debounce_->start(static_cast<int>(wait->count()) + 1);
  }

  if (bare) {
    bare_->setTitle(qs(L::WorkbenchFilesBare()));
    // Hidden directly, as the code that decides their visibility isn't reached. Once another
    // repository is shown, the setVisible() calls below bring them back as needed.
    tools_->hide();
    strip_->hide();
    body_->setCurrentWidget(bare_);
    return;
  }
  // While results are shown the tool row and the strip give way, as both act on the tree.
  const bool searching = part_.filesSearchShown();
  tools_->setVisible(!searching);
  // The label is repeated as the tooltip, so the text can still be read where a narrow column cuts
  // it.
  auto label = [](kit::KitButton* b, const std::string& text) {
    b->setLabel(qs(text));
    b->setToolTip(qs(text));
  };
  label(newFile_, L::WorkbenchFilesNewFile());
  label(newFolder_, L::WorkbenchFilesNewFolder());
  // The narrow column keeps Refresh and More as icons with their text as
  // tooltip and accessible name.
  for (auto [b, text] :
       {std::pair{refresh_, L::WorkbenchRefresh()}, std::pair{more_, L::WorkbenchMoreActions()}}) {
    b->setToolTip(qs(text));
    b->setAccessibleName(qs(text));
  }
  const auto held = static_cast<int64_t>(part_.filesClipboard.size());
  // Shown only while the part holds cut or copied entries and the tree is what the user sees.
  strip_->setVisible(!searching && held > 0);
  stripText_->setText(qs(part_.filesClipboardCut ? L::WorkbenchFilesClipboardCut(held)
                                                 : L::WorkbenchFilesClipboard(held)));
  stripClear_->setLabel(qs(L::WorkbenchFilesClearClipboard()));

  if (searching) {
    body_->setCurrentWidget(results_);
    const int state = part_.filesSearchBody();
    // The texts of all four pages are set below whichever one is current, so they are right when
    // the state changes.
    results_->setCurrentIndex(state);
    searching_->setText(qs(L::WorkbenchFilesSearching()));
    failed_->setText(shownText(part_.filesSearchError));
    setLabelColour(failed_, d.Danger);
    retry_->setLabel(qs(L::WorkbenchRefresh()));
    const auto n = static_cast<int64_t>(session_.filesMatches.size());
    std::string header = L::WorkbenchFilesMatches(n);
    // A content search can hit one file several times, so the number of files is added after the
    // number of matches. In a name search each hit is a file and the count says enough.
    if (part_.filesSearchContent)
      header += " · " + L::WorkbenchFilesMatchedFiles(part_.filesSearchFiles);
    matchesHeader_->setText(qs(header));
    matchesTruncated_->setVisible(part_.filesSearchTruncated);
    matchesTruncated_->setText(qs(L::WorkbenchFilesSearchTruncated(std::to_string(n))));
    setLabelColour(matchesTruncated_, d.Warning);
    noMatches_->setTitle(qs(L::WorkbenchFilesNoMatches()));
    noMatches_->setMessage(shownText(session_.filesQuery));
    // Called only while results are shown. A list replaced in the meantime is noticed by its
    // revision the next time, and the tree behind the results isn't synced until the search ends.
    matches_->sync();
    return;
  }

  // Chooses among the first pages of body_; the results page is left as soon as no search is
  // shown.
  const int state = part_.filesTreeBody();
  body_->setCurrentIndex(state);
  empty_->setTitle(qs(L::WorkbenchFilesEmpty()));
  emptyNew_->setLabel(qs(L::WorkbenchFilesNewFile()));
  truncated_->setVisible(part_.filesTreeTruncated);
  truncated_->setText(qs(L::WorkbenchFilesEntriesTruncated("2000")));
  setLabelColour(truncated_, d.Warning);
  // The tree is synced even while its spinner or empty page covers it, so its rows are up to date
  // when it appears.
  tree_->sync();
}

}  // namespace larkspire::views
