// Labels, the spinner, icons and the buttons of the design kit.

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>

#include "views/kit/kit.h"

namespace larkspire::views::kit {
namespace {

// Disabled controls show their text and icons in TextFaint, as the style
// sheet's disabled looks do.
void setRoleColour(QWidget* w, QPalette::ColorRole role, const QColor& c, const DesignPalette& d) {
  // Starts from the widget's present palette, so its other roles stay as they are. Active and
  // Inactive get the same colour, so text does not change when the window loses focus.
  QPalette pal = w->palette();
  pal.setColor(QPalette::Active, role, c);
  pal.setColor(QPalette::Inactive, role, c);
  pal.setColor(QPalette::Disabled, role, d.TextFaint);
  // The comparison ends a circle: setPalette() sends a PaletteChange, TextLabel::changeEvent()
  // answers it by coming here again, and the second time nothing differs. It also lets
  // paintEvent() call this without asking for another repaint each time.
  if (pal != w->palette()) w->setPalette(pal);
}

// Recolours the kit's labels under a theme root when the root's palette or
// theme flag changes. A label cannot rely on its own PaletteChange: a parent
// styled by a style sheet rule (a button, a card) keeps its own palette and
// does not pass the window's new one down.
class ThemeWatcher : public QObject {
 public:
  // The root owns the watcher, so root_ stays valid as long as the watcher lives. The object name
  // is what watchTheme() looks for.
  explicit ThemeWatcher(QWidget* root) : QObject(root), root_(root) {
    setObjectName(QStringLiteral("kitThemeWatcher"));
    root->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    // Any dynamic property set on the root gets here, not just the theme flag. An unrelated one
    // costs a walk over the labels and changes no colour.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::DynamicPropertyChange) {
      // Searches the whole tree below the root. Plain QLabels fail the cast and keep the palette
      // they have.
      for (QLabel* label : root_->findChildren<QLabel*>()) {
        if (auto* kitLabel = dynamic_cast<TextLabel*>(label)) kitLabel->refreshColour();
      }
      root_->update();  // icons and spinners look their colour up when they paint
    }
    // The event is only observed. Returning true would keep the root from handling its own palette
    // change.
    return false;
  }

 private:
  QWidget* root_;
};

// Runs each time a label is shown, so it must install at most one watcher for a root; a second
// would repeat the whole walk on each change.
void watchTheme(const QWidget* w) {
  QWidget* root = themeRootOf(w);
  // Looks at direct children only. A nested widget with its own theme flag has its own watcher
  // further down, and that one must not pass for the outer root's.
  if (!root->findChild<QObject*>(QStringLiteral("kitThemeWatcher"), Qt::FindDirectChildrenOnly)) {
    new ThemeWatcher(root);
  }
}

}  // namespace

// Climbs to the nearest widget that carries the theme flag, starting with w itself, or to the
// topmost one if none does. w must not be null. The const is cast away because watchTheme() hangs
// an object on the result.
QWidget* themeRootOf(const QWidget* w) {
  const QWidget* p = w;
  while (p->parentWidget() && !p->property("larkspireDark").isValid()) p = p->parentWidget();
  return const_cast<QWidget*>(p);
}

// The flag on the root decides between light and dark. Without a flag the choice is left to the
// root's own palette. It is looked up on each call, so callers need not store colours that a theme
// switch would make stale.
const DesignPalette& designOf(const QWidget* w) {
  const QWidget* root = themeRootOf(w);
  if (const QVariant dark = root->property("larkspireDark"); dark.isValid()) {
    return designPalette(dark.toBool());
  }
  return currentPalette(*root);
}

