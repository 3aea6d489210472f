#pragma once

// Where the commit bar's recent messages end, so that they are read again
// only when HEAD moved.

#include <optional>
#include <string>

#include "base/time.h"

namespace larkspire::views {

// HEAD as the status scanned at seen showed it (none when no status was
// read: the next one's is taken). A newer status with another HEAD has the
// messages read again.
struct recentMessagesEnd {
  std::optional<std::string> head;
  base::Time seen;
};

}  // namespace larkspire::views
