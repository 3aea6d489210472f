/*
 * Turns the raw bytes of a picture file into a shared ImageSource that holds a QImage. The raster
 * reader goes first, and the SVG renderer gets only what that reader leaves null; if both give up,
 * the result is a null pointer. No state is kept between calls.
 */
#include "views/workbench/widgets/image_decode.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

namespace larkspire::views {
namespace {

// An SVG is drawn at twice its size so it stays sharp when shown at 2x, but
// never beyond this edge.
constexpr int kMaxSvgEdge = 4096;

QImage decodeRaster(const QByteArray& data) {
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  // The SVG plugin would read documents without a size; they go below.
  if (reader.format() == "svg" || reader.format() == "svgz") return {};
  return reader.read();
}

QImage decodeSvg(const QByteArray& data) {
  QSvgRenderer svg(data);
  const QSize size = svg.defaultSize();
  if (!svg.isValid() || size.width() <= 0 || size.height() <= 0) return {};
  QSize drawn = size * 2;
  if (drawn.width() > kMaxSvgEdge || drawn.height() > kMaxSvgEdge) {
    drawn = drawn.scaled(kMaxSvgEdge, kMaxSvgEdge, Qt::KeepAspectRatio);
  }
  QImage image(drawn, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, and an SVG paints only its own shapes.
  image.fill(Qt::transparent);
  QPainter p(&image);
  svg.render(&p);
  p.end();
  // The ratio brings the logical size back to the document's own: 12 x 6 is drawn as 24 x 12 at
  // ratio 2, while 3000 x 1500 is cut to 4096 x 2048 at about 1.37.
  image.setDevicePixelRatio(double(drawn.width()) / size.width());
  return image;
}

}  // namespace

std::shared_ptr<const ImageSource> decodeImage(std::string_view bytes) {
  if (bytes.empty()) return nullptr;
  const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QImage image = decodeRaster(data);
  if (image.isNull()) image = decodeSvg(data);
  if (image.isNull()) return nullptr;
  auto out = std::make_shared<QtImageSource>();
  out->Image = std::move(image);
  const QSizeF logical = out->Image.deviceIndependentSize();
  out->Width = qRound(logical.width());
  out->Height = qRound(logical.height());
  return out;
}

ImageDecoder qtImageDecoder() {
  return decodeImage;
}

const QImage* qtImageOf(const ImageSource* image) {
  const auto* qt = dynamic_cast<const QtImageSource*>(image);
  return qt ? &qt->Image : nullptr;
}

}  // namespace larkspire::views
