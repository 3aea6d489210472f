/*
 * Builds the cards, rows and buttons that settings pages are put together from, and fixes their
 * spacing and fonts. A section's card holds a body, the body holds groups, and rows are stacked in
 * the groups. Most texts start empty and arrive through setters that a page calls on each sync, so
 * the setters compare before they change a widget. The user's choices travel the other way,
 * through a row's change callback, which is tied to signals for user actions so that a synced
 * value does not come back as an edit. Widgets are held by plain pointers and belong to their Qt
 * parents.
 */
#include "views/settings/widgets/settings_rows.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "views/kit/bind.h"
#include "views/kit/qt_text.h"
#include "views/settings/widgets/settings_pages.h"

namespace larkspire::views {

using namespace kit;

// ---- SettingsPage ------------------------------------------------------------

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent) {}

// ---- SettingsSection ---------------------------------------------------------

SettingsSection::SettingsSection(std::optional<Icon> icon, QWidget* parent) : QWidget(parent) {
  setObjectName("settingsSection");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  heading_ = new QWidget(this);
  auto* head = new QHBoxLayout(heading_);
  head->setContentsMargins(4, 0, 4, 0);
  head->setSpacing(8);
  auto* iconView = new IconView(icon, 14, &DesignPalette::TextMuted, heading_);
  head->addWidget(iconView, 0, Qt::AlignVCenter);
  title_ = new TextLabel(QString(), &DesignPalette::TextMuted, heading_);
  title_->setFont(uiFontPx(11.5, 600));
  head->addWidget(title_, 1, Qt::AlignVCenter);
  // Hidden until setTitle gets a text. A box layout skips hidden widgets and their spacing, so a
  // section without a title starts right at its card.
  heading_->hide();
  column->addWidget(heading_);

  card_ = new QFrame(this);
  card_->setObjectName("settingsCard");
  card_->setProperty("kind", "card");
  card_->setAttribute(Qt::WA_StyledBackground);
  body_ = new QVBoxLayout(card_);
  body_->setContentsMargins(16, 16, 16, 16);
  body_->setSpacing(0);
  column->addWidget(card_);
}

void SettingsSection::setTitle(const QString& title) {
  title_->setTextIfChanged(title);
  heading_->setVisible(!title.isEmpty());
}

// The groups stand 16 apart while the rows inside one touch, so the wider gap is what separates
// them. The body owns the returned layout.
QVBoxLayout* settingsGroups(QVBoxLayout* body) {
  auto* groups = new QVBoxLayout;
  groups->setContentsMargins(0, 0, 0, 0);
  groups->setSpacing(16);
  body->addLayout(groups);
  return groups;
}

// The group is attached before it is returned, so rows added to it get the card as their parent
// widget.
QVBoxLayout* settingsGroup(QVBoxLayout* groups) {
  auto* group = new QVBoxLayout;
  group->setContentsMargins(0, 0, 0, 0);
  group->setSpacing(0);
  groups->addLayout(group);
  return group;
}

// Returned without a place in any layout; the caller adds it above the rows it heads.
TextLabel* settingsSubhead(QWidget* parent) {
  auto* l = new TextLabel(QString(), &DesignPalette::TextMuted, parent);
  l->setFont(uiFontPx(10.5, 600));
  l->setContentsMargins(4, 0, 4, 4);
  return l;
}

// ---- SettingsIconRow ---------------------------------------------------------

SettingsIconRow::SettingsIconRow(std::optional<Icon> icon, QWidget* control, QWidget* parent)
    : QWidget(parent), control_(control) {
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 8, 0, 8);
  row_->setSpacing(12);

  iconBox_ = new QWidget(this);
  iconBox_->setFixedSize(16, 16);
  icon_ = new IconView(icon, 14, &DesignPalette::TextMuted, iconBox_);
  // Centres the 14 px icon in the 16 px box: (16 - 14) / 2 = 1. The box stays when there is no
  // icon, so titles line up from row to row.
  icon_->move(1, 1);
  row_->addWidget(iconBox_);

  auto* texts = new QWidget(this);
  auto* column = new QVBoxLayout(texts);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  title_ = new TextLabel(QString(), &DesignPalette::Text, texts);
  title_->setFont(uiFontPx(13));
  column->addWidget(title_);
  description_ = new TextLabel(QString(), &DesignPalette::TextMuted, texts);
  description_->setFont(uiFontPx(10.5));
  description_->setWordWrap(true);
  description_->hide();
  column->addWidget(description_);
  row_->addWidget(texts, 1);

  // A row may have no control. One that was made with another parent, such as the card, is taken
  // over here.
  if (control_) {
    control_->setParent(this);
    row_->addWidget(control_);
  }
  align();
}

