/*
 * Turns the entries a ToastList shows into row widgets, places them over the window and paints
 * their shadows. Changes made here to the list end in refresh, which expires entries, matches rows
 * to IDs, has place set the geometry and arms a single-shot timer for the next wake. Hover, focus
 * and window activation meet in updatePause, which refreshes only when the paused state flips.
 * Clicks in a row come back through act. Hiding a row can move the focus and run refresh inside
 * itself, so the row map and the order must be complete before a row is hidden.
 */
#include "views/kit/toast_layer.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "locales/catalog_gen.h"
#include "views/kit/modal_frame.h"
#include "views/kit/shown_text.h"
#include "views/kit/theme.h"

namespace larkspire::views {
namespace {

// Room around the rows for their shadows (offset 0,8, blur 24, spread -8).
constexpr QMargins shadowRoom{24, 16, 24, 32};

// Converts pixels at 96 per inch to points at 72 per inch: 11.5 px becomes 8.625 pt, a fraction
// that setPointSize could not hold.
QFont pxFont(double px) {
  QFont f = uiFont();
  f.setPointSizeF(px * 72.0 / 96.0);
  return f;
}

// Wrapping text whose lines are each centred in 1.45 times the font's
// height, as the design sets toast titles.
class TitleText : public QWidget {
 public:
  explicit TitleText(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  void setText(const QString& text) {
    text_ = text;
    updateGeometry();
    update();
  }
  const QString& text() const { return text_; }
  QColor colour;

  // QFontMetrics gives the advance in whole pixels; the extra pixel covers a lost fraction that
  // could otherwise push the last word onto a second line.
  int naturalWidth() const { return fontMetrics().horizontalAdvance(text_) + 1; }
  bool hasHeightForWidth() const override { return true; }
  // Rounds the total up, not each line: with a font height of 14 a line takes 20.3, so two lines
  // ask for 41 pixels.
  int heightForWidth(int width) const override {
    return static_cast<int>(std::ceil(lines(width).size() * lineHeight()));
  }
  QSize sizeHint() const override {
    const int w = std::min(naturalWidth(), ToastLayer::MaxWidth);
    return {w, heightForWidth(w)};
  }
  QSize minimumSizeHint() const override { return {40, heightForWidth(40)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(colour);
    const QFontMetricsF fm(font());
    // Half of the extra 45% goes above the glyphs: at a font height of 14 that is (20.3 - 14) / 2
    // = 3.15 pixels.
    const qreal half = (lineHeight() - fm.height()) / 2;
    qreal top = 0;
    for (const QString& line : lines(width())) {
      p.drawText(QPointF(0, top + half + fm.ascent()), line);
      top += lineHeight();
    }
  }

 private:
  qreal lineHeight() const { return QFontMetricsF(font()).height() * 1.45; }
  // Breaks the text afresh on each call, so measuring and painting agree as long as both use the
  // same width and font.
  std::vector<QString> lines(int width) const {
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<QString> out;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // The clamp keeps a zero or negative width away from the layout.
      line.setLineWidth(std::max(1, width));
      out.push_back(text_.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // Empty text still counts as one line, so the height does not fall to 0.
    if (out.empty()) out.emplace_back();
    return out;
  }

  QString text_;
};

}  // namespace

// One toast: a dot, the wrapping title, the optional action and ×.
class ToastRow : public QWidget {
 public:
  // onClick gets true for the action and false for ×. Text and colours are not set here: rowOf
  // calls setColours and refresh calls setSpec before the row is shown.
  ToastRow(QWidget* parent, std::function<void(bool action)> onClick)
      : QWidget(parent), onClick_(std::move(onClick)) {
    setObjectName("toastRow");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 10, 7);
    row->setSpacing(8);
    dotSlot_ = new QWidget(this);
    dotSlot_->setFixedSize(6, 6);
    title = new TitleText(this);
    title->setObjectName("toastTitle");
    title->setFont(pxFont(11.5));
    action = new QPushButton(this);
    action->setObjectName("toastAction");
    action->setFont(pxFont(11.5));
    action->setCursor(Qt::PointingHandCursor);
    close = new QPushButton(QStringLiteral("×"), this);
    close->setObjectName("toastClose");
    close->setFont(pxFont(12));
    close->setCursor(Qt::PointingHandCursor);
    row->addWidget(dotSlot_, 0, Qt::AlignVCenter);
    row->addWidget(title, 1, Qt::AlignVCenter);
    row->addWidget(action, 0, Qt::AlignVCenter);
    row->addWidget(close, 0, Qt::AlignVCenter);
    connect(action, &QPushButton::clicked, this, [this] { onClick_(true); });
    connect(close, &QPushButton::clicked, this, [this] { onClick_(false); });
  }

  void setSpec(const ToastSpec& s) {
    const QString text = kit::shownLines(s.Title);
    // refresh also runs for every fade step, so unchanged text is skipped to spare a new layout
    // each time.
    if (title->text() != text) {
      title->setText(text);
      setAccessibleName(text);
    }
    const QString label = kit::actionText(s.Action);
    if (action->text() != label) action->setText(label);
    action->setVisible(!label.isEmpty());
    error = IsErrorToast(s);
  }

  void setColours(const DesignPalette& p) {
    surface = p.Surface;
    border = p.BorderStrong;
    success = p.Success;
    danger = p.Danger;
    title->colour = p.Text;
    // Sheets on the buttons themselves win over the window's sheet.
    action->setStyleSheet(flatButtonSheet(p, p.TextSoft, QStringLiteral("1px 5px")));
    close->setStyleSheet(flatButtonSheet(p, p.TextFaint, QStringLiteral("1px 3px")));
    update();
    title->update();
  }

  // The width the row asks for before wrapping its title.
  int naturalWidth() {
    // Style sheet fonts and padding count in the size hints only after polishing, and a new row is
    // measured before it is first shown.
    ensurePolished();
    const QMargins m = layout()->contentsMargins();
    // Must equal the spacing set in the constructor. Without an action the fixed part is 12 + 10 +
    // 6 + 8 + 8 = 44, to which the title and × are added.
    const int gap = 8;
    int w = m.left() + m.right() + dotSlot_->width() + gap + title->naturalWidth() + gap +
            close->sizeHint().width();
    // isVisible would be false for a row not shown yet and leave the action out; isVisibleTo
    // ignores the row's own state.
    if (action->isVisibleTo(this)) w += action->sizeHint().width() + gap;
    return w;
  }

  // The value is kept as well as applied, because the layer reads it to fade the shadow it paints
  // for this row.
  void setOpacity(qreal value) {
    if (value == opacity) return;
    opacity = value;
    setWidgetOpacity(this, value);
  }

  TitleText* title;
  QPushButton* action;
  QPushButton* close;
  QColor surface, border, success, danger;
  bool error = false;
  qreal opacity = 1.0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(surface);
    // The half-pixel inset keeps the 1-pixel border inside the widget; a radius of 5.5 at the
    // line's centre gives an outer corner of 6, the radius passed for the shadow.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
    p.setPen(Qt::NoPen);
    p.setBrush(error ? danger : success);
    p.drawEllipse(QRectF(dotSlot_->geometry()));
  }
  // A focused button that does not use Escape passes it up to the row, so the key closes the toast
  // from either button.
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
      onClick_(false);
      return;
    }
    QWidget::keyPressEvent(e);
  }

