/*
 * Small widgets and helpers for the window's chrome: a key chip, a state dot, buttons that lay out
 * a row of content, an eliding label, an icon chip and a menu filler. Colours are held as roles,
 * pointers to members of DesignPalette, and looked up while painting, so a widget draws with the
 * palette designOf gives it at that moment. Setters return early when nothing changes, which makes
 * repeated calls cheap. An ElidedLabel placed directly in a RowButton also tells the button to
 * measure itself again.
 */
#include "views/kit/chrome_parts.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <algorithm>

#include "views/kit/focus_ring.h"
#include "views/kit/shown_text.h"

namespace larkspire::views {

KeyChip::KeyChip(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setFont(kit::monoFontPx(10.5));
  setAlignment(Qt::AlignCenter);
  setContentsMargins(6, 1, 6, 1);
}

// Paints the box and text itself without calling QLabel's painting. The contents margins therefore
// count only towards the label's size hint, while the text is centred in the whole rect.
void KeyChip::paintEvent(QPaintEvent*) {
  const DesignPalette& d = kit::designOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(d.Chrome);
  p.drawRoundedRect(QRectF(rect()), 4, 4);
  p.setPen(d.TextMuted);
  p.setFont(font());
  p.drawText(rect(), Qt::AlignCenter, text());
}

kit::Role dotRole(Dot dot) {
  switch (dot) {
    case Dot::Faint:
      return &DesignPalette::TextFaint;
    case Dot::Success:
      return &DesignPalette::Success;
    case Dot::Warning:
      return &DesignPalette::Warning;
    case Dot::Danger:
      return &DesignPalette::Danger;
  }
  // Reached only by a value outside the enumerators, which is drawn faint.
  return &DesignPalette::TextFaint;
}

StateDot::StateDot(QWidget* parent) : QWidget(parent) {
  setFixedSize(6, 6);
}

void StateDot::setRole(kit::Role role) {
  if (role == role_) return;
  role_ = role;
  update();
}

void StateDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kit::designOf(this).*role_);
  p.drawEllipse(QRectF(0, 0, 6, 6));
}

// A height of 0 or less means the row is as tall as its content. The button's text is not used for
// its size: both size hints come from the layout.
RowButton::RowButton(const char* kind, int height, int padX, int gap, QWidget* parent)
    : QPushButton(parent), row_(new QHBoxLayout(this)), height_(height) {
  setProperty("kind", kind);
  setCursor(Qt::PointingHandCursor);
  row_->setContentsMargins(padX, 0, padX, 0);
  row_->setSpacing(gap);
  if (height > 0) setFixedHeight(height);
}

QSize RowButton::sizeHint() const {
  QSize s = row_->sizeHint();
  return {s.width(), height_ > 0 ? height_ : s.height()};
}

bool RowButton::event(QEvent* e) {
  // The row's layout has changed, so the parent layout has to ask for the size hints again.
  if (e->type() == QEvent::LayoutRequest) updateGeometry();
  const bool done = QPushButton::event(e);
  // The window's sheet gives every push button a minimum height for a line
  // of text, which a layout obeys over the row's own: a list squeezed into a
  // page would shrink each row to it, its content overlapping. The row's
  // height is its content's (or the one it was given) once the sheet is
  // applied, whenever that happens.
  switch (e->type()) {
    case QEvent::Polish:
    case QEvent::StyleChange:
    case QEvent::LayoutRequest:
      // This runs after the base class has handled the event, so it overrides a minimum the style
      // sheet has just applied. A given height of 30 sets 30; a height of 0 sets 0, which lets a
      // parent layout fall back on minimumSizeHint.
      if (const int own = std::max(height_, 0); minimumHeight() != own) setMinimumHeight(own);
      break;
    default:
      break;
  }
  return done;
}

QSize RowButton::minimumSizeHint() const {
  QSize s = row_->minimumSize();
  return {s.width(), height_ > 0 ? height_ : s.height()};
}

