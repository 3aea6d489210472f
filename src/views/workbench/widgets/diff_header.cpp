/*
 * Builds the bars stacked above a diff and keeps them in step with the workbench part. The
 * constructor makes the widgets once; after that sync() only changes their text, visibility and
 * state. It asks for one view struct per bar, compares it with the copy applied last and skips
 * that bar when they are equal. Clicks either call the part directly or ask a request of the
 * session, then report through acted(); they do not touch the widgets, so what a click changed
 * shows at the next sync(). The small painted controls the bars use, LayoutSegment and Pill, are
 * here too.
 */
#include "views/workbench/widgets/diff_header.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "locales/catalog_gen.h"
#include "views/conflicts/requests.h"
#include "views/gitconfig/requests.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/focus_ring.h"
#include "views/kit/retranslate.h"
#include "views/kit/shown_text.h"
#include "views/patches/requests.h"
#include "views/threeway/requests.h"
#include "views/workbench/requests.h"
#include "views/workbench/widgets/queue_parts.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// A weight of 0 keeps the weight the mono font comes with; the file name passes 500 to stand out
// from its directory.
kit::TextLabel* monoLabel(double px, kit::Role colour, QWidget* parent, int weight = 0) {
  auto* l = new kit::TextLabel(QString(), colour, parent);
  QFont f = kit::monoFontPx(px);
  if (weight) f.setWeight(static_cast<QFont::Weight>(weight));
  l->setFont(f);
  return l;
}

// An icon-only button: its label is never drawn, and serves as the accessible name and the tip
// instead.
kit::KitButton* tool(Icon icon, kit::CatalogueText label, QWidget* parent) {
  kit::KitButton* b = kit::toolButton(icon, QString(), QString(), false, parent);
  kit::retranslate(*b, label, [b](const QString& text) {
    setAccessible(*b, text);
    setTip(*b, text);
  });
  return b;
}

// A padY of 8 gives 8 px above the content and 9 below. The file bar passes 0 because its height
// is fixed.
QHBoxLayout* barRow(QWidget* bar, int padY, int gap) {
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(14, padY, 14, padY + 1);  // the line below takes a pixel
  row->setSpacing(gap);
  return row;
}

}  // namespace

// ---- layout segment ------------------------------------------------------------

LayoutSegment::LayoutSegment(Icon icon, QWidget* parent) : QAbstractButton(parent), icon_(icon) {
  setFixedSize(26, 22);
  setCursor(Qt::PointingHandCursor);
  // Tab reaches a segment but a click does not focus it, so clicking leaves the keyboard focus
  // where it was.
  setFocusPolicy(Qt::TabFocus);
  kit::drawsOwnFocus(this);
}

// Called from DiffHeader::sync(), not from the click: the part decides the layout and the segments
// follow it.
void LayoutSegment::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

void LayoutSegment::paintEvent(QPaintEvent*) {
  const DesignPalette& d = kit::designOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (selected_) {
    p.setPen(Qt::NoPen);
    p.setBrush(d.Surface);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
  }
  // Centred: a 14 px icon in the 26 by 22 button starts at 6, 4. The pixmap is made for the device
  // pixel ratio so that it stays sharp on a scaled screen.
  p.drawPixmap(QRect((width() - 14) / 2, (height() - 14) / 2, 14, 14),
               iconPixmap(icon_, selected_ ? d.Text : d.TextMuted, 14, devicePixelRatioF()));
  if (hasFocus()) {
    p.setPen(QPen(d.Focus, 1.5));
    p.setBrush(Qt::NoBrush);
    // A 1.5 px pen reaches 0.75 px past the path it follows, so the inset of 1 px keeps the ring
    // from being clipped at the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
  }
}

// ---- pill ----------------------------------------------------------------------

