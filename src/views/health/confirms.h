#pragma once

// The confirmations this feature owns (see views/framework/confirm.h).

#include <string>
#include <string_view>

namespace larkspire::views::health {

struct ConfirmDoctorPruneRemote {
  static constexpr std::string_view kind = "doctor-prune-remote";
  std::string remote{};
};
struct ConfirmRunGC {
  static constexpr std::string_view kind = "run-gc";
};

}  // namespace larkspire::views::health
