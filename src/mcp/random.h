#pragma once

// Secrets of the automation server from the system's secure random source.

#include <cstddef>
#include <string>

#include "base/error.h"

namespace larkspire::mcp {

// n random bytes written as 2n lower-case hexadecimal characters.
base::Result<std::string> RandomHex(size_t n);

}  // namespace larkspire::mcp
