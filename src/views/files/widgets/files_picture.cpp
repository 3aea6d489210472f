/*
 * Converts picture bytes to PNG through an in-memory QImage.
 */
#include "views/files/widgets/files_picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace larkspire::views {

std::string pngFromPicture(std::string_view bytes) {
  // The signature alone decides here: such bytes are returned without being decoded.
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return std::string(bytes);
  QImage image;
  // fromRawData wraps the bytes without a copy; they need to live only through this call.
  if (!image.loadFromData(
          QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))))
    return {};
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return out.toStdString();
}

}  // namespace larkspire::views
