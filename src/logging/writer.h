#pragma once

// Byte sinks the log handlers write their lines to.

#include <cstddef>
#include <string_view>

#include "base/error.h"

namespace larkspire::logging {

// What one write did: the bytes taken and the failure, if any. A short count
// comes with an error.
struct WriteResult {
  std::size_t Count = 0;
  base::Err Err;
};

class Writer {
 public:
  virtual ~Writer() = default;
  virtual WriteResult Write(std::string_view bytes) = 0;
};

// Writes to a file descriptor it does not own (the standard error stream).
class FdWriter final : public Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  WriteResult Write(std::string_view bytes) override;

 private:
  int fd_;
};

// Takes every byte and keeps none.
class DiscardWriter final : public Writer {
 public:
  WriteResult Write(std::string_view bytes) override { return {bytes.size(), nullptr}; }
};

}  // namespace larkspire::logging