Pill::Pill(kit::Role text, kit::Role background, QWidget* parent)
    : QWidget(parent), textRole_(text), background_(background) {
  setFont(kit::uiFontPx(9.5, 600));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Pill::setText(const QString& text) {
  if (text_ == text) return;
  text_ = text;
  // The size policy is Fixed, so the layout gives the pill exactly its sizeHint(). Without this
  // call it would keep the width of the old text.
  updateGeometry();
  update();
}

QSize Pill::sizeHint() const {
  const QFontMetrics m(font());
  // 5 px on each side of the text and 1 px above and below, which paintEvent() gets by centring:
  // text 30 px wide makes a pill of 40.
  return {m.horizontalAdvance(text_) + 10, m.height() + 2};
}

void Pill::paintEvent(QPaintEvent*) {
  const DesignPalette& d = kit::designOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(d.*background_);
  p.drawRoundedRect(QRectF(rect()), 2, 2);
  p.setPen(d.*textRole_);
  p.drawText(rect(), Qt::AlignCenter, text_);
}

// ---- header --------------------------------------------------------------------

DiffHeader::DiffHeader(WorkbenchPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()) {
  setObjectName("diffHeader");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // The order added is the order from top to bottom. The info bar and the conflict bar take the
  // same place, as sync() shows one or the other.
  col->addWidget(buildFileBar());
  col->addWidget(buildInfoBar());
  col->addWidget(buildConflictBar());
  findBar_ = new DiffFindBar(part_, this);
  col->addWidget(findBar_);
  col->addWidget(buildFailStrip());
}

void DiffHeader::setOnActed(std::function<void()> acted) {
  acted_ = std::move(acted);
  // Passes the member, since the parameter has just been moved from. The find bar reports its own
  // actions, so it needs the callback as well.
  findBar_->setOnActed(acted_);
}

QWidget* DiffHeader::buildFileBar() {
  auto* bar = new BarStrip(std::nullopt, this);
  bar->setObjectName("diffFileBar");
  bar->setFixedHeight(40);
  QHBoxLayout* row = barRow(bar, 0, 8);

  pathRow_ = new QWidget(bar);
  auto* path = new QHBoxLayout(pathRow_);
  path->setContentsMargins(0, 0, 0, 0);
  path->setSpacing(2);
  dir_ = monoLabel(11, &DesignPalette::TextFaint, pathRow_);
  name_ = monoLabel(12.5, &DesignPalette::Text, pathRow_, 500);
  path->addWidget(dir_);
  path->addWidget(name_);
  path->addStretch(1);
  // Ignored lets the path shrink below the width of its text, so a long path does not force the
  // header wider or push the buttons out. The stretch of 1 then gives it the space the other items
  // leave.
  pathRow_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(pathRow_, 1);

  // The Markdown switch names what a click shows: "Rendered" over the diff,
  // "Source" over the preview.
  markdown_ = kit::toolButton(Icon::Eye, QString(), QString(), false, bar);
  markdown_->setObjectName("diffMarkdownButton");
  // The name depends on the state as well as on the language, so the member function picks the
  // text here and sync() calls it again when the state changes.
  kit::retranslate(*markdown_, [this] { nameMarkdownSwitch(); });
  connect(markdown_, &QPushButton::clicked, this, [this] {
    part_.toggleGitMarkdownPreview();
    acted();
  });
  markdown_->hide();
  row->addWidget(markdown_);

  auto* layout = new QFrame(bar);
  layout->setObjectName("diffLayoutSwitch");
  layout->setProperty("kind", "queueTabs");  // ChromeAlt with rounded corners
  layout->setAttribute(Qt::WA_StyledBackground);
  kit::retranslate(*layout, &L::WorkbenchDiff,
                   [layout](const QString& text) { setAccessible(*layout, text); });
  auto* segs = new QHBoxLayout(layout);
  segs->setContentsMargins(2, 2, 2, 2);
  segs->setSpacing(2);
  const Icon icons[2] = {Icon::Unified, Icon::Split};
  const kit::CatalogueText labels[2] = {&L::WorkbenchDiffUnified, &L::WorkbenchDiffSplit};
  // Index 0 is unified and 1 is split, in both arrays, in the click handler and in sync(); a
  // change of order has to be made in all of them. The handler copies i, as the loop variable is
  // gone by the time of a click.
  for (int i = 0; i < 2; ++i) {
    LayoutSegment* segment = segments_[i] = new LayoutSegment(icons[i], layout);
    kit::retranslate(*segment, labels[i], [segment](const QString& text) {
      setAccessible(*segment, text);
      setTip(*segment, text);
    });
    connect(segments_[i], &QAbstractButton::clicked, this, [this, i] {
      part_.setGitDiffSplit(i == 1);
      acted();
    });
    segs->addWidget(segments_[i]);
  }
  row->addWidget(layout);

  wrap_ = new ChromeChip(Icon::Wrap, bar);
  wrap_->setObjectName("diffWrapChip");
  kit::retranslate(*wrap_, &L::WorkbenchDiffWrap,
                   [this](const QString& text) { wrap_->setLabel(text); });
  connect(wrap_, &QAbstractButton::clicked, this, [this] {
    part_.toggleGitDiffWrap();
    acted();
  });
  row->addWidget(wrap_);
  ignoreWS_ = new ChromeChip(Icon::Whitespace, bar);
  ignoreWS_->setObjectName("diffIgnoreWSChip");
  kit::retranslate(*ignoreWS_, &L::WorkbenchDiffIgnoreWS,
                   [this](const QString& text) { ignoreWS_->setLabel(text); });
  connect(ignoreWS_, &QAbstractButton::clicked, this, [this] {
    part_.toggleGitDiffIgnoreWS();
    acted();
  });
  row->addWidget(ignoreWS_);

  // The stage button: a chip-sized check mark.
  stage_ = new ChromeChip(Icon::Check, bar);
  stage_->setObjectName("diffStageButton");
  // No fixed label is set here: the same button stages or unstages, so sync() takes its name, tip
  // and enabled state from diffStageButton().
  connect(stage_, &QAbstractButton::clicked, this, [this] {
    part_.stageSelected();
    acted();
  });
  row->addWidget(stage_);

  stash_ = tool(Icon::TabStash, &L::WorkbenchStashSelection, bar);
  // Stashing, saving and discarding are asked of the session as requests, unlike the switches to
  // the left, which call the part.
  connect(stash_, &QPushButton::clicked, this, [this] {
    session_.requests.ask(workbench::StashSelectedHunks{});
    acted();
  });
  row->addWidget(stash_);
  save_ = tool(Icon::Download, &L::WorkbenchSaveDiff, bar);
  connect(save_, &QPushButton::clicked, this, [this] {
    session_.requests.ask(patches::SaveDiff{});
    acted();
  });
  row->addWidget(save_);
  discard_ = tool(Icon::Trash, &L::WorkbenchDiscard, bar);
  discard_->setObjectName("diffDiscardButton");
  connect(discard_, &QPushButton::clicked, this, [this] {
    // The path is read at the click, not when the button is built, so the request names the file
    // selected at that moment.
    session_.requests.ask(workbench::DiscardFile{session_.gitSelectedPath()});
    acted();
  });
  row->addWidget(discard_);
  return bar;
}

QWidget* DiffHeader::buildInfoBar() {
  auto* bar = new BarStrip(std::nullopt, this);
  bar->setObjectName("diffInfoBar");
  info_ = bar;
  QHBoxLayout* row = barRow(bar, 8, 10);
  status_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, bar);
  status_->setProperty("kind", "countBadge");
  status_->setFont(kit::monoFontPx(10));
  row->addWidget(status_);
  added_ = monoLabel(11, &DesignPalette::Success, bar);
  removed_ = monoLabel(11, &DesignPalette::Danger, bar);
  row->addWidget(added_);
  row->addWidget(removed_);
  hunks_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, bar);
  hunks_->setFont(kit::uiFontPx(11));
  row->addWidget(hunks_);
  // The text of this pill, as of the submodule and staged ones below, changes only with the
  // language; sync() just shows or hides it.
  crlf_ = new Pill(&DesignPalette::Warning, &DesignPalette::WarnWash, bar);
  kit::retranslate(*crlf_, &L::WorkbenchDiffCRLF,
                   [this](const QString& text) { crlf_->setText(text); });
  row->addWidget(crlf_, 0, Qt::AlignVCenter);
  rename_ = monoLabel(10, &DesignPalette::TextMuted, bar);
  row->addWidget(rename_);
  submodule_ = new Pill(&DesignPalette::TextMuted, &DesignPalette::ChromeAlt, bar);
  kit::retranslate(*submodule_, &L::WorkbenchSubmodule,
                   [this](const QString& text) { submodule_->setText(text); });
  row->addWidget(submodule_, 0, Qt::AlignVCenter);
  submoduleOIDs_ = monoLabel(10, &DesignPalette::TextMuted, bar);
  row->addWidget(submoduleOIDs_);
  staged_ = new Pill(&DesignPalette::Accent, &DesignPalette::AccentSoft, bar);
  kit::retranslate(*staged_, &L::WorkbenchDiffStaged,
                   [this](const QString& text) { staged_->setText(text); });
  row->addWidget(staged_, 0, Qt::AlignVCenter);
  // Takes up the spare width, so that the find and More buttons sit at the right edge.
  row->addStretch(1);

  find_ = tool(Icon::Search, &L::WorkbenchDiffFind, bar);
  find_->setObjectName("diffFindButton");
  connect(find_, &QPushButton::clicked, this, [this] {
    part_.openDiffFind();
    acted();
  });
  row->addWidget(find_);
  more_ = tool(Icon::More, &L::WorkbenchMoreActions, bar);
  more_->setObjectName("diffMoreButton");
  // One menu serves both More buttons, this one and the conflict bar's; openMenu() fills it with
  // the items of the button clicked.
  moreMenu_ = new QMenu(this);
  moreMenu_->setObjectName("diffMoreMenu");
  connect(more_, &QPushButton::clicked, this, [this] { openMenu(more_, diffMoreActions(part_)); });
  row->addWidget(more_);
  return bar;
}

