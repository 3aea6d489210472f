/*
 * Shows a card centred in its widget, with actions to open or clone a repository, and below them
 * either a title with a short text or the list of recent repositories. The constructor builds the
 * parts with empty texts; sync() then reads the session, fills them in, chooses which of the two
 * bodies is visible and sizes the card last. The rows refer by index to shown_, the list as it was
 * when they were built, so both are replaced together. A click first changes the part and then
 * calls acted(), which tells the owner to redraw.
 */
#include "views/repos/widgets/welcome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/kit/brand.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/shown_text.h"
#include "views/repos/repos_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The card: Surface, a BorderStrong line, corner radius 10.
class Card : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // A pen of width 1 is centred on its path, so the rectangle is moved in by half a pixel on each
  // side. The line then fills the outermost pixels instead of being half cut off at the widget's
  // edge.
  void paintEvent(QPaintEvent*) override {
    const DesignPalette& d = kit::designOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(d.BorderStrong, 1));
    p.setBrush(d.Surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }
};

// The 28 x 28 box of a recent row with its branch icon.
class BranchTile : public QWidget {
 public:
  // Mouse events pass through to the row underneath, so hovering or clicking the tile counts as
  // the row. The 13-pixel icon at 7 leaves 8 pixels on the right and below, the nearest
  // whole-pixel centring in 28.
  explicit BranchTile(QWidget* parent) : QWidget(parent) {
    setFixedSize(28, 28);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* icon = new kit::IconView(Icon::Branch, 13, &DesignPalette::TextMuted, this);
    icon->setGeometry(7, 7, 13, 13);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::designOf(this).ChromeAlt);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
};

