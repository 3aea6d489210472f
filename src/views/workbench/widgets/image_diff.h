#pragma once

// The body of a binary diff: both versions of an image side by side
// ("Before" and "After") or as an overlay with the new one at an adjustable
// opacity, and the empty states of other binary files, of an image that did
// not load and of one too large to preview.

#include <QAbstractButton>
#include <QImage>
#include <QWidget>
#include <functional>

#include "views/kit/acted_notice.h"

class QSpinBox;
class QStackedWidget;

namespace larkspire::views {

struct SessionPart;
struct WorkbenchPart;
namespace kit {
class EmptyState;
class KitButton;
class TextLabel;
}  // namespace kit

// Where an image is drawn: on Surface, scaled down to fit with its aspect
// kept (never enlarged), the upper one at an opacity over the lower one.
// Without either, "No image".
class ImageCanvas : public QWidget {
 public:
  explicit ImageCanvas(QWidget* parent = nullptr);
  // Null images are not drawn.
  void setImages(const QImage& lower, const QImage& upper, double upperOpacity);
  void setMissingText(const QString& text);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage lower_, upper_;
  double opacity_ = 1;
  QString missing_;
};

// One of the two mode chips: ChromeAlt with Text when on, transparent with
// TextMuted when off.
class ImageModeChip : public QAbstractButton {
 public:
  explicit ImageModeChip(QWidget* parent = nullptr);
  void setOn(bool on);
  bool on() const { return on_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool on_ = false;
};

class ImageDiffPane : public QWidget, public kit::ActedNotice {
 public:
  explicit ImageDiffPane(WorkbenchPart& part, QWidget* parent = nullptr);
  void sync();

  int pageIndex() const;
  ImageModeChip* overlayChip() const { return overlayChip_; }
  QSpinBox* opacityField() const { return opacity_; }
  ImageCanvas* beforeCanvas() const { return before_.canvas; }
  ImageCanvas* afterCanvas() const { return after_.canvas; }
  ImageCanvas* overlayCanvas() const { return overlay_; }
  kit::KitButton* overlayCopyButton() const { return copy_; }

 private:
  struct Side {
    kit::TextLabel* label;
    kit::KitButton* copy;
    ImageCanvas* canvas;
  };
  Side makeSide(QWidget* parent, bool after);
  kit::EmptyState* makeEmpty(const QString& title);

  WorkbenchPart& part_;
  SessionPart& session_;
  QStackedWidget* pages_;
  kit::EmptyState* binary_;
  kit::EmptyState* tooLarge_;
  kit::TextLabel* heading_;
  ImageModeChip* sideChip_;
  ImageModeChip* overlayChip_;
  kit::KitButton* copy_;
  kit::KitButton* open_;
  QStackedWidget* modes_;
  Side before_, after_;
  kit::TextLabel* opacityLabel_;
  QSpinBox* opacity_;
  ImageCanvas* overlay_;
};

}  // namespace larkspire::views