QWidget* DiffHeader::buildConflictBar() {
  auto* bar = new BarStrip(std::nullopt, this);
  bar->setObjectName("diffConflictBar");
  conflict_ = bar;
  auto* col = new QVBoxLayout(bar);
  // The same margins as barRow() with a padY of 8, written out because this bar stacks two rows.
  col->setContentsMargins(14, 8, 14, 9);
  col->setSpacing(6);

  // Made without a parent, as is the second row; addLayout() hands each to col, which then owns
  // it.
  auto* first = new QHBoxLayout();
  first->setSpacing(8);
  first->addWidget(new kit::IconView(Icon::Warning, 12, &DesignPalette::Warning, bar), 0,
                   Qt::AlignVCenter);
  auto* hint = new kit::TextLabel(QString(), &DesignPalette::Warning, bar);
  kit::retranslate(*hint, &L::WorkbenchConflictHint,
                   [hint](const QString& text) { hint->setTextIfChanged(text); });
  hint->setFont(kit::uiFontPx(11));
  hint->setWordWrap(true);
  first->addWidget(hint, 1);
  prevConflict_ = tool(Icon::ArrowUp, &L::WorkbenchPrevConflict, bar);
  nextConflict_ = tool(Icon::ArrowDown, &L::WorkbenchNextConflict, bar);
  connect(prevConflict_, &QPushButton::clicked, this, [this] {
    session_.requests.ask(workbench::AdjacentConflict{workbench::Direction::Previous});
    acted();
  });
  connect(nextConflict_, &QPushButton::clicked, this, [this] {
    session_.requests.ask(workbench::AdjacentConflict{workbench::Direction::Next});
    acted();
  });
  first->addWidget(prevConflict_);
  first->addWidget(nextConflict_);
  col->addLayout(first);

  auto* second = new QHBoxLayout();
  second->setSpacing(6);
  auto* blocks = kit::toolButton(Icon::Layers, QString(), QString(), false, bar);
  kit::retranslate(*blocks, [blocks] {
    blocks->setLabel(qs(L::WorkbenchConflictBlocksOpen()));
    setTip(*blocks, qs(L::WorkbenchConflictBlocks()));
  });
  connect(blocks, &QPushButton::clicked, this, [this] {
    session_.requests.ask(conflicts::OpenBlocks{session_.gitSelectedPath()});
    acted();
  });
  auto* threeWay = tool(Icon::Split, &L::WorkbenchThreeWay, bar);
  connect(threeWay, &QPushButton::clicked, this, [this] {
    session_.requests.ask(threeway::Open{session_.gitSelectedPath()});
    acted();
  });
  auto* copy = tool(Icon::Copy, &L::WorkbenchCopyPath, bar);
  connect(copy, &QPushButton::clicked, this, [this] {
    part_.copyGitPath(session_.gitSelectedPath());
    acted();
  });
  second->addWidget(blocks);
  second->addWidget(threeWay);
  second->addWidget(copy);
  second->addStretch(1);
  using conflicts::ResolveSide;
  const std::pair<kit::CatalogueText, ResolveSide> sides[3] = {
      {&L::WorkbenchUseOurs, ResolveSide::Ours},
      {&L::WorkbenchUseTheirs, ResolveSide::Theirs},
      {&L::WorkbenchUseBoth, ResolveSide::Both}};
  for (const auto& [label, side] : sides) {
    QPushButton* b = barGhostButton(QString(), bar);
    // Measured again with its text: made without one, it would stay 16 px wide.
    kit::retranslate(*b, label, [b](const QString& text) {
      b->setText(kit::actionText(text.toStdString()));
      b->setFixedWidth(
          std::max(QFontMetrics(b->font()).horizontalAdvance(text) + 16, b->sizeHint().width()));
    });
    // side is copied into the handler, so each of the three buttons asks for its own resolution.
    connect(b, &QPushButton::clicked, this, [this, side] {
      session_.requests.ask(conflicts::Resolve{session_.gitSelectedPath(), side});
      acted();
    });
    second->addWidget(b);
    // Only this button is kept in a member: sync() disables it when the two sides cannot be
    // combined and puts the reason in its tip.
    if (side == ResolveSide::Both) {
      b->setObjectName("diffConflictUseBoth");
      useBoth_ = b;
    }
  }
  conflictMore_ = tool(Icon::More, &L::WorkbenchMoreActions, bar);
  connect(conflictMore_, &QPushButton::clicked, this,
          [this] { openMenu(conflictMore_, conflictMoreActions(part_)); });
  second->addWidget(conflictMore_);
  col->addLayout(second);
  // Hidden until a sync() finds a conflict and shows this bar in place of the info bar.
  bar->hide();
  return bar;
}

