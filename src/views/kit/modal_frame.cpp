/*
 * Lays out, colours and places a dialog panel, and draws the soft shadows and flat-button styling
 * that go with it. A shadow goes from paintSoftShadow, which works out its shape and padding,
 * through shadowImage, which masks, tints and caches it, with blurAlpha doing the blur between.
 * The panel's constructor builds an empty header and body for the setters to fill; the sizes,
 * shares and hang position they store are read only by placeIn, which returns a rectangle and
 * moves nothing. The panel's colours are unset until setDesignPalette is called.
 */
#include "views/kit/modal_frame.h"

#include <QAccessibleWidget>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <vector>

#include "views/kit/focus_ring.h"
#include "views/kit/icons.h"
#include "views/kit/theme.h"

namespace larkspire::views {
namespace {

// One pass of a box blur of the given radius along rows (or columns) of an
// 8-bit alpha image; three passes come close to a Gaussian. Each pixel is
// the sum of its window divided by the window's width, the division read
// from a table. A pass along the columns keeps one running sum per column and
// walks the rows in order, so that it reads the pixels as they lie in
// memory rather than a stride apart.
void boxBlur(QImage& img, int r, bool rows) {
  const int w = img.width(), h = img.height();
  const int window = 2 * r + 1;
  // A window full of 255s gives the largest sum, so the table needs one entry more than that: for
  // r = 2 the window is 5, the sums run from 0 to 1275, and 1275 maps back to 255.
  std::vector<uchar> quotient(static_cast<size_t>(255 * window + 1));
  for (size_t sum = 0; sum < quotient.size(); ++sum) {
    quotient[sum] = static_cast<uchar>(sum / static_cast<size_t>(window));
  }
  const qsizetype stride = img.bytesPerLine();
  uchar* bits = img.bits();
  if (rows) {
    // The row with r zeros either side: outside the image counts as 0.
    std::vector<uchar> line(static_cast<size_t>(w + 2 * r + 1), 0);
    for (int y = 0; y < h; ++y) {
      uchar* row = bits + y * stride;
      // The row is overwritten as it is blurred, so the sums read from this copy.
      std::memcpy(line.data() + r, row, static_cast<size_t>(w));
      int sum = 0;
      // The window of pixel 0 is r zeros, the pixel itself and the r pixels after it.
      for (int i = 0; i < window; ++i) sum += line[static_cast<size_t>(i)];
      for (int x = 0; x < w; ++x) {
        row[x] = quotient[static_cast<size_t>(sum)];
        // Slides the window on to x + 1. At the last pixel this reads index w + 2r, which is why
        // the line has one zero more than the padding on both sides.
        sum += line[static_cast<size_t>(x + window)] - line[static_cast<size_t>(x)];
      }
    }
    return;
  }
  // Rows are still subtracted from the sums after their blurred values have been written, so the
  // originals are kept here.
  const std::vector<uchar> source(bits, bits + h * stride);
  std::vector<int> sums(static_cast<size_t>(w), 0);
  auto add = [&](int y, int sign) {
    const uchar* row = source.data() + y * stride;
    for (int x = 0; x < w; ++x) sums[static_cast<size_t>(x)] += sign * row[x];
  };
  for (int y = 0; y <= r && y < h; ++y) add(y, 1);
  for (int y = 0; y < h; ++y) {
    uchar* row = bits + y * stride;
    for (int x = 0; x < w; ++x)
      row[x] = quotient[static_cast<size_t>(sums[static_cast<size_t>(x)])];
    // Readies the sums for row y + 1, skipping rows outside the image since they count as 0. With
    // r = 2, after row 5 this adds row 8 and drops row 3, leaving rows 4 to 8 for row 6.
    if (y + r + 1 < h) add(y + r + 1, 1);
    if (y - r >= 0) add(y - r, -1);
  }
}

QImage shadowImage(QSize shape, int radius, int blurRadius, int pad, const QColor& colour) {
  // The key leaves out pad, so pad must follow from blurRadius, as it does in paintSoftShadow;
  // otherwise an image of the wrong size could be returned.
  static QHash<QString, QImage> cache;
  const QString key = QStringLiteral("%1x%2 r%3 b%4 %5")
                          .arg(shape.width())
                          .arg(shape.height())
                          .arg(radius)
                          .arg(blurRadius)
                          .arg(colour.rgba(), 0, 16);
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;

  QImage mask(shape + QSize(2 * pad, 2 * pad), QImage::Format_Alpha8);
  mask.fill(0);
  {
    // The inner scope ends the painter before the mask's pixels are blurred directly.
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(QPointF(pad, pad), QSizeF(shape)), radius, radius);
  }
  blurAlpha(mask, blurRadius);
  QImage out(mask.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(colour);
  {
    QPainter p(&out);
    // Keeps the solid colour only in proportion to the mask's alpha, so the blurred mask becomes a
    // tinted shadow.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, mask);
  }
  if (cache.size() > 64) cache.clear();  // sizes change rarely; keep it small
  cache.insert(key, out);
  return out;
}

// The header row: the title and the close button over a 1 px rule.
class HeaderRow : public QWidget {
 public:
  explicit HeaderRow(QWidget* parent) : QWidget(parent) {}
  QColor rule;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), rule);
  }
};

}  // namespace

