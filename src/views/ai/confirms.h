#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string>
#include <string_view>
#include <vector>

namespace larkspire::views::ai {

struct ConfirmAICommit {
  static constexpr std::string_view kind = "ai-commit";
};
struct ConfirmAICommitSecret {
  static constexpr std::string_view kind = "ai-commit-secret";
  std::vector<std::string> paths{};  // the files whose text looks like it holds a secret
};
struct ConfirmAIExplainSecret {
  static constexpr std::string_view kind = "ai-explain-secret";
  std::vector<std::string> paths{};  // the files whose text looks like it holds a secret
};

}  // namespace larkspire::views::ai
