/*
 * Fades a widget by drawing a cached picture of it at the current opacity, and takes the picture
 * of what lies behind a widget in its window. A change of opacity asks for a redraw but keeps the
 * picture; draw takes a new one when it was dropped or no longer fits.
 */
#include "views/kit/picture_fade.h"

#include <QPainter>
#include <QWidget>

namespace larkspire::views {

void PictureFade::setOpacity(qreal opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

void PictureFade::invalidate() {
  if (picture_.isNull()) return;
  picture_ = QPixmap();
  update();
}

void PictureFade::sourceChanged(ChangeFlags flags) {
  if (flags & SourceBoundingRectChanged) picture_ = QPixmap();
}

void PictureFade::draw(QPainter* painter) {
  if (opacity_ <= 0.0) return;
  if (opacity_ >= 1.0) {
    drawSource(painter);
    return;
  }
  const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
  const QSize size = sourceBoundingRect(Qt::LogicalCoordinates).toAlignedRect().size();
  // A screen with another pixel ratio also makes the picture outdated, even though the widget's
  // logical size is the same.
  if (picture_.isNull() || picture_.devicePixelRatio() != dpr ||
      picture_.deviceIndependentSize().toSize() != size) {
    picture_ = sourcePixmap(Qt::LogicalCoordinates, &offset_, NoPad);
  }
  if (picture_.isNull()) return;
  painter->save();
  painter->setOpacity(opacity_);
  painter->drawPixmap(offset_, picture_);
  painter->restore();
}

QPixmap pictureUnder(QWidget& cover) {
  QWidget* top = cover.window();
  const qreal dpr = top->devicePixelRatioF();
  // A cover of 300 by 200 at a ratio of 2 needs 600 by 400 pixels; setting the ratio keeps the
  // drawing below in logical coordinates.
  QPixmap picture(cover.size() * dpr);
  picture.setDevicePixelRatio(dpr);
  picture.fill(Qt::transparent);
  const QRect area(cover.mapTo(top, QPoint(0, 0)), cover.size());
  top->render(&picture, QPoint(0, 0), QRegion(area),
              QWidget::DrawWindowBackground | QWidget::DrawChildren);
  return picture;
}

}  // namespace larkspire::views