QWidget* DiffHeader::buildFailStrip() {
  auto* strip = new BarStrip(&DesignPalette::DangerWash, this);
  strip->setObjectName("diffFailStrip");
  fail_ = strip;
  QHBoxLayout* row = barRow(strip, 8, 8);
  row->addWidget(new kit::IconView(Icon::Warning, 12, &DesignPalette::Danger, strip), 0,
                 Qt::AlignVCenter);
  auto* text = new kit::TextLabel(QString(), &DesignPalette::Danger, strip);
  kit::retranslate(*text, &L::WorkbenchDiffReload,
                   [text](const QString& t) { text->setTextIfChanged(t); });
  text->setFont(kit::uiFontPx(10.5));
  text->setWordWrap(true);
  row->addWidget(text, 1);
  QPushButton* refresh = barGhostButton(QString(), strip);
  kit::retranslate(*refresh, &L::WorkbenchRefresh, [refresh](const QString& text) {
    refresh->setText(kit::actionText(text.toStdString()));
  });
  connect(refresh, &QPushButton::clicked, this, [this] {
    // Loads the diff again through the part; the strip goes away once a later sync() finds no
    // failure to show.
    part_.loadGitDiff();
    acted();
  });
  row->addWidget(refresh);
  QPushButton* output = barGhostButton(QString(), strip);
  kit::retranslate(*output, &L::WorkbenchGitOutput, [output](const QString& text) {
    output->setText(kit::actionText(text.toStdString()));
  });
  connect(output, &QPushButton::clicked, this, [this] {
    session_.requests.ask(gitconfig::ShowOutput{});
    acted();
  });
  row->addWidget(output);
  // Kept so that sync() can hide this button alone while the strip stays up.
  gitOutput_ = output;
  strip->hide();
  return strip;
}

