/*
 * Runs the code search form and shows its result, with WorkspacePart holding the query, the flags
 * and the matches. Handlers write the user's input to the part or start a search there, then call
 * acted_; sync() reads the part back into the widgets and picks one page of the stack. When that
 * page is the list, syncList() rebuilds its rows, but only if the key from codeKey() differs from
 * the one last built. Texts are set in sync() rather than in the constructor, so the tab needs a
 * sync before it shows.
 */
#include "views/workspace/widgets/workspace_code_tab.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "base/strings.h"
#include "locales/catalog_gen.h"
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

// What the list shows: a change rebuilds it.
std::string codeKey(const WorkspacePart& part) {
  // The repository's root is part of the key because the headings' avatars depend on which
  // repository is shown. The localized title is there because row tooltips are translated once,
  // when built: a title that reads differently in the new language forces a rebuild.
  const SessionPart& s = part.session();
  std::string key = s.gitRepo ? s.gitRepo->Root : std::string();
  key += L::WorkspaceTitle();
  for (const auto& m : part.workspaceCode.Matches) {
    key += '\n' + m.RepoPath + '\0' + m.File + '\0' + std::to_string(m.Line) + '\0' + m.Preview;
  }
  return key;
}

// The heading of a repository's matches: its avatar, name and count.
QWidget* codeRepoHead(SessionPart& s, const workspaceCodeRepoGroup& g, QWidget* parent) {
  auto* head = new QWidget(parent);
  auto* hh = new QHBoxLayout(head);
  hh->setContentsMargins(4, 10, 8, 4);
  hh->setSpacing(8);
  // The avatar is seeded by the repository's name when the group carries no seed of its own.
  hh->addWidget(
      avatar(s, g.AvatarSeed.empty() ? g.Name : g.AvatarSeed, shownRepoIs(s, g.Path), 20, head));
  auto* name = plainLabel(head, &DesignPalette::Text, 12, 600);
  name->setText(shownText(g.Name));
  hh->addWidget(name);
  auto* n = monoLabel(head, &DesignPalette::TextFaint, 10.5);
  n->setText(QString::number(g.matchCount()));
  hh->addWidget(n);
  hh->addStretch(1);
  return head;
}

// The line of a file's matches: its path and count.
QWidget* codeFileHead(const workspaceCodeFileGroup& f, QWidget* parent) {
  auto* fileRow = new QWidget(parent);
  auto* fh = new QHBoxLayout(fileRow);
  fh->setContentsMargins(26, 6, 8, 2);
  fh->setSpacing(6);
  fh->addWidget(new IconView(Icon::File, 13, &DesignPalette::TextFaint, fileRow));
  auto* path = new ElidedLabel(&DesignPalette::TextSoft, Qt::ElideMiddle, fileRow);
  path->setFont(monoFontPx(11));
  // Ignored makes the layout disregard the path's full width, so a long path is elided within the
  // space left instead of widening the whole list.
  path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  path->setFullText(shownText(f.File));
  fh->addWidget(path, 1);
  auto* fn = monoLabel(fileRow, &DesignPalette::TextFaint, 10.5);
  fn->setText(QString::number(f.Matches.size()));
  fh->addWidget(fn);
  return fileRow;
}

// A match's row: its line number and preview; a click opens it.
HoverRow* codeMatchRow(WorkspacePart& part, const model::WorkspaceCodeMatch& m, QWidget* parent,
                       const std::function<void()>& acted) {
  auto* b = new HoverRow(5, parent);
  QHBoxLayout* mr = b->row();
  mr->setContentsMargins(26, 3, 8, 3);
  mr->setSpacing(10);
  auto* line = monoLabel(b, &DesignPalette::TextFaint, 10.5);
  // A fixed, right-aligned column lines up the digits and starts each preview at the same place:
  // 26 margin + 46 number + 10 spacing puts it 82 px from the row's left edge.
  line->setFixedWidth(46);
  line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  line->setText(QString::number(m.Line));
  mr->addWidget(line);
  auto* preview = new ElidedLabel(&DesignPalette::TextMuted, Qt::ElideRight, b);
  preview->setFont(monoFontPx(10.5));
  preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  preview->setFullText(shownCode(m.Preview));
  mr->addWidget(preview, 1);
  listRowTooltip(b, qs(L::WorkspaceCodeOpenPreview(m.File, std::to_string(m.Line))));
  // The match and the callback are captured by value because the row outlives the groups it was
  // built from, which are local to sync(). The part is captured by reference and must outlive the
  // row.
  QObject::connect(b, &QPushButton::clicked, b, [&part, m, acted] {
    part.openWorkspaceCodeMatch(m);
    acted();
  });
  return b;
}

}  // namespace

