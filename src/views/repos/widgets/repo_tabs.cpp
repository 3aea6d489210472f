/*
 * Draws the strip of open repositories: a header, then either a one-line summary or a scrolling
 * list of rows with a splitter under it. The state lives in the repositories part; sync() copies
 * it into the widgets, while clicks and splitter moves change the part and then run the acted
 * callback, which tells the owner that something changed. Row widgets are matched to tabs by
 * position and reused, so a row's path can change during its life and the handlers read it when
 * they run.
 */
#include "views/repos/widgets/repo_tabs.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "locales/catalog_gen.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/modal_frame.h"
#include "views/kit/shown_text.h"
#include "views/repos/repo_screens.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

constexpr int kRowHeight = 36;  // the height rule counts rows of 36 with gaps of 2

}  // namespace

// ---- avatar ----------------------------------------------------------------

AvatarTile::AvatarTile(QWidget* parent) : QWidget(parent) {
  setFixedSize(28, 28);
  // Clicks and hovers fall through to the row's button, which the tile lies on.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AvatarTile::set(SessionPart& s, const std::string& key, bool current) {
  // The sprite is fetched again only for a new key or while no pixels are held, so an empty bitmap
  // is asked for on each call.
  if (key != key_ || rgba_.empty()) {
    key_ = key;
    // The cache's item holds only until its next insertion: keep a copy.
    const AvatarItem& item = s.projectAvatarSprite(key);
    rgba_ = item.bm.rgba;
    // A side of 0 marks a bitmap that is not square; paintEvent then draws the fill alone.
    side_ = item.bm.width == item.bm.height ? item.bm.width : 0;
    fill_ = item.fill;
    update();
  }
  if (current_ != current) {
    current_ = current;
    update();
  }
}

void AvatarTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  QPainterPath clip;
  clip.addRoundedRect(box, 6, 6);
  p.setClipPath(clip);
  p.fillRect(rect(), QColor::fromRgba(fill_));
  // Four bytes a pixel: a side of 28 needs exactly 3136 bytes. Any other size leaves just the
  // fill, so the pixmap is never built from a buffer that does not match its side.
  if (side_ > 0 && rgba_.size() == static_cast<size_t>(side_ * side_ * 4)) {
    AvatarItem item;
    item.bm = {side_, side_, rgba_};
    p.drawPixmap(0, 0, kit::avatarPixmap(item, width(), devicePixelRatioF()));
  }
  p.setClipping(false);
  if (current_) {
    QPen ring(kit::designOf(this).Accent, 2);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    // A pen of 2 is centred on its path, so the inset of 1 keeps the whole ring inside the tile,
    // and radius 5 plus half the pen follows the tile's corner of 6.
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
  }
}

// ---- one row -----------------------------------------------------------------

namespace {

// The row's ×: transparent until the row is hovered; Hover under the pointer.
class CloseTabButton : public QPushButton {
 public:
  explicit CloseTabButton(QWidget* row) : QPushButton(row) {
    setProperty("kind", "ghost");
    setFixedSize(22, 26);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Tab gives the button focus but a click does not, so a click cannot leave the × showing
    // through the focus test in paintEvent.
    setFocusPolicy(Qt::TabFocus);
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
    return QPushButton::event(e);
  }
  void paintEvent(QPaintEvent*) override {
    const bool rowHovered = parentWidget() && parentWidget()->underMouse();
    // Focus counts as well as hover, so the × is visible to someone who reaches it by keyboard.
    // While unpainted it keeps its place in the row, and the label does not shift when it appears.
    if (!rowHovered && !underMouse() && !hasFocus()) return;
    const DesignPalette& d = kit::designOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(d.Hover);
      p.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    p.setPen(d.TextMuted);
    p.setFont(kit::uiFontPx(13));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("×"));
  }
};

}  // namespace