void SettingsIconRow::setTitle(const QString& title) {
  title_->setTextIfChanged(title);
  // The control has no text of its own, so the row's title names it for assistive tools. The
  // comparison keeps a sync with the same title from announcing a name change each time.
  if (control_ && control_->accessibleName() != title) control_->setAccessibleName(title);
}

void SettingsIconRow::setDescription(const QString& description) {
  description_->setTextIfChanged(description);
  // isHidden() tells whether this label itself was hidden; isVisible() would also be false while
  // the tab or window is not shown. The two sides differ just when something must change: a hidden
  // label (true) given the text "x" (empty: false) is shown and the row realigned.
  if (description_->isHidden() != description.isEmpty()) {
    description_->setVisible(!description.isEmpty());
    align();
  }
}

QString SettingsIconRow::title() const {
  return title_->text();
}
QString SettingsIconRow::description() const {
  return description_->text();
}

// A title alone is centred against its icon and control; with a description below it, all of them
// move to the top so the icon stays by the title. Layout items without a widget are skipped.
void SettingsIconRow::align() {
  const Qt::Alignment a = description_->isHidden() ? Qt::AlignVCenter : Qt::AlignTop;
  for (int i = 0; i < row_->count(); ++i) {
    if (QWidget* w = row_->itemAt(i)->widget()) row_->setAlignment(w, a);
  }
}

// The switch is created in the base initialiser, so control() already returns it when switch_ is
// set, and the cast is to the type just made.
SettingsSwitchRow::SettingsSwitchRow(std::optional<Icon> icon, QWidget* parent)
    : SettingsIconRow(icon, new SettingsSwitch, parent),
      switch_(static_cast<SettingsSwitch*>(control())) {
  // clicked comes from the user's click and not from setChecked, so setValue does not run the
  // callback.
  QObject::connect(switch_, &QAbstractButton::clicked, this, [this](bool on) {
    if (change_) change_(on);
  });
}

void SettingsSwitchRow::setValue(bool stored) {
  kit::bindSwitch(switch_, stored);
}

// ---- SettingsSelectRow -------------------------------------------------------

namespace {

// The style sheet gives combo boxes the design's field but no arrow: a
// chevron in TextMuted marks the drop-down.
class Select : public QComboBox {
 protected:
  void paintEvent(QPaintEvent* e) override {
    QComboBox::paintEvent(e);
    const DesignPalette& d = designOf(this);
    QPainter p(this);
    // Drawn after the base class, or the field would cover it. In a 220 by 28 box the chevron
    // lands at x = 220 - 14 - 8 = 198 and y = 7. It is rendered for the device's pixel ratio to
    // stay sharp on scaled screens.
    const QPixmap chevron = iconPixmap(Icon::ChevronDown, isEnabled() ? d.TextMuted : d.TextFaint,
                                       14, p.device()->devicePixelRatioF());
    p.drawPixmap(width() - 14 - 8, (height() - 14) / 2, chevron);
  }
};

}  // namespace

// The same combo box for use outside a row: its size and signals are left to the caller.
QComboBox* settingsSelect(QWidget* parent) {
  auto* select = new Select;
  select->setParent(parent);
  select->setCursor(Qt::PointingHandCursor);
  return select;
}

SettingsSelectRow::SettingsSelectRow(std::optional<Icon> icon, QWidget* parent)
    : SettingsIconRow(icon, new Select, parent), select_(static_cast<QComboBox*>(control())) {
  select_->setFixedSize(220, 28);
  select_->setCursor(Qt::PointingHandCursor);
  // activated: only the user's choice, never a change made by sync.
  QObject::connect(select_, &QComboBox::activated, this, [this](int index) {
    if (change_) change_(index);
  });
}

