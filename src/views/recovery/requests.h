#pragma once

// What the other parts of a window ask of the recovery screens.

#include <string>

namespace larkspire::views::recovery {

// The recovery list opens.
struct Open {};

enum class ResetMode { Soft, Mixed, Hard };
// The current branch is reset to commit, after a confirmation that names
// what the mode keeps.
struct ResetTo {
  std::string commit;
  ResetMode mode = ResetMode::Mixed;
};
// The last snapshot taken is restored: the undo of the last action.
struct RestoreLastSnapshot {};

}  // namespace larkspire::views::recovery