RepoTabRow::RepoTabRow(QWidget* parent) : QFrame(parent) {
  setObjectName("repoTabRow");
  setFixedHeight(kRowHeight);
  setAttribute(Qt::WA_Hover);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 1, 4, 1);
  row->setSpacing(2);

  main_ = new HoverRow(4, this);
  main_->setObjectName("repoTabMain");
  main_->row()->setContentsMargins(3, 3, 3, 3);
  main_->row()->setSpacing(8);
  main_->setMinimumWidth(0);
  // Ignoring the width hint lets a long label elide instead of widening the row.
  main_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  // With this policy Qt emits customContextMenuRequested, which RepoTabs::sync() connects to
  // openMenu().
  main_->setContextMenuPolicy(Qt::CustomContextMenu);
  avatar_ = new AvatarTile(main_);
  main_->row()->addWidget(avatar_, 0, Qt::AlignVCenter);
  label_ = new ElidedLabel(&DesignPalette::Text, Qt::ElideRight, main_);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  main_->row()->addWidget(label_, 1, Qt::AlignVCenter);
  row->addWidget(main_, 1);

  close_ = new CloseTabButton(this);
  close_->setObjectName("repoTabClose");
  row->addWidget(close_, 0, Qt::AlignVCenter);
}

QString RepoTabRow::label() const {
  return label_->fullText();
}

void RepoTabRow::set(SessionPart& s, const std::string& path, bool current) {
  // Compared before the fields are overwritten; the font, tooltip and accessible name below are
  // redone only when this is true.
  const bool changed = path != path_ || current != current_;
  path_ = path;
  current_ = current;
  const std::string label = repoTabLabel(path);
  avatar_->set(s, label, current);
  label_->setFullText(kit::shownText(label));
  if (changed) {
    label_->setFont(kit::uiFontPx(11.5, current ? 500 : 0));
    // The current row has its Selection background from paintEvent, so it gets no hover effect on
    // top.
    main_->setHoverable(!current);
    kit::listRowTooltip(main_, kit::shownText(path));
    setAccessible(*main_, kit::shownText(label));
    update();
  }
  // These texts depend on the catalogue and not on the row, so they are set even when the row is
  // unchanged.
  const QString close = qs(L::WorkbenchCloseTab());
  setTip(*close_, close);
  setAccessible(*close_, close);
}

void RepoTabRow::paintEvent(QPaintEvent*) {
  if (!current_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kit::designOf(this).Selection);
  p.drawRoundedRect(QRectF(rect()), 6, 6);
}

bool RepoTabRow::event(QEvent* e) {
  // The × shows while the row is hovered.
  if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) close_->update();
  return QFrame::event(e);
}

// ---- splitter ----------------------------------------------------------------

RepoTabsSplitter::RepoTabsSplitter(ReposPart& part, QWidget* parent)
    : kit::SplitHandle(Qt::Vertical, parent), part_(part) {
  setObjectName("repoTabsSplitter");
  setAccessibleRoleFor(objectName(), QAccessible::Splitter);
  setFixedHeight(8);
}

void RepoTabsSplitter::acted() {
  update();
  if (acted_) acted_();
}

void RepoTabsSplitter::dragStarted() {
  // Starts from the height as drawn, which can be less than the stored one: two rows need 36 + 2 +
  // 36 = 74, so with 112 stored a drag from 112 would move nothing at first.
  startHeight_ = repoTabsShownHeight(part_);
}

void RepoTabsSplitter::dragged(double, double offset) {
  // The offset counts from the start of the drag, so it is added to the fixed start height and not
  // to the last one. Nothing is persisted while the pointer moves.
  part_.setRepoTabsHeight(false, startHeight_ + static_cast<float>(offset));
  acted();
}

void RepoTabsSplitter::dragEnded(bool moved) {
  // The height is persisted once, at the end, and not at all after a plain click or when the
  // settings already hold it.
  if (moved && part_.session().settings().Git.RepoTabsHeight != part_.repoTabsHeight) {
    part_.setRepoTabsHeight(true, part_.repoTabsHeight);
  }
  acted();
}