// A weight of zero or less and a letter spacing of zero leave what uiFont() chose. The spacing is
// in pixels, not a percentage.
QFont uiFontPx(double px, int weight, double letterSpacing) {
  QFont f = uiFont(pxToPt(px));
  if (weight > 0) f.setWeight(static_cast<QFont::Weight>(weight));
  if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

QFont monoFontPx(double px) {
  return monoFont(pxToPt(px));
}

// ---- Spinner -----------------------------------------------------------------

Spinner::Spinner(Role colour, int diameter, QWidget* parent)
    : QWidget(parent), role_(colour), diameter_(diameter), timer_(new QTimer(this)) {
  setFixedSize(diameter, diameter);
  // Presses pass through to the widget beneath, so a spinner on a button does not block the click.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Each tick turns the arc by 30 degrees: 12 ticks of 80 ms make a full turn in just under a
  // second. The timer is not started here but in showEvent().
  timer_->setInterval(80);
  connect(timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 30) % 360;
    update();
  });
}

void Spinner::setRole(Role colour) {
  if (role_ == colour) return;
  role_ = colour;
  update();
}

bool Spinner::animating() const {
  return timer_->isActive();
}

QSize Spinner::sizeHint() const {
  return {diameter_, diameter_};
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const DesignPalette& d = designOf(this);
  // role_ points to a member of the palette, not to a colour, so the same role gives the right
  // colour after a theme switch.
  const QColor c = isEnabled() ? d.*role_ : d.TextFaint;
  const qreal w = diameter_ >= 16 ? 2.0 : 1.5;
  // Half the pen's width lies outside the line it draws, so the circle is drawn in by that much.
  // At 12 pixels the pen is 1.5 and the circle runs from 0.75 to 11.25, with the stroke inside the
  // widget.
  const QRectF r = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
  QColor track = c;
  track.setAlphaF(c.alphaF() * 0.25);
  p.setPen(QPen(track, w));
  p.drawEllipse(r);
  p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap));
  // Qt counts sixteenths of a degree, counter-clockwise from three o'clock. Taking angle_ from 90
  // starts at the top and turns clockwise: at angle_ 30 the arc starts at 60 degrees. The negative
  // span draws 100 degrees clockwise from there.
  p.drawArc(r, (90 - angle_) * 16, -100 * 16);
}

// Show and hide events also arrive when an ancestor is shown or hidden, so a spinner in a hidden
// pane does not keep waking the program.
void Spinner::showEvent(QShowEvent*) {
  timer_->start();
}
void Spinner::hideEvent(QHideEvent*) {
  timer_->stop();
}

// ---- IconView ----------------------------------------------------------------

IconView::IconView(std::optional<Icon> icon, int size, Role colour, QWidget* parent)
    : QWidget(parent), icon_(icon), size_(size), role_(colour) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Without an icon the view is hidden, so a layout gives it neither room nor a gap.
  setVisible(icon.has_value());
}

// Changes only what is painted, not whether the view shows. A caller that starts with no icon must
// show the view as well, as KitButton::setIcon() does.
void IconView::setIcon(std::optional<Icon> icon) {
  if (icon_ == icon) return;
  icon_ = icon;
  update();
}

void IconView::setRole(Role colour) {
  if (role_ == colour) return;
  role_ = colour;
  update();
}

void IconView::paintEvent(QPaintEvent*) {
  if (!icon_) return;
  const DesignPalette& d = designOf(this);
  const QColor c = isEnabled() ? d.*role_ : d.TextFaint;
  QPainter p(this);
  // Asks the device being painted on for its pixel ratio, so the icon is drawn at that device's
  // resolution and not scaled up.
  p.drawPixmap(0, 0, iconPixmap(*icon_, c, size_, p.device()->devicePixelRatioF()));
}

// ---- TextLabel ---------------------------------------------------------------

TextLabel::TextLabel(const QString& text, Role colour, QWidget* parent)
    : MeasuredLabel(text, parent), role_(colour) {
  // Text that happens to contain tags shows as written instead of being read as rich text.
  setTextFormat(Qt::PlainText);
  // Inside a button a label would inherit the button's ButtonText role.
  setForegroundRole(QPalette::WindowText);
  // A first guess: the label may not be in its final window yet, so showEvent() looks the colour
  // up once more.
  applyColour();
}