void blurAlpha(QImage& alpha, int radius) {
  if (radius <= 0) return;
  for (int pass = 0; pass < 3; ++pass) {
    boxBlur(alpha, radius, true);
    boxBlur(alpha, radius, false);
  }
}

void setWidgetOpacity(QWidget* widget, qreal opacity) {
  if (opacity >= 1.0) {
    // Qt deletes the installed effect here, so the next opacity below 1 creates a new one.
    widget->setGraphicsEffect(nullptr);
    return;
  }
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
  }
  effect->setOpacity(opacity);
}

void setAccessibleRoleFor(const QString& objectName, QAccessible::Role role) {
  static QHash<QString, QAccessible::Role> roles;
  // Roles are never removed, so an empty table means the first call, and the factory is installed
  // just once.
  if (roles.isEmpty()) {
    QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
      auto* w = qobject_cast<QWidget*>(object);
      auto it = w ? roles.constFind(w->objectName()) : roles.constEnd();
      // A null answer leaves the object to Qt's other factories and its own default.
      if (it == roles.constEnd()) return nullptr;
      return new QAccessibleWidget(w, *it, w->accessibleName());
    });
  }
  roles.insert(objectName, role);
}

QString cssColour(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(c.alpha());
}

QString flatButtonSheet(const DesignPalette& p, const QColor& text, const QString& padding) {
  return QStringLiteral(
             "QPushButton { background: transparent; border: 1px solid transparent;"
             " border-radius: 4px; color: %1; padding: %2; font-weight: normal;"
             " text-decoration: none; }"
             "QPushButton:hover { background: %3; }"
             "QPushButton:focus { border-color: %4; }")
      .arg(cssColour(text), padding, cssColour(p.Hover), cssColour(p.Focus));
}

void paintSoftShadow(QPainter& painter, const QRect& box, int radius, QPoint offset, int blur,
                     int spread, const QColor& colour) {
  // A negative spread shrinks the box: 600 by 400 at the origin, with spread -20 and offset (0,
  // 24), gives 560 by 360 at (20, 44). A blur of 56 then pads it by 84, so the image is drawn from
  // (-64, -40).
  const QRect shape = box.adjusted(-spread, -spread, spread, spread).translated(offset);
  if (shape.isEmpty() || colour.alpha() == 0) return;
  // A CSS blur b is a Gaussian of deviation b/2; three box passes of radius
  // b/2 come close to it and reach 3 radii out.
  const int blurRadius = blur / 2;
  const int pad = 3 * blurRadius;
  painter.drawImage(
      shape.topLeft() - QPoint(pad, pad),
      shadowImage(shape.size(), std::max(0, radius + spread), blurRadius, pad, colour));
}

ModalFrame::ModalFrame(QWidget* parent) : QWidget(parent) {
  setObjectName("dialogPanel");
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(1, 1, 1, 1);  // inside the border
  col->setSpacing(0);

  auto* header = new HeaderRow(this);
  header_ = header;
  header_->setObjectName("dialogHeader");
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(20, 14, 20, 14);
  row->setSpacing(12);
  title_ = new QLabel(header_);
  title_->setObjectName("dialogTitle");
  title_->setWordWrap(true);
  // The display title: medium weight, a little letter spacing.
  QFont titleFont = uiFont();
  titleFont.setPixelSize(19);
  titleFont.setWeight(QFont::Medium);
  titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
  title_->setFont(titleFont);
  close_ = new QPushButton(header_);
  close_->setObjectName("dialogClose");
  kit::drawsOwnFocus(close_);  // its sheet colours its border
  close_->setCursor(Qt::PointingHandCursor);
  close_->setFixedHeight(24);
  close_->setIconSize(QSize(14, 14));
  row->addWidget(title_, 1);
  row->addWidget(close_, 0, Qt::AlignVCenter);
  col->addWidget(header_);

  bodyBox_ = new QWidget(this);
  bodyBox_->setObjectName("dialogBody");
  bodyLayout_ = new QVBoxLayout(bodyBox_);
  bodyLayout_->setContentsMargins(20, 14, 20, 16);
  bodyLayout_->setSpacing(0);
  col->addWidget(bodyBox_, 1);

  connect(close_, &QPushButton::clicked, this, [this] {
    // The handler is looked up at the click, so it may be set or replaced at any time; with none
    // set the click does nothing.
    if (onClose_) onClose_();
  });
}

