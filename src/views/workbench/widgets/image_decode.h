#pragma once

// The toolkit's side of ImageSource: pictures decoded into QImage, raster
// formats first, else an SVG document with a positive size.

#include <QImage>

#include "views/workbench/image_source.h"

namespace larkspire::views {

struct QtImageSource : ImageSource {
  QImage Image;
};

// Safe on any thread.
std::shared_ptr<const ImageSource> decodeImage(std::string_view bytes);
// The decoder a window's view state uses.
ImageDecoder qtImageDecoder();
// The decoded picture, or null for none (or one of another decoder).
const QImage* qtImageOf(const ImageSource* image);

}  // namespace larkspire::views