// The branch of a recent row: monospace TextSoft on ChromeAlt.
class BranchChip : public kit::TextLabel {
 public:
  // The contents margins keep the text clear of the rounded fill, which covers the whole label.
  // Like the tile, the chip lets mouse events through to its row.
  BranchChip(const QString& text, QWidget* parent)
      : kit::TextLabel(text, &DesignPalette::TextSoft, parent) {
    setFont(kit::monoFontPx(10));
    setContentsMargins(7, 2, 7, 2);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  // The fill goes first and the base class draws the text over it. The inner block ends this
  // painter before the base opens its own, since a widget can have just one active painter at a
  // time.
  void paintEvent(QPaintEvent* e) override {
    {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(kit::designOf(this).ChromeAlt);
      p.drawRoundedRect(QRectF(rect()), 3, 3);
    }
    kit::TextLabel::paintEvent(e);
  }
};

// Builds the look of one row: tile, name above path, and a chip when the branch is known. Its
// signals are connected in rebuildRows(), which knows the row's index.
HoverRow* recentRow(const model::RecentRepo& r, QWidget* parent) {
  auto* row = new HoverRow(6, parent);
  row->setObjectName("welcomeRecentRow");
  row->row()->setContentsMargins(10, 8, 10, 8);
  row->row()->setSpacing(10);
  // The row's width hint is ignored, so a long name or path is elided to the card's width instead
  // of pushing the card wider.
  row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  row->setContextMenuPolicy(Qt::CustomContextMenu);
  row->row()->addWidget(new BranchTile(row), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  auto* name = new ElidedLabel(&DesignPalette::Text, Qt::ElideRight, row);
  name->setFont(kit::uiFontPx(13));
  // A repository without a name is labelled from its path, so the row is never left without a
  // heading because of it.
  name->setFullText(kit::shownText(r.Name.empty() ? repoTabLabel(r.Path) : r.Name));
  // Cut in the middle, so that both the start of the path and the last folder stay readable.
  auto* path = new ElidedLabel(&DesignPalette::TextMuted, Qt::ElideMiddle, row);
  path->setObjectName("welcomeRecentPath");
  path->setFont(kit::monoFontPx(10));
  path->setFullText(kit::shownText(r.Path));
  for (QLabel* l : {static_cast<QLabel*>(name), static_cast<QLabel*>(path)}) {
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(l);
  }
  row->row()->addLayout(texts, 1);
  if (!r.Branch.empty()) {
    auto* chip = new BranchChip(kit::shownText(r.Branch), row);
    chip->setObjectName("welcomeBranchChip");
    row->row()->addWidget(chip, 0, Qt::AlignVCenter);
  }
  // Assistive tools get the full name and path, even where the labels show them shortened.
  setAccessible(*row, name->fullText());
  row->setAccessibleDescription(kit::shownText(r.Path));
  return row;
}

}  // namespace

WorkbenchWelcome::WorkbenchWelcome(ReposPart& part, QWidget* parent)
    : QWidget(parent), part_(part) {
  setObjectName("workbenchWelcome");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(28, 24, 28, 24);
  outer->addStretch(1);
  auto* centre = new QHBoxLayout;
  centre->addStretch(1);
  card_ = new Card(this);
  card_->setObjectName("welcomeCard");
  centre->addWidget(card_);
  centre->addStretch(1);
  outer->addLayout(centre);
  outer->addStretch(1);

  auto* col = new QVBoxLayout(card_);
  col->setContentsMargins(1, 1, 1, 1);  // inside the border
  col->setSpacing(0);

  // Header: logo, word mark, the two actions.
  auto* header = new QHBoxLayout;
  header->setContentsMargins(14, 12, 14, 12);
  header->setSpacing(8);
  logo_ = new QLabel(card_);
  logo_->setFixedSize(22, 22);
  header->addWidget(logo_, 0, Qt::AlignVCenter);
  wordmark_ = new kit::TextLabel(QString(), &DesignPalette::TextSoft, card_);
  wordmark_->setFont(wordmarkFont(13));
  header->addWidget(wordmark_, 1, Qt::AlignVCenter);
  open_ = kit::actionButton(QString(), true, false, card_);
  open_->setObjectName("welcomeOpen");
  clone_ = kit::actionButton(QString(), false, false, card_);
  clone_->setObjectName("welcomeClone");
  header->addWidget(open_, 0, Qt::AlignVCenter);
  header->addWidget(clone_, 0, Qt::AlignVCenter);
  col->addLayout(header);
  col->addWidget(kit::divider(Qt::Horizontal, card_));
  connect(open_, &QPushButton::clicked, this, [this] {
    part_.openRepoDialog();
    acted();
  });
  connect(clone_, &QPushButton::clicked, this, [this] {
    part_.OpenClone();
    acted();
  });

  // Body: a display title and what to do next.
  bodyBox_ = new QWidget(card_);
  auto* body = new QVBoxLayout(bodyBox_);
  body->setContentsMargins(16, 20, 16, 20);
  body->setSpacing(8);
  title_ = new kit::TextLabel(QString(), &DesignPalette::Text, bodyBox_);
  title_->setObjectName("welcomeTitle");
  title_->setTextFormat(Qt::RichText);
  title_->setFont(displayTitleFont(18));
  // Wrapping makes the height depend on the width, which is why fitCard() has to ask the layout
  // for its height at one given width.
  title_->setWordWrap(true);
  text_ = paragraphLabel(&DesignPalette::TextMuted, 13, bodyBox_);
  text_->setObjectName("welcomeText");
  // Keeps the lines at a similar length in both layouts: inside a card of 440 there are 440 - 2 -
  // 32 = 406 pixels, inside one of 520 there are 486.
  text_->setMaximumWidth(400);
  body->addWidget(title_);
  body->addWidget(text_);
  col->addWidget(bodyBox_);

  // The recent repositories, without a projects service.
  recentBox_ = new QWidget(card_);
  auto* recent = new QVBoxLayout(recentBox_);
  recent->setContentsMargins(10, 10, 10, 6);
  recent->setSpacing(2);
  recentHeading_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, recentBox_);
  recentHeading_->setFont(kit::uiFontPx(10, 600, 0.6));
  recentHeading_->setContentsMargins(4, 2, 4, 6);
  recent->addWidget(recentHeading_);
  // The rows have a layout of their own, so rebuildRows() can append to it without minding the
  // heading.
  recentList_ = new QVBoxLayout;
  recentList_->setSpacing(2);
  recent->addLayout(recentList_);
  col->addWidget(recentBox_);

  // Footer: the shortcuts.
  col->addWidget(kit::divider(Qt::Horizontal, card_));
  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(14, 8, 14, 12);
  hint_ = paragraphLabel(&DesignPalette::TextMuted, 10.5, card_);
  hint_->setObjectName("welcomeHint");
  footer->addWidget(hint_, 1);
  col->addLayout(footer);

  // One menu serves all rows and is filled again for the row it opens on.
  menu_ = new QMenu(this);
  menu_->setObjectName("welcomeRecentMenu");
}

void WorkbenchWelcome::acted() {
  if (acted_) acted_();
}