void ModalFrame::setTitle(const QString& title) {
  if (title_->text() != title) title_->setText(title);
  setAccessibleName(title);
}

QString ModalFrame::title() const {
  return title_->text();
}

void ModalFrame::setBody(QWidget* body) {
  // This only takes the old body out of the layout: it stays a child of bodyBox_ and is neither
  // hidden nor deleted here.
  if (body_) bodyLayout_->removeWidget(body_);
  body_ = body;
  if (body_) {
    body_->setParent(bodyBox_);
    bodyLayout_->addWidget(body_, 1);
  }
}

void ModalFrame::setDesignSize(int width, int height) {
  width_ = width;
  height_ = height;
}

void ModalFrame::setCloseLabel(const QString& label) {
  if (close_->accessibleName() != label) close_->setAccessibleName(label);
  if (close_->toolTip() != label) close_->setToolTip(label);
}

// Passing false restores the header, margins and width share that the constructor set up.
void ModalFrame::setOwnLayout(bool own) {
  header_->setVisible(!own);
  if (own) {
    bodyLayout_->setContentsMargins(20, 20, 20, 16);
  } else {
    bodyLayout_->setContentsMargins(20, 14, 20, 16);
  }
  widthShare_ = own ? 90 : 92;
}

void ModalFrame::setHung(int top, int widthShare) {
  header_->setVisible(false);
  bodyLayout_->setContentsMargins(0, 0, 0, 0);
  widthShare_ = widthShare;
  hungTop_ = top;
}

void ModalFrame::setOwnFrame(QMargins padding, int widthShare, int heightShare) {
  header_->setVisible(false);
  bodyLayout_->setContentsMargins(padding);
  widthShare_ = widthShare;
  heightShare_ = heightShare;
}

QRect ModalFrame::placeIn(QSize window, QSize atLeast) const {
  // An empty QSize is -1 by -1, so it loses every max below and the content alone decides.
  if (hungTop_ >= 0) atLeast = QSize();
  int w = width_ > 0 ? width_ : std::max({sizeHint().width(), 360, atLeast.width()});
  // The window's share is applied last and so beats the 360 minimum: at 92 percent, a window 300
  // wide gives 276.
  w = std::min(w, window.width() * widthShare_ / 100);
  int h = 0;
  if (height_ > 0) {
    h = std::min(height_, window.height() * heightShare_ / 100);
  } else {
    // The width has to be settled first, since wrapped text grows taller as it narrows.
    h = hasHeightForWidth() ? heightForWidth(w) : sizeHint().height();
    h = std::max(h, atLeast.height());
    h = std::min(h, window.height() - 32);  // content taller than the window scrolls inside
  }
  if (hungTop_ >= 0) {
    // Leaves 16 pixels below the panel: hung at 80 in a window 600 high, it is at most 504 high.
    // The inner max keeps the height from going negative in a very short window.
    h = std::min(h, std::max(0, window.height() - hungTop_ - 16));
    return QRect(std::max(16, (window.width() - w) / 2), hungTop_, w, h);
  }
  return QRect((window.width() - w) / 2, (window.height() - h) / 2, w, h);
}

void ModalFrame::setDesignPalette(const DesignPalette& p) {
  surface_ = p.Surface;
  border_ = p.BorderStrong;
  // The cast holds because the constructor always makes header_ a HeaderRow.
  static_cast<HeaderRow*>(header_)->rule = p.Border;
  close_->setIcon(iconOf(Icon::Close, p.TextMuted, 14));
  // Sheets of their own, on the leaves only: they win over the window's
  // sheet, and a container's own sheet would cut it off from the window's
  // font.
  title_->setStyleSheet(
      QStringLiteral("QLabel { color: %1; font-weight: 500; }").arg(cssColour(p.Text)));
  close_->setStyleSheet(flatButtonSheet(p, p.TextMuted, QStringLiteral("0px 5px")));
  update();
}

void ModalFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(border_, 1));
  p.setBrush(surface_);
  // A 1 px pen straddles its path, so the half-pixel inset puts the border exactly on the
  // outermost pixels. The path's radius of 9.5 plus half the pen gives an outer corner of 10.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Radius - 0.5, Radius - 0.5);
}

}  // namespace larkspire::views