CodeTab::CodeTab(WorkspacePart& part, std::function<void()> acted, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()), acted_(std::move(acted)) {
  auto* cc = new QVBoxLayout(this);
  cc->setContentsMargins(0, 0, 0, 0);
  cc->setSpacing(8);
  auto* bar = new QHBoxLayout;
  bar->setSpacing(8);
  query_ = new QueueSearchField(QString(), this);
  query_->setFixedWidth(320);
  query_->onChange([this](const QString& t) {
    part_.workspaceCodeQuery = t.toStdString();
    acted_();
  });
  query_->onSubmit([this] {
    part_.startWorkspaceCodeSearch();
    acted_();
  });
  bar->addWidget(query_);
  // Builds a button that flips one bool of the part, named by a member pointer. The outer lambda
  // may capture locals by reference as it runs only within this constructor; the click handler
  // runs later, so it copies the pointer. A flip calls no search here: matches already held stay
  // until a new search replaces them.
  auto toggle = [&](bool WorkspacePart::*flag) {
    auto* b = new KitButton({.kind = "settingsTab",
                             .height = 26,
                             .padX = 8,
                             .textPx = 11.5,
                             .text = &DesignPalette::TextMuted},
                            QString(), this);
    b->setProperty("selected", false);
    connect(b, &QPushButton::clicked, this, [this, flag] {
      part_.*flag = !(part_.*flag);
      session_.refresh();
      acted_();
    });
    bar->addWidget(b);
    return b;
  };
  regex_ = toggle(&WorkspacePart::workspaceCodeRegex);
  matchCase_ = toggle(&WorkspacePart::workspaceCodeCase);
  path_ = new QueueSearchField(QString(), this);
  path_->setFixedWidth(190);
  path_->onChange([this](const QString& t) {
    part_.workspaceCodePath = t.toStdString();
    acted_();
  });
  path_->onSubmit([this] {
    part_.startWorkspaceCodeSearch();
    acted_();
  });
  bar->addWidget(path_);
  bar->addStretch(1);
  search_ = primaryActionButton(QString(), false, false, this);
  connect(search_, &QPushButton::clicked, this, [this] {
    part_.startWorkspaceCodeSearch();
    acted_();
  });
  bar->addWidget(search_);
  cc->addLayout(bar);

  QHBoxLayout* line = nullptr;
  // statusLine() hands back the row's layout through its second argument, which the items below
  // are added to. centredBusy() and scrollColumn() fill searching_ and rows_ in the same way.
  cc->addWidget(statusLine(this, line));
  busy_ = new BusyLabel(QString(), true, 0, 11, &DesignPalette::TextMuted, this);
  line->addWidget(busy_);
  err_ = statusItem(this, Icon::Warning, &DesignPalette::Danger);
  count_ = statusItem(this, std::nullopt, &DesignPalette::TextMuted);
  cap_ = statusItem(this, std::nullopt, &DesignPalette::Warning);
  skipped_ = statusItem(this, Icon::Warning, &DesignPalette::Warning);
  for (StatusItem* s : {&err_, &count_, &cap_, &skipped_}) line->addWidget(s->box);
  line->addStretch(1);

  stack_ = new QStackedWidget(this);
  // The constructor's parameter has been moved from by now, so acted_ is what must be passed on.
  noRepos_ = noReposState(session_, stack_, acted_);
  stack_->addWidget(noRepos_);
  searchingBox_ = centredBusy(stack_, searching_);
  stack_->addWidget(searchingBox_);
  empty_ = emptyState(QString(), QString(), stack_);
  stack_->addWidget(empty_);
  list_ = kit::scrollColumn(stack_, rows_, 0, 4);
  stack_->addWidget(list_);
  cc->addWidget(stack_, 1);
}

QLineEdit* CodeTab::query() const {
  return query_->edit();
}