void TextLabel::setTextIfChanged(const QString& text) {
  if (this->text() != text) setText(text);
}

void TextLabel::setRole(Role colour) {
  if (role_ == colour) return;
  role_ = colour;
  applyColour();
}

void TextLabel::changeEvent(QEvent* e) {
  MeasuredLabel::changeEvent(e);
  // A new parent can stand under another theme root, so the colour is looked up again after a move
  // as well as after a palette change.
  if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ParentChange) applyColour();
}

void TextLabel::showEvent(QShowEvent* e) {
  MeasuredLabel::showEvent(e);
  // Done on show and not in the constructor, because only then is the label normally in the tree
  // whose root has to be watched.
  watchTheme(this);
  applyColour();
}

void TextLabel::refreshColour() {
  applyColour();
}

void TextLabel::paintEvent(QPaintEvent* e) {
  // A style sheet applied to an ancestor puts back the palette a label had
  // before it; the colour it paints with is checked here, where it counts.
  applyColour();
  MeasuredLabel::paintEvent(e);
}

// Each path that can change the colour ends here: construction, a new role, a move, show, paint
// and the watcher. Calling it once too often is harmless, since setRoleColour() skips an unchanged
// palette.
void TextLabel::applyColour() {
  const DesignPalette& d = designOf(this);
  setRoleColour(this, QPalette::WindowText, d.*role_, d);
}

// ---- TagLabel ----------------------------------------------------------------

TagLabel::TagLabel(Role text, Role fill, double px, QMargins margins, QWidget* parent)
    : TextLabel(QString(), text, parent), fill_(fill) {
  setFont(uiFontPx(px));
  setContentsMargins(margins);
}

void TagLabel::paintEvent(QPaintEvent* e) {
  {
    // The block ends this painter before the base class opens its own, as a widget can have only
    // one active painter at a time. The fill comes first so the text lies on top of it, and it
    // covers the margins too.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(designOf(this).*fill_);
    p.drawRoundedRect(QRectF(rect()), 2, 2);
  }
  TextLabel::paintEvent(e);
}

// A widget holds one layout, so this is for a widget that has none yet. The margins are cleared
// because Qt would otherwise add the style's own.
QHBoxLayout* hbox(QWidget* w, int gap) {
  auto* r = new QHBoxLayout(w);
  r->setContentsMargins(0, 0, 0, 0);
  r->setSpacing(gap);
  return r;
}

QVBoxLayout* vbox(QWidget* w, int gap, int pad) {
  auto* c = new QVBoxLayout(w);
  c->setContentsMargins(pad, pad, pad, pad);
  c->setSpacing(gap);
  return c;
}

TextLabel* fieldLabel(const QString& text, QWidget* parent) {
  auto* l = new TextLabel(text, &DesignPalette::TextMuted, parent);
  l->setProperty("kind", "fieldLabel");
  l->setFont(uiFontPx(10, 500, 0.4));
  return l;
}

TextLabel* plainLabel(QWidget* parent, Role colour, double px, int weight, bool wrap) {
  auto* label = new TextLabel(QString(), colour, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(uiFontPx(px, weight));
  label->setWordWrap(wrap);
  return label;
}

TextLabel* monoLabel(QWidget* parent, Role colour, double px, bool wrap) {
  TextLabel* label = plainLabel(parent, colour, px, 0, wrap);
  // Replaces the interface font that plainLabel() has just set; the weight of 0 passed there has
  // no effect on this one.
  label->setFont(monoFontPx(px));
  return label;
}

// ---- BusyLabel ---------------------------------------------------------------

BusyLabel::BusyLabel(const QString& text, bool busy, int weight, double size, Role colour,
                     QWidget* parent)
    : QWidget(parent),
      busy_(busy),
      spinner_(new Spinner(colour, 12, this)),
      label_(new TextLabel(text, colour, this)) {
  setProperty("kind", "busyLabel");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(spinner_, 0, Qt::AlignVCenter);
  row->addWidget(label_, 0, Qt::AlignVCenter);
  label_->setFont(uiFontPx(size, weight, 0.1));
  // While hidden, the spinner takes no room in the row, so the label moves to the left edge when
  // the work ends.
  spinner_->setVisible(busy);
}

void BusyLabel::setText(const QString& text) {
  label_->setTextIfChanged(text);
}

void BusyLabel::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  spinner_->setVisible(busy);
}

