#pragma once

#include <string>

namespace larkspire::testing {

// Writes an executable shell script named name into dir with body after the
// "#!/bin/sh" line, and returns its path.
std::string FakeExecutable(const std::string& dir, const std::string& name,
                           const std::string& body);

}  // namespace larkspire::testing
