#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string>
#include <string_view>
#include <vector>

namespace larkspire::views::review {

struct ConfirmAIReviewSecret {
  static constexpr std::string_view kind = "ai-review-secret";
  std::vector<std::string> paths{};  // the files whose text looks like it holds a secret
};

}  // namespace larkspire::views::review