void BusyLabel::setRole(Role colour) {
  label_->setRole(colour);
  spinner_->setRole(colour);
}

QString BusyLabel::text() const {
  return label_->text();
}

// ---- buttons -----------------------------------------------------------------

KitButton::KitButton(const Style& style, const QString& label, QWidget* parent)
    : QPushButton(parent),
      style_(style),
      spinner_(new Spinner(style.text, 12, this)),
      icon_(new IconView(std::nullopt, 14, style.text, this)),
      label_(new TextLabel(QString(), style.text, this)),
      hint_(new TextLabel(QString(), &DesignPalette::TextFaint, this)) {
  // The button's own text stays empty: the row of spinner, icon, label and hint is its whole
  // content. Code that needs the caption must use label(), not text().
  setProperty("kind", style.kind);
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(style.padX, 0, style.padX, 0);
  row->setSpacing(style.gap);
  row->setAlignment(Qt::AlignCenter);
  for (QWidget* w : {static_cast<QWidget*>(spinner_), static_cast<QWidget*>(icon_),
                     static_cast<QWidget*>(label_), static_cast<QWidget*>(hint_)}) {
    // The children must not take the mouse, or hover and presses over the label would miss the
    // button.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(w, 0, Qt::AlignVCenter);
  }
  label_->setFont(uiFontPx(style.textPx, style.weight, 0.1));
  hint_->setFont(monoFontPx(9.5));
  // Each part starts hidden and is shown by the setter that gives it content. The label's turn
  // comes at the end of this constructor, in setLabel().
  spinner_->hide();
  hint_->hide();
  label_->hide();
  if (style.height > 0) setFixedHeight(style.height);
  setLabel(label);
}

void KitButton::setLabel(const QString& label) {
  label_->setTextIfChanged(label);
  label_->setVisible(!label.isEmpty());
  // The label names the button for screen readers, as its text would.
  if (accessibleName() != label) setAccessibleName(label);
  // The size hint comes from the row, so a parent layout has to be told to ask for it again.
  updateGeometry();
}

// Swaps the spinner and the icon, then works out the enabled state anew. Whether there is an icon
// to bring back is read from the hasIcon property, as the icon's visibility says nothing while
// busy.
void KitButton::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  spinner_->setVisible(busy);
  // The spinner takes the icon's place.
  icon_->setVisible(!busy && icon_->property("hasIcon").toBool());
  updateEnabled();
  updateGeometry();
}

// Kept apart from busy, so that the end of the work does not enable a button the caller has ruled
// out.
void KitButton::setAllowed(bool allowed) {
  if (allowed_ == allowed) return;
  allowed_ = allowed;
  updateEnabled();
}

void KitButton::setIcon(std::optional<Icon> icon, int size) {
  icon_->setIcon(icon);
  icon_->setFixedSize(size, size);
  // Remembers that there is an icon even if busy keeps it hidden now; setBusy(false) reads this.
  icon_->setProperty("hasIcon", icon.has_value());
  icon_->setVisible(icon.has_value() && !busy_);
  updateGeometry();
}

void KitButton::setHint(const QString& hint) {
  hint_->setTextIfChanged(hint);
  hint_->setVisible(!hint.isEmpty());
  updateGeometry();
}

// Recolours label, spinner and icon together. The hint keeps its faint colour.
void KitButton::setTextRole(Role colour) {
  label_->setRole(colour);
  spinner_->setRole(colour);
  icon_->setRole(colour);
}

QString KitButton::label() const {
  return label_->text();
}