void RepoTabsSplitter::resetSize() {
  part_.setRepoTabsHeight(true, kRepoTabsDefaultHeight);
  acted();
}

void RepoTabsSplitter::stepped(int direction) {
  // Steps from the drawn height too: at 74, a direction of 1 asks for 92 and -1 for 56.
  part_.setRepoTabsHeight(true, repoTabsShownHeight(part_) + direction * kRepoTabsKeyStep);
  acted();
}

// ---- the strip ---------------------------------------------------------------

RepoTabs::RepoTabs(ReposPart& part, QWidget* parent) : QWidget(parent), part_(part) {
  setObjectName("repoTabs");
  auto* col = new QVBoxLayout(this);
  // The bottom margin keeps the children off the border line that paintEvent draws in the last
  // pixel row.
  col->setContentsMargins(0, 0, 0, 2);
  col->setSpacing(4);

  auto* header = new QWidget(this);
  header->setFixedHeight(20);
  auto* head = new QHBoxLayout(header);
  head->setContentsMargins(0, 0, 0, 0);
  head->setSpacing(4);
  title_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, header);
  title_->setFont(kit::uiFontPx(10.5));
  count_ = new kit::TextLabel(QString(), &DesignPalette::TextFaint, header);
  count_->setObjectName("repoTabsCount");
  count_->setFont(kit::monoFontPx(9.5));
  collapse_ = new kit::KitButton({.kind = "tool",
                                  .height = 20,
                                  .padX = 4,
                                  .text = &DesignPalette::TextMuted,
                                  .disableWhileBusy = false},
                                 QString(), header);
  collapse_->setObjectName("repoTabsCollapse");
  collapse_->setFixedWidth(22);
  head->addWidget(title_, 0, Qt::AlignVCenter);
  head->addWidget(count_, 0, Qt::AlignVCenter);
  head->addStretch(1);
  head->addWidget(collapse_, 0, Qt::AlignVCenter);
  col->addWidget(header);
  connect(collapse_, &QPushButton::clicked, this, [this] {
    part_.setRepoTabsCollapsed(!part_.repoTabsCollapsed);
    acted();
  });

  summary_ = new HoverRow(4, this);
  summary_->setObjectName("repoTabsSummary");
  summary_->row()->setContentsMargins(6, 4, 6, 4);
  summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  summaryLabel_ = new ElidedLabel(&DesignPalette::TextSoft, Qt::ElideRight, summary_);
  summaryLabel_->setFont(kit::uiFontPx(11.5));
  summaryLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  summary_->row()->addWidget(summaryLabel_, 1, Qt::AlignVCenter);
  col->addWidget(summary_);
  connect(summary_, &QPushButton::clicked, this, [this] {
    // The summary is visible only while collapsed, so its click expands and need not toggle.
    part_.setRepoTabsCollapsed(false);
    acted();
  });

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("repoTabsList");
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget(scroll_);
  rowsColumn_ = new QVBoxLayout(inner);
  rowsColumn_->setContentsMargins(0, 0, 0, 0);
  rowsColumn_->setSpacing(2);
  // The stretch stays last and takes the spare height, which keeps a short list of rows at the
  // top.
  rowsColumn_->addStretch(1);
  scroll_->setWidget(inner);
  col->addWidget(scroll_);

  splitter_ = new RepoTabsSplitter(part_, this);
  splitter_->setOnActed([this] { acted(); });
  col->addWidget(splitter_);

  menu_ = new QMenu(this);
  menu_->setObjectName("repoTabMenu");
  // Hidden until sync() finds that the strip has something to show.
  hide();
}

void RepoTabs::setOnActed(std::function<void()> acted) {
  acted_ = std::move(acted);
}

void RepoTabs::acted() {
  if (acted_) acted_();
}

QString RepoTabs::summaryText() const {
  return summaryLabel_->fullText();
}
QString RepoTabs::countText() const {
  return count_->text();
}