// The items go in before the selection, because current is an index into the new labels.
void SettingsSelectRow::setChoices(const std::vector<std::string>& labels, int current) {
  kit::bindItems(select_, labels);
  kit::bindSelect(select_, current);
}

// ---- SettingsValueRow --------------------------------------------------------

// A one-line text elided in the middle to the width it gets; the whole text
// is its tooltip while it is cut.
class SettingsValueRow::ValueText : public TextLabel {
 public:
  explicit ValueText(QWidget* parent) : TextLabel(QString(), &DesignPalette::TextMuted, parent) {
    setFont(monoFontPx(10.5));
    setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  // Lets the layout squeeze a long value down to 48 px; a plain label would insist on its full
  // width and widen the row. A text narrower than that keeps its own width.
  QSize minimumSizeHint() const override {
    return {std::min(sizeHint().width(), 48), sizeHint().height()};
  }
  void setValueText(const QString& value) {
    setTextIfChanged(value);
    // Needed here as well as in resizeEvent, since a new text of the same width brings no resize
    // but can be cut differently.
    updateTip();
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    TextLabel::resizeEvent(e);
    updateTip();
  }
  void paintEvent(QPaintEvent* e) override {
    const QString shown = elided();
    // Text that fits is left to the label's own painting; only a cut one is drawn by hand below.
    if (shown == text()) return TextLabel::paintEvent(e);
    // Comes before the pen is set, which takes its colour from the palette.
    refreshColour();
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    p.drawText(contentsRect(), Qt::AlignVCenter | Qt::AlignRight, shown);
  }

 private:
  QString elided() const {
    // Returns the text unchanged when it fits, so comparing the result with text() tells whether
    // it is cut.
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
  }
  void updateTip() {
    const QString tip = elided() == text() ? QString() : text();
    if (toolTip() != tip) setToolTip(tip);
  }
};

SettingsValueRow::SettingsValueRow(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 8, 0, 8);
  row->setSpacing(12);
  auto* box = new QWidget(this);
  // An empty box as wide as an icon row's, with the same spacing after it, so the label starts
  // where the titles above it do.
  box->setFixedSize(16, 16);
  row->addWidget(box, 0, Qt::AlignVCenter);
  label_ = new TextLabel(QString(), &DesignPalette::TextSoft, this);
  label_->setFont(uiFontPx(13));
  row->addWidget(label_, 1, Qt::AlignVCenter);
  value_ = new ValueText(this);
  value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(value_, 0, Qt::AlignVCenter);
}

void SettingsValueRow::setLabel(const QString& label) {
  label_->setTextIfChanged(label);
}
void SettingsValueRow::setValue(const QString& value) {
  value_->setValueText(value);
}
QString SettingsValueRow::label() const {
  return label_->text();
}
QString SettingsValueRow::value() const {
  return value_->text();
}

// Creates a fixed number of rows once; setValues later fills and hides them without making new
// ones.
SettingsValueRows::SettingsValueRows(size_t count, QVBoxLayout* into, QWidget* parent) {
  for (size_t i = 0; i < count; ++i) {
    auto* row = new SettingsValueRow(parent);
    into->addWidget(row);
    rows_.push_back(row);
  }
}

// Rows without a value are hidden and values beyond the last row are ignored. With two rows and
// one value, the first is filled and the second hidden, keeping its old text until it is used
// again.
void SettingsValueRows::setValues(const std::vector<SettingsValue>& values) {
  for (size_t i = 0; i < rows_.size(); ++i) {
    const bool shown = i < values.size();
    rows_[i]->setVisible(shown);
    if (!shown) continue;
    rows_[i]->setLabel(qs(values[i].label));
    rows_[i]->setValue(qs(values[i].value));
  }
}

// ---- SettingsActionRow -------------------------------------------------------

