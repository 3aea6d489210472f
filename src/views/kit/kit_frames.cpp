// Frames, rows, states, the search field and the counters of the design kit.

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

#include "views/framework/format.h"
#include "views/kit/kit.h"

namespace larkspire::views::kit {
namespace {

// An empty state's space above and below its parts, and what a short pane
// leaves of it.
constexpr int kEmptyStateMargin = 40;
constexpr int kEmptyStateTightMargin = 8;

// Mind the order: padY comes before padX here, while the layout's margins run left, top, right,
// bottom. A minHeight of 0 leaves the height to the content. The vertical policy Minimum treats
// the size hint as the least height, so the content is not squeezed.
QFrame* rowFrame(const char* kind, int gap, int padY, int padX, int minHeight, QWidget* parent) {
  auto* f = new QFrame(parent);
  f->setProperty("kind", kind);
  auto* row = new QHBoxLayout(f);
  row->setContentsMargins(padX, padY, padX, padY);
  row->setSpacing(gap);
  row->setAlignment(Qt::AlignVCenter);
  if (minHeight > 0) f->setMinimumHeight(minHeight);
  f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  return f;
}

// Shows the tooltip beside the element instead of under the pointer.
class BesideTooltip : public QObject {
 public:
  // The element is both parent and watched object, so the filter lives as long as the element and
  // sees events of that one widget. The cast in eventFilter() relies on this.
  BesideTooltip(QWidget* element, int marginStart) : QObject(element), margin_(marginStart) {
    element->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() != QEvent::ToolTip) return false;
    auto* w = static_cast<QWidget*>(obj);
    // Without a tooltip text the event goes on to the widget's normal handling. Once the box is
    // shown, true ends the event, since the default handling would show the tooltip again at the
    // pointer.
    if (w->toolTip().isEmpty()) return false;
    // For an element 200 wide and 44 high with a margin of 6, the point is (206, 10) from left to
    // right and (-6, 10) from right to left.
    const bool rtl = w->layoutDirection() == Qt::RightToLeft;
    // QToolTip puts its box's top-left corner a little below and right of
    // the point; start at the element's end edge, about level with its middle.
    const QPoint end(rtl ? -margin_ : w->width() + margin_, w->height() / 2 - 12);
    // The text is read from the widget when the tooltip is shown, so a text set later needs no new
    // filter.
    QToolTip::showText(w->mapToGlobal(end), w->toolTip(), w);
    return true;
  }

 private:
  int margin_;
};

}  // namespace

QFrame* queueItemRow(QWidget* parent) {
  return rowFrame("queueItemRow", 6, 8, 12, 44, parent);
}
// The minimum height of 0 lets a section row be as tall as its content and padding, unlike the
// item rows.
QFrame* queueSectionRow(QWidget* parent) {
  return rowFrame("queueSectionRow", 6, 6, 12, 0, parent);
}
QFrame* filesItemRow(QWidget* parent) {
  return rowFrame("filesItemRow", 5, 3, 6, 26, parent);
}
// Meant for the frames made by rowFrame(), whose layout is a QHBoxLayout. The cast is unchecked,
// so a frame with another kind of layout must not be passed.
QHBoxLayout* rowLayout(QFrame* row) {
  return static_cast<QHBoxLayout*>(row->layout());
}

// Spacing 4 gives a maximum width of 320, padding 5 and 8, radius 5 and margin 6. Spacing 3 gives
// 240, 4 and 6, 4 and 5: lround takes 3.75 to 4 and 4.5 up to 5.
TooltipBox tooltipBox(int spacing) {
  const double s = spacing > 0 ? spacing : 4;
  return {static_cast<int>(80 * s), static_cast<int>(std::lround(1.25 * s)),
          static_cast<int>(2 * s), static_cast<int>(std::lround(1.25 * s)),
          static_cast<int>(std::lround(1.5 * s))};
}