// One menu is refilled for whichever row asks. popup() returns at once, so the caller gets the
// menu while it is still open.
QMenu* RepoTabs::openMenu(const std::string& path, const QPoint& global) {
  fillMenu(*menu_, repoTabMenu(part_, path), [this] { acted(); });
  menu_->popup(global);
  return menu_;
}

void RepoTabs::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, height() - 1, width(), 1), kit::designOf(this).Border);
}

void RepoTabs::sync() {
  // Nothing below runs while the strip is hidden, so the rows may be out of date until it is shown
  // expanded again.
  if (!repoTabsStripShown(part_)) {
    setVisible(false);
    return;
  }
  const bool collapsed = part_.repoTabsCollapsed;
  title_->setTextIfChanged(qs(L::WorkbenchRecent()));
  count_->setTextIfChanged(QString::number(part_.openRepoTabs.size()));
  const QString toggle = qs(collapsed ? L::WorkbenchExpandTabs() : L::WorkbenchCollapseTabs());
  collapse_->setIcon(collapsed ? Icon::ChevronDown : Icon::ChevronUp, 12);
  setTip(*collapse_, toggle);
  setAccessible(*collapse_, toggle);

  summary_->setVisible(collapsed);
  scroll_->setVisible(!collapsed);
  splitter_->setVisible(!collapsed);
  if (collapsed) {
    summaryLabel_->setFullText(kit::shownText(repoTabsSummary(part_)));
    const QString expand = qs(L::WorkbenchExpandTabs());
    setTip(*summary_, expand);
    setAccessible(*summary_, summaryLabel_->fullText());
  } else {
    const std::vector<std::string>& tabs = part_.openRepoTabs;
    // Rows follow the tabs by position: the surplus goes from the end, missing ones are added,
    // then each row is given its path. When /r/b of /r/a, /r/b, /r/c closes, the third widget goes
    // and the second takes over /r/c.
    while (rows_.size() > tabs.size()) {
      RepoTabRow* row = rows_.back();
      rows_.pop_back();
      // Deletion waits for the event loop, so the row is hidden now to leave the layout at once.
      row->hide();
      row->deleteLater();  // it may hold the button whose click is being handled
    }
    while (rows_.size() < tabs.size()) {
      auto* row = new RepoTabRow(scroll_->widget());
      RepoTabRow* self = row;
      // The handlers capture the row and not its path, since a later sync may give the same widget
      // another tab.
      connect(row->mainButton(), &QPushButton::clicked, this, [this, self] {
        part_.openRepo(self->path());
        acted();
      });
      connect(row->mainButton(), &QWidget::customContextMenuRequested, this,
              [this, self](const QPoint& at) {
                openMenu(self->path(), self->mainButton()->mapToGlobal(at));
              });
      connect(row->closeButton(), &QPushButton::clicked, this, [this, self] {
        part_.closeRepoTab(self->path());
        acted();
      });
      // The index equals the number of rows so far, which is where the stretch sits: with two rows
      // the new one goes to 2 and the stretch moves to 3.
      rowsColumn_->insertWidget(static_cast<int>(rows_.size()), row);
      row->show();
      rows_.push_back(row);
    }
    for (size_t i = 0; i < tabs.size(); ++i) {
      rows_[i]->set(part_.session(), tabs[i], repoTabCurrent(part_, tabs[i]));
    }
    const int height = static_cast<int>(repoTabsShownHeight(part_));
    // setFixedHeight() sets the maximum too, so the maximum tells the height last applied and an
    // unchanged one causes no new layout.
    if (scroll_->maximumHeight() != height) scroll_->setFixedHeight(height);
    const QString name = qs(L::WorkbenchRepoTabsSplitter());
    setAccessible(*splitter_, name);
    setTip(*splitter_, qs(L::WorkbenchRepoTabsSplitterHint()));
  }
  // Shown last, once the contents match the part, so that no old rows appear first.
  setVisible(true);
}

}  // namespace larkspire::views
