#pragma once

// The values generated into the build tree (see CMakeLists.txt here).

#include "version/version.h"

namespace larkspire::version::detail {

// Written when the build is configured: the project's version and the
// commit and build date given as cache variables (empty by default).
Info FixedValues();

// Rewritten during every build when HEAD of the sources moved.
VCS CheckoutValues();

}  // namespace larkspire::version::detail