QWidget* listRowTooltip(QWidget* element, const QString& text, int spacing) {
  if (text.isEmpty()) return element;
  // The description stays plain text, while the tooltip gets it escaped, so that a "<" in the text
  // shows as a character and does not start a tag.
  element->setAccessibleDescription(text);
  // Rich text, so that QToolTip wraps it within the style sheet's maximum
  // width instead of running on in one line.
  element->setToolTip(QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>"));
  // Repeated calls on one element update the text but add no second filter; the object name marks
  // the one already there. Only direct children count, so a filter on a nested element is not
  // mistaken for this one's.
  if (!element->findChild<QObject*>(QStringLiteral("besideTooltip"), Qt::FindDirectChildrenOnly)) {
    auto* placer = new BesideTooltip(element, tooltipBox(spacing).marginStart);
    placer->setObjectName(QStringLiteral("besideTooltip"));
  }
  return element;
}

// ---- soft selection ----------------------------------------------------------

namespace {

// Owned by the view it styles. It overrides the view's palette and style sheet, applies them again
// when the theme changes, and keeps the previous ones for restore().
class SoftSelection : public QObject {
 public:
  // The palette and sheet are saved in the initialiser list because apply() in the body overwrites
  // both.
  explicit SoftSelection(QAbstractItemView* view)
      : QObject(view), view_(view), saved_(view->palette()), savedSheet_(view->styleSheet()) {
    setObjectName(QStringLiteral("softSelection"));
    apply();
    // A view with a style sheet of its own no longer hears of its parent's
    // palette changes: listen to the widget the theme is applied to as well.
    view->installEventFilter(this);
    // When the view is its own theme root, the filter installed above already covers it.
    if (QWidget* root = themeRootOf(view); root != view) {
      themeRoot_ = root;
      root->installEventFilter(this);
    }
  }
  // The filters go first. Setting the palette back raises a palette change, and a filter still in
  // place would answer it with apply() and undo the restoring.
  void restore() {
    view_->removeEventFilter(this);
    if (themeRoot_) themeRoot_->removeEventFilter(this);
    view_->setStyleSheet(savedSheet_);
    view_->setPalette(saved_);
  }

 protected:
  // Dynamic properties are watched along with the palette, and a change of either on the view or
  // its theme root looks the colours up again. apply() itself raises such events through its
  // setters; applying_ keeps them from calling it again. The result is false so that the widgets
  // still handle their events.
  bool eventFilter(QObject*, QEvent* e) override {
    if ((e->type() == QEvent::PaletteChange || e->type() == QEvent::DynamicPropertyChange) &&
        !applying_) {
      apply();
    }
    return false;
  }

 private:
  void apply() {
    applying_ = true;
    const DesignPalette& d = designOf(view_);
    QPalette pal = view_->palette();
    // The Disabled group keeps the colours it had.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
      pal.setColor(group, QPalette::Highlight, d.Selection);
      pal.setColor(group, QPalette::HighlightedText, d.Text);
    }
    view_->setPalette(pal);
    const QString sheet =
        QStringLiteral(
            "QAbstractItemView { selection-background-color: %1; selection-color: %2; }"
            "QAbstractItemView::item:hover:!selected { background: %3; }")
            .arg(d.Selection.name(), d.Text.name(), d.Hover.name());
    // Setting a style sheet makes Qt style the view again, so an equal sheet is skipped.
    if (view_->styleSheet() != sheet) view_->setStyleSheet(sheet);
    applying_ = false;
  }

  QAbstractItemView* view_;
  // Guarded, unlike view_: the root is not owned here and may go first, while the view, as parent,
  // outlives this object except during its own destruction.
  QPointer<QWidget> themeRoot_;
  QPalette saved_;
  QString savedSheet_;
  bool applying_ = false;
};

}  // namespace

// The returned function does not keep the view alive. Once the view is gone, or a first call's
// deleteLater() has taken effect, the pointer is null and a call does nothing.
std::function<void()> softSelection(QAbstractItemView* view) {
  QPointer<SoftSelection> soft = new SoftSelection(view);
  return [soft] {
    if (!soft) return;
    soft->restore();
    soft->deleteLater();
  };
}

// ---- page header, card, key-value row ----------------------------------------

PageHeader::PageHeader(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent),
      title_(new TextLabel(title, &DesignPalette::Text, this)),
      subtitle_(new TextLabel(subtitle, &DesignPalette::TextMuted, this)) {
  setProperty("kind", "pageHeader");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  title_->setFont(uiFontPx(24, 700));
  subtitle_->setFont(uiFontPx(12.5));
  subtitle_->setWordWrap(true);
  col->addWidget(title_);
  col->addWidget(subtitle_);
  // A hidden label takes no room in the layout, so an empty subtitle leaves no gap of 4 px either.
  // setSubtitle() keeps the same rule.
  subtitle_->setVisible(!subtitle.isEmpty());
}