void DiffHeader::nameMarkdownSwitch() {
  // Before the first sync() fileShown_ is empty and the switch gets the "Rendered" name. The view
  // must be stored before this is called, or the name lags one state behind.
  const QString text =
      qs(fileShown_ && fileShown_->markdownRendered ? L::WorkbenchFilesMarkdownSource()
                                                    : L::WorkbenchFilesMarkdownRendered());
  markdown_->setLabel(text);
  setAccessible(*markdown_, text);
  setTip(*markdown_, text);
}

void DiffHeader::openMenu(kit::KitButton* anchor, const std::vector<MenuItem>& items) {
  // popup() returns before an item is chosen, so acted() is handed to the items rather than called
  // here. The menu opens with its corner at the bottom left of the button.
  fillMenu(*moreMenu_, items, [this] { acted(); });
  moreMenu_->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void DiffHeader::sync() {
  const diffFileBarView file = diffFileBar(part_);
  // The stored view starts empty, which differs from any view, so the first call fills in the
  // whole bar. The same holds for the three comparisons below.
  if (fileShown_ != file) {
    fileShown_ = file;
    dir_->setTextIfChanged(kit::shownText(file.dir));
    // A file at the top of the repository has no directory; hiding the label also drops the 2 px
    // spacing before the name.
    dir_->setVisible(!file.dir.empty());
    name_->setTextIfChanged(kit::shownText(file.name));
    // The tip holds the full path, since the row may be too narrow to show it.
    setTip(*pathRow_, kit::shownText(file.path));
    segments_[0]->setSelected(!file.split);
    segments_[1]->setSelected(file.split);
    wrap_->setOn(file.wrap);
    ignoreWS_->setOn(file.ignoreWS);
    markdown_->setVisible(file.markdown);
    nameMarkdownSwitch();
    stash_->setVisible(file.stashSelection);
  }

  // Compared apart from the file bar, as the button can change between staging and unstaging while
  // the path and switches stay the same.
  const diffStageButtonView stage = diffStageButton(part_);
  if (stageShown_ != stage) {
    stageShown_ = stage;
    setAccessible(*stage_, kit::shownText(stage.label));
    setTip(*stage_, kit::shownText(stage.tooltip));
    stage_->setEnabled(stage.enabled);
  }

  const diffInfoBarView info = diffInfoBar(part_);
  if (infoShown_ != info) {
    infoShown_ = info;
    // Both are set from the one flag, so exactly one of the two bars is shown.
    info_->setVisible(!info.conflict);
    conflict_->setVisible(info.conflict);
    status_->setTextIfChanged(qs(info.status));
    // An empty label would still take the row's 10 px spacing, so the optional ones are hidden
    // when they have nothing to say.
    status_->setVisible(!info.status.empty());
    added_->setTextIfChanged(qs(info.added));
    removed_->setTextIfChanged(qs(info.removed));
    hunks_->setTextIfChanged(qs(info.hunks));
    crlf_->setVisible(info.crlf);
    rename_->setTextIfChanged(kit::shownText(info.rename));
    rename_->setVisible(!info.rename.empty());
    submodule_->setVisible(info.submodule);
    submoduleOIDs_->setTextIfChanged(qs(info.submoduleOIDs));
    submoduleOIDs_->setVisible(!info.submoduleOIDs.empty());
    staged_->setVisible(info.staged);
    prevConflict_->setVisible(info.conflictSteps);
    nextConflict_->setVisible(info.conflictSteps);
    useBoth_->setEnabled(info.conflictBoth);
  }
  // Outside the cache: the reason follows a language switch.
  setTip(*useBoth_, info.conflictBoth ? QString() : qs(L::WorkbenchConflictBothBinary()));

  // Called on every sync, because the find bar does its own comparison and also has the edit's
  // text and focus to look after.
  findBar_->sync();

  const diffFailStripView fail = diffFailStrip(part_);
  if (failShown_ != fail) {
    failShown_ = fail;
    fail_->setVisible(fail.shown);
    // The strip can be up without this button, so the view carries a flag for each.
    gitOutput_->setVisible(fail.gitOutput);
  }
}

}  // namespace larkspire::views
