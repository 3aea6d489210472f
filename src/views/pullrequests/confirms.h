#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string>
#include <string_view>

namespace larkspire::views::pullrequests {

struct ConfirmCreatePullRequest {
  static constexpr std::string_view kind = "create-pull-request";
};
struct ConfirmMergePullRequest {
  static constexpr std::string_view kind = "merge-pull-request";
};
struct ConfirmReviewPullRequest {
  static constexpr std::string_view kind = "review-pull-request";
  std::string event{};  // "comment", "approve" or "request_changes"
};

}  // namespace larkspire::views::pullrequests