void PageHeader::setTitle(const QString& title) {
  title_->setTextIfChanged(title);
}

void PageHeader::setSubtitle(const QString& subtitle) {
  subtitle_->setTextIfChanged(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
}

Card::Card(const QString& title, QWidget* parent)
    : QFrame(parent), title_(new TextLabel(title, &DesignPalette::Text, this)) {
  setProperty("kind", "card");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(12);
  title_->setFont(uiFontPx(12.5, 700));
  title_->setVisible(!title.isEmpty());
  col->addWidget(title_);
  // Made without a parent; addLayout() below hands it to the card's layout, and widgets the caller
  // adds to it become children of the card.
  body_ = new QVBoxLayout();
  body_->setSpacing(8);
  col->addLayout(body_);
}

void Card::setTitle(const QString& title) {
  title_->setTextIfChanged(title);
  title_->setVisible(!title.isEmpty());
}

KeyValueRow::KeyValueRow(const QString& key, const QString& value, QWidget* parent)
    : QWidget(parent),
      key_(new TextLabel(key, &DesignPalette::TextMuted, this)),
      value_(new TextLabel(value, &DesignPalette::Text, this)) {
  setProperty("kind", "keyValueRow");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  // The fixed width makes the values of stacked rows start at the same x.
  key_->setFixedWidth(140);
  // One line that gives way to the row's width rather than widening it.
  value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(key_);
  row->addWidget(value_, 1);
}

void KeyValueRow::setKey(const QString& key) {
  key_->setTextIfChanged(key);
}
void KeyValueRow::setValue(const QString& value) {
  value_->setTextIfChanged(value);
}

PaneSpinner::PaneSpinner(QWidget* parent)
    : QWidget(parent), spinner_(new Spinner(&DesignPalette::TextMuted, 20, this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* row = new QHBoxLayout(this);
  // The alignment keeps the layout from stretching the spinner over the whole cell.
  row->addWidget(spinner_, 0, Qt::AlignCenter);
}

// ---- empty states ------------------------------------------------------------

EmptyState::EmptyState(const QString& title, const QString& message, bool withActions,
                       QWidget* parent)
    : QFrame(parent),
      title_(new TextLabel(title, &DesignPalette::Text, this)),
      message_(new TextLabel(message, &DesignPalette::TextMuted, this)) {
  setProperty("kind", "emptyState");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* col = new QVBoxLayout(this);
  col_ = col;
  // Above and below the parts: a few pixels always, the rest given up first
  // when the pane is short.
  auto yieldingMargin = [] {
    // Each spacer asks for 40 - 8 = 32 px and may shrink to 0. The other 8 px are in the layout's
    // margins below, which do not shrink.
    return new QSpacerItem(0, kEmptyStateMargin - kEmptyStateTightMargin, QSizePolicy::Minimum,
                           QSizePolicy::Preferred);
  };
  col->setContentsMargins(24, kEmptyStateTightMargin, 24, kEmptyStateTightMargin);
  col->setSpacing(withActions ? 6 : 4);
  col->addSpacerItem(yieldingMargin());
  // This stretch and its equal at the end share the spare height, which centres the parts
  // vertically.
  col->addStretch(1);
  if (withActions) {
    badge_ = new QFrame(this);
    badge_->setProperty("kind", "emptyBadge");
    badge_->setFixedSize(44, 44);
    auto* inBadge = new QHBoxLayout(badge_);
    inBadge->setContentsMargins(0, 0, 0, 0);
    inBadge->addWidget(new IconView(Icon::Check, 20, &DesignPalette::Success, badge_), 0,
                       Qt::AlignCenter);
    col->addWidget(badge_, 0, Qt::AlignHCenter);
  }
  title_->setFont(uiFontPx(22, 500, 0.2));
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  col->addWidget(title_);
  message_->setFont(uiFontPx(11.5));
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  // Centred between stretches rather than by alignment, so the label takes
  // the full 360 (or the pane's width) and wraps there, with the height the
  // wrapped text needs.
  message_->setMaximumWidth(360);
  message_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* messageRow = new QHBoxLayout();
  // With side margins of 24, a pane 500 wide leaves 452: the message takes 360 and 46 remain on
  // each side. A pane 300 wide leaves 252, all of it for the message.
  messageRow->addStretch(0);
  messageRow->addWidget(message_, 1);
  messageRow->addStretch(0);
  col->addLayout(messageRow);
  message_->setVisible(!message.isEmpty());
  if (withActions) {
    actions_ = new QHBoxLayout();
    actions_->setContentsMargins(0, 6, 0, 0);
    actions_->setSpacing(8);
    actions_->setAlignment(Qt::AlignHCenter);
    col->addLayout(actions_);
  }
  col->addStretch(1);
  col->addSpacerItem(yieldingMargin());
}

void EmptyState::setTitle(const QString& title) {
  title_->setTextIfChanged(title);
  // A new text can wrap to more or fewer lines, so the room for the badge is worked out again.
  fitHeight();
}

void EmptyState::setMessage(const QString& message) {
  message_->setTextIfChanged(message);
  message_->setVisible(!message.isEmpty());
  fitHeight();
}

void EmptyState::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  fitHeight();
}

// A pane too short for the whole state at its least (a tall banner above it)
// has given up the margins' yielding part and then hides the badge, so that
// the parts never draw over one another. The decision reads the parts
// without the badge, so showing or hiding it cannot change it.
void EmptyState::fitHeight() {
  // The badge exists only in the variant with actions; without it there is nothing to hide.
  if (!badge_) return;
  // The wrapped labels make the least height depend on the width, so it is asked for at the
  // present width.
  const int least = col_->hasHeightForWidth() ? col_->totalMinimumHeightForWidth(width())
                                              : col_->totalMinimumSize().height();
  // The badge's 44 px and one spacing of 6 make 50.
  const int badge = badge_->height() + col_->spacing();
  // The layout counts the badge unless it is hidden, so its share is taken off in that case alone.
  // isHidden() tells this even before the pane is on screen, when isVisible() would be false for a
  // badge that does count.
  const int parts = least - (badge_->isHidden() ? 0 : badge);
  // With parts of 140 the badge needs a height of 190. While shown, least is 190 and parts 190 -
  // 50; while hidden, least is already 140. Both lead to the same limit, so the badge does not
  // flicker.
  badge_->setVisible(height() >= parts + badge);
}

EmptyState* emptyState(const QString& title, const QString& message, QWidget* parent) {
  return new EmptyState(title, message, false, parent);
}

EmptyState* emptyStateActions(const QString& title, const QString& message, QWidget* parent) {
  return new EmptyState(title, message, true, parent);
}

// ---- search field ------------------------------------------------------------

QueueSearchField::QueueSearchField(const QString& placeholder, QWidget* parent)
    : QFrame(parent), edit_(new QLineEdit(this)) {
  setProperty("kind", "searchField");
  setFixedHeight(28);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(8, 0, 8, 0);
  row_->setSpacing(6);
  row_->addWidget(new IconView(Icon::Search, 14, &DesignPalette::TextMuted, this), 0,
                  Qt::AlignVCenter);
  edit_->setProperty("kind", "searchEdit");
  edit_->setFrame(false);
  edit_->setFont(uiFontPx(11.5));
  edit_->setPlaceholderText(placeholder);
  edit_->setClearButtonEnabled(false);
  row_->addWidget(edit_, 1);
  // textEdited reports the user's edits but not setText(), so a text set by the program is not
  // passed back to the callback. The callbacks are looked up when the signal comes, so they may be
  // set later or left empty.
  QObject::connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (change_) change_(text);
  });
  QObject::connect(edit_, &QLineEdit::returnPressed, this, [this] {
    if (submit_) submit_();
  });
}

