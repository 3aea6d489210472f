#include "model/push_safety.h"

#include <algorithm>

namespace larkspire::model {
namespace {

// A finding that no confirmation can push past.
bool neverPushable(const PushPreflightIssue& issue) {
  return issue.Severity == push_severity::Block && issue.Code == push_code::PrivateKey;
}

}  // namespace

bool PushPreflightTag::Overridable() const {
  return std::ranges::none_of(Issues, neverPushable);
}

bool PushPreflight::Overridable() const {
  return std::ranges::none_of(Issues, neverPushable) &&
         std::ranges::all_of(Tags, &PushPreflightTag::Overridable);
}

}  // namespace larkspire::model
