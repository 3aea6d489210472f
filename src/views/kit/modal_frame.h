#pragma once

// The frame of the program's modal dialogs: a panel with a header row (the
// title and a close button) over a body. The panel paints its own surface
// and border; its soft shadow is painted by whatever lies beneath it (the
// dialog's backdrop), since a shadow reaches past the panel's own rectangle.

#include <QAccessible>
#include <QPushButton>
#include <QWidget>
#include <functional>

class QImage;
class QLabel;
class QVBoxLayout;

namespace larkspire::views {

struct DesignPalette;

// A blurred rounded-rectangle shadow under box, as a CSS box-shadow with the
// given offset, blur and spread. The blurred image is cached per size.
void paintSoftShadow(QPainter& painter, const QRect& box, int radius, QPoint offset, int blur,
                     int spread, const QColor& colour);

// Blurs an 8-bit alpha image in place as the soft shadows are blurred: three
// box passes of the given radius along the rows and then the columns, what
// lies outside the image counting as 0.
void blurAlpha(QImage& alpha, int radius);

// Draws the widget and its children at the given opacity; at 1 the widget
// paints directly again (an opacity effect renders it offscreen).
void setWidgetOpacity(QWidget* widget, qreal opacity);

// Widgets of the given object name report this role to assistive
// technology (Qt gives plain widgets none of their own).
void setAccessibleRoleFor(const QString& objectName, QAccessible::Role role);

// A colour as a style sheet writes it, alpha included.
QString cssColour(const QColor& c);

// The sheet of a transparent, borderless button with the given text colour
// and padding (the 1 px border is kept for the focus ring).
QString flatButtonSheet(const DesignPalette& p, const QColor& text, const QString& padding);

class ModalFrame : public QWidget {
 public:
  static constexpr int Radius = 10;
  static constexpr QPoint ShadowOffset{0, 24};
  static constexpr int ShadowBlur = 56;
  static constexpr int ShadowSpread = -20;

  explicit ModalFrame(QWidget* parent);

  void setTitle(const QString& title);
  QString title() const;
  // The body goes below the header; the frame takes ownership.
  void setBody(QWidget* body);
  QWidget* body() const { return body_; }
  // The design's size: a width of 0 or less takes the content's width; a
  // height of 0 or less makes the panel as tall as its content, otherwise
  // the body grows to fill the height.
  void setDesignSize(int width, int height);
  // The panel's rectangle centred in a window of the given size: at most 92%
  // of its width and, with a height, 88% of its height. A panel sized by its
  // content is at least atLeast, within those bounds, unless it is hung: a
  // hung panel follows its content (a list that filters as one types).
  QRect placeIn(QSize window, QSize atLeast = {}) const;

  // A dialog that lays out its own content (the confirmation): no header,
  // the body padded 20 20 16 20, at most 90% of the window's width.
  void setOwnLayout(bool own);
  // A panel hung from the top of the window rather than centred: top pixels
  // below the window's top edge, at most widthShare percent of its width,
  // at least 16 from its left edge; no header and no padding round the
  // body, which draws everything itself.
  void setHung(int top, int widthShare);
  // A dialog with a frame of its own: no header, the body padded by
  // padding, at most widthShare and heightShare percent of the window.
  void setOwnFrame(QMargins padding, int widthShare, int heightShare);

  void setDesignPalette(const DesignPalette& palette);
  QPushButton* closeButton() const { return close_; }
  void setOnClose(std::function<void()> fn) { onClose_ = std::move(fn); }
  // The label of the close button, set again when the language changes.
  void setCloseLabel(const QString& label);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* header_;
  QLabel* title_;
  QPushButton* close_;
  QWidget* bodyBox_;
  QVBoxLayout* bodyLayout_;
  QWidget* body_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int widthShare_ = 92;   // percent of the window's width
  int hungTop_ = -1;      // set: hung from the top (setHung)
  int heightShare_ = 88;  // percent of the window's height, with a height
  QColor surface_, border_;
  std::function<void()> onClose_;
};

}  // namespace larkspire::views