 private:
  QWidget* dotSlot_;
  std::function<void(bool)> onClick_;
};

// The layer stays hidden until place has a row to show. The top-level window is filtered too when
// it is not window itself, since activation concerns the top level while Resize is wanted from
// window alone.
ToastLayer::ToastLayer(QWidget* window, ToastClock clock)
    : QWidget(window),
      list_(clock ? std::move(clock) : [] { return std::chrono::steady_clock::now(); }),
      window_(window) {
  setAccessibleRoleFor(QStringLiteral("toastRow"), QAccessible::AlertMessage);
  setObjectName("toastLayer");
  hide();
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
  window_->installEventFilter(this);
  if (window_->window() != window_) window_->window()->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this] { updatePause(); });
  setDark(false);
}

// rows_ and order_ do not own the rows; these are children of the layer, and QWidget's destructor
// deletes them.
ToastLayer::~ToastLayer() = default;

void ToastLayer::add(ToastSpec spec) {
  const std::string id = spec.ID;
  list_.Add(std::move(spec));
  // hideEvent clears hovered_ without telling the list, so a pause left over from an earlier toast
  // is corrected here.
  updatePause();
  refresh();
  if (auto it = rows_.find(id); it != rows_.end()) {
    // Must follow refresh, which creates the row and gives it the title as its accessible name.
    QAccessibleEvent alert(it->second, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
  }
}

void ToastLayer::setRailWidth(int width) {
  if (width == railWidth_) return;
  railWidth_ = width;
  place();
}

void ToastLayer::setTopMargin(int margin) {
  if (margin == marginTop_) return;
  marginTop_ = margin;
  place();
}

void ToastLayer::setAnimated(bool on) {
  if (on == animated_) return;
  // Opacity and the next wake both depend on this flag, so place alone would not do.
  animated_ = on;
  refresh();
}

void ToastLayer::setDark(bool dark) {
  dark_ = dark;
  const DesignPalette& p = designPalette(dark);
  for (ToastRow* row : order_) {
    row->setColours(p);
  }
  update();
}

std::vector<QWidget*> ToastLayer::rows() const {
  return {order_.begin(), order_.end()};
}

// Keeps one widget per ID across refreshes, so a toast does not lose focus when others come or go.
// The click handler holds its own copy of the ID, as the entry can leave the list before the row
// is deleted.
ToastRow* ToastLayer::rowOf(const ToastList::Entry& e) {
  if (auto it = rows_.find(e.spec.ID); it != rows_.end()) return it->second;
  const std::string id = e.spec.ID;
  auto* row = new ToastRow(this, [this, id](bool action) { act(id, action); });
  const DesignPalette& p = designPalette(dark_);
  row->setColours(p);
  row->close->setAccessibleName(QString::fromStdString(locales::ActionClose()));
  rows_[id] = row;
  return row;
}

void ToastLayer::withdraw(const std::string& id) {
  if (list_.Close(id)) refresh();
}

// id refers to the string inside the row's click handler, so the row must outlive this call;
// refresh hides a closed row and leaves its deletion to the event loop.
void ToastLayer::act(const std::string& id, bool action) {
  if (action) {
    list_.RunAction(id);
  } else {
    list_.Close(id);
  }
  refresh();
  if (action && onActed_) onActed_();
}

void ToastLayer::refresh() {
  list_.Expire();
  std::vector<ToastRow*> next;
  for (const ToastList::Entry* e : list_.Shown()) {
    ToastRow* row = rowOf(*e);
    row->setSpec(e->spec);
    row->setOpacity(animated_ ? list_.Opacity(*e) : 1.0);
    next.push_back(row);
  }
  // Rows no longer shown go later: one of them may be running its click.
  // They leave the map before they are hidden: hiding the focused row moves
  // the focus, which pauses the layer and runs refresh again.
  std::vector<ToastRow*> gone;
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (std::find(next.begin(), next.end(), it->second) != next.end()) {
      ++it;
      continue;
    }
    gone.push_back(it->second);
    it = rows_.erase(it);
  }
  order_ = std::move(next);
  for (ToastRow* row : gone) {
    row->hide();
    row->deleteLater();
  }
  place();

  if (auto wake = list_.NextWake(animated_)) {
    // Rounded up so that the wait asked for does not end before the deadline: 16.2 ms becomes 17.
    // A wait of zero or less becomes 1 ms.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wake).count();
    timer_.start(static_cast<int>(std::max<long long>(ms, 1)));
  } else {
    timer_.stop();
  }
}

