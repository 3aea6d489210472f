#include "logging/fanout_handler.h"

namespace larkspire::logging {

bool FanoutHandler::Enabled(logging::Level level) const {
  for (const auto& h : handlers_) {
    if (h->Enabled(level)) return true;
  }
  return false;
}

base::Err FanoutHandler::Handle(const Record& record) {
  for (const auto& h : handlers_) {
    if (!h->Enabled(record.Level)) continue;
    if (auto err = h->Handle(record)) return err;
  }
  return nullptr;
}

std::shared_ptr<Handler> FanoutHandler::WithAttrs(const std::vector<Attr>& attrs) const {
  std::vector<std::shared_ptr<Handler>> derived;
  derived.reserve(handlers_.size());
  for (const auto& h : handlers_) derived.push_back(h->WithAttrs(attrs));
  return std::make_shared<FanoutHandler>(std::move(derived));
}

std::shared_ptr<Handler> FanoutHandler::WithGroup(const std::string& name) const {
  std::vector<std::shared_ptr<Handler>> derived;
  derived.reserve(handlers_.size());
  for (const auto& h : handlers_) derived.push_back(h->WithGroup(name));
  return std::make_shared<FanoutHandler>(std::move(derived));
}

}  // namespace larkspire::logging