// Measures the row, since QPushButton would measure its own text, which is empty. The row's
// margins already hold the side padding, and a height set by the style wins over the content's.
QSize KitButton::sizeHint() const {
  QSize s = layout()->sizeHint();
  s.setWidth(std::max(s.width(), 2 * style_.padX));
  if (style_.height > 0) s.setHeight(style_.height);
  return s;
}

void KitButton::updateEnabled() {
  // Not allowed disables the button in any case. Busy does so only if the style asks for it: an
  // allowed tool button stays enabled during its work, a primary button does not.
  setEnabled(allowed_ && !(busy_ && style_.disableWhileBusy));
}

namespace {

// The style is fixed at construction; a later change goes through the setters. With busy false the
// setBusy() call does nothing, as that is the starting state.
KitButton* made(const KitButton::Style& style, const QString& label, bool busy, QWidget* parent) {
  auto* b = new KitButton(style, label, parent);
  b->setBusy(busy);
  return b;
}

KitButton::Style actionStyle(bool primary) {
  return {.kind = primary ? "primary" : "action",
          .height = 28,
          .padX = 12,
          .textPx = 12.5,
          .weight = 500,
          .text = primary ? &DesignPalette::AccentText : &DesignPalette::TextSoft};
}

}  // namespace

// ---- check box -----------------------------------------------------------------

namespace {
constexpr int kCheckBox = 14;
constexpr int kCheckGap = 6;
}  // namespace

QSize ElidedComboBox::sizeHint() const {
  QSize hint = QComboBox::sizeHint();
  // Under the other policies the width is not meant to follow the items, so Qt's own hint stands.
  if (sizeAdjustPolicy() != QComboBox::AdjustToContents) return hint;
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  // The option describes the box at its present size. Putting the hint in its place makes the
  // style answer how much room text would have at the hinted size.
  opt.rect = QRect(QPoint(0, 0), hint);
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  int widest = 0;
  for (int i = 0; i < count(); ++i) {
    widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(i)));
  }
  // Adds only what is missing: if the widest item needs 100 pixels and the field has 80, the hint
  // grows by 20. With no items, or with room enough, nothing is added.
  hint.rwidth() += std::max(0, widest - field.width());
  return hint;
}

void ElidedComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  painter.drawComplexControl(QStyle::CC_ComboBox, opt);
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  // Shortens only the copy in the style option, so the combo box keeps its full text. The frame is
  // drawn before this and the label after, with the same option.
  opt.currentText = opt.fontMetrics.elidedText(opt.currentText, Qt::ElideRight, field.width());
  painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

CheckBox::CheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  setCursor(Qt::PointingHandCursor);
  // Asks for a repaint when the pointer enters or leaves, which the edge colour in paintEvent()
  // depends on.
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CheckBox::sizeHint() const {
  const QFontMetrics fm(font());
  // The parts match what paintEvent() draws: a text 40 pixels wide gives 14 + 2 + 6 + 40 + 1 = 63,
  // and no text gives 16. Change the two together, or the text is cut off.
  const int textW = text().isEmpty() ? 0 : kCheckGap + fm.horizontalAdvance(text()) + 1;
  return {kCheckBox + 2 + textW, std::max(kCheckBox + 4, fm.height())};
}

