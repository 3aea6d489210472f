/*
 * Shows the toolbar's repository and branch popovers as child widgets laid over the window, each a
 * panel with a shadow it paints itself. A flag on the ChromePart says whether one is open: sync()
 * reads it, fills the rows from a model built from the part, and follow() then places and shows
 * the widget or hides it. A click looks up its row by index in the stored model, runs that row's
 * callback on the part and ends with acted(). While visible, a popover filters the events of the
 * whole application, to stay under its button and to close on Escape or a press outside.
 */
#include "views/chrome/widgets/popovers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "base/strings.h"
#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "views/branches/requests.h"
#include "views/kit/shown_text.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The panel's fixed width. place() computes with it too, so the position fits just as long as both
// use the same value.
constexpr int kWidth = 320;
// Room around the panel for its shadow (offset 18 down, spread -20, blur 44).
constexpr QMargins kShadow(8, 0, 8, 26);

Icon iconOf(RowIcon icon) {
  switch (icon) {
    case RowIcon::Folder:
      return Icon::Folder;
    case RowIcon::Plus:
      return Icon::Plus;
    case RowIcon::Download:
      return Icon::Download;
    case RowIcon::ArrowLeft:
      return Icon::ArrowLeft;
    case RowIcon::Branch:
      return Icon::Branch;
  }
  return Icon::Folder;
}

// Made without text; sync() fills it in, so that headings change with the language.
kit::TextLabel* heading(QWidget* parent) {
  auto* l = new kit::TextLabel(QString(), &DesignPalette::TextFaint, parent);
  l->setFont(kit::uiFontPx(10, 600, 0.6));
  return l;
}

// A box with the given padding holding a column.
QVBoxLayout* padded(QVBoxLayout* into, QWidget* parent, QMargins pad, int gap,
                    QWidget** box = nullptr) {
  auto* w = new QWidget(parent);
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(pad);
  col->setSpacing(gap);
  into->addWidget(w);
  // Wanted by callers that show or hide the whole box, as with the recent list and the "no local
  // branches" note.
  if (box) *box = w;
  return col;
}

// The popovers' divider: 1 px in Border with 4 px above and below.
void addDivider(QVBoxLayout* into, QWidget* parent) {
  padded(into, parent, QMargins(0, 4, 0, 4), 0)->addWidget(kit::divider(Qt::Horizontal, parent));
}

// The row of an icon and a one-line label under a heading.
ElidedLabel* iconLine(QVBoxLayout* into, QWidget* parent, Icon icon, double px, kit::Role colour) {
  auto* line = new QHBoxLayout;
  line->setSpacing(6);
  auto* i = new kit::IconView(icon, 13, &DesignPalette::TextMuted, parent);
  i->setFixedSize(13, 13);
  line->addWidget(i, 0, Qt::AlignVCenter);
  auto* label = new ElidedLabel(colour, Qt::ElideMiddle, parent);
  label->setFont(kit::monoFontPx(px));
  // Takes all the width left beside the icon. Eliding in the middle keeps both the start and the
  // end of a long path readable.
  line->addWidget(label, 1, Qt::AlignVCenter);
  into->addLayout(line);
  return label;
}

// With both end iterators given, std::equal also returns false for lists of different lengths.
bool sameLook(const std::vector<PopoverRow>& a, const std::vector<PopoverRow>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const PopoverRow& x, const PopoverRow& y) { return x.sameLook(y); });
}

}  // namespace

// ---- rows ---------------------------------------------------------------