void QueueSearchField::setText(const QString& text) {
  // While the field has the focus the call is dropped, not put off: the caller has to pass the
  // text again later for it to show.
  if (edit_->text() == text || edit_->hasFocus()) return;
  edit_->setText(text);
}

void QueueSearchField::setPlaceholder(const QString& placeholder) {
  if (edit_->placeholderText() != placeholder) edit_->setPlaceholderText(placeholder);
}

// The line edit holds the row's only stretch, so a control added here keeps its own width and the
// edit gives way.
void QueueSearchField::addTrailing(QWidget* w) {
  row_->addWidget(w, 0, Qt::AlignVCenter);
}

// ---- ahead / behind ----------------------------------------------------------

AheadBehind::AheadBehind(int ahead, int behind, QWidget* parent)
    : QWidget(parent),
      aheadIcon_(new IconView(Icon::ArrowUp, 11, &DesignPalette::TextFaint, this)),
      aheadText_(new TextLabel(QString(), &DesignPalette::TextFaint, this)),
      behindIcon_(new IconView(Icon::ArrowDown, 11, &DesignPalette::TextFaint, this)),
      behindText_(new TextLabel(QString(), &DesignPalette::TextFaint, this)) {
  setProperty("kind", "aheadBehind");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  for (auto [icon, text] :
       {std::pair{aheadIcon_, aheadText_}, std::pair{behindIcon_, behindText_}}) {
    auto* group = new QHBoxLayout();
    group->setSpacing(2);
    text->setFont(monoFontPx(10.5));
    group->addWidget(icon, 0, Qt::AlignVCenter);
    group->addWidget(text, 0, Qt::AlignVCenter);
    row->addLayout(group);
  }
  // The stored counts start at -1, so even 0 and 0 get past the early return in setCounts() and
  // fill the labels, which were created empty.
  setCounts(ahead, behind);
}

