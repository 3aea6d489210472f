#pragma once

// Writers for the package's tests.

#include <mutex>
#include <string>

#include "logging/writer.h"

namespace larkspire::logging {

// Keeps everything written to it.
class CaptureWriter final : public Writer {
 public:
  WriteResult Write(std::string_view bytes) override {
    std::lock_guard lock(mu_);
    text_ += bytes;
    return {bytes.size(), nullptr};
  }
  std::string Text() const {
    std::lock_guard lock(mu_);
    return text_;
  }

 private:
  mutable std::mutex mu_;
  std::string text_;
};

// Fails every write, as a full disk would.
class FailingWriter final : public Writer {
 public:
  WriteResult Write(std::string_view) override { return {0, base::New("no space left on device")}; }
};

}  // namespace larkspire::logging
