/*
 * Renders the logo as a pixmap and styles labels as the wordmark or a display title. The logo path
 * picks an image by appearance and scales it for the screen, falling back to a tinted icon when
 * there is no image. Both title styles share one font builder and differ in letter spacing and
 * text format.
 */
#include "views/kit/brand.h"

#include <QLabel>
#include <QPalette>

#include "views/kit/assets.h"
#include "views/kit/icons.h"
#include "views/kit/theme.h"

namespace larkspire::views {
namespace {

// Decoded once; an image that does not decode stays empty.
const QImage& logoImage(bool dark) {
  // The ":/" paths are read when the statics below are first initialised, so the assets must be
  // registered before that.
  ensureAssets();
  static const QImage light(QStringLiteral(":/brand/logo_light.png"));
  static const QImage darkLogo(QStringLiteral(":/brand/logo_dark.png"));
  return dark ? darkLogo : light;
}

QFont brandFont(double px, double letterSpacing) {
  QFont f = uiFont(pxToPt(px));
  f.setWeight(QFont::Medium);
  f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

void setTextColour(QLabel& label, const QColor& colour) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  label.setPalette(palette);
}

}  // namespace

QPixmap brandLogoFrom(const QImage& logo, bool dark, int size, qreal dpr) {
  if (logo.isNull()) return iconPixmap(Icon::BrandMark, designPalette(dark).Text, size, dpr);
  // Scales to device pixels: size 24 at a ratio of 1.5 gives a 36 pixel side, and the ratio set on
  // the pixmap makes it draw at 24 again. The minimum of 1 keeps a tiny size from producing an
  // empty image.
  const int side = qMax(1, qRound(size * dpr));
  QPixmap pixmap =
      QPixmap::fromImage(logo.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  pixmap.setDevicePixelRatio(dpr);
  return pixmap;
}

QPixmap brandLogo(bool dark, int size, qreal dpr) {
  return brandLogoFrom(logoImage(dark), dark, size, dpr);
}

QFont wordmarkFont(double px) {
  return brandFont(px, 0.3);
}

void styleWordmark(QLabel& label, double px, const QColor& colour) {
  label.setText(QStringLiteral("larkspire"));
  label.setTextFormat(Qt::PlainText);
  label.setFont(wordmarkFont(px));
  setTextColour(label, colour);
}

QFont displayTitleFont(double px) {
  return brandFont(px, 0.2);
}

void styleDisplayTitle(QLabel& label, const QString& text, double px, const QColor& colour) {
  label.setFont(displayTitleFont(px));
  label.setWordWrap(true);
  label.setTextFormat(Qt::RichText);
  // Rich text is the label's only way to a line height.
  label.setText(
      QStringLiteral("<div style=\"line-height: 135%;\">%1</div>").arg(text.toHtmlEscaped()));
  // The label's own text is markup with the title escaped inside it, so assistive tools are given
  // the plain title instead.
  label.setAccessibleName(text);
  setTextColour(label, colour);
}

}  // namespace larkspire::views