void ToastLayer::place() {
  if (order_.empty()) {
    hide();
    return;
  }
  // In a window 1000 wide with a rail of 200 the area starts at 216 and is 768 wide, so a row of
  // 300 sits at 216 + (768 - 300) / 2 = 450.
  const QRect area =
      window_->rect().adjusted(MarginSide + railWidth_, marginTop_, -MarginSide, -MarginSide);
  const int maxWidth = std::max(0, std::min(MaxWidth, area.width()));
  std::vector<QRect> at;
  QRect bound;
  int y = area.top();
  for (ToastRow* row : order_) {
    const int w = std::min(row->naturalWidth(), maxWidth);
    const int h = row->heightForWidth(w) > 0 ? row->heightForWidth(w) : row->sizeHint().height();
    at.emplace_back(area.left() + (area.width() - w) / 2, y, w, h);
    bound |= at.back();
    y += h + Gap;
  }
  // The layer covers just the rows and their shadow room, leaving the rest of the page to the
  // mouse. With bound at (450, 46) the frame starts at (426, 30) and the first row moves to (24,
  // 16) inside it.
  const QRect frame = bound.marginsAdded(shadowRoom);
  setGeometry(frame);
  for (size_t i = 0; i < order_.size(); ++i) {
    order_[i]->setGeometry(at[i].translated(-frame.topLeft()));
    order_[i]->show();
  }
  show();  // not raised: the dialogs, made after the layer, stay above it
  // A row that went away under the pointer sends no leave event.
  if (hovered_ && !rect().contains(mapFromGlobal(QCursor::pos()))) {
    // Cleared first: updatePause can refresh and re-enter place, which would otherwise run this
    // branch again.
    hovered_ = false;
    updatePause();
  }
  update();
}

void ToastLayer::updatePause() {
  QWidget* focus = QApplication::focusWidget();
  const bool focused = focus && isAncestorOf(focus);
  const bool paused = hovered_ || focused || !window_->isActiveWindow();
  // refresh can hide a focused row, and the focus change leads back here. This return, with the
  // list updated before refresh, ends the loop.
  if (paused == list_.Paused()) return;
  list_.SetPaused(paused);
  refresh();
}

// Watches without consuming: the result is the base class's, so the window still gets its events.
bool ToastLayer::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Resize:
      if (watched == window_) place();
      break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
      updatePause();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void ToastLayer::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  updatePause();
  QWidget::enterEvent(event);
}

void ToastLayer::leaveEvent(QEvent* event) {
  hovered_ = false;
  updatePause();
  QWidget::leaveEvent(event);
}

void ToastLayer::hideEvent(QHideEvent* event) {
  hovered_ = false;
  QWidget::hideEvent(event);
}

void ToastLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor shadow = designPalette(dark_).Shadow;
  for (ToastRow* row : order_) {
    p.setOpacity(row->opacity);
    // A row cannot paint outside its own rectangle, so the layer draws the shadow beneath it, in
    // the layer's coordinates.
    paintSoftShadow(p, row->geometry(), 6, QPoint(0, 8), 24, -8, shadow);
  }
}

}  // namespace larkspire::views