PopoverRowButton::PopoverRowButton(QWidget* parent) : RowButton("popoverRow", 0, 8, 9, parent) {
  row()->setContentsMargins(8, 7, 8, 7);
  icon_ = new kit::IconView(Icon::Folder, 13, &DesignPalette::TextMuted, this);
  icon_->setFixedSize(13, 13);
  row()->addWidget(icon_, 0, Qt::AlignVCenter);
  auto* column = new QVBoxLayout;
  column->setSpacing(1);
  title_ = new ElidedLabel(&DesignPalette::TextSoft, Qt::ElideRight, this);
  title_->setFont(kit::uiFontPx(12));
  subtitle_ = new ElidedLabel(&DesignPalette::TextFaint, Qt::ElideMiddle, this);
  subtitle_->setFont(kit::monoFontPx(9.5));
  column->addWidget(title_);
  column->addWidget(subtitle_);
  row()->addLayout(column, 1);
  trailing_ = new kit::TextLabel(QString(), &DesignPalette::TextFaint, this);
  trailing_->setFont(kit::monoFontPx(10));
  row()->addWidget(trailing_, 0, Qt::AlignVCenter);
  check_ = new kit::TextLabel(QStringLiteral("✓"), &DesignPalette::Accent, this);
  check_->setFont(kit::uiFontPx(11));
  row()->addWidget(check_, 0, Qt::AlignVCenter);
  check_->hide();
}

// Rows are reused, so each part is set or hidden anew. An empty subtitle or trailing text is
// hidden so that it takes no room. The accessible name joins title and trailing text, "main" and
// "↑1 ↓12" giving "main ↑1 ↓12", and the tip carries the subtitle in full because the label may
// elide it.
void PopoverRowButton::setRow(const PopoverRow& r) {
  icon_->setIcon(iconOf(r.icon));
  title_->setFullText(kit::shownText(r.title));
  subtitle_->setFullText(kit::shownText(r.subtitle));
  subtitle_->setVisible(!r.subtitle.empty());
  trailing_->setTextIfChanged(kit::shownText(r.trailing));
  trailing_->setVisible(!r.trailing.empty());
  check_->setVisible(r.checked);
  QString name = kit::shownText(r.title);
  if (!r.trailing.empty()) name += QStringLiteral(" ") + kit::shownText(r.trailing);
  setAccessible(*this, name);
  setTip(*this, kit::shownText(r.subtitle));
}

// ---- the frame ----------------------------------------------------------

Popover::Popover(ChromePart& part, bool ChromePart::*flag, QWidget* overlay)
    : QWidget(overlay), part_(part), flag_(flag) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(kShadow);
  panel_ = new QFrame(this);
  panel_->setProperty("kind", "popover");
  panel_->setAttribute(Qt::WA_StyledBackground);
  panel_->setFixedWidth(kWidth);
  outer->addWidget(panel_);
  body_ = new QVBoxLayout(panel_);
  body_->setContentsMargins(5, 5, 5, 5);
  body_->setSpacing(0);
  // A child widget would otherwise appear together with its window; follow() decides when it
  // shows.
  hide();
}

Popover::~Popover() {
  if (filtering_) qApp->removeEventFilter(this);
}

void Popover::follow() {
  // A popover whose button is hidden (another route, no repository) waits
  // for it to come back.
  const bool open = part_.*flag_ && anchor_ && anchor_->isVisibleTo(anchor_->window());
  if (open) {
    // Placed before it is shown, so it does not flash up at its former position.
    place();
    if (!isVisible()) show();
    // Raising comes first and stackUnder() second: the popover goes above its siblings and then
    // back beneath the ceiling widget, if there is one. The other way round it would end up
    // covering it.
    raise();
    if (ceiling_) stackUnder(ceiling_);
  } else if (isVisible()) {
    hide();
  }
}

void Popover::place() {
  QWidget* overlay = parentWidget();
  if (!overlay || !anchor_) return;
  // Lay the toolbar out first: the button may just have been shown.
  if (QLayout* row = anchor_->parentWidget()->layout()) row->activate();
  // The widget is larger than its panel by the shadow's margins: 320 + 8 + 8 = 336 wide, and 26
  // taller than the panel's size hint.
  const QSize size = QSize(kWidth, panel_->sizeHint().height()).grownBy(kShadow);
  const QPoint below = anchor_->mapTo(overlay, QPoint(0, anchor_->height() + 4));
  // The panel starts under the button's start, within the window.
  int x = std::clamp(below.x(), 8, std::max(8, overlay->width() - kWidth - 8)) - kShadow.left();
  // In an overlay 1000 wide the panel may start at 672 at most (1000 - 320 - 8), so a button at
  // 900 gives 672 and the widget itself starts 8 further left, at 664. The inner max matters for a
  // narrow overlay: at 300 the limit would be -28, below the lower bound of 8, which std::clamp
  // does not allow.
  const QRect want(QPoint(x, below.y() - kShadow.top()), size);
  if (geometry() != want) setGeometry(want);
}