// Brings the form, the status line and the stack into step with the part. The form and status
// items are updated whatever page is chosen, so an error or a skipped repository can show above a
// list of matches.
void CodeTab::sync(bool noRepos) {
  query_->setPlaceholder(qs(L::WorkspaceCodeSearchPlaceholder()));
  setAccessible(*query_->edit(), qs(L::WorkspaceCodeSearchPlaceholder()));
  query_->setText(qs(part_.workspaceCodeQuery));
  setLabel(*regex_, qs(L::WorkspaceCodeRegex()));
  setTip(*regex_, qs(L::WorkspaceCodeRegexHint()));
  setToggle(regex_, part_.workspaceCodeRegex);
  setLabel(*matchCase_, qs(L::WorkspaceCodeCase()));
  setTip(*matchCase_, qs(L::WorkspaceCodeCaseHint()));
  setToggle(matchCase_, part_.workspaceCodeCase);
  path_->setPlaceholder(qs(L::WorkspaceCodePathPlaceholder()));
  setAccessible(*path_->edit(), qs(L::WorkspaceCodePathPlaceholder()));
  path_->setText(qs(part_.workspaceCodePath));
  setLabel(*search_, qs(L::WorkspaceCodeSearchAction()));
  search_->setAllowed(workspaceCodeQueryReady(part_.workspaceCodeQuery));

  const auto& res = part_.workspaceCode;
  const std::vector<workspaceCodeRepoGroup> groups = workspaceCodeGroups(res.Matches);
  const bool held = !res.Matches.empty();
  const bool loading = part_.workspaceCodeLoading();
  setShown(busy_, loading);
  busy_->setText(qs(L::WorkspaceCodeSearching()));
  showItem(err_, !part_.workspaceCodeErr.empty(), part_.workspaceCodeErr);
  // The count waits for a finished search without an error and with at least one match. While a
  // new search runs over old matches it is hidden, though the old list may stay.
  showItem(
      count_, !loading && part_.workspaceCodeErr.empty() && part_.workspaceCodeSearched && held,
      L::WorkspaceCodeCount(std::to_string(res.Matches.size()), std::to_string(groups.size())));
  showItem(cap_, res.Truncated,
           L::WorkspaceCodeCapNote(std::to_string(res.Matches.size()), "20", "300"));
  showItem(skipped_, !res.Errors.empty(),
           L::WorkspaceCodeReposSkipped(static_cast<int64_t>(res.Errors.size())),
           workspaceCodeFailedTip(res.Errors));

  // The order of these cases decides what wins. The spinner takes the page only when there are no
  // matches to keep: with 5 held from an earlier completed search and a new one loading, the chain
  // falls through to the list and only the busy label tells of the search. An error comes before
  // held matches and replaces the list.
  if (noRepos) {
    syncNoRepos(noRepos_);
    setIndex(stack_, noRepos_);
  } else if (loading && !held) {
    searching_->setText(qs(L::WorkspaceCodeSearching()));
    setIndex(stack_, searchingBox_);
  } else if (!part_.workspaceCodeErr.empty()) {
    empty_->setTitle(qs(L::WorkspaceCodeErrorTitle()));
    empty_->setMessage(qs(part_.workspaceCodeErr));
    setIndex(stack_, empty_);
  } else if (!part_.workspaceCodeSearched) {
    empty_->setTitle(qs(L::WorkspaceCodeEmptyTitle()));
    // A query of blanks trims to nothing and gets the general hint; the minimum-length note is for
    // one with text that is not yet ready to search.
    const bool tooShort = !base::TrimSpace(part_.workspaceCodeQuery).empty() &&
                          !workspaceCodeQueryReady(part_.workspaceCodeQuery);
    empty_->setMessage(qs(tooShort ? L::WorkspaceCodeMinQuery() : L::WorkspaceCodeEmptyBody()));
    setIndex(stack_, empty_);
  } else if (held) {
    setIndex(stack_, list_);
    syncList(groups);
  } else {
    empty_->setTitle(qs(L::WorkspaceCodeNoMatchesTitle()));
    empty_->setMessage(qs(L::WorkspaceCodeNoMatchesBody()));
    setIndex(stack_, empty_);
  }
}

// Rebuilds the column as a flat run of headings and rows. The key always holds a newline here,
// since there is at least one match, so it cannot equal the initial "\x01" and the first call
// builds.
void CodeTab::syncList(const std::vector<workspaceCodeRepoGroup>& groups) {
  std::string key = codeKey(part_);
  if (key == shownKey_) return;
  shownKey_ = std::move(key);
  kit::clearColumn(rows_);
  // Cleared along with the column, or rows() would go on handing out buttons that have left the
  // list.
  buttons_.clear();
  QWidget* inner = list_->widget();
  int at = 0;
  for (const workspaceCodeRepoGroup& g : groups) {
    // Inserting from index 0 keeps the rows above anything clearColumn() leaves in the layout. One
    // repository with 2 matches in one file and 1 in another fills indexes 0 to 5: its heading, a
    // file line, two rows, a file line, one row. Only the three match rows go to buttons_.
    rows_->insertWidget(at++, codeRepoHead(session_, g, inner));
    for (const workspaceCodeFileGroup& f : g.Files) {
      rows_->insertWidget(at++, codeFileHead(f, inner));
      for (const model::WorkspaceCodeMatch& m : f.Matches) {
        HoverRow* b = codeMatchRow(part_, m, inner, acted_);
        rows_->insertWidget(at++, b);
        buttons_.push_back(b);
      }
    }
  }
}

}  // namespace larkspire::views::workspace_ui
