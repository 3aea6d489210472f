#pragma once

// The options the program answers on the command line without starting:
// the usage and the version.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspire::app {

// The text to print when the arguments (without the program's name) ask for
// the usage ("-h", "--help") or the version ("--version") before any "--";
// none when the program is to start. The usage wins when both are asked.
std::optional<std::string> CommandLineAnswer(const std::vector<std::string>& args,
                                             std::string_view version);

}  // namespace larkspire::app