HoverRow::HoverRow(int radius, QWidget* parent)
    : RowButton("ghost", 0, 0, 0, parent), radius_(radius) {
  // Without this attribute Qt sends no HoverEnter or HoverLeave, and event() would have nothing to
  // repaint on.
  setAttribute(Qt::WA_Hover);
}

void HoverRow::setHoverable(bool on) {
  if (hoverable_ == on) return;
  hoverable_ = on;
  update();
}

void HoverRow::setFill(kit::Role fill) {
  if (fill_ == fill) return;
  fill_ = fill;
  update();
}

bool HoverRow::event(QEvent* e) {
  if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
  return RowButton::event(e);
}

void HoverRow::paintEvent(QPaintEvent*) {
  const DesignPalette& d = kit::designOf(this);
  kit::Role fill = fill_;
  // The hover colour wins over the row's own fill, but only while the row is enabled and
  // hoverable. With neither, the fill is null and nothing is painted, so what lies behind shows
  // through.
  if (hoverable_ && isEnabled() && underMouse()) fill = &DesignPalette::Hover;
  if (!fill) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(d.*fill);
  p.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

ElidedLabel::ElidedLabel(kit::Role colour, Qt::TextElideMode mode, QWidget* parent)
    : kit::TextLabel(QString(), colour, parent), mode_(mode) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text) {
  if (text == full_) return;
  full_ = text;
  elide();
  updateGeometry();
  // Inside a button that lays out a row, the button's own size changes too
  // (its layout may not have run yet, so it would not say so itself).
  if (auto* button = dynamic_cast<RowButton*>(parentWidget())) {
    button->row()->invalidate();
    button->updateGeometry();
  }
}

