#pragma once

#include <memory>
#include <string>
#include <vector>

#include "logging/slog.h"

namespace larkspire::logging {

// Sends every record to each of its handlers, in order: the JSON handler of
// the log files first, the console's text handler second when there is one.
class FanoutHandler final : public Handler {
 public:
  explicit FanoutHandler(std::vector<std::shared_ptr<Handler>> handlers)
      : handlers_(std::move(handlers)) {}

  // True when any handler is enabled for level.
  bool Enabled(logging::Level level) const override;
  // Offers record to each handler enabled for its level; the first failure
  // is returned at once and the later handlers do not see the record.
  base::Err Handle(const Record& record) override;
  std::shared_ptr<Handler> WithAttrs(const std::vector<Attr>& attrs) const override;
  std::shared_ptr<Handler> WithGroup(const std::string& name) const override;

 private:
  std::vector<std::shared_ptr<Handler>> handlers_;
};

}  // namespace larkspire::logging