void Popover::dismiss() {
  // Already closed: return without calling acted(), as nothing has changed.
  if (!(part_.*flag_)) return;
  // Cleared before acted(), so whatever that sets off finds the popover closed.
  part_.*flag_ = false;
  hide();
  acted();
}

void Popover::paintEvent(QPaintEvent*) {
  // One soft shadow: the panel shrunk by 20, 18 lower, blurred over 44 px,
  // drawn as stacked rounded rectangles of falling strength.
  const QColor shadow = currentPalette(*this).Shadow;
  // Shrinking by 20 and moving down by 18 gives 20 + 18 = 38 at the top and -20 + 18 = -2 at the
  // bottom.
  const QRectF base = QRectF(panel_->geometry()).adjusted(20, 38, -20, -2);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  constexpr int steps = 11;
  // The rectangles grow the base by 22 down to 2 px, each at 1.6 / 11 of the shadow's strength,
  // and add up where they overlap. The largest reaches 2 px past the panel's sides and 20 px below
  // it, within the margins of 8 and 26, and starts 16 px below its top, so no margin is needed
  // there.
  for (int i = steps; i >= 1; --i) {
    const double grow = 22.0 * i / steps;
    QColor c = shadow;
    c.setAlphaF(shadow.alphaF() * 1.6 / steps);
    p.setBrush(c);
    p.drawRoundedRect(base.adjusted(-grow, -grow, grow, grow), 10 + grow, 10 + grow);
  }
}

bool Popover::eventFilter(QObject* watched, QEvent* e) {
  // The filter sits on the application and so sees objects that are not widgets. They are passed
  // over here, which the cast to QWidget further down relies on.
  if (!isVisible() || !watched->isWidgetType()) return false;
  if ((e->type() == QEvent::Resize || e->type() == QEvent::Move) &&
      (watched == parentWidget() || watched == anchor_)) {
    place();
    return false;
  }
  if (e->type() == QEvent::MouseButtonPress) {
    // By position: a press ignored by its target travels up to the window,
    // which lies outside the panel.
    const QPoint at = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
    // A null or hidden widget counts as outside. The comparison is in global coordinates, as the
    // press may have gone to any widget.
    const auto inside = [&at](const QWidget* w) {
      return w && w->isVisible() && QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(at);
    };
    // The button toggles the popover itself.
    if (!inside(panel_) && !inside(anchor_)) dismiss();
    // The press is not swallowed: a click elsewhere closes the popover and still does its own
    // work.
    return false;
  }
  // Escape in another window, such as a dialog, is left to that window. Here it is consumed, so
  // that it does not go on to act on something else too.
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape &&
      static_cast<QWidget*>(watched)->window() == window()) {
    dismiss();
    return true;
  }
  return false;
}

void Popover::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Show events can repeat without a hide between them; the flag keeps one installation to one
  // removal.
  if (!filtering_) {
    qApp->installEventFilter(this);
    filtering_ = true;
  }
}

void Popover::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  if (filtering_) {
    qApp->removeEventFilter(this);
    filtering_ = false;
  }
  // Focus inside the panel would pass on to the next field in the window
  // (the rail's search); it goes back to the work instead.
  if (focusReturn_) {
    QWidget* was = QApplication::focusWidget();
    // Null tells the receiver that focus was inside the popover, or nowhere; otherwise it gets the
    // widget that holds the focus.
    focusReturn_(isAncestorOf(was) ? nullptr : was);
  }
}

// ---- the repository popover ---------------------------------------------

