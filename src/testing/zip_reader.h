#pragma once

// Test-only: reading a ZIP archive back with the same library that writes it.

#include <string>
#include <utility>
#include <vector>

namespace larkspire::testing {

// name and bytes of each entry
using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// The entries of the ZIP file at path in stored order; every entry must be
// deflated (or also stored, with anyMethod) and pass its CRC check (test
// failures otherwise).
ZipEntries ReadZip(const std::string& path, bool anyMethod = false);

}  // namespace larkspire::testing
