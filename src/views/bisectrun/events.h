#pragma once

// What the automated bisect tells the screens around it
// (views/framework/events.h).

#include <string>

namespace larkspire::views::bisectrun {

// The first bad commit a run found was asked to be shown (its full hash).
struct FirstBadOpened {
  std::string commit;
};

}  // namespace larkspire::views::bisectrun
