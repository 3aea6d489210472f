#pragma once

// A list of the shown repository kept as a feature's share of the repository
// memory: the capture moves it out (the next repository starts with an
// empty list), the restore moves it back, and a repository shown without it
// (opened afresh, or remembered without one) loads it.

#include <string>
#include <utility>

#include "views/session/session_part.h"

namespace larkspire::views {

// Share is the feature's share type, holding the list as List; reload is
// the request that loads it.
template <class Share, class Owner, class List, class Reload>
void rememberShownList(SessionPart& s, List Owner::*list, Reload reload) {
  s.repoMemory.add<Share>(
      [&s, list] {
        Share m{std::move(s.*list)};
        (s.*list).clear();
        return m;
      },
      [&s, list](Share m) { s.*list = std::move(m.List); });
  s.repoEvents.onShown([&s, list, reload](const std::string&) {
    if ((s.*list).empty()) s.askOnShownRepo(reload);
  });
}

}  // namespace larkspire::views
