// The image diff's App side; the image viewer fills these in.

#include "views/app.h"

namespace larkspire::views {

void App::clearGitImage() {}
void App::loadGitImage(const std::string& /*repoID*/, const std::string& /*path*/, bool /*staged*/,
                       uint64_t /*seq*/) {}
bool isImagePath(std::string_view /*path*/) {
  return false;
}

}  // namespace larkspire::views