SettingsActionRow::SettingsActionRow(QWidget* parent) : QWidget(parent) {
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 8, 0, 8);
  row_->setSpacing(8);
  // This closing stretch stays the last item and pushes the widgets to the left. add() and
  // addSpacer() count on it when they insert at count() - 1.
  row_->addStretch(1);
}

// Inserts just before the closing stretch, so widgets keep the order of the calls: the first goes
// to index 0 (count 1), the second to index 1 (count 2). A stretch above zero lets the widget take
// the free width.
void SettingsActionRow::add(QWidget* w, int stretch) {
  w->setParent(this);
  row_->insertWidget(row_->count() - 1, w, stretch, Qt::AlignVCenter);
  if (stretch > 0) row_->setStretch(row_->count() - 1, 0);  // the closing stretch gives way
}

// Widgets added after the spacer land to its right, at the row's far end.
void SettingsActionRow::addSpacer() {
  row_->insertStretch(row_->count() - 1, 1);
  row_->setStretch(row_->count() - 1, 0);  // the closing stretch gives way
}

// ---- SettingsCheck -----------------------------------------------------------

namespace {
constexpr int kCheckBox = 14;
constexpr int kCheckGap = 8;
}  // namespace

SettingsCheck::SettingsCheck(QWidget* parent) : QCheckBox(parent) {
  setFont(uiFontPx(12.5));
  setCursor(Qt::PointingHandCursor);
}

// Box, gap, text and 2 px to spare: a text 100 px wide gives 14 + 8 + 100 + 2 = 124. The paint
// code uses the same box and gap, so they have to change together.
QSize SettingsCheck::sizeHint() const {
  const QFontMetrics fm(font());
  return {kCheckBox + kCheckGap + fm.horizontalAdvance(text()) + 2, std::max(20, fm.height())};
}

// Replaces the style's painting entirely, so the checked, disabled and focused looks exist only as
// far as they are drawn here.
void SettingsCheck::paintEvent(QPaintEvent*) {
  const DesignPalette& d = designOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel offset puts the 1 px outline on whole pixels: 13 px between line centres plus
  // the line itself makes 14. At height 20 the top is 3 + 0.5.
  const QRectF box(0.5, (height() - kCheckBox) / 2.0 + 0.5, kCheckBox - 1, kCheckBox - 1);
  const bool on = isChecked();
  if (!isEnabled()) p.setOpacity(0.5);
  p.setPen(QPen(on ? d.Accent : d.BorderStrong, 1));
  p.setBrush(on ? d.Accent : d.Surface);
  p.drawRoundedRect(box, 3.5, 3.5);
  if (on) {
    QPen tick(d.AccentText, 1.6);
    tick.setCapStyle(Qt::RoundCap);
    tick.setJoinStyle(Qt::RoundJoin);
    p.setPen(tick);
    p.setBrush(Qt::NoBrush);
    const QPointF o = box.topLeft();
    p.drawPolyline(QPolygonF({o + QPointF(3.2, 7), o + QPointF(5.8, 9.6), o + QPointF(10, 4.2)}));
  }
  if (hasFocus()) {
    p.setPen(QPen(d.Focus, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), 4.5, 4.5);
  }
  // Ends the fading of a disabled box. The text has its own disabled colour and would otherwise be
  // dimmed twice.
  p.setOpacity(1);
  p.setPen(isEnabled() ? d.TextSoft : d.TextFaint);
  p.setFont(font());
  const QRect text = rect().adjusted(kCheckBox + kCheckGap, 0, 0, 0);
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, this->text());
}

// The button is made in the plain form even for accent, which here colours only the label and the
// spinner while the icon stays muted. Without a parent it must be placed in a row, where
// SettingsActionRow::add adopts it.
KitButton* settingsButton(std::optional<Icon> icon, const QString& label, bool accent, bool busy,
                          QWidget* parent) {
  auto* b = actionButton(label, false, busy, parent);
  b->setObjectName("settingsButton");
  b->setIcon(icon);
  b->iconView()->setRole(&DesignPalette::TextMuted);
  if (accent) {
    b->textLabel()->setRole(&DesignPalette::Accent);
    b->spinner()->setRole(&DesignPalette::Accent);
  }
  return b;
}

}  // namespace larkspire::views