// Measured from the full text and not the shortened one; otherwise a label once squeezed would
// never ask for its width back. The extra pixel is slack against eliding at exactly the hinted
// width.
QSize ElidedLabel::sizeHint() const {
  QFontMetrics fm(font());
  return {fm.horizontalAdvance(full_) + 1, fm.height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  QFontMetrics fm(font());
  // The label may shrink to the width of three ellipses, or to its whole text if that is narrower:
  // with a 9 pixel ellipsis, a 20 pixel text asks for 21 and a 200 pixel one for 27.
  return {std::min(sizeHint().width(), fm.horizontalAdvance(QStringLiteral("…")) * 3), fm.height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* e) {
  kit::TextLabel::resizeEvent(e);
  elide();
}

void ElidedLabel::changeEvent(QEvent* e) {
  kit::TextLabel::changeEvent(e);
  if (e->type() == QEvent::FontChange) elide();
}

// Recomputes the shown text from the full text, the font and the current width, so it runs after a
// change to any of them. The tooltip carries the full text only while something is cut off.
void ElidedLabel::elide() {
  const QString shown = fontMetrics().elidedText(full_, mode_, std::max(0, width()));
  setTextIfChanged(shown);
  if (toolTip() != (shown == full_ ? QString() : full_)) {
    setToolTip(shown == full_ ? QString() : full_);
  }
}

// Clears the menu and builds it again from items, where an empty label stands for a separator.
void fillMenu(QMenu& menu, const std::vector<MenuItem>& items, const std::function<void()>& acted) {
  menu.clear();
  for (const MenuItem& item : items) {
    if (item.label.empty()) {
      menu.addSeparator();
      continue;
    }
    QAction* a = menu.addAction(kit::actionText(item.label));
    a->setEnabled(item.enabled);
    a->setCheckable(item.checkable);
    a->setChecked(item.checked);
    // Both functions are captured by copy, so the items vector need not outlive this call. The
    // item's own action runs before acted, and either may be empty.
    QObject::connect(a, &QAction::triggered, &menu, [run = item.run, acted] {
      if (run) run();
      if (acted) acted();
    });
  }
}

QString withLineHeight(const std::string& text, int percent) {
  // Escaping comes before the line breaks are put in, or the br tags would be escaped too: "a<b",
  // newline, "c" becomes "a&lt;b<br>c".
  QString html = kit::shownLines(text).toHtmlEscaped().replace('\n', QStringLiteral("<br>"));
  // The percentage is filled in first and the text last, so a "%1" inside the text is not taken
  // for a placeholder.
  return QStringLiteral("<div style=\"line-height: %1%;\">%2</div>").arg(percent).arg(html);
}

kit::TextLabel* paragraphLabel(kit::Role colour, double px, QWidget* parent) {
  auto* l = new kit::TextLabel(QString(), colour, parent);
  l->setTextFormat(Qt::RichText);
  l->setFont(kit::uiFontPx(px));
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return l;
}

// The comparison is between markup and markup, so a change of percent alone also updates the
// label. The accessible name gets the lines without markup.
void setParagraph(QLabel& label, const std::string& text, int percent) {
  const QString html = withLineHeight(text, percent);
  if (label.text() != html) label.setText(html);
  setAccessible(label, kit::shownLines(text));
}

// With keep set, a layout goes on reserving the widget's space while it is hidden, so its
// neighbours do not move.
void keepPlaceWhenHidden(QWidget& w, bool keep) {
  QSizePolicy policy = w.sizePolicy();
  if (policy.retainSizeWhenHidden() == keep) return;
  policy.setRetainSizeWhenHidden(keep);
  w.setSizePolicy(policy);
}

void setTip(QWidget& w, const QString& tip) {
  if (w.toolTip() != tip) w.setToolTip(tip);
}

void setAccessible(QWidget& w, const QString& name) {
  if (w.accessibleName() != name) w.setAccessibleName(name);
}

void setLabel(kit::KitButton& b, const QString& label) {
  if (b.label() != label) b.setLabel(label);
}

// The icon chip.

ChromeChip::ChromeChip(Icon icon, QWidget* parent) : QAbstractButton(parent), icon_(icon) {
  setFixedSize(28, 26);
  setCursor(Qt::PointingHandCursor);
  // The chip takes the focus from the Tab key but not from a click, so clicking it leaves the
  // focus where it was.
  setFocusPolicy(Qt::TabFocus);
  kit::drawsOwnFocus(this);
  setAttribute(Qt::WA_Hover);
}

void ChromeChip::setIconOf(Icon icon) {
  if (icon_ == icon) return;
  icon_ = icon;
  update();
}

void ChromeChip::setLabel(const QString& label) {
  setAccessible(*this, label);
  setTip(*this, label);
}

void ChromeChip::setOn(bool on) {
  if (on_ == on) return;
  on_ = on;
  update();
}

bool ChromeChip::event(QEvent* e) {
  if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
  return QAbstractButton::event(e);
}

void ChromeChip::paintEvent(QPaintEvent*) {
  const DesignPalette& d = kit::designOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Being on takes precedence over hovering, and a disabled chip that is on keeps its background
  // while its icon turns faint.
  if (on_ || (underMouse() && isEnabled())) {
    p.setPen(Qt::NoPen);
    p.setBrush(on_ ? d.ChromeAlt : d.Hover);
    p.drawRoundedRect(QRectF(rect()), 5, 5);
  }
  QColor colour = on_ ? d.Text : d.TextMuted;
  if (!isEnabled()) colour = d.TextFaint;
  // Centres the 14 pixel icon: in the 28 by 26 chip it lands at 7, 6. The device pixel ratio is
  // passed on so the icon stays sharp on dense screens.
  p.drawPixmap(QRect((width() - 14) / 2, (height() - 14) / 2, 14, 14),
               iconPixmap(icon_, colour, 14, devicePixelRatioF()));
  if (hasFocus()) {
    p.setPen(QPen(d.Focus, 1.5));
    p.setBrush(Qt::NoBrush);
    // The 1.5 pen reaches 0.75 to each side of its path, so an inset of 1 keeps the ring inside
    // the widget, where it is not clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
  }
}

}  // namespace larkspire::views
