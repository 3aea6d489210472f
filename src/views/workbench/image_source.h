#pragma once

// A decoded picture as the view state keeps it, without naming the toolkit's
// image type: the widget layer installs the decoder and reads its own
// subclass back. Decoding is pure and runs off the main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace larkspire::views {

struct ImageSource {
  virtual ~ImageSource() = default;
  int Width = 0;
  int Height = 0;
};

// Decodes the bytes of a PNG, JPEG, GIF, BMP, WebP or SVG picture; null when
// they are none of these (or an SVG without a positive size). Must be safe to
// call from any thread.
using ImageDecoder = std::function<std::shared_ptr<const ImageSource>(std::string_view bytes)>;

// The images a Markdown preview loaded, by the document's path, a NUL byte
// and the image's resolved path. Shared by the loader's tasks and the main
// thread; the lock is held only to look up and to insert.
class MarkdownImageCache {
 public:
  std::shared_ptr<const ImageSource> find(const std::string& key) const {
    std::lock_guard lock(mu_);
    auto it = images_.find(key);
    return it == images_.end() ? nullptr : it->second;
  }
  void put(const std::string& key, std::shared_ptr<const ImageSource> image) {
    std::lock_guard lock(mu_);
    images_[key] = std::move(image);
  }
  size_t size() const {
    std::lock_guard lock(mu_);
    return images_.size();
  }

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<const ImageSource>> images_;
};

}  // namespace larkspire::views
