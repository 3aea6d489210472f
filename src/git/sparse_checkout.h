#pragma once

// The sparse checkout of a work tree: reading its patterns and mode, setting
// a new list of patterns, and switching it off.

#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

struct SparseState {
  bool Enabled = false;
  bool Cone = false;                  // patterns are folders
  std::vector<std::string> Patterns;  // as git lists them, folder names unquoted
};

// The state of the runner's work tree. A failure of the listing means "off"
// unless the configuration says sparse checkout is on; then it is returned.
base::Result<SparseState> SparseCheckout(const Runner& runner, const base::Context& ctx);

// Sets the patterns (one argument each, after "--", so none is read as an
// option) in cone or non-cone mode; this switches sparse checkout on.
base::Err SetSparseCheckout(const Runner& runner, const base::Context& ctx,
                            const std::vector<std::string>& patterns, bool cone);

// Switches sparse checkout off, bringing every tracked file back.
base::Err DisableSparseCheckout(const Runner& runner, const base::Context& ctx);

}  // namespace larkspire::git
