#pragma once

// For tests: every text a widget and its children draw, recorded from the
// painter's calls (labels, buttons and what item delegates paint alike), so
// a test checks what the user sees rather than what a model holds.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QStringList>
#include <QWidget>

namespace larkspire::views::kit {

class PaintedTextRecorder : public QPaintDevice {
 public:
  explicit PaintedTextRecorder(QSize size) : size_(size) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  const QStringList& texts() const { return engine_.texts; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmWidthMM:
        return size_.width() * 254 / 960;
      case PdmHeightMM:
        return size_.height() * 254 / 960;
      case PdmNumColors:
        return 0x7fffffff;
      case PdmDepth:
        return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  struct Engine : QPaintEngine {
    Engine() : QPaintEngine(AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    // One drawn text reaches the engine as several runs when its characters
    // come from different fonts: a run that starts where the last one ended,
    // on its baseline, continues it.
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
      const qreal width = item.width();
      const QPointF mapped = state ? state->transform().map(at) : at;
      if (!texts.isEmpty() && qAbs(mapped.y() - end_.y()) < 0.5 &&
          qAbs(mapped.x() - end_.x()) < 1.0) {
        texts.back() += item.text();
      } else {
        texts << item.text();
      }
      end_ = mapped + QPointF(width, 0);
    }
    Type type() const override { return User; }
    QStringList texts;
    QPointF end_;
  };
  QSize size_;
  mutable Engine engine_;
};

// The texts the visible parts of w draw, in painting order.
inline QStringList paintedTexts(QWidget& w) {
  PaintedTextRecorder device(w.size());
  w.render(&device);
  return device.texts();
}

}  // namespace larkspire::views::kit