void CheckBox::paintEvent(QPaintEvent*) {
  const DesignPalette& d = designOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half-pixel positions put the one-pixel edge exactly on whole pixels. The line runs from 1.5 to
  // 14.5, so with its stroke the box covers 1 to 15, the full 14 pixels.
  const QRectF box(1.5, (height() - kCheckBox) / 2.0 + 0.5, kCheckBox - 1, kCheckBox - 1);
  const bool on = isChecked();
  const bool enabled = isEnabled();
  // Checked wins over hover, and hover counts only while enabled. The block below then replaces
  // both colours for a disabled box, which keeps a different fill when it is checked.
  QColor edge = on ? d.Accent : underMouse() && enabled ? d.TextFaint : d.BorderStrong;
  QColor fill = on ? d.Accent : d.Surface;
  if (!enabled) {
    edge = d.BorderStrong;
    fill = on ? d.SurfaceWarm : d.Surface;
  }
  p.setPen(QPen(edge, 1));
  p.setBrush(fill);
  p.drawRoundedRect(box, 3, 3);
  if (on) {
    const int icon = kCheckBox - 2;
    // The tick is placed on whole pixels to stay sharp. The box's centre is at x 8 and the tick 12
    // wide, so 8 - 6 + 0.5 is cut down to 2.
    p.drawPixmap(
        QRect(static_cast<int>(box.center().x() - icon / 2.0 + 0.5),
              static_cast<int>(box.center().y() - icon / 2.0 + 0.5), icon, icon),
        iconPixmap(Icon::Check, enabled ? d.AccentText : d.TextFaint, icon, devicePixelRatioF()));
  }
  if (hasFocus()) {
    p.setPen(QPen(d.Focus, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), 4, 4);
  }
  if (!text().isEmpty()) {
    p.setFont(font());
    p.setPen(enabled ? d.TextSoft : d.TextFaint);
    // Starts at 14 + 2 + 6 = 22. The rectangle is as wide as the whole widget and so runs past its
    // right edge, which does not matter to text aligned left.
    p.drawText(QRect(kCheckBox + 2 + kCheckGap, 0, width(), height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
  }
}

KitButton* primaryActionButton(const QString& label, bool busy, bool enabled, QWidget* parent) {
  auto* b = made(actionStyle(true), label, busy, parent);
  // Adds a second condition to busy: when the work ends, the button becomes usable only if enabled
  // was true.
  b->setAllowed(enabled);
  return b;
}

KitButton* actionButton(const QString& label, bool primary, bool busy, QWidget* parent) {
  return made(actionStyle(primary), label, busy, parent);
}

KitButton* secondaryButton(const QString& label, bool accent, bool busy, QWidget* parent) {
  auto* b = made({.kind = "secondary",
                  .height = 26,
                  .padX = 9,
                  .textPx = 11.5,
                  .weight = 500,
                  .text = accent ? &DesignPalette::Accent : &DesignPalette::TextSoft},
                 label, busy, parent);
  b->setProperty("accent", accent);
  return b;
}

KitButton* linkButton(const QString& label, bool busy, QWidget* parent) {
  return made(
      {.kind = "link", .height = 22, .padX = 4, .textPx = 11.5, .text = &DesignPalette::Accent},
      label, busy, parent);
}

// A plain QPushButton with its caption as its own text, so it has no spinner or busy state, and an
// ampersand in the label marks a shortcut letter.
QPushButton* ghostButton(const QString& label, QWidget* parent) {
  auto* b = new QPushButton(label, parent);
  b->setProperty("kind", "ghost");
  b->setFlat(true);
  return b;
}

KitButton* queueAction(const QString& label, QWidget* parent) {
  return made({.kind = "queueAction",
               .height = 26,
               .padX = 6,
               .textPx = 11.5,
               .text = &DesignPalette::TextMuted,
               .disableWhileBusy = false},
              label, false, parent);
}

KitButton* iconAction(Icon icon, const QString& label, bool danger, QWidget* parent) {
  auto* b = made({.kind = "iconAction",
                  .height = 24,
                  .padX = 6,
                  .text = danger ? &DesignPalette::Danger : &DesignPalette::TextMuted,
                  .disableWhileBusy = false},
                 QString(), false, parent);
  b->setIcon(icon);
  // The button shows no text, so the label serves as its accessible name and tooltip. A later
  // setLabel() would show text and replace the name given here.
  b->setAccessibleName(label);
  b->setToolTip(label);
  b->setFocusPolicy(Qt::TabFocus);  // a click leaves focus where the user works
  return b;
}

KitButton* toolButton(std::optional<Icon> icon, const QString& label, const QString& hint,
                      bool busy, QWidget* parent) {
  // An empty label leaves the accessible name unset.
  auto* b = made({.kind = "tool",
                  .height = 26,
                  .padX = 6,
                  .gap = 5,
                  .textPx = 11,
                  .text = &DesignPalette::TextMuted,
                  .disableWhileBusy = false},
                 label, busy, parent);
  // Comes after made() has set busy, and setIcon() respects that: on a busy button the icon is
  // stored but stays hidden until the work ends.
  b->setIcon(icon);
  b->setHint(hint);
  // Reached by Tab, as Qt's own tool buttons are: a click leaves focus in
  // the list the user works in, so the next Space acts there again.
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

// ---- SplitHandle -----------------------------------------------------------

SplitHandle::SplitHandle(Qt::Orientation resizes, QWidget* parent)
    : QWidget(parent), resizes_(resizes) {
  setCursor(resizes == Qt::Horizontal ? Qt::SplitHCursor : Qt::SizeVerCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
}

// Uses screen coordinates because the handle itself moves while the split is resized. A position
// relative to the handle would shift with it and spoil the deltas.
double SplitHandle::along(const QMouseEvent* e) const {
  return resizes_ == Qt::Horizontal ? e->globalPosition().x() : e->globalPosition().y();
}

bool SplitHandle::event(QEvent* e) {
  switch (e->type()) {
    // The grip is drawn only under the pointer, with focus or during a drag, so these changes need
    // a repaint. The event still goes on to QWidget afterwards.
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      update();
      break;
    default:
      break;
  }
  return QWidget::event(e);
}

void SplitHandle::paintEvent(QPaintEvent*) {
  if (!dragging_ && !underMouse() && !hasFocus()) return;
  const DesignPalette& d = designOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(dragging_ ? d.TextMuted : d.TextFaint);
  if (resizes_ == Qt::Horizontal) {
    // The grip is centred in the handle and keeps its size however long the handle is: 4 by 32
    // here, 28 by 3 when the handle resizes heights.
    p.drawRoundedRect(QRectF((width() - 4) / 2.0, (height() - 32) / 2.0, 4, 32), 2, 2);
  } else {
    p.drawRoundedRect(QRectF((width() - 28) / 2.0, (height() - 3) / 2.0, 28, 3), 1.5, 1.5);
  }
}

void SplitHandle::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  dragging_ = true;
  moved_ = false;
  // start_ stays at the press, for the total distance; last_ follows the pointer, for each step.
  // Both are set before dragStarted() runs.
  start_ = last_ = along(e);
  dragStarted();
  update();
}

void SplitHandle::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  const double at = along(e);
  // A move purely across the handle's direction changes nothing and does not count as a drag.
  if (at == last_) return;
  const double delta = at - last_;
  last_ = at;
  moved_ = true;
  // Reports the step and the total since the press. Pressed at 100 and moved to 104, then 110, it
  // sends 4 and 4, then 6 and 10.
  dragged(delta, at - start_);
}

void SplitHandle::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  // False after a plain click. Once the pointer has moved it stays true, even if the drag ends
  // where it began.
  dragEnded(moved_);
  update();
}

// Qt sends this in place of the second press. The first click has by then run dragStarted() and
// dragEnded(false), and the release that follows is ignored because dragging_ is false.
void SplitHandle::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  resetSize();
}

void SplitHandle::keyPressEvent(QKeyEvent* e) {
  // Arrow keys can arrive marked as keypad keys, so that modifier is let through. With Shift, Ctrl
  // or another one the key goes to QWidget, which leaves such shortcuts to the parents.
  if (e->modifiers() != Qt::NoModifier && e->modifiers() != Qt::KeypadModifier) {
    return QWidget::keyPressEvent(e);
  }
  const bool across = resizes_ == Qt::Horizontal;
  const int back = across ? Qt::Key_Left : Qt::Key_Up;
  const int forth = across ? Qt::Key_Right : Qt::Key_Down;
  if (e->key() == back || e->key() == forth) {
    // Sends only a direction, -1 for left or up and 1 for right or down. The arrows of the other
    // axis fall through to QWidget below.
    stepped(e->key() == back ? -1 : 1);
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace larkspire::views::kit