void AheadBehind::setCounts(int ahead, int behind) {
  if (ahead == ahead_ && behind == behind_) return;
  ahead_ = ahead;
  behind_ = behind;
  const auto roleOf = [](int n) {
    return n > 0 ? &DesignPalette::TextMuted : &DesignPalette::TextFaint;
  };
  // Each side is coloured by its own count: with 3 ahead and 0 behind, the first icon and text are
  // TextMuted and the second pair TextFaint.
  aheadIcon_->setRole(roleOf(ahead));
  aheadText_->setRole(roleOf(ahead));
  aheadText_->setTextIfChanged(QString::number(ahead));
  behindIcon_->setRole(roleOf(behind));
  behindText_->setRole(roleOf(behind));
  behindText_->setTextIfChanged(QString::number(behind));
  // The arrows on screen are drawn icons without text, so the name spells both groups out, such as
  // "↑3 ↓0".
  setAccessibleName(QStringLiteral("\u2191%1 \u2193%2").arg(ahead).arg(behind));
}

QFrame* divider(Qt::Orientation orientation, QWidget* parent) {
  auto* f = new QFrame(parent);
  f->setProperty("kind", "divider");
  // The orientation is that of the line itself: a horizontal one is fixed at 1 px high and grows
  // in width, a vertical one the reverse.
  if (orientation == Qt::Horizontal) {
    f->setFixedHeight(1);
    f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    f->setFixedWidth(1);
    f->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }
  return f;
}

double widestMonoWidth(const std::vector<std::string>& lines, double px) {
  const std::string* widest = nullptr;
  int cells = 0;
  for (const std::string& line : lines) {
    // The strict comparison keeps the first of equally wide lines: for 3, 7 and 7 cells the second
    // line is measured. Lines of 0 cells are not picked, so widest stays null and the result is 0.
    if (const int n = displayCells(line); n > cells) {
      cells = n;
      widest = &line;
    }
  }
  if (!widest) return 0;
  return QFontMetricsF(monoFontPx(px)).horizontalAdvance(QString::fromStdString(*widest));
}

QPixmap avatarPixmap(const AvatarItem& item, int size, qreal dpr) {
  if (item.bm.width <= 0 || item.bm.height <= 0) return {};
  // The image refers to the item's bytes without copying them. They must hold width * 4 * height
  // bytes, with no padding between rows, and stay in place until the pixmap is made.
  const QImage image(item.bm.rgba.data(), item.bm.width, item.bm.height, item.bm.width * 4,
                     QImage::Format_RGBA8888);
  // Scales to device pixels: size 20 at a ratio of 1.5 gives 30. Setting the ratio on the pixmap
  // makes it count as 20 logical pixels again. A picture that is not square is stretched to the
  // square.
  const int px = static_cast<int>(std::lround(size * dpr));
  QPixmap pm =
      QPixmap::fromImage(image.scaled(px, px, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  pm.setDevicePixelRatio(dpr);
  return pm;
}

}  // namespace larkspire::views::kit