// Returns null and shows nothing for an index past the end of the list. popup() returns while the
// menu is still open, so the action holds the path by value: by the time it is chosen, the list
// may have changed and the index may mean another repository.
QMenu* WorkbenchWelcome::openRowMenu(size_t i, const QPoint& global) {
  if (i >= shown_.size()) return nullptr;
  const std::string path = shown_[i].Path;
  fillMenu(*menu_,
           {{L::WorkbenchForgetRecent(), true, false, false,
             [&part = part_, path]() { part.forgetRecent(path); }}},
           [this] { acted(); });
  menu_->popup(global);
  return menu_;
}

void WorkbenchWelcome::rebuildRows() {
  for (HoverRow* row : rows_) {
    // Deletion waits for the event loop, so the old row is still in the layout when fitCard()
    // measures the card later in the same sync(). Hidden, it takes no space there.
    row->hide();
    row->deleteLater();  // it may be the sender of the click being handled
  }
  rows_.clear();
  for (size_t i = 0; i < shown_.size(); ++i) {
    HoverRow* row = recentRow(shown_[i], recentBox_);
    // The path is looked up when the click comes. The check covers an index that no longer exists;
    // acted() runs in that case too.
    connect(row, &QPushButton::clicked, this, [this, i] {
      if (i < shown_.size()) part_.openRepo(shown_[i].Path);
      acted();
    });
    connect(row, &QWidget::customContextMenuRequested, this,
            [this, i, row](const QPoint& at) { openRowMenu(i, row->mapToGlobal(at)); });
    recentList_->addWidget(row);
    row->show();  // now, so the card's height counts it
    rows_.push_back(row);
  }
}

// Makes the card as wide as the design asks, but at most 92 % of the room between the outer
// margins of 28 + 28 = 56. At a width of 600 the room is 544 and 544 * 92 / 100 gives 500, so a
// card meant to be 520 shrinks to 500 while one of 440 keeps its width. The sizes are set only
// when they differ, which spares a new layout pass on every sync().
void WorkbenchWelcome::fitCard() {
  const int room = std::max(0, width() - 56);
  const int w = std::min(designWidth_, room * 92 / 100);
  if (card_->minimumWidth() != w || card_->maximumWidth() != w) card_->setFixedWidth(w);
  // Wrapped texts: the card is as tall as its content at that width (the
  // centring layout around it would ask for the height at another width).
  QLayout* col = card_->layout();
  // Applies pending changes, such as boxes just shown or hidden, before the height is read.
  col->activate();
  const int h = col->hasHeightForWidth() ? col->heightForWidth(w) : col->sizeHint().height();
  if (card_->minimumHeight() != h || card_->maximumHeight() != h) card_->setFixedHeight(h);
}

void WorkbenchWelcome::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  fitCard();
}

void WorkbenchWelcome::sync() {
  const DesignPalette& palette = currentPalette(*this);
  // Compared by address, not by colour: the theme is dark when the current palette is the very
  // object that designPalette(true) returns.
  const bool dark = &palette == &designPalette(true);
  // The logo is drawn for one theme and one pixel ratio, so it is made again when either changes,
  // for instance after a move to another screen.
  if (dark_ != int(dark) || dpr_ != devicePixelRatioF()) {
    dark_ = dark;
    dpr_ = devicePixelRatioF();
    logo_->setPixmap(brandLogo(dark, 22, dpr_));
  }
  wordmark_->setTextIfChanged(qs(L::AppName()));
  open_->setLabel(qs(L::WorkbenchOpenRepo()));
  clone_->setLabel(qs(L::WorkbenchClone()));

  const bool rail = bool(part_.session().services().Projects);
  // Recent repositories are listed only without a projects service and when there are some; in the
  // other cases the title and text take their place.
  const bool listed = !rail && !part_.session().gitRecent().empty();
  designWidth_ = rail ? 440 : 520;

  bodyBox_->setVisible(!listed);
  recentBox_->setVisible(listed);
  if (listed) {
    recentHeading_->setTextIfChanged(qs(L::WorkbenchRecent()));
    // Rows are kept while the list is unchanged, so an ordinary sync() does not replace a row
    // under the pointer. shown_ is left alone while the box is hidden, and the same list coming
    // back needs no rebuild.
    if (shown_ != part_.session().gitRecent()) {
      shown_ = part_.session().gitRecent();
      rebuildRows();
    }
  } else {
    setParagraph(*title_, L::WelcomeOpenTitle(), 135);
    setParagraph(*text_, rail ? L::WelcomeRailBody() : L::WelcomeOpenBody(), 165);
  }
  setParagraph(*hint_, withSystemKeys(runningSystem(), L::WelcomeOpenHint()), 150);
  // Must come last: the card's height follows from the texts, the rows and the visible box set
  // above, and its width from designWidth_.
  fitCard();
}

}  // namespace larkspire::views
