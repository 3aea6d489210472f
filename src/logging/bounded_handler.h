#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "logging/slog.h"

namespace larkspire::logging {

// Keeps every record to a bounded line before the handler beneath writes it:
// a reply, an output or a request logged whole could otherwise fill a log
// file with one line and rotate the history away. The message and each
// string or error value are cut at kMaxValueBytes (on a character boundary,
// ending in "…"), a key at kMaxKeyBytes, and the attributes of a record (or
// of one WithAttrs) together at kMaxAttrBytes: those past it are left out. A
// record that lost anything says so in a last attribute, "truncated", the
// number of bytes left out. Records within the bounds pass untouched and
// uncopied.
class BoundedHandler final : public Handler {
 public:
  static constexpr std::size_t kMaxValueBytes = 4096;
  static constexpr std::size_t kMaxKeyBytes = 128;
  static constexpr std::size_t kMaxAttrBytes = 16384;

  explicit BoundedHandler(std::shared_ptr<Handler> next) : next_(std::move(next)) {}

  bool Enabled(logging::Level level) const override { return next_->Enabled(level); }
  base::Err Handle(const Record& record) override;
  std::shared_ptr<Handler> WithAttrs(const std::vector<Attr>& attrs) const override;
  std::shared_ptr<Handler> WithGroup(const std::string& name) const override;

 private:
  std::shared_ptr<Handler> next_;
};

}  // namespace larkspire::logging
