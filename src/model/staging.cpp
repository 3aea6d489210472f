#include "model/staging.h"

namespace larkspire::model {
namespace {

std::string lookup(const std::map<std::string, std::string>& reasons, const std::string& path) {
  auto it = reasons.find(path);
  return it == reasons.end() ? std::string() : it->second;
}

}  // namespace

std::string BatchOutcome::FailureReason(const std::string& path) const {
  return lookup(FailureReasons, path);
}

std::string BatchOutcome::SkipReason(const std::string& path) const {
  return lookup(SkipReasons, path);
}

}  // namespace larkspire::model
