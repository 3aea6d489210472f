/*
 * Converts image bytes to PNG and offers the result on the clipboard. The conversion runs on the
 * calling thread, and only a finished PNG is handed to the GUI thread, so a failed conversion
 * leaves the clipboard as it was.
 */
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>

#include "platform/desktop/desktop.h"
#include "platform/desktop/gui_thread.h"

namespace larkspire::platform {
namespace {

constexpr std::string_view kPngMagic("\x89PNG\r\n\x1a\n", 8);

bool decodable(const QByteArray& format) {
  for (const char* known : {"png", "gif", "jpeg", "jpg", "bmp", "webp"}) {
    if (format == known) return true;
  }
  return false;
}

}  // namespace

base::Result<std::string> toPNG(std::string_view bytes) {
  if (bytes.empty()) return base::Fail(base::New("image is empty"));
  // Only the signature is checked, so a truncated PNG also passes through unchanged.
  if (bytes.starts_with(kPngMagic)) return std::string(bytes);

  // Wraps the caller's bytes without copying; they must stay valid until the reader is done.
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer in(&data);
  in.open(QIODevice::ReadOnly);
  QImageReader reader(&in);
  QByteArray format = reader.format().toLower();
  // Checked before decoding, so a format Qt has a plugin for, such as TIFF, is still refused.
  if (!decodable(format)) return base::Fail(base::New("image format is not supported"));
  QImage image = reader.read();
  if (image.isNull()) {
    return base::Fail(base::Errorf("decode image: {}", reader.errorString().toStdString()));
  }

  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  if (!image.save(&out, "PNG") || png.isEmpty())
    return base::Fail(base::New("encode image as png"));
  return std::string(png.constData(), static_cast<size_t>(png.size()));
}

void CopyImage(std::string_view bytes) {
  auto png = toPNG(bytes);
  if (!png || png->empty()) return;
  runOnGuiThread([png = std::move(*png)] {
    QByteArray data(png.data(), static_cast<qsizetype>(png.size()));
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), data);
    QImage image;
    // PNG input was never decoded, so this can fail; the raw image/png data is offered regardless.
    if (image.loadFromData(data, "PNG")) mime->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(mime);  // takes ownership
  });
}

}  // namespace larkspire::platform
