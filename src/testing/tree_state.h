#pragma once

// What an undo must put back in a repository, byte for byte: HEAD, the index
// as `git ls-files -s` lists it, and every work-tree entry's bytes and mode.

#include <map>
#include <ostream>
#include <string>
#include <utility>

#include "testing/temp_repo.h"

namespace larkspire::testing {

struct TreeState {
  std::string head;
  std::string index;
  // path → (bytes, st_mode): a file's content or a link's target; the mode
  // keeps the entry's type, so a file turned into a link differs too.
  std::map<std::string, std::pair<std::string, unsigned>> files;
  friend bool operator==(const TreeState&, const TreeState&) = default;
};

// The state of repo now; folders count only through the entries they hold.
TreeState TreeStateOf(const TempRepo& repo);

void PrintTo(const TreeState& state, std::ostream* os);

}  // namespace larkspire::testing