RepoPopover::RepoPopover(ChromePart& part, QWidget* overlay)
    : Popover(part, &ChromePart::repoPopoverOpen, overlay) {
  setObjectName("repoPopover");
  QWidget* p = panel();
  QVBoxLayout* head = padded(body(), p, QMargins(7, 6, 7, 8), 2);
  heading_ = heading(p);
  head->addWidget(heading_);
  root_ = iconLine(head, p, Icon::Folder, 9.5, &DesignPalette::TextMuted);

  // Heading and list share one box, so sync() can hide the whole section at once when there is
  // nothing recent to show.
  QVBoxLayout* recent = padded(body(), p, QMargins(0, 0, 0, 0), 0, &recentBox_);
  auto* recentHead = new QVBoxLayout;
  recentHead->setContentsMargins(7, 8, 7, 3);
  recentHeading_ = heading(recentBox_);
  recentHead->addWidget(recentHeading_);
  recent->addLayout(recentHead);
  recentList_ = new QVBoxLayout;
  recentList_->setSpacing(0);
  recent->addLayout(recentList_);

  addDivider(body(), p);
  for (int i = 0; i < 3; ++i) {
    auto* row = new PopoverRowButton(p);
    // The row keeps its index and not a callback, so a click uses the model of the latest sync.
    // The bounds check covers a model with fewer actions than rows.
    connect(row, &QPushButton::clicked, this, [this, i] {
      if (i < static_cast<int>(model_.actions.size()) && model_.actions[i].click) {
        model_.actions[i].click(part_);
      }
      acted();
    });
    body()->addWidget(row);
    actionRows_.push_back(row);
  }
}

void RepoPopover::sync() {
  // A closed popover builds no model; follow() merely hides it.
  if (!part_.repoPopoverOpen) {
    follow();
    return;
  }
  RepoPopoverModel m = repoPopover(part_);
  std::string locale = locales::CurrentLocale();
  if (locale != locale_) {
    locale_ = std::move(locale);
    heading_->setText(qs(L::WorkbenchCurrentRepo()));
    recentHeading_->setText(qs(L::WorkbenchRecent()));
  }
  root_->setFullText(kit::shownText(m.root));
  recentBox_->setVisible(m.recentShown);
  // Rows are rebuilt when their look or number changes. Otherwise the widgets stay as they are,
  // and a click still reaches the newest callbacks because it goes through model_.
  if (!sameLook(m.recent, model_.recent) || recentRows_.size() != m.recent.size()) {
    for (PopoverRowButton* row : recentRows_) {
      // Hidden at once, because deleteLater() takes effect only back in the event loop and the old
      // row would show beside the new ones until then.
      row->hide();
      row->deleteLater();  // it may be the sender of the click being handled
    }
    recentRows_.clear();
    for (size_t i = 0; i < m.recent.size(); ++i) {
      auto* row = new PopoverRowButton(recentBox_);
      row->setRow(m.recent[i]);
      connect(row, &QPushButton::clicked, this, [this, i] {
        if (i < model_.recent.size() && model_.recent[i].click) model_.recent[i].click(part_);
        acted();
      });
      recentList_->addWidget(row);
      recentRows_.push_back(row);
    }
  }
  for (size_t i = 0; i < actionRows_.size() && i < m.actions.size(); ++i) {
    actionRows_[i]->setRow(m.actions[i]);
  }
  // Stored after the rows are done, since the comparison above needs the previous model.
  model_ = std::move(m);
  follow();
}

// ---- the branch popover -------------------------------------------------

