#pragma once

// Pictures pasted into the Files tab.

#include <string>
#include <string_view>

namespace larkspire::views {

// Picture bytes as PNG: PNG as it is, JPEG, GIF, BMP and the rest decoded and
// encoded again; empty when they decode as no picture. Any thread.
std::string pngFromPicture(std::string_view bytes);

}  // namespace larkspire::views
