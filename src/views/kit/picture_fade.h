#pragma once

// Fading a dialog in without painting it, or the window under it, again for
// every frame of the fade.

#include <QGraphicsEffect>
#include <QPixmap>

namespace larkspire::views {

// Draws its widget at an opacity from one picture of it, taken on the first
// draw and again after invalidate() or a change of size. The widget stays
// live (it takes focus and input); only its drawing is a picture, the same
// pixels an opacity effect would draw, which renders the widget and all its
// children for every frame. Nothing is drawn at 0; at 1 the widget draws
// itself.
class PictureFade : public QGraphicsEffect {
 public:
  explicit PictureFade(QObject* parent = nullptr) : QGraphicsEffect(parent) {}

  qreal opacity() const { return opacity_; }
  void setOpacity(qreal opacity);
  // The widget's look changed: the next draw takes the picture again.
  void invalidate();

 protected:
  void draw(QPainter* painter) override;
  void sourceChanged(ChangeFlags flags) override;

 private:
  qreal opacity_ = 1.0;
  QPixmap picture_;
  QPoint offset_;
};

// What lies under cover in its window, as the window draws it now: the
// window's region under cover rendered into a picture of cover's size. A
// backdrop that paints this first is opaque, and the window under it need
// not be painted while the backdrop changes.
QPixmap pictureUnder(QWidget& cover);

}  // namespace larkspire::views