BranchPopover::BranchPopover(ChromePart& part, QWidget* overlay)
    : Popover(part, &ChromePart::branchPopoverOpen, overlay) {
  setObjectName("branchPopover");
  QWidget* p = panel();
  QVBoxLayout* head = padded(body(), p, QMargins(7, 6, 7, 4), 2);
  heading_ = heading(p);
  head->addWidget(heading_);
  label_ = iconLine(head, p, Icon::Branch, 10, &DesignPalette::TextSoft);

  QVBoxLayout* listHead = padded(body(), p, QMargins(7, 8, 7, 3), 0);
  branchesHeading_ = heading(p);
  listHead->addWidget(branchesHeading_);
  // A fixed set of rows, made once; sync() fills as many as there are branches and hides the rest.
  for (int i = 0; i < PopoverBranches; ++i) {
    auto* row = new PopoverRowButton(p);
    connect(row, &QPushButton::clicked, this, [this, i] {
      if (i < static_cast<int>(model_.branches.size()) && model_.branches[i].click) {
        model_.branches[i].click(part_);
      }
      acted();
    });
    body()->addWidget(row);
    rows_.push_back(row);
  }
  QVBoxLayout* none = padded(body(), p, QMargins(8, 6, 8, 6), 0, &noLocal_);
  noLocalText_ = new kit::TextLabel(QString(), &DesignPalette::TextMuted, noLocal_);
  noLocalText_->setFont(kit::uiFontPx(11));
  none->addWidget(noLocalText_);

  addDivider(body(), p);
  QVBoxLayout* create = padded(body(), p, QMargins(7, 4, 7, 7), 6);
  newHeading_ = heading(p);
  create->addWidget(newHeading_);
  auto* line = new QHBoxLayout;
  line->setSpacing(6);
  name_ = new QLineEdit(p);
  name_->setObjectName("newBranchName");
  name_->setFont(kit::monoFontPx(11));
  line->addWidget(name_, 1);
  create_ = kit::secondaryButton(QString(), true, false, p);
  line->addWidget(create_);
  create->addLayout(line);
  // textEdited fires for the user's typing and not for setText(), so the text that sync() writes
  // into the field does not come back as a request.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
    part_.session().requests.ask(branches::SetNewName{text.toStdString()});
    acted();
  });
  // Return in the field does not pass through the button, so its disabled state cannot stop it;
  // runCreate() does the check for both.
  connect(name_, &QLineEdit::returnPressed, this, [this] { runCreate(); });
  connect(create_, &QPushButton::clicked, this, [this] { runCreate(); });

  addDivider(body(), p);
  viewAll_ = new PopoverRowButton(p);
  connect(viewAll_, &QPushButton::clicked, this, [this] {
    if (model_.viewAll.click) model_.viewAll.click(part_);
    acted();
  });
  body()->addWidget(viewAll_);
}

void BranchPopover::runCreate() {
  // Builds a fresh model instead of using model_, because the name may have changed since the last
  // sync.
  if (!branchPopover(part_).createEnabled) return;
  // Closed before the request goes out, so its handler already finds the popover shut.
  part_.branchPopoverOpen = false;
  part_.session().requests.ask(branches::CreateAtHead{});
  acted();
}

std::vector<PopoverRowButton*> BranchPopover::branchRows() const {
  std::vector<PopoverRowButton*> out;
  for (PopoverRowButton* row : rows_) {
    // Measured against the panel, so the rows in use are listed even while the popover itself is
    // hidden.
    if (row->isVisibleTo(panel())) out.push_back(row);
  }
  return out;
}

QWidget* BranchPopover::noLocalLabel() const {
  return noLocal_;
}

void BranchPopover::sync() {
  if (!part_.branchPopoverOpen) {
    follow();
    return;
  }
  model_ = branchPopover(part_);
  heading_->setTextIfChanged(qs(L::WorkbenchSwitchBranchTitle()));
  branchesHeading_->setTextIfChanged(qs(L::WorkbenchBranches()));
  newHeading_->setTextIfChanged(qs(L::WorkbenchNewBranch()));
  noLocalText_->setTextIfChanged(qs(L::WorkbenchNoLocalBranches()));
  const QString placeholder = qs(L::WorkbenchNewBranch());
  if (name_->placeholderText() != placeholder) name_->setPlaceholderText(placeholder);
  create_->setLabel(qs(L::WorkbenchCreateBranch()));

  label_->setFullText(kit::shownText(model_.label));
  // With two local branches the first two rows are filled and the others hidden, keeping their old
  // content unseen.
  for (size_t i = 0; i < rows_.size(); ++i) {
    const bool shown = i < model_.branches.size();
    if (shown) rows_[i]->setRow(model_.branches[i]);
    rows_[i]->setVisible(shown);
  }
  noLocal_->setVisible(model_.noLocal);
  const QString typed = qs(part_.session().gitNewBranch);
  // A focused field is left alone, since setText() would move the cursor while the user types. A
  // name changed elsewhere therefore appears at the first sync after the field has lost focus.
  if (!name_->hasFocus() && name_->text() != typed) name_->setText(typed);
  create_->setAllowed(model_.createEnabled);
  viewAll_->setRow(model_.viewAll);
  // Comes last because place() takes the height from the panel's size hint, which depends on the
  // rows shown above.
  follow();
}

}  // namespace larkspire::views
