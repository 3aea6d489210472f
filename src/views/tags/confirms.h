/*
 * Plain payloads that carry the names a delete needs from the request to the accepted
 * confirmation; each type also serves as its own key in the session's tables.
 */
#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string>
#include <string_view>
#include <vector>

namespace larkspire::views::tags {

struct ConfirmDeleteRemoteTag {
  static constexpr std::string_view kind = "delete-remote-tag";
  std::string remote{};
  std::string tag{};
};
struct ConfirmDeleteTag {
  static constexpr std::string_view kind = "delete-tag";
  std::string tag{};
};
struct ConfirmDeleteTags {
  static constexpr std::string_view kind = "delete-tags";
  std::vector<std::string> names{};
};

}  // namespace larkspire::views::tags
