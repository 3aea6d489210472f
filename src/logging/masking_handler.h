#pragma once

#include <memory>
#include <string>
#include <vector>

#include "logging/slog.h"

namespace larkspire::logging {

// Masks secrets (MaskSecrets: URL credentials, authorization headers, access
// tokens, private keys) in the message and in every string and error value
// before the records reach the handler beneath, so no call site can log one:
// remotes, requests, environments and the output of git and agents are
// logged from many places. Values without a secret pass untouched and
// uncopied.
class MaskingHandler final : public Handler {
 public:
  explicit MaskingHandler(std::shared_ptr<Handler> next) : next_(std::move(next)) {}

  bool Enabled(logging::Level level) const override { return next_->Enabled(level); }
  base::Err Handle(const Record& record) override;
  std::shared_ptr<Handler> WithAttrs(const std::vector<Attr>& attrs) const override;
  std::shared_ptr<Handler> WithGroup(const std::string& name) const override;

 private:
  std::shared_ptr<Handler> next_;
};

}  // namespace larkspire::logging
