/*
 * Draws and refreshes three pieces of the queue card: a tab button, the search and chip rows above
 * the change list, and the status line at the bottom. Helper functions work out from the workbench
 * state what to show, and it arrives through set() for the button and sync() for the other two.
 * User actions go the other way, changing the state or asking for an operation and then calling
 * acted(). The button and the footer keep the last view they were given and do no widget updates
 * for an equal one, apart from the fetch button's tip.
 */
#include "views/workbench/widgets/queue_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "locales/catalog_gen.h"
#include "views/kit/chrome_parts.h"
#include "views/kit/focus_ring.h"
#include "views/kit/kit.h"
#include "views/kit/retranslate.h"
#include "views/kit/shown_text.h"
#include "views/sync/requests.h"

namespace larkspire::views {
namespace {

namespace L = locales;

}  // namespace

// ---- tab -----------------------------------------------------------------------

QueueTabButton::QueueTabButton(Icon icon, QWidget* parent) : QAbstractButton(parent), icon_(icon) {
  setFixedHeight(30);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  // Tab key only: a mouse click leaves focus where it was, which QueueCard uses to tell a click
  // from a key press.
  setFocusPolicy(Qt::TabFocus);
  kit::drawsOwnFocus(this);
}

void QueueTabButton::set(const queueTabView& view) {
  if (view == view_) return;
  view_ = view;
  setAccessible(*this, qs(view.label));
  setTip(*this, qs(view.tooltip));
  // The count is part of sizeHint(), so a new number can change the wanted width; update() alone
  // would just repaint.
  updateGeometry();
  update();
}

// The 14-pixel icon with 16 of margin, then a gap of 4 and the digits: a count 12 wide gives 30 +
// 16 = 46. Font and gap have to match paintEvent(), or the count would get the wrong room.
QSize QueueTabButton::sizeHint() const {
  int w = 14 + 16;
  if (view_.showCount) {
    w += 4 + QFontMetrics(kit::monoFontPx(9.5)).horizontalAdvance(QString::number(view_.count));
  }
  return {w, 30};
}

void QueueTabButton::paintEvent(QPaintEvent*) {
  const DesignPalette& d = kit::designOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (view_.selected) {
    p.setPen(QPen(d.BorderStrong, 1));
    p.setBrush(d.Surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  } else if (underMouse()) {
    p.setPen(Qt::NoPen);
    p.setBrush(d.Hover);
    p.drawRoundedRect(QRectF(rect()), 5, 5);
  }
  const QFont font = kit::monoFontPx(9.5);
  // showCount decides, not the number, so a count of 0 is still drawn when the flag is set.
  const QString count = view_.showCount ? QString::number(view_.count) : QString();
  const int countW = count.isEmpty() ? 0 : 4 + QFontMetrics(font).horizontalAdvance(count);
  // countW includes the gap, so icon and count are centred as one: in a width of 100 with countW
  // 16, x is 35, the icon ends at 49 and the digits start at x + 18 = 53.
  const int x = (width() - 14 - countW) / 2;
  const int cy = height() / 2;
  p.drawPixmap(QRect(x, cy - 7, 14, 14),
               iconPixmap(icon_, view_.selected ? d.Text : d.TextMuted, 14, devicePixelRatioF()));
  if (!count.isEmpty()) {
    p.setFont(font);
    p.setPen(view_.selected ? d.TextMuted : d.TextFaint);
    p.drawText(QRect(x + 18, 0, countW, height()), Qt::AlignVCenter | Qt::AlignLeft, count);
  }
  if (hasFocus()) {
    p.setPen(QPen(d.Focus, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
  }
}

// ---- Changes header -----------------------------------------------------------

ChangesHeader::ChangesHeader(WorkbenchPart& part, QWidget* parent)
    : QWidget(parent), part_(part), session_(part.session()) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  search_ = new kit::QueueSearchField(QString(), this);
  kit::retranslate(*search_,
                   [this] { search_->setPlaceholder(qs(L::WorkbenchSearchPlaceholder())); });
  search_->onChange([this](const QString& text) {
    part_.setGitSearch(text.toStdString());
    acted();
  });
  col->addWidget(search_);

  auto* chips = new QHBoxLayout();
  chips->setSpacing(3);
  // The click handler casts the index to ChangesChip and sync() casts it back, so the icons must
  // follow the order of that enum.
  const Icon icons[5] = {Icon::SortPath, Icon::SortStatus, Icon::SortTime, Icon::PlusCircle,
                         Icon::Flat};
  for (int i = 0; i < 5; ++i) {
    chips_[i] = new ChromeChip(icons[i], this);
    connect(chips_[i], &QAbstractButton::clicked, this, [this, i] {
      pressChangesChip(part_, static_cast<ChangesChip>(i));
      acted();
    });
    // The stretch goes in before the fourth chip: the three sort chips stay left and the last two
    // move to the right edge.
    if (i == 3) chips->addStretch(1);
    chips->addWidget(chips_[i]);
  }
  col->addLayout(chips);

  stale_ = new QWidget(this);
  auto* staleRow = new QHBoxLayout(stale_);
  staleRow->setContentsMargins(0, 0, 0, 0);
  staleRow->setSpacing(6);
  staleRow->addWidget(new kit::IconView(Icon::Warning, 13, &DesignPalette::Danger, stale_), 0,
                      Qt::AlignVCenter);
  auto* note = new kit::TextLabel(QString(), &DesignPalette::Danger, stale_);
  kit::retranslate(*note, &L::WorkbenchStatusStaleShort,
                   [note](const QString& text) { note->setTextIfChanged(text); });
  note->setFont(kit::uiFontPx(10.5));
  note->setWordWrap(true);
  staleRow->addWidget(note, 1);
  auto* refresh = kit::linkButton(QString(), false, stale_);
  kit::retranslate(*refresh, &L::WorkbenchRefresh,
                   [refresh](const QString& text) { refresh->setLabel(text); });
  connect(refresh, &QPushButton::clicked, this, [this] {
    part_.session().refreshGit();
    acted();
  });
  staleRow->addWidget(refresh);
  stale_->hide();
  col->addWidget(stale_);
}

void ChangesHeader::sync() {
  search_->setText(qs(part_.gitSearch));
  for (const chipView& c : changesChips(part_)) {
    ChromeChip* chip = chips_[static_cast<int>(c.chip)];
    chip->setOn(c.on);
    chip->setLabel(qs(c.label));
  }
  // This chip shows the current mode in its icon as well, so the icon set in the constructor is
  // just a starting value.
  chips_[static_cast<int>(ChangesChip::Tree)]->setIconOf(part_.gitTreeMode ? Icon::Tree
                                                                           : Icon::Flat);
  stale_->setVisible(session_.gitStatusStale);
}

// ---- footer --------------------------------------------------------------------

QueueFooter::QueueFooter(WorkbenchPart& part, QWidget* parent)
    : QFrame(parent), part_(part), session_(part.session()) {
  setProperty("kind", "queueFooter");
  setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 7, 12, 7);
  row->setSpacing(6);
  // The cloud has a view of its own because it is drawn at 12, the branch and folder at 13; sync()
  // shows one of the two.
  cloud_ = new kit::IconView(Icon::Cloud, 12, &DesignPalette::TextFaint, this);
  row->addWidget(cloud_, 0, Qt::AlignVCenter);
  icon_ = new kit::IconView(Icon::Folder, 13, &DesignPalette::TextFaint, this);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  spinner_ = new kit::Spinner(&DesignPalette::TextFaint, 12, this);
  spinner_->hide();
  row->addWidget(spinner_, 0, Qt::AlignVCenter);
  text_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, this);
  text_->setFont(kit::uiFontPx(10.5));
  // The label's own width is ignored, so a long text cannot widen the card; it gets what the other
  // parts leave.
  text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(text_, 1);
  auto* details = kit::ghostButton(QString(), this);
  kit::retranslate(*details, &L::WorkbenchBatchDetails, [details](const QString& text) {
    details->setText(kit::actionText(text.toStdString()));
  });
  details->setProperty("kind", "link");
  details->setFont(kit::uiFontPx(10.5));
  details->setFixedHeight(24);
  details->hide();
  connect(details, &QPushButton::clicked, this, [this] {
    session_.openBatchDetails();
    acted();
  });
  details_ = details;
  row->addWidget(details_);
  fetch_ = kit::toolButton(Icon::Refresh, QString(), QString(), false, this);
  kit::retranslate(*fetch_, &L::WorkbenchFetch,
                   [this](const QString& text) { setAccessible(*fetch_, text); });
  connect(fetch_, &QPushButton::clicked, this, [this] {
    session_.requests.ask(sync::Fetch{});
    acted();
  });
  row->addWidget(fetch_);
}

void QueueFooter::sync() {
  const queueFooterView f = queueFooter(part_, base::Time::Now());
  // Set before the early return, so the tip follows a change of language even when the footer's
  // view is the same.
  setTip(*fetch_, qs(L::WorkbenchFetch()));
  if (shown_ == f) return;
  shown_ = f;
  const bool cloud = f.icon == FooterIcon::Cloud;
  cloud_->setVisible(cloud);
  icon_->setVisible(!cloud);
  // Cloud falls to the folder icon here, which does not show because icon_ is hidden in that case.
  icon_->setIcon(f.icon == FooterIcon::Branch ? Icon::Branch : Icon::Folder);
  spinner_->setVisible(f.busy);
  text_->setTextIfChanged(kit::shownText(f.text));
  details_->setVisible(f.details);
  fetch_->setVisible(f.fetch);
}

}  // namespace larkspire::views
